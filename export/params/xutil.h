// Small facilities shared by the exporter and the converters: in-place text operations, bit sets
// of any size with their range-list text form, named lists of (key, value) pairs, bit maps in
// 16-bit words, the date-and-time text of the command file, the hand-on of the program
// arguments, the exporter's fatal stop and the character table file read at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

// ---- Heap texts -----------------------------------------------------------------------------
// Blocks from std::malloc that the exporter's modules hand to each other; running out of memory
// ends the run through the fatal reporter.
void* heap_alloc(std::size_t size);

// A heap block that its holder frees when it goes, also when an error unwinds past it (the end
// of the console input inside an editor, for one). `block` may be handed out by address to a
// routine that replaces the block (freeing the old one) or fills an empty cell.
template <typename T>
struct heap_owned {
    T* block = nullptr;

    heap_owned() = default;
    explicit heap_owned(T* owned) : block(owned) {}
    heap_owned(heap_owned&& other) noexcept : block(std::exchange(other.block, nullptr)) {}
    heap_owned& operator=(heap_owned&& other) noexcept {
        std::swap(block, other.block);
        return *this;
    }
    heap_owned(const heap_owned&) = delete;
    heap_owned& operator=(const heap_owned&) = delete;
    ~heap_owned() { std::free(block); }

    T* release() { return std::exchange(block, nullptr); }
};
char* text_copy(const char* text);  // new heap copy; null for null
char* text_copy_n(const char* text, std::size_t length);

// ---- Text operations (each returns its text, changed in place; null for a null text) -------
char* text_remove_char(char* text, char c);
char* text_trim_leading(char* text, char c);
char* text_squeeze_runs(char* text, char c);
char* text_trim_trailing(char* text, char c);
char* text_replace_char(char* text, char from, char to);
char* text_make_identifier(char* text);
// tolower(a[i]) - tolower(b[i]) at the first difference, 0 when equal.
std::int32_t text_compare_nocase(const char* a, const char* b);
// Comparisons of texts given by address, for sorting and searching arrays of texts.
int text_ref_compare_nocase(const void* a, const void* b);
int text_ref_compare(const void* a, const void* b);
// 1 when the field of that kind taken from the text is exactly the exporter's one-character
// marker, else 0.
std::int32_t text_marker_test(std::int32_t field_kind, const char* text);

// ---- Bit sets
// ------------------------------------------------------------------------------------ Bit i is
// word i / 32, bit value 1 << (31 - i % 32). Operations that need a set end the process with exit
// status 3 when given null.
struct bitset {
    std::int32_t size;     // number of bits
    std::uint32_t* words;  // size / 32 + 1 words, owned by the set
};

// The marks and texts of the range-list form: "3,5-7", "8-" (to the range maximum), "-2" (from
// 1), "*" (1 to the range maximum), "~" at the start of an item (the set holds every bit but 0
// and later items clear bits); an empty set is written as the empty text.
constexpr char BITSET_ALL_MARK = '*';
constexpr char BITSET_INVERT_MARK = '~';

bitset* bitset_new(std::int32_t size);
std::int32_t bitset_reserve(bitset* set, std::int32_t size);  // 1, or 0 when memory fails
std::int32_t bitset_set(bitset* set, std::int32_t i);
std::int32_t bitset_clear_bit(bitset* set, std::int32_t i);
std::int32_t bitset_clear(bitset* set, std::int32_t i);
std::int32_t bitset_test(const bitset* set, std::int32_t i);
std::int32_t bitset_clear_all(bitset* set);
std::int32_t bitset_fill(bitset* set);
std::int32_t bitset_free(bitset* set);
bitset* bitset_copy(const bitset* set);
bitset* bitset_and(const bitset* a, const bitset* b);
bitset* bitset_or(bitset* a, bitset* b);  // one operand null: the other itself
bitset* bitset_minus(const bitset* a, const bitset* b);
std::int32_t bitset_equal(const bitset* a, const bitset* b);
std::int32_t bitset_is_empty(const bitset* set);
std::int32_t bitset_size(const bitset* set);
void bitset_range_max_set(std::int32_t n);
void bitset_default_size_set(std::int32_t n);
bitset* bitset_from_text(const char* text);
// The set's range-list text in a buffer shared with the next call (not to be freed).
const char* bitset_to_text(const bitset* set);

// ---- Named lists
// ---------------------------------------------------------------------------------
struct named_pair {
    std::int32_t key;
    std::int32_t value;
};
struct named_list {
    char* name;
    std::int32_t count;
    std::int32_t capacity;
    named_pair* pairs;
};

named_list* named_list_find(const char* name);
std::int32_t named_list_count(const char* name);
std::int32_t named_list_add(const char* name, std::int32_t capacity);
std::int32_t named_list_remove(const char* name);
std::int32_t named_list_value_set(const char* name, std::int32_t key, std::int32_t value);
std::int32_t named_list_value_get(const char* name, std::int32_t key);
std::int32_t named_list_value_find(const char* name, std::int32_t key, std::int32_t* value);
std::int32_t named_list_key_of(const char* name, std::int32_t value, std::int32_t* key);
void named_lists_free();

// ---- Bit maps in 16-bit words
// --------------------------------------------------------------------
std::int32_t bitmap16_test(const std::uint16_t* words, std::int32_t n);  // -1 for null
void bitmap16_set(std::uint16_t* words, std::int32_t n);
void bitmap16_clear(std::uint16_t* words, std::int32_t n);

// ---- Others
// --------------------------------------------------------------------------------------
// 0 with a new heap text of the local date and time: "20261214_120954pm".
std::int32_t date_time_heap_text(char** text);
void program_args_keep(int argc, char** argv);
const char* program_name_text();  // the program as the command file names it; not to be freed
// Tears the neutral store down, prints message 31011 with the text, ends the parameter module
// and ends the process (status 1: a stopped exporter is a failed run).
[[noreturn]] void exporter_abort(const char* text);

// ---- Character table file
// ------------------------------------------------------------------------ Layout (1024-byte
// records, 16-bit integers little-endian, doubles IEEE little-endian):
//   record 0: byte 2 entry count N (at most 14 kept), from byte 6 N entries of 20 bytes:
//             name (16 characters), record number r (16-bit), 16 bits not used
//   record r: bytes 2, 4, 6: A, B, C; byte 10: mode; bytes 18 and 26: two doubles;
//             byte 34 + 4k (k = 0 .. 181): p, q for character 32 + k (a value when p + q > 0)
//   record r + 1: 16-bit word s(k) = k (k <= 90) or 90 + 6 (k - 90): the value's low byte when
//             the mode is 2 or more (otherwise the value is B)
// The data generator writes the file from these same constants.
constexpr std::int32_t CHAR_TABLE_RECORD = 1024;
constexpr std::int32_t CHAR_TABLE_ENTRIES = 14;
constexpr std::int32_t CHAR_TABLE_FIRST_CODE = 32;
constexpr std::int32_t CHAR_TABLE_CODES = 182;   // characters 32 to 213
constexpr std::int32_t CHAR_TABLE_COUNT_AT = 2;  // record 0: the entry count
constexpr std::int32_t CHAR_TABLE_LIST_AT = 6;   // record 0: the first entry
constexpr std::int32_t CHAR_TABLE_LIST_ENTRY = 20;
constexpr std::int32_t CHAR_TABLE_NAME_LENGTH = 16;  // then the record number
constexpr std::int32_t CHAR_TABLE_A_AT = 2;          // record r: A, B, C, mode, the two doubles
constexpr std::int32_t CHAR_TABLE_B_AT = 4;
constexpr std::int32_t CHAR_TABLE_C_AT = 6;
constexpr std::int32_t CHAR_TABLE_MODE_AT = 10;
constexpr std::int32_t CHAR_TABLE_FIRST_AT = 18;
constexpr std::int32_t CHAR_TABLE_SECOND_AT = 26;
constexpr std::int32_t CHAR_TABLE_PAIRS_AT = 34;  // record r: p, q of each character
// The word s(k) of record r + 1 that holds the value of character 32 + k.
constexpr std::int32_t char_table_value_word(std::int32_t k) {
    return k <= 90 ? k : 90 + 6 * (k - 90);
}

// The variable that names the file; when it is not set, the file is the fixed name in the
// program's home directory.
constexpr const char* CHAR_TABLE_VARIABLE = "MDDXF_CHARTABLE";
constexpr const char* CHAR_TABLE_HOME_VARIABLE = "MDDXF_HOME";
constexpr const char* CHAR_TABLE_FILE_NAME = "mddxf.chr";

struct char_table_entry {
    char name[17];           // upper-cased, terminated
    std::int32_t a_minus_c;  // A - C
    std::int32_t b;          // B
    std::int32_t mode;
    double first;            // double at byte 18
    double second;           // double at byte 26
    std::uint16_t row[256];  // by character code: [0] = B, 32..213 the values, others 0
};

// 0, or -1 after one line on the standard error stream (not found, not readable, malformed).
[[nodiscard]] std::int32_t char_table_file_read();
// Reads a character table from a named file; the same results (used by the reader above).
std::int32_t char_table_file_read_from(const char* path);
std::int32_t char_table_count();
const char_table_entry* char_table_entry_at(std::int32_t index);  // null outside 0 .. count-1
const char_table_entry* char_table_find(const char* name);        // case-insensitive

// Machine formats and the conversions between them.
//
// Floating-point values pass through one neutral form: a sign, a binary exponent m and a 64-bit
// mantissa whose top bit is the leading 1, the value being mantissa / 2^63 * 2^m. Unpacking reads
// the source's layout into it, packing writes the target's. Layouts (bit 63 or 31 the top bit of
// the value read in the format's byte order):
//   IEEE double   sign 1, exponent 11 (bias 1023), fraction 52, hidden leading 1
//   IEEE single   sign 1, exponent 8 (bias 127), fraction 23, hidden leading 1
//   VAX D         16-bit words in the order w0 w1 w2 w3, each least significant byte first;
//                 w0 holds sign 1, exponent 8 (value 0.1f * 2^(e - 128)), the top 7 fraction bits;
//                 55 fraction bits in all
//   VAX F         the same with two words and 23 fraction bits
//   IBM long      sign 1, exponent 7 (value 0.f * 16^(e - 64)), fraction 56, no hidden digit
//   IBM short     the same with a 24-bit fraction
#include "runtime/machfmt.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/report.h"

namespace {

// The built-in start-up record.
constexpr machine_format builtin_formats[MACHINE_FORMAT_COUNT] = {
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "NATIVE"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "MSBIEEE"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "UNIX"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_IBM, FLOAT_FORMAT_IBM, CHARACTER_SET_EBCDIC, "MAINFRAME"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_IBM, FLOAT_FORMAT_IBM, CHARACTER_SET_EBCDIC, "IBM"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_IBM, FLOAT_FORMAT_IBM, CHARACTER_SET_ASCII, "IBMASCII"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_VAX, FLOAT_FORMAT_VAX, CHARACTER_SET_ASCII, "VMS"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_VAX, FLOAT_FORMAT_VAX, CHARACTER_SET_ASCII, "VAX"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "LSBIEEE"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "PC"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "ALPHA"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_VAX, FLOAT_FORMAT_VAX, CHARACTER_SET_ASCII, "VAXMSB"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_EBCDIC, "PCEBCDIC"},
    {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IBM, CHARACTER_SET_ASCII, "IEEEIBM"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "SPARE1"},
    {BYTE_ORDER_LSB_FIRST, FLOAT_FORMAT_IEEE, FLOAT_FORMAT_IEEE, CHARACTER_SET_ASCII, "SPARE2"},
};
// Position of "PC" in builtin_formats. It must move with that entry, as must the literal 9 in
// machine_format_index_a.
constexpr std::int32_t builtin_native_index = 9;
constexpr char builtin_machine_name[] = "LINUX1";  // conditions may name it "LINUX1" or "LINUX"
// Given out by machine_format_name for an index that has no entry.
constexpr char no_format_name[] = "NONE";

constexpr element_type_size_table builtin_element_sizes = {
    {{1, 1},
     {1, 1},
     {2, 2},
     {4, 4},
     {4, 4},
     {4, 4},
     {8, 8},
     {1, 1},
     {2, 8},
     {4, 4},
     {0, 0},
     {0, 0}},
    8,
};

// ASCII (Latin-1) to EBCDIC (code page 37), and back.
constexpr unsigned char to_ebcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x15, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xFF,
    0x41, 0xAA, 0x4A, 0xB1, 0x9F, 0xB2, 0x6A, 0xB5, 0xBD, 0xB4, 0x9A, 0x8A, 0x5F, 0xCA, 0xAF, 0xBC,
    0x90, 0x8F, 0xEA, 0xFA, 0xBE, 0xA0, 0xB6, 0xB3, 0x9D, 0xDA, 0x9B, 0x8B, 0xB7, 0xB8, 0xB9, 0xAB,
    0x64, 0x65, 0x62, 0x66, 0x63, 0x67, 0x9E, 0x68, 0x74, 0x71, 0x72, 0x73, 0x78, 0x75, 0x76, 0x77,
    0xAC, 0x69, 0xED, 0xEE, 0xEB, 0xEF, 0xEC, 0xBF, 0x80, 0xFD, 0xFE, 0xFB, 0xFC, 0xAD, 0xAE, 0x59,
    0x44, 0x45, 0x42, 0x46, 0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52, 0x53, 0x58, 0x55, 0x56, 0x57,
    0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF, 0xCC, 0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF,
};
// Both tables have 256 entries, so any unsigned byte is a valid index. The callers cast to
// unsigned char or mask with 0xFF before looking up.
constexpr unsigned char to_ascii[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0A, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0xAC,
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xF8, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xD8, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4,
    0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0xDD, 0xDE, 0xAE,
    0x5E, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0x5B, 0x5D, 0xAF, 0xA8, 0xB4, 0xD7,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF,
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};

// Holds two things that can differ for a while: the selected pair, which the conversions read, and
// the two indexes, which the setters change. data_format_select_indices brings them together.
struct MachineFormatState {
    bool done = false;                                // machine_formats_init has run
    machine_format table[MACHINE_FORMAT_COUNT] = {};  // copied from the start-up record
    std::int32_t native_index = 0;
    const char* machine_name = "";
    element_type_size_table element_sizes = {};
    std::uintptr_t stack_outer_end = 0;  // where the stack began (grows down)
    // A name is null here when the four words of the selection match no table entry.
    machine_format source = {};          // the selected pair
    machine_format target = {};
    std::int32_t source_index = 0;  // their table indexes when found
    std::int32_t target_index = 0;
    std::int32_t conversion_word = 0;
};

}  // namespace
// Constant initialisation makes the object usable before any dynamic initialiser runs, so code
// that runs at start-up can call into this module and have machine_formats_init fill in the rest.
static constinit MachineFormatState mf_state;

// Leaves the name out, so table entries with different names can count as the same format, as "PC"
// and "ALPHA" do.
static bool same_words(const machine_format& a, const machine_format& b) {
    return a.byte_order == b.byte_order && a.single_format == b.single_format &&
           a.double_format == b.double_format && a.character_set == b.character_set;
}

// The outer end of this thread's stack, from its attributes; 0 when they cannot be read.
static std::uintptr_t stack_outer_end() {
    pthread_attr_t attributes;
    // On success this fills in an attribute object that has to be destroyed again, which is why
    // the result of the next query is kept in a variable and tested after the destroy call.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const int failed = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (failed != 0) return 0;
    // The attributes give the lowest address and the size, so the sum lies just past the highest
    // byte of the stack.
    return reinterpret_cast<std::uintptr_t>(low) + size;
}

// Called at the head of nearly every public function, so the first use sets the module up, and
// later calls return at once.
void machine_formats_init() {
    if (mf_state.done) return;
    mf_state = {};
    // Has to follow the line that clears the state, which would wipe the flag, and come before
    // data_format_select, which calls back into this function and would otherwise recurse without
    // end.
    mf_state.done = true;
    std::memcpy(mf_state.table, builtin_formats, sizeof mf_state.table);
    mf_state.native_index = builtin_native_index;
    mf_state.machine_name = builtin_machine_name;
    mf_state.element_sizes = builtin_element_sizes;
    mf_state.stack_outer_end = stack_outer_end();
    if (mf_state.stack_outer_end == 0) {
        // Without the thread's attributes: a little above this routine's own frame.
        const char here = 0;
        mf_state.stack_outer_end = reinterpret_cast<std::uintptr_t>(&here) + 2000;
    }
    const machine_format& native = mf_state.table[mf_state.native_index];
    // Selecting the native format on both sides means that conversions change nothing until a
    // caller selects another pair.
    data_format_select(&native, &native);
}

void machine_formats_init_entry() {
    machine_formats_init();
}

const machine_format* machine_format_table() {
    machine_formats_init();
    return mf_state.table;
}

const char* machine_name() {
    machine_formats_init();
    return mf_state.machine_name;
}

const element_type_size_table& element_type_sizes() {
    machine_formats_init();
    return mf_state.element_sizes;
}

// ---- Selection ----------------------------------------------------------------------------------

std::int32_t data_format_select(const machine_format* source, const machine_format* target) {
    machine_formats_init();
    // Copies the four words and drops the caller's name. The name is looked up afresh below, so it
    // comes from the table or stays null.
    mf_state.source = {source->byte_order, source->single_format, source->double_format,
                       source->character_set, nullptr};
    mf_state.target = {target->byte_order, target->single_format, target->double_format,
                       target->character_set, nullptr};
    // The first entry with equal words wins on each side. Selecting the words of "IBM" at index 4
    // therefore reports index 3, "MAINFRAME", and the native words report index 0. When nothing
    // matches, the index keeps its earlier value.
    bool source_found = false, target_found = false;
    for (std::int32_t i = 0; i < MACHINE_FORMAT_COUNT && !(source_found && target_found); ++i) {
        if (!source_found && same_words(mf_state.table[i], mf_state.source)) {
            mf_state.source_index = i;
            mf_state.source.name = mf_state.table[i].name;
            source_found = true;
        }
        if (!target_found && same_words(mf_state.table[i], mf_state.target)) {
            mf_state.target_index = i;
            mf_state.target.name = mf_state.table[i].name;
            target_found = true;
        }
    }
    // 0 means that both sides agree in all four words, so data needs no conversion; 1 means that
    // they differ in at least one.
    return same_words(mf_state.source, mf_state.target) ? 0 : 1;
}

// The copies can be handed back to data_format_select later to restore the pair, since that
// function reads just the four words and finds the names again.
void data_format_save(machine_format* source_copy, machine_format* target_copy) {
    machine_formats_init();
    *source_copy = mf_state.source;
    *target_copy = mf_state.target;
}

// Puts into effect what data_format_source_set and data_format_target_set recorded. The indexes
// may change on the way, because the selection stores the first entry with equal words: a source
// set to 4 reads back as 3.
std::int32_t data_format_select_indices() {
    machine_formats_init();
    const machine_format source = mf_state.table[mf_state.source_index];
    const machine_format target = mf_state.table[mf_state.target_index];
    return data_format_select(&source, &target);
}

// Lets the setters refuse a bad index with a warning and keep the earlier one, so the stored
// indexes can be used on the table without another check.
static bool index_in_table(std::int32_t index, const char* what) {
    if (index >= 0 && index < MACHINE_FORMAT_COUNT) return true;
    report_warning(__FILE__, __LINE__, "machine-format index %d for the %s is not in the table",
                   index, what);
    return false;
}

// Records the choice and nothing more: conversions go on with the old pair until
// data_format_select_indices is called.
void data_format_source_set(const std::int32_t* index) {
    machine_formats_init();
    if (index_in_table(*index, "source")) mf_state.source_index = *index;
}

// Returns the index last set or last found by a selection. Right after start-up that is 0, the
// first entry with the native words, and not the native index 9.
std::int32_t data_format_source_get() {
    machine_formats_init();
    return mf_state.source_index;
}

void data_format_target_set(const std::int32_t* index) {
    machine_formats_init();
    if (index_in_table(*index, "target")) mf_state.target_index = *index;
}

std::int32_t data_format_target_get() {
    machine_formats_init();
    return mf_state.target_index;
}

// Fixed at start-up and independent of the selected pair.
std::int32_t machine_format_native_index() {
    machine_formats_init();
    return mf_state.native_index;
}

std::int32_t machine_format_native_index_b() {
    return machine_format_native_index();
}

static std::int32_t has_byte_order(std::int32_t index, std::int32_t order) {
    machine_formats_init();
    // Index 0 is turned away together with those outside the table. It gets 0 for both byte
    // orders, so a 0 from one query does not imply a 1 from the other.
    if (index < 1 || index >= MACHINE_FORMAT_COUNT) return 0;
    return mf_state.table[index].byte_order == order ? 1 : 0;
}

std::int32_t machine_format_big_endian(const std::int32_t* index) {
    return has_byte_order(*index, BYTE_ORDER_MSB_FIRST);
}

std::int32_t machine_format_little_endian(const std::int32_t* index) {
    return has_byte_order(*index, BYTE_ORDER_LSB_FIRST);
}

// This function and the five after it return literal positions in builtin_formats: 9, 2, 10, 4, 7
// and 0. They do not look at the table, so reordering it means changing them too.
std::int32_t machine_format_index_a() {
    return 9;
}
std::int32_t machine_format_index_b() {
    return 2;
}
std::int32_t machine_format_index_c() {
    return 10;
}
std::int32_t machine_format_index_d() {
    return 4;
}
std::int32_t machine_format_index_e() {
    return 7;
}
std::int32_t machine_format_index_f() {
    return 0;
}
std::int32_t machine_query_zero_a() {
    return 0;
}
std::int32_t machine_query_zero_b() {
    return 0;
}

// Compares over the shorter of the two lengths, with case, and takes the first entry that agrees,
// so "MS" finds "MSBIEEE" at index 1. The order of the table thus decides between candidates. On
// failure the index is left as it was.
void machine_format_find(const counted_string* name, std::int32_t* index, std::int32_t* status) {
    machine_formats_init();
    // Checked first, so that no length beyond the capacity of the text is ever used for comparing.
    if (name->length > COUNTED_STRING_CAPACITY) {
        *status = MACHINE_FORMAT_NAME_TOO_LONG;
        return;
    }
    *status = MACHINE_FORMAT_UNKNOWN;
    // An empty name would compare equal over zero bytes and so match the first entry. It is
    // reported as unknown instead.
    if (name->length <= 0) return;
    for (std::int32_t i = 0; i < MACHINE_FORMAT_COUNT; ++i) {
        const char* entry = mf_state.table[i].name;
        const std::size_t shorter =
            std::min<std::size_t>(static_cast<std::size_t>(name->length), std::strlen(entry));
        if (std::memcmp(entry, name->text, shorter) == 0) {
            *index = i;
            *status = 0;
            return;
        }
    }
}

// The caller's buffer gets the name and its zero byte with no length check. The longest name in
// the table, "MAINFRAME", needs 10 bytes.
void machine_format_name(const std::int32_t* index, char* text) {
    machine_formats_init();
    std::int32_t entry = *index;
    // Indexes 64 to 79 are a second way to write 0 to 15: 73 becomes 9 and gives "PC". Other
    // values outside the table fall through to "NONE".
    if (entry >= 64 && entry < 64 + MACHINE_FORMAT_COUNT) entry -= 64;
    const char* name =
        entry >= 0 && entry < MACHINE_FORMAT_COUNT ? mf_state.table[entry].name : no_format_name;
    std::memcpy(text, name, std::strlen(name) + 1);
}

void conversion_word_set(const std::int32_t* value) {
    mf_state.conversion_word = *value;
}
std::int32_t conversion_word_get() {
    return mf_state.conversion_word;
}

// ---- Integers
// ------------------------------------------------------------------------------------

static bool orders_differ() {
    machine_formats_init();
    return mf_state.source.byte_order != mf_state.target.byte_order;
}

// Swaps from both ends towards the middle; with an odd count the middle byte would stay in place.
static void reverse_bytes(unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n / 2; ++i) std::swap(bytes[i], bytes[n - 1 - i]);
}

// Changes the data in place when the selected byte orders differ, and does nothing for n of 0 or
// less. Working on bytes puts no alignment demand on the data.
void swap_bytes16_array(std::int32_t n, void* data) {
    if (!orders_differ()) return;
    auto* bytes = static_cast<unsigned char*>(data);
    // The index is widened before it is multiplied, because 2 * i would overflow a 32-bit integer
    // once i reaches 2^30.
    for (std::int32_t i = 0; i < n; ++i) reverse_bytes(bytes + 2 * static_cast<std::size_t>(i), 2);
}
void swap_bytes16_array_n(const std::int32_t* n, void* data) {
    swap_bytes16_array(*n, data);
}
void swap_bytes16(std::int16_t* value) {
    swap_bytes16_array(1, value);
}
void swap_bytes16_by_address(std::int16_t* value) {
    swap_bytes16_array(1, value);
}

// The 4-byte counterpart: bytes 04 03 02 01 become 01 02 03 04. It reorders bytes and never
// changes a floating-point format, which is the work of convert_floats.
void swap_bytes32_array(std::int32_t n, void* data) {
    if (!orders_differ()) return;
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::int32_t i = 0; i < n; ++i) reverse_bytes(bytes + 4 * static_cast<std::size_t>(i), 4);
}
void swap_bytes32(std::int32_t* value) {
    swap_bytes32_array(1, value);
}
void swap_bytes32_by_address(std::int32_t* value) {
    swap_bytes32_array(1, value);
}

// ---- Floating point
// ------------------------------------------------------------------------------

namespace {
// A value in the neutral form; zero when it is 0 (or became 0).
struct unpacked {
    bool negative = false;
    std::int32_t exponent = 0;   // m: value = mantissa / 2^63 * 2^m
    std::uint64_t mantissa = 0;  // top bit the leading 1; 0 for the value 0
};
// The leading 1 of a normalised mantissa. Unpacking puts it in where the source format hides it,
// and packing masks it off where the target does.
constexpr std::uint64_t top_bit = 1ull << 63;
}  // namespace

// Reads n bytes as one unsigned number in the given byte order.
static std::uint64_t load(const unsigned char* bytes, std::size_t n, std::int32_t order) {
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Picks the most significant remaining byte in either order, so bytes 01 02 load as 0x0102
        // when the most significant comes first and as 0x0201 when it comes last.
        const std::size_t at = order == BYTE_ORDER_MSB_FIRST ? i : n - 1 - i;
        raw = (raw << 8) | bytes[at];
    }
    return raw;
}

// The inverse of load: it takes bytes off the low end of the number, so the position runs from the
// least significant place upwards.
static void store(unsigned char* bytes, std::size_t n, std::int32_t order, std::uint64_t raw) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = order == BYTE_ORDER_MSB_FIRST ? n - 1 - i : i;
        bytes[at] = static_cast<unsigned char>(raw & 0xFF);
        raw >>= 8;
    }
}

// VAX words are least significant byte first, most significant word first: the low 32 bits of
// the bytes read as one number (w1:w0) become the high part of the value once their 16-bit halves
// are exchanged (w0:w1), and the next 32 bits likewise give the low part (w2:w3).
static std::uint32_t swap_halves(std::uint32_t word) {
    // A rotation by 16 bits undoes itself, so packing uses the same function as unpacking:
    // 0x40800000 becomes 0x00004080 and back again.
    return (word << 16) | (word >> 16);
}

// The format text must hold exactly one %d for the value. The result has mantissa 0, which the
// packing functions turn into an all-zero value.
static unpacked zero_with_warning(const char* format, std::int32_t value) {
    report_warning(__FILE__, __LINE__, format, value);
    return {};
}

// IBM fraction of `bits` bits (not 0) and 7-bit exponent field into the neutral form. The fraction
// is normalised over all its leading zeros, so an unnormalised value keeps its worth.
static unpacked unpack_ibm(bool negative, std::int32_t field, std::uint64_t fraction, int bits) {
    // Counts zeros inside the fraction alone by taking off the unused bits above it. The fraction
    // must not be 0: the shift below would then be 64, which is undefined for a 64-bit number.
    const int leading_zeros = std::countl_zero(fraction) - (64 - bits);
    unpacked value;
    value.negative = negative;
    // 256 is 4 times the bias of 64, and the 1 accounts for moving from 0.1f to 1.f. For the short
    // value 0x41100000 the field is 65 and three zeros lead, so 260 - 256 - 1 - 3 = 0, which is
    // the exponent of 1.0.
    value.exponent = 4 * field - 256 - 1 - leading_zeros;
    value.mantissa = fraction << (64 - bits + leading_zeros);
    return value;
}

static unpacked unpack_double(std::uint64_t raw, std::int32_t format) {
    unpacked value;
    switch (format) {
        case FLOAT_FORMAT_IEEE: {
            const auto field = static_cast<std::int32_t>((raw >> 52) & 0x7FF);
            if (field == 0) return {};  // zero; subnormal values are taken as zero
            // The neutral form has no way to express an infinity or a NaN, so the value is given
            // up here with a warning.
            if (field == 2047)
                return zero_with_warning(
                    "IEEE double exponent field %d (an infinity or NaN) becomes 0", field);
            value.negative = (raw >> 63) != 0;
            value.exponent = field - 1023;
            // The 52 fraction bits move up by 11 to sit right below bit 63. For 1.5 the field 1023
            // gives exponent 0 and the mantissa is 0xC000000000000000.
            value.mantissa = top_bit | ((raw & ((1ull << 52) - 1)) << 11);
            return value;
        }
        case FLOAT_FORMAT_VAX: {
            // The number was loaded in the source's byte order, so its low 32 bits hold w1:w0
            // whichever way the bytes lay in memory.
            const std::uint32_t high = swap_halves(static_cast<std::uint32_t>(raw));
            const std::uint32_t low = swap_halves(static_cast<std::uint32_t>(raw >> 32));
            const auto field = static_cast<std::int32_t>((high >> 23) & 0xFF);
            // With field 0 the fraction bits do not matter: the value is 0, and the sign decides
            // just whether a warning is given.
            if (field == 0) {
                if ((high >> 31) != 0)
                    return zero_with_warning(
                        "VAX D value with exponent field %d and the sign set "
                        "(a reserved operand) becomes 0",
                        field);
                return {};
            }
            value.negative = (high >> 31) != 0;
            // The bias is 128, and one more comes off because the format counts from 0.1f and the
            // neutral form from 1.f. The value 1.0 has field 129 and so exponent 0.
            value.exponent = field - 129;
            const std::uint64_t fraction =
                (static_cast<std::uint64_t>(high & 0x7FFFFF) << 32) | low;
            // 23 bits from the high part and 32 from the low part make 55, and a shift of 8 lifts
            // them to just below bit 63.
            value.mantissa = top_bit | (fraction << 8);
            return value;
        }
        case FLOAT_FORMAT_IBM: {
            const auto field = static_cast<std::int32_t>((raw >> 56) & 0x7F);
            const std::uint64_t fraction = raw & ((1ull << 56) - 1);
            if (fraction == 0) return {};  // zero whatever the exponent
            // With exponent field 0, a fraction whose first two hex digits are both 0 is also
            // taken as zero. Other small fractions go on to be normalised.
            if (field == 0 && (fraction >> 48) == 0) return {};
            return unpack_ibm((raw >> 63) != 0, field, fraction, 56);
        }
        default:
            return zero_with_warning("double format %d is not known; the value becomes 0", format);
    }
}

// Follows unpack_double with 32-bit layouts. The result is in the same neutral form, so the
// packing side need not know where a value came from.
static unpacked unpack_single(std::uint32_t raw, std::int32_t format) {
    unpacked value;
    switch (format) {
        case FLOAT_FORMAT_IEEE: {
            const auto field = static_cast<std::int32_t>((raw >> 23) & 0xFF);
            if (field == 0) return {};
            if (field == 255)
                return zero_with_warning(
                    "IEEE single exponent field %d (an infinity or NaN) becomes 0", field);
            value.negative = (raw >> 31) != 0;
            value.exponent = field - 127;
            // 23 fraction bits moved up by 40 end just below bit 63. The VAX case uses the same
            // shift.
            value.mantissa = top_bit | (static_cast<std::uint64_t>(raw & 0x7FFFFF) << 40);
            return value;
        }
        case FLOAT_FORMAT_VAX: {
            const std::uint32_t high = swap_halves(raw);
            const auto field = static_cast<std::int32_t>((high >> 23) & 0xFF);
            // Field 0 gives 0 without a warning, whatever the sign and the fraction hold.
            if (field == 0) return {};
            value.negative = (high >> 31) != 0;
            value.exponent = field - 129;
            value.mantissa = top_bit | (static_cast<std::uint64_t>(high & 0x7FFFFF) << 40);
            return value;
        }
        case FLOAT_FORMAT_IBM: {
            const auto field = static_cast<std::int32_t>((raw >> 24) & 0x7F);
            const std::uint64_t fraction = raw & 0xFFFFFF;
            if (fraction == 0) return {};
            // The same rule as for the long form, on a 24-bit fraction: the shift by 16 leaves its
            // first two hex digits.
            if (field == 0 && (fraction >> 16) == 0) return {};
            return unpack_ibm((raw >> 31) != 0, field, fraction, 24);
        }
        default:
            return zero_with_warning("single format %d is not known; the value becomes 0", format);
    }
}

// The IBM exponent field and the fraction of `bits` bits for a value in the neutral form; false
// (with a warning) when the exponent does not fit the 7-bit field.
static bool pack_ibm(const unpacked& value, int bits, std::uint64_t& field,
                     std::uint64_t& fraction) {
    // The neutral mantissa read as 0.1f... stands for value / 2^(m + 1).
    const std::int32_t binary = value.exponent + 1;
    // Division in C++ cuts towards zero, so each sign needs its own form to round up: 1 gives 1,
    // and -5 gives -1. Rounding up keeps the fraction below 1, as 0.f requires.
    const std::int32_t hex =
        binary >= 0 ? (binary + 3) / 4 : -((-binary) / 4);  // ceiling of binary / 4
    const std::int32_t exponent = hex + 64;
    // Field 0 is refused as well, so the fields produced run from 1 to 127.
    if (exponent <= 0 || exponent > 127) {
        report_warning(__FILE__, __LINE__, "IBM exponent %d is out of range; the value becomes 0",
                       exponent);
        return false;
    }
    const int shift = 4 * hex - binary;  // 0 to 3 more bits to the right
    field = static_cast<std::uint64_t>(exponent);
    // Bits that do not fit are cut off, not rounded. For 1.0 in the long form, binary is 1, hex 1
    // and the shift 3, so the mantissa 2^63 becomes 2^52, whose leading hex digit is 1, with field
    // 65.
    fraction = (value.mantissa >> shift) >> (64 - bits);
    return true;
}

static std::uint64_t pack_double(const unpacked& value, std::int32_t format) {
    // The sign of a zero is not kept: a negative IEEE zero that goes through the neutral form
    // comes out as all zero bits.
    if (value.mantissa == 0) return 0;
    const std::uint64_t sign = value.negative ? 1 : 0;
    // IEEE and VAX leave the leading 1 out, so they are packed from these bits. IBM stores it, so
    // pack_ibm takes the full mantissa.
    const std::uint64_t fraction_bits = value.mantissa & ~top_bit;
    switch (format) {
        case FLOAT_FORMAT_IEEE: {
            if (value.exponent < -1022 || value.exponent > 1022) {
                report_warning(__FILE__, __LINE__,
                               "exponent %d is out of the IEEE double range; the value becomes 0",
                               value.exponent);
                return 0;
            }
            // The lowest exponent let through, -1022, gives field 1, so a subnormal value is never
            // written.
            const auto field = static_cast<std::uint64_t>(value.exponent + 1023);
            return (sign << 63) | (field << 52) | (fraction_bits >> 11);
        }
        case FLOAT_FORMAT_VAX: {
            const std::int32_t field = value.exponent + 129;
            // The largest exponent that fits is 126, giving field 255. Values too large are
            // reported, while those too small become 0 silently further down.
            if (field > 255) {
                report_warning(__FILE__, __LINE__,
                               "exponent %d is above the VAX D range; the value becomes 0",
                               value.exponent);
                return 0;
            }
            if (field <= 0) return 0;                           // too small: 0
            const std::uint64_t fraction = fraction_bits >> 8;  // 55 bits
            // The upper 23 fraction bits share this half with the sign and the exponent; the cast
            // below keeps the remaining 32.
            const auto high = static_cast<std::uint32_t>(
                (sign << 31) | (static_cast<std::uint64_t>(field) << 23) | (fraction >> 32));
            const auto low = static_cast<std::uint32_t>(fraction);
            // Puts the words back as unpack_double expects them, with w1:w0 in the low 32 bits.
            // For 1.0 the high part 0x40800000 becomes 0x00004080, stored least significant byte
            // first as 80 40 and six zero bytes.
            return (static_cast<std::uint64_t>(swap_halves(low)) << 32) | swap_halves(high);
        }
        case FLOAT_FORMAT_IBM: {
            std::uint64_t field = 0, fraction = 0;
            if (!pack_ibm(value, 56, field, fraction)) return 0;
            return (sign << 63) | (field << 56) | fraction;
        }
        default:
            report_warning(__FILE__, __LINE__, "double format %d is not known; the value becomes 0",
                           format);
            return 0;
    }
}

static std::uint32_t pack_single(const unpacked& value, std::int32_t format) {
    if (value.mantissa == 0) return 0;
    const std::uint32_t sign = value.negative ? 1 : 0;
    // Shared by the IEEE and VAX cases, which both hide the leading 1. A double's extra bits would
    // be cut here without rounding.
    const auto fraction23 = static_cast<std::uint32_t>((value.mantissa & ~top_bit) >> 40);
    switch (format) {
        case FLOAT_FORMAT_IEEE: {
            if (value.exponent < -126 || value.exponent > 126) {
                report_warning(__FILE__, __LINE__,
                               "exponent %d is out of the IEEE single range; the value becomes 0",
                               value.exponent);
                return 0;
            }
            return (sign << 31) | (static_cast<std::uint32_t>(value.exponent + 127) << 23) |
                   fraction23;
        }
        case FLOAT_FORMAT_VAX: {
            const std::int32_t field = value.exponent + 129;
            // Field 0 is kept out because unpack_single reads it as zero. Unlike the VAX D case,
            // values too small are reported here as well.
            if (field < 1 || field > 255) {
                report_warning(__FILE__, __LINE__,
                               "exponent %d is out of the VAX F range; the value becomes 0",
                               value.exponent);
                return 0;
            }
            return swap_halves((sign << 31) | (static_cast<std::uint32_t>(field) << 23) |
                               fraction23);
        }
        case FLOAT_FORMAT_IBM: {
            std::uint64_t field = 0, fraction = 0;
            if (!pack_ibm(value, 24, field, fraction)) return 0;
            // The field is at most 127, so field and fraction together fill 31 bits and leave bit
            // 31 for the sign.
            return (sign << 31) | static_cast<std::uint32_t>((field << 24) | fraction);
        }
        default:
            report_warning(__FILE__, __LINE__, "single format %d is not known; the value becomes 0",
                           format);
            return 0;
    }
}

// Converts 8 bytes in place according to the selected pair. The double format is looked at
// separately from the single one, since an entry such as "IEEEIBM" has different formats for the
// two.
void convert_double_format(void* value) {
    machine_formats_init();
    const machine_format& source = mf_state.source;
    const machine_format& target = mf_state.target;
    auto* bytes = static_cast<unsigned char*>(value);
    // Equal formats skip the neutral form, so infinities, NaNs, subnormals and signed zeros
    // survive with their bits intact and at most their bytes are reversed.
    if (source.double_format == target.double_format) {
        if (source.byte_order != target.byte_order) reverse_bytes(bytes, 8);
        return;
    }
    // Each side uses its own byte order, so no separate swap is needed. An IEEE 1.0 stored as 00
    // 00 00 00 00 00 F0 3F becomes 41 10 and six zero bytes in IBM format with the most
    // significant byte first.
    const unpacked neutral = unpack_double(load(bytes, 8, source.byte_order), source.double_format);
    store(bytes, 8, target.byte_order, pack_double(neutral, target.double_format));
}

void convert_double_by_address(void* value) {
    convert_double_format(value);
}

// Expects n values packed 8 bytes apart and leaves the data alone for n of 0 or less. A value that
// cannot be converted becomes 0 with a warning and does not stop the rest.
void convert_doubles(std::int32_t n, void* data) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::int32_t i = 0; i < n; ++i)
        convert_double_format(bytes + 8 * static_cast<std::size_t>(i));
}

void convert_float_format(void* value) {
    machine_formats_init();
    const machine_format& source = mf_state.source;
    const machine_format& target = mf_state.target;
    auto* bytes = static_cast<unsigned char*>(value);
    // As for doubles, equal formats mean a byte reversal at most, and no bit pattern is lost.
    if (source.single_format == target.single_format) {
        if (source.byte_order != target.byte_order) reverse_bytes(bytes, 4);
        return;
    }
    const auto raw = static_cast<std::uint32_t>(load(bytes, 4, source.byte_order));
    // Unpacking finishes before the store begins, so overwriting the source bytes in place is
    // harmless. An IEEE 1.0 going to VAX F, least significant byte first, ends as 80 40 00 00.
    store(bytes, 4, target.byte_order,
          pack_single(unpack_single(raw, source.single_format), target.single_format));
}

void convert_float_by_address(void* value) {
    convert_float_format(value);
}

// Takes values 4 bytes apart, each converted on its own through convert_float_format.
void convert_floats(std::int32_t n, void* data) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::int32_t i = 0; i < n; ++i)
        convert_float_format(bytes + 4 * static_cast<std::size_t>(i));
}

void convert_floats_n(const std::int32_t* n, void* data) {
    convert_floats(*n, data);
}

// ---- Characters
// ----------------------------------------------------------------------------------

// The translation table of the selection, or null when the character sets agree.
static const unsigned char* character_table() {
    machine_formats_init();
    if (mf_state.source.character_set == mf_state.target.character_set) return nullptr;
    // Once the sets are known to differ, the target alone picks the table: anything but EBCDIC is
    // treated as ASCII.
    return mf_state.target.character_set == CHARACTER_SET_EBCDIC ? to_ebcdic : to_ascii;
}

// Works by count, so zero bytes inside the data are translated like others and do not end the run.
// The cast to unsigned char matters where char is signed, as bytes from 0x80 up would give
// negative indexes.
void convert_chars(std::int32_t n, char* data) {
    const unsigned char* table = character_table();
    if (table == nullptr) return;
    for (std::int32_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(table[static_cast<unsigned char>(data[i])]);
}

void convert_chars_n(const std::int32_t* n, char* data) {
    convert_chars(*n, data);
}
void convert_char(char* character) {
    convert_chars(1, character);
}

void convert_char_int(std::int32_t* character) {
    const unsigned char* table = character_table();
    // Looks at the low 8 bits alone, so 0x141 is looked up as 0x41 and the result is between 0 and
    // 255. When the character sets agree, the whole integer stays as it was, upper bits included.
    if (table != nullptr) *character = table[static_cast<std::uint32_t>(*character) & 0xFFu];
}

void convert_string(char* text) {
    const unsigned char* table = character_table();
    if (table == nullptr) return;
    // The zero byte is tested before translation and is left in place, so the text must be
    // zero-terminated and keeps its length.
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(table[static_cast<unsigned char>(*text)]);
}

// ---- Stack
// ---------------------------------------------------------------------------------------

std::int32_t stack_address_test(const void* address) {
    // Needed before the comparison, because the outer end is measured during initialisation. It
    // belongs to the thread that ran it, so the answer is about that thread's stack.
    machine_formats_init();
    const char frame = 0;  // marks the current frame; the stack grows toward lower addresses
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // Gives 1 for an address strictly between this frame and the outer end, which is where the
    // frames of the callers lie. Both limits are excluded.
    return at > reinterpret_cast<std::uintptr_t>(&frame) && at < mf_state.stack_outer_end ? 1 : 0;
}

// Exporter utilities: heap texts, in-place text operations, bit sets and their range-list text,
// named lists, 16-bit bit maps, the command file's date-and-time text, the program arguments, the
// exporter's fatal stop and the character table file (layout in xutil.h).
#include "export/params/xutil.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/neutral/neutral.h"
#include "export/params/catalogue.h"
#include "export/params/params.h"
#include "runtime/driver.h"
#include "services/system/outside.h"

namespace {

struct XutilState {
    // With 255, the range "5-" means 5 to 255, and a set read from text starts with 256 bits.
    std::int32_t range_max = 255;     // highest bit a range may reach
    std::int32_t default_size = 256;  // bits of a set asked for with size 0
    // Each call of bitset_to_text overwrites it, so a caller that needs two texts at once has to
    // copy the first.
    char* text_buffer = nullptr;      // bitset_to_text's shared buffer
    std::size_t text_buffer_size = 0;
    // One block that moves when it grows, so a named_list pointer must not be kept across
    // named_list_add or named_list_remove.
    named_list* lists = nullptr;  // the named lists, grown by 10
    std::int32_t list_count = 0;
    std::int32_t list_capacity = 0;
    // Allocated at the first read and then reused. Only the entries below char_count may be read.
    char_table_entry* char_table = nullptr;  // CHAR_TABLE_ENTRIES entries
    // Stays 0 until a whole file has been read, so a refused file leaves no half-read table
    // visible.
    std::int32_t char_count = 0;
};

}  // namespace

// constinit makes the compiler insist on constant initialisation, so the state is ready before any
// dynamic initialiser could use it.
static constinit XutilState xutil_state;

// Bit sets: numbers in the range-list text above this are refused (a set of that many bits is
// 128 KB; the layers, classes and lines that range lists name are far fewer).
static constexpr std::int32_t BITSET_TEXT_MAX_BIT = 1 << 20;

// Texts of bitset_to_text.
static constexpr const char* BITSET_SEPARATOR = ",";
static constexpr const char* BITSET_ALL_TEXT = "*";
static constexpr const char* BITSET_EMPTY_TEXT = "";

// Formats of the command file's time stamp: the calendar year, month, day; 12-hour clock.
static constexpr const char* DATE_FORMAT = "%04d%02d%02d";
static constexpr const char* TIME_FORMAT = "%02d%02d%02d%s";
static constexpr const char* DATE_TIME_JOIN = "%s_%s";
static constexpr const char* DAY_HALF_TEXTS[2] = {"am", "pm"};

// ---- Heap texts -------------------------------------------------------------------------------

void* heap_alloc(std::size_t size) {
    // malloc(0) may return null without having failed. Asking for at least one byte leaves null
    // with one meaning, lack of memory.
    void* block = std::malloc(size ? size : 1);
    if (!block) report_fatal(__FILE__, __LINE__, "no memory for %zu bytes", size);
    return block;
}

// Copies exactly length bytes and does not stop at a terminator, so text must have that many
// readable bytes. The caller frees the copy.
char* text_copy_n(const char* text, std::size_t length) {
    if (!text) return nullptr;
    char* copy = static_cast<char*>(heap_alloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* text_copy(const char* text) {
    return text ? text_copy_n(text, std::strlen(text)) : nullptr;
}

// ---- Text operations --------------------------------------------------------------------------

char* text_remove_char(char* text, char c) {
    if (!text) return nullptr;
    // The write position never passes the read position, so the text can be rewritten in place:
    // removing '-' from "a-b-c" leaves "abc".
    char* out = text;
    for (const char* at = text; *at; ++at)
        if (*at != c) *out++ = *at;
    *out = '\0';
    return text;
}

char* text_trim_leading(char* text, char c) {
    if (!text) return nullptr;
    // The test for '\0' in the loop matters when c is itself '\0': the terminator would then count
    // as a match and the scan would leave the text.
    std::size_t skip = 0;
    while (text[skip] == c && c != '\0') ++skip;
    // The two areas overlap, which memmove allows and memcpy does not. The extra byte carries the
    // terminator along.
    std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

char* text_squeeze_runs(char* text, char c) {
    if (!text) return nullptr;
    // Each character is compared with the last one written, so a run of c shrinks to one while
    // other repeated characters stay: "aa  b" squeezed for blanks gives "aa b". The test out >
    // text keeps out[-1] from reading before the start.
    char* out = text;
    for (const char* at = text; *at; ++at)
        if (!(*at == c && out > text && out[-1] == c)) *out++ = *at;
    *out = '\0';
    return text;
}

char* text_trim_trailing(char* text, char c) {
    if (!text) return nullptr;
    // A text made only of c shrinks to the empty text; the test of length stops the loop there.
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == c) --length;
    text[length] = '\0';
    return text;
}

char* text_replace_char(char* text, char from, char to) {
    if (!text) return nullptr;
    for (char* at = text; *at; ++at)
        if (*at == from) *at = to;
    return text;
}

char* text_make_identifier(char* text) {
    if (!text) return nullptr;
    // Replaces byte by byte and leaves the length alone: "3 mm-a" becomes "3_mm_a", and a leading
    // digit stays. The cast is needed because isalnum is undefined for negative char values.
    for (char* at = text; *at; ++at)
        if (!std::isalnum(static_cast<unsigned char>(*at))) *at = '_';
    return text;
}

std::int32_t text_compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int left = std::tolower(static_cast<unsigned char>(*a));
        const int right = std::tolower(static_cast<unsigned char>(*b));
        // When one text ends first, its 0 differs from the other's character, so the shorter text
        // sorts first. Equal characters end the loop only when both texts have ended.
        if (left != right || left == 0) return left - right;
    }
}

// Made for sorting arrays of text pointers: a and b point at the array's elements, not at the
// characters, hence the extra dereference.
int text_ref_compare_nocase(const void* a, const void* b) {
    return text_compare_nocase(*static_cast<const char* const*>(a),
                               *static_cast<const char* const*>(b));
}

int text_ref_compare(const void* a, const void* b) {
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

// ---- Bit sets ---------------------------------------------------------------------------------

// A null set where one is required: a line naming the source line, then exit status 3.
#define BITSET_REQUIRE(set)                                                              \
    do {                                                                                 \
        if (!(set)) {                                                                    \
            std::fprintf(stderr, "bit set missing (%s, line %d)\n", __FILE__, __LINE__); \
            std::exit(3);                                                                \
        }                                                                                \
    } while (0)

// Always leaves room for the bit numbered size: 31 gives one word, 32 gives two, and size 0 still
// has one. Allocation, copying and clearing have to use this same count.
static std::int32_t word_count(std::int32_t size) {
    return size / 32 + 1;
}
// Bits run from the top of each word down: bit 0 is 0x80000000, bit 31 is 1, and bit 32 is the top
// of the next word.
static std::uint32_t bit_value(std::int32_t i) {
    return 1u << (31 - i % 32);
}

bitset* bitset_new(std::int32_t size) {
    // A size of 0 asks for the default size, so a set that is truly of size 0 cannot be made by
    // this call; bitset_copy works around that.
    if (size == 0) size = xutil_state.default_size;
    if (size < 0) return nullptr;
    auto* set = static_cast<bitset*>(std::malloc(sizeof(bitset)));
    if (!set) return nullptr;
    // calloc gives zeroed words, so a new set starts with every bit clear.
    set->words = static_cast<std::uint32_t*>(std::calloc(word_count(size), sizeof(std::uint32_t)));
    if (!set->words) {
        std::free(set);
        return nullptr;
    }
    set->size = size;
    return set;
}

std::int32_t bitset_reserve(bitset* set, std::int32_t size) {
    BITSET_REQUIRE(set);
    if (size == 0) size = xutil_state.default_size;
    // A set is never shrunk; a smaller or equal size counts as success and changes nothing.
    if (size <= set->size) return 1;
    const std::int32_t old_words = word_count(set->size);
    const std::int32_t new_words = word_count(size);
    // Growth inside the words already held needs no memory: from 33 to 60 bits both sizes take two
    // words and only size changes.
    if (new_words > old_words) {
        auto* words = static_cast<std::uint32_t*>(
            std::realloc(set->words, sizeof(std::uint32_t) * static_cast<std::size_t>(new_words)));
        if (!words) return 0;
        // realloc leaves the added words undefined, so they are cleared before the set can show
        // them.
        std::memset(words + old_words, 0, sizeof(std::uint32_t) * (new_words - old_words));
        set->words = words;
    }
    // The functions here set no bit at or beyond size, so bits that growth uncovers in the last
    // old word read as 0.
    set->size = size;
    return 1;
}

std::int32_t bitset_set(bitset* set, std::int32_t i) {
    BITSET_REQUIRE(set);
    if (i < 0) return 0;
    // Grows to just the size that holds bit i: setting bit 300 in a set of 256 makes the size 301
    // and the words ten instead of nine.
    if (i >= set->size && !bitset_reserve(set, i + 1)) return 0;
    set->words[i / 32] |= bit_value(i);
    return 1;
}

std::int32_t bitset_clear_bit(bitset* set, std::int32_t i) {
    BITSET_REQUIRE(set);
    // The limit here is the storage, not the size: a set of 40 bits has two words, so clearing
    // bits up to 63 succeeds. A bit outside the words gives 0.
    if (i < 0 || i / 32 >= word_count(set->size)) return 0;
    set->words[i / 32] &= ~bit_value(i);
    return 1;
}

std::int32_t bitset_clear(bitset* set, std::int32_t i) {
    BITSET_REQUIRE(set);
    // A bit beyond the size is clear already, so this succeeds where bitset_clear_bit may return
    // 0. bitset_from_text relies on it: a 0 there would refuse the whole text.
    if (i >= set->size) return 1;
    return bitset_clear_bit(set, i);
}

std::int32_t bitset_test(const bitset* set, std::int32_t i) {
    // Outside the set, and for a null set, each bit reads as 0. That lets bitset_minus and
    // bitset_equal work on sets of different sizes without checks of their own.
    if (!set || i < 0 || i >= set->size) return 0;
    return (set->words[i / 32] & bit_value(i)) ? 1 : 0;
}

std::int32_t bitset_clear_all(bitset* set) {
    BITSET_REQUIRE(set);
    std::memset(set->words, 0, sizeof(std::uint32_t) * word_count(set->size));
    return 1;
}

std::int32_t bitset_fill(bitset* set) {
    BITSET_REQUIRE(set);
    // Setting bit by bit rather than whole words keeps the spare bits behind the size at 0, which
    // later growth depends on.
    bitset_clear_all(set);
    for (std::int32_t i = 0; i < set->size; ++i) set->words[i / 32] |= bit_value(i);
    return 1;
}

std::int32_t bitset_free(bitset* set) {
    if (set) {
        std::free(set->words);
        std::free(set);
    }
    return 1;
}

bitset* bitset_copy(const bitset* set) {
    if (!set) return nullptr;
    // bitset_new would take 0 as a request for the default size. Asking for 1 gives the same
    // single word, and the true size is put back below.
    bitset* copy = bitset_new(set->size == 0 ? 1 : set->size);
    if (!copy) return nullptr;
    copy->size = set->size;
    std::memcpy(copy->words, set->words, sizeof(std::uint32_t) * word_count(set->size));
    return copy;
}

bitset* bitset_and(const bitset* a, const bitset* b) {
    if (!a || !b) return nullptr;
    // The result takes the smaller size, since no bit past it can be in both sets. The other set
    // has at least as many words, so the loop stays inside both.
    bitset* result = bitset_copy(a->size <= b->size ? a : b);
    if (!result) return nullptr;
    const bitset* other = a->size <= b->size ? b : a;
    for (std::int32_t w = 0; w < word_count(result->size); ++w) result->words[w] &= other->words[w];
    return result;
}

bitset* bitset_or(bitset* a, bitset* b) {
    // With one operand null the other is returned itself, not a copy. Before freeing both an
    // operand and the result, a caller has to check that they are different pointers.
    if (!a) return b;
    if (!b) return a;
    // Starts from the larger set, so each word of the smaller one has a place in the result.
    bitset* result = bitset_copy(a->size >= b->size ? a : b);
    if (!result) return nullptr;
    const bitset* other = a->size >= b->size ? b : a;
    for (std::int32_t w = 0; w < word_count(other->size); ++w) result->words[w] |= other->words[w];
    return result;
}

bitset* bitset_minus(const bitset* a, const bitset* b) {
    BITSET_REQUIRE(a);
    bitset* result = bitset_copy(a);
    // A null b takes nothing away, so the result is then a plain copy of a; a null a, by contrast,
    // ends the program.
    if (!result || !b) return result;
    for (std::int32_t i = 0; i < result->size; ++i)
        if (bitset_test(b, i)) bitset_clear_bit(result, i);
    return result;
}

std::int32_t bitset_is_empty(const bitset* set) {
    // A null set does not count as empty: it gives 0, the same as a set with bits in it.
    if (!set) return 0;
    for (std::int32_t i = 0; i < set->size; ++i)
        if (bitset_test(set, i)) return 0;
    return 1;
}

std::int32_t bitset_equal(const bitset* a, const bitset* b) {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    // Compares up to the larger size, so only the bits count: sets of 10 and 100 bits that both
    // hold just bit 3 are equal.
    const std::int32_t largest = a->size > b->size ? a->size : b->size;
    for (std::int32_t i = 0; i < largest; ++i)
        if (bitset_test(a, i) != bitset_test(b, i)) return 0;
    return 1;
}

std::int32_t bitset_size(const bitset* set) {
    return set ? set->size : 0;
}
void bitset_range_max_set(std::int32_t n) {
    // Takes effect for texts read from now on; sets that exist already keep their size.
    xutil_state.range_max = n;
}
void bitset_default_size_set(std::int32_t n) {
    xutil_state.default_size = n;
}

static void skip_blanks(const char** at) {
    while (**at == ' ' || **at == '\t') ++*at;
}

// Reads the digits at *at into *number; false when there are none or the number is too large.
static bool number_read(const char** at, std::int32_t* number, bool* too_large) {
    // Without digits *number is left alone, and the caller's preset start of 1 and end of
    // range_max then stand.
    if (!std::isdigit(static_cast<unsigned char>(**at))) return false;
    std::int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(**at))) {
        value = value * 10 + (**at - '0');
        if (value > BITSET_TEXT_MAX_BIT) *too_large = true;
        // Holding the value at INT32_MAX after each digit keeps the 64-bit product from
        // overflowing however many digits follow. too_large is only ever raised, so it outlasts
        // the number that raised it.
        if (value > INT32_MAX) value = INT32_MAX;
        ++*at;
    }
    *number = static_cast<std::int32_t>(value);
    return true;
}

bitset* bitset_from_text(const char* text) {
    if (!text) return nullptr;
    const std::int32_t range_max = xutil_state.range_max;
    // Bits are numbered up to and including range_max, so one more bit is needed. An empty text
    // gives this set with no bits, not null.
    bitset* set = bitset_new(range_max + 1 > 0 ? range_max + 1 : 1);
    if (!set) return nullptr;
    bool clearing = false;
    bool too_large = false;
    const char* at = text;
    auto refuse = [&]() -> bitset* {
        bitset_free(set);
        return nullptr;
    };
    for (;;) {
        skip_blanks(&at);
        if (*at == '\0') break;
        if (*at == BITSET_INVERT_MARK) {
            // The mark starts again from everything except bit 0, because listed numbers begin at
            // 1, and overrides what stood before it. Later entries take bits away: with a maximum
            // of 255, the mark followed by "3-5" leaves 1 to 2 and 6 to 255.
            bitset_fill(set);
            bitset_clear_bit(set, 0);
            clearing = true;
            ++at;
            continue;
        }
        // These presets are the range of the all mark as it stands, and they fill in whichever end
        // of a range is left out.
        std::int32_t start = 1;
        std::int32_t end = range_max;
        bool single = false;
        if (*at == BITSET_ALL_MARK) {
            ++at;
            skip_blanks(&at);
            if (*at == ',') ++at;
        } else {
            // An entry may begin with '-', in which case start keeps its 1 and "-5" means 1 to 5.
            // Anything else that is not a digit refuses the whole text.
            if (!number_read(&at, &start, &too_large) && *at != '-') return refuse();
            skip_blanks(&at);
            if (*at == '\0' || *at == ',') {
                single = true;
                if (*at == ',') ++at;
            } else if (*at == '-') {
                ++at;
                skip_blanks(&at);
                if (!number_read(&at, &end, &too_large)) end = range_max;
                skip_blanks(&at);
                // After a range the comma may be missing, so "1-3 5" is read as 1 to 3 and 5.
                // After a single number it may not: "1 3" is refused.
                if (*at == ',') ++at;
            } else {
                return refuse();
            }
        }
        // Must come before the loop below, which would otherwise grow the set to reach a number
        // past the limit.
        if (too_large) return refuse();
        if (start < 1) start = 1;
        if (end > range_max) end = range_max;
        // Only a range is cut at range_max. With 255, "250-300" stops at 255, while the single
        // number "300" is kept and enlarges the set to 301 bits.
        const std::int32_t last = single ? start : end;
        for (std::int32_t bit = start; bit <= last; ++bit)
            if (!(clearing ? bitset_clear(set, bit) : bitset_set(set, bit))) return refuse();
    }
    return set;
}

const char* bitset_to_text(const bitset* set) {
    BITSET_REQUIRE(set);
    const std::int32_t size = set->size;
    const std::size_t digits = std::to_string(size).size();
    // The longest text comes from ranges of two bits with one bit free between them: one range for
    // each three bits, two numbers in each, and one mark after each number. For 256 bits that is
    // 86 * 4 * 2 = 688, which the next line raises to 1024.
    std::size_t needed = static_cast<std::size_t>((size + 3) / 3) * (digits + 1) * 2;
    if (needed < 1024) needed = 1024;
    if (xutil_state.text_buffer_size < needed) {
        std::free(xutil_state.text_buffer);
        xutil_state.text_buffer = static_cast<char*>(heap_alloc(needed));
        xutil_state.text_buffer_size = needed;
    }
    std::string text;
    const std::int32_t last_bit = size - 1;
    for (std::int32_t bit = 0; bit < size;) {
        if (!bitset_test(set, bit)) {
            ++bit;
            continue;
        }
        std::int32_t end = bit;
        while (end + 1 < size && bitset_test(set, end + 1)) ++end;
        if (!text.empty()) text += BITSET_SEPARATOR;
        // A run that reaches the last bit is written with an open end, which bitset_from_text
        // reads back as going up to range_max. In a set of 256 bits, 3 to 5, 9 and 250 to 255 give
        // "3-5,9,250-", and 1 to 255 gives "*". The test for a single last bit comes before the
        // open form, so 255 alone is written "255".
        if (end == last_bit && bit == 1)
            text += BITSET_ALL_TEXT;
        else if (end == last_bit && bit == end)
            text += std::to_string(bit);
        else if (end == last_bit)
            text += std::to_string(bit) + "-";
        else if (bit == end)
            text += std::to_string(bit);
        else
            text += std::to_string(bit) + "-" + std::to_string(end);
        bit = end + 1;
    }
    if (text.empty()) text = BITSET_EMPTY_TEXT;
    std::snprintf(xutil_state.text_buffer, xutil_state.text_buffer_size, "%s", text.c_str());
    return xutil_state.text_buffer;
}

// ---- Named lists ------------------------------------------------------------------------------

named_list* named_list_find(const char* name) {
    // The result points into the shared array and is valid until a list is added or removed. A
    // null name finds nothing.
    for (std::int32_t i = 0; name && i < xutil_state.list_count; ++i)
        if (std::strcmp(xutil_state.lists[i].name, name) == 0) return &xutil_state.lists[i];
    return nullptr;
}

std::int32_t named_list_count(const char* name) {
    const named_list* list = named_list_find(name);
    return list ? list->count : 0;
}

std::int32_t named_list_add(const char* name, std::int32_t capacity) {
    // An existing list keeps its pairs and its capacity; the capacity asked for counts only when
    // the list is new.
    if (named_list_find(name)) return 1;
    if (capacity <= 0) capacity = 10;
    if (xutil_state.list_count == xutil_state.list_capacity) {
        const std::int32_t grown = xutil_state.list_capacity + 10;
        auto* lists = static_cast<named_list*>(
            std::realloc(xutil_state.lists, sizeof(named_list) * static_cast<std::size_t>(grown)));
        if (!lists) return 1;
        xutil_state.lists = lists;
        xutil_state.list_capacity = grown;
    }
    auto* pairs = static_cast<named_pair*>(std::malloc(sizeof(named_pair) * capacity));
    if (!pairs) return 1;
    // The name is copied, so the caller's text need not outlive the call; named_list_remove and
    // named_lists_free release the copy.
    xutil_state.lists[xutil_state.list_count++] = {text_copy(name), 0, capacity, pairs};
    return 1;
}

std::int32_t named_list_remove(const char* name) {
    named_list* list = named_list_find(name);
    if (!list) return 0;
    std::free(list->name);
    std::free(list->pairs);
    // Taken before the entries move. Removing index 1 of 4 lists shifts the two behind it down by
    // one, so their order stays but pointers to them no longer fit.
    const std::int32_t index = static_cast<std::int32_t>(list - xutil_state.lists);
    std::memmove(list, list + 1, sizeof(named_list) * (xutil_state.list_count - index - 1));
    --xutil_state.list_count;
    return 1;
}

std::int32_t named_list_value_set(const char* name, std::int32_t key, std::int32_t value) {
    named_list* list = named_list_find(name);
    if (!list) return 0;
    // A key occurs once in a list: setting it again replaces the value in its place, and only a
    // new key is appended. The list must have been added before, otherwise the result is 0.
    for (std::int32_t i = 0; i < list->count; ++i)
        if (list->pairs[i].key == key) {
            list->pairs[i].value = value;
            return 1;
        }
    if (list->count == list->capacity) {
        const std::int32_t grown = list->capacity + 10;
        auto* pairs = static_cast<named_pair*>(
            std::realloc(list->pairs, sizeof(named_pair) * static_cast<std::size_t>(grown)));
        if (!pairs) return 0;
        list->pairs = pairs;
        list->capacity = grown;
    }
    list->pairs[list->count++] = {key, value};
    return 1;
}

std::int32_t named_list_value_get(const char* name, std::int32_t key) {
    // A missing list, a missing key and a stored 0 all give 0 here; named_list_value_find tells
    // them apart by its result.
    std::int32_t value = 0;
    named_list_value_find(name, key, &value);
    return value;
}

std::int32_t named_list_value_find(const char* name, std::int32_t key, std::int32_t* value) {
    *value = 0;
    const named_list* list = named_list_find(name);
    for (std::int32_t i = 0; list && i < list->count; ++i)
        if (list->pairs[i].key == key) {
            *value = list->pairs[i].value;
            return 1;
        }
    return 0;
}

std::int32_t named_list_key_of(const char* name, std::int32_t value, std::int32_t* key) {
    *key = -1;
    const named_list* list = named_list_find(name);
    // Values may repeat, and the pair added first wins. Since -1 could also be a stored key, the
    // return value and not *key says whether there was a match.
    for (std::int32_t i = 0; list && i < list->count; ++i)
        if (list->pairs[i].value == value) {
            *key = list->pairs[i].key;
            return 1;
        }
    return 0;
}

void named_lists_free() {
    for (std::int32_t i = 0; i < xutil_state.list_count; ++i) {
        std::free(xutil_state.lists[i].name);
        std::free(xutil_state.lists[i].pairs);
    }
    std::free(xutil_state.lists);
    // A null array with both counts at 0 is the starting state again, so lists can be added
    // afterwards.
    xutil_state.lists = nullptr;
    xutil_state.list_count = xutil_state.list_capacity = 0;
}

// ---- Bit maps ---------------------------------------------------------------------------------

std::int32_t bitmap16_test(const std::uint16_t* words, std::int32_t n) {
    if (!words) return -1;
    // Here the lowest bit comes first, unlike in the bit sets above: n = 17 is the second lowest
    // bit of word 1. The length of the map is not known here, so the caller must keep n inside it.
    // Note that the -1 for a null map is not 0 and so counts as true.
    return (words[n / 16] >> (n % 16)) & 1;
}

void bitmap16_set(std::uint16_t* words, std::int32_t n) {
    if (words) words[n / 16] = static_cast<std::uint16_t>(words[n / 16] | (1u << (n % 16)));
}

void bitmap16_clear(std::uint16_t* words, std::int32_t n) {
    if (words) words[n / 16] = static_cast<std::uint16_t>(words[n / 16] & ~(1u << (n % 16)));
}

// ---- Others -----------------------------------------------------------------------------------

std::int32_t date_time_heap_text(char** text) {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    int hour = local.tm_hour;
    // Has to be settled before the hour is turned to the 12-hour clock: hour 0 becomes 12 am, 12
    // stays 12 pm, and 13 becomes 1 pm, so 13:05:09 is written "010509pm".
    const char* half = DAY_HALF_TEXTS[hour < 12 ? 0 : 1];
    if (hour == 0) hour = 12;
    if (hour > 12) hour -= 12;
    char date[32];
    char time[32];
    // tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(date, sizeof date, DATE_FORMAT, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    std::snprintf(time, sizeof time, TIME_FORMAT, hour, local.tm_min, local.tm_sec, half);
    // A first pass without a buffer only measures the joined text, so the block fits it exactly.
    // The caller owns the block.
    const int needed = std::snprintf(nullptr, 0, DATE_TIME_JOIN, date, time);
    *text = static_cast<char*>(heap_alloc(static_cast<std::size_t>(needed) + 1));
    std::snprintf(*text, static_cast<std::size_t>(needed) + 1, DATE_TIME_JOIN, date, time);
    return 0;
}

void program_args_keep(int argc, char** argv) {
    process_args_keep(argc, argv);
}
const char* program_name_text() {
    return process_arg_text(0);
}

void exporter_abort(const char* text) {
    (void)neutral_store_teardown();  // always 0; the run ends here
    exporter_message(MESSAGE_EXPORTER_STOPS, 0, text ? text : "");
    exporter_params_finish();
    // Does not return. std::exit runs exit handlers and static destructors but does not unwind the
    // callers' local objects.
    std::exit(1);
}

// ---- Character table file ---------------------------------------------------------------------

static std::int32_t le_u16(const unsigned char* at) {
    // Putting the bytes together by hand makes the result independent of the machine's byte order:
    // the bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
static std::int32_t le16(const unsigned char* at) {
    return static_cast<std::int16_t>(le_u16(at));
}

static double le_double(const unsigned char* at) {
    std::uint64_t bits = 0;
    // Starts with byte 7, the most significant, so that each shift moves it towards the top. The
    // bits are then copied into the double with memcpy, which avoids reading them through a
    // pointer of another type.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | at[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

static std::int32_t char_table_refuse(const char* path, const char* why) {
    std::fprintf(stderr, "character table %s refused: %s\n", path, why);
    // Resetting the count here means that a refusal at any stage leaves the table empty. The -1 is
    // returned so that callers can pass it straight on.
    xutil_state.char_count = 0;
    return -1;
}

// Reads len bytes at offset; false when they do not lie inside the file.
static bool bytes_at(std::FILE* file, long file_size, std::int64_t offset, std::size_t len,
                     unsigned char* out) {
    // Offsets come out of the file's own contents, so they are checked against its size before
    // seeking. A block that ends exactly at the end of the file is accepted.
    if (offset < 0 || offset + static_cast<std::int64_t>(len) > file_size) return false;
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, len, file) == len;
}

static std::int32_t entry_read(std::FILE* file, long size, const char* path,
                               const unsigned char* head, char_table_entry* entry) {
    *entry = {};
    // The name in the file has a fixed length and no terminator, so one is added after the loop.
    // Upper case is applied to what is stored; char_table_find ignores case in any event.
    for (int i = 0; i < CHAR_TABLE_NAME_LENGTH; ++i)
        entry->name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[i])));
    entry->name[CHAR_TABLE_NAME_LENGTH] = '\0';
    const std::int32_t record = le_u16(head + CHAR_TABLE_NAME_LENGTH);
    // Records are numbered from the start of the file, and record 0 is the header with the entry
    // list, so it cannot hold an entry's data.
    if (record < 1) return char_table_refuse(path, "an entry names record 0");
    const std::int64_t base = static_cast<std::int64_t>(record) * CHAR_TABLE_RECORD;
    unsigned char fixed[CHAR_TABLE_RECORD];
    if (!bytes_at(file, size, base, sizeof fixed, fixed))
        return char_table_refuse(path, "an entry's record lies past the end of the file");
    const std::int32_t a = le16(fixed + CHAR_TABLE_A_AT), b = le16(fixed + CHAR_TABLE_B_AT),
                       c = le16(fixed + CHAR_TABLE_C_AT);
    entry->a_minus_c = a - c;
    entry->b = b;
    entry->mode = le16(fixed + CHAR_TABLE_MODE_AT);
    entry->first = le_double(fixed + CHAR_TABLE_FIRST_AT);
    entry->second = le_double(fixed + CHAR_TABLE_SECOND_AT);
    entry->row[0] = static_cast<std::uint16_t>(b);
    for (std::int32_t k = 0; k < CHAR_TABLE_CODES; ++k) {
        const unsigned char* pair = fixed + CHAR_TABLE_PAIRS_AT + 4 * k;
        const std::int32_t p = le16(pair), q = le16(pair + 2);
        // Codes skipped here keep the 0 that the whole row was given at the start, which sets them
        // apart from codes that have a pair but take the value b.
        if (p + q <= 0) continue;
        std::uint16_t value = static_cast<std::uint16_t>(b);
        // Below mode 2 each code with a pair gets the same value b. From mode 2 on it has its own
        // word behind the fixed record, and only the word's first byte is used, so such values lie
        // between 0 and 255.
        if (entry->mode >= 2) {
            unsigned char word[2];
            const std::int64_t at = base + CHAR_TABLE_RECORD + 2 * char_table_value_word(k);
            if (!bytes_at(file, size, at, 2, word))
                return char_table_refuse(path, "a character value lies past the end of the file");
            value = word[0];
        }
        entry->row[CHAR_TABLE_FIRST_CODE + k] = value;
    }
    return 0;
}

std::int32_t char_table_file_read_from(const char* path) {
    if (!xutil_state.char_table)
        xutil_state.char_table = static_cast<char_table_entry*>(
            heap_alloc(sizeof(char_table_entry) * CHAR_TABLE_ENTRIES));
    // Reset before the file is opened, so even a path that cannot be opened drops the entries of
    // an earlier file.
    xutil_state.char_count = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "character table %s cannot be opened\n", path);
        return -1;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    unsigned char header[CHAR_TABLE_RECORD];
    std::int32_t result = 0;
    if (size < 0 || !bytes_at(file, size, 0, sizeof header, header)) {
        result = char_table_refuse(path, "shorter than its first record");
    } else {
        const std::int32_t count = le_u16(header + CHAR_TABLE_COUNT_AT);
        // Only the first record is in memory, and the loop below indexes its entry list directly,
        // so a count that runs past the record has to be refused here.
        if (CHAR_TABLE_LIST_AT + CHAR_TABLE_LIST_ENTRY * count > CHAR_TABLE_RECORD) {
            result = char_table_refuse(path, "more entries than its first record holds");
        } else {
            // Too many entries for the table are no reason to refuse the file: the surplus is
            // reported and left out.
            if (count > CHAR_TABLE_ENTRIES)
                std::fprintf(stderr, "character table %s: %d entries, the first %d are kept\n",
                             path, count, CHAR_TABLE_ENTRIES);
            const std::int32_t kept = count < CHAR_TABLE_ENTRIES ? count : CHAR_TABLE_ENTRIES;
            // Stops at the first entry that fails. The count is set only after all kept entries
            // were read, so the table is either complete or empty.
            for (std::int32_t i = 0; i < kept && result == 0; ++i)
                result = entry_read(file, size, path,
                                    header + CHAR_TABLE_LIST_AT + CHAR_TABLE_LIST_ENTRY * i,
                                    &xutil_state.char_table[i]);
            if (result == 0) xutil_state.char_count = kept;
        }
    }
    std::fclose(file);
    return result;
}

std::int32_t char_table_file_read() {
    const char* path = nullptr;
    if (resolve_file_guarded(CHAR_TABLE_VARIABLE, &path) != 0) path = nullptr;
    // Declared outside the block below because path may point into this string until the read at
    // the end has finished.
    std::string from_home;
    // An empty value counts as not set, and the file is then looked for under its standard name in
    // the home directory variable's folder.
    if (!path || !*path) {
        const char* home = nullptr;
        if (resolve_file_guarded(CHAR_TABLE_HOME_VARIABLE, &home) != 0 || !home || !*home) {
            std::fprintf(stderr, "character table: neither %s nor %s is set\n", CHAR_TABLE_VARIABLE,
                         CHAR_TABLE_HOME_VARIABLE);
            return -1;
        }
        from_home = std::string(home) + "/" + CHAR_TABLE_FILE_NAME;
        path = from_home.c_str();
    }
    return char_table_file_read_from(path);
}

std::int32_t char_table_count() {
    return xutil_state.char_count;
}

const char_table_entry* char_table_entry_at(std::int32_t index) {
    if (index < 0 || index >= xutil_state.char_count) return nullptr;
    // The entry lives in the shared table, so its contents are replaced when another character
    // table file is read.
    return &xutil_state.char_table[index];
}

const char_table_entry* char_table_find(const char* name) {
    // The first entry with the name wins if the file lists it twice. A null name finds nothing.
    for (std::int32_t i = 0; name && i < xutil_state.char_count; ++i)
        if (text_compare_nocase(xutil_state.char_table[i].name, name) == 0)
            return &xutil_state.char_table[i];
    return nullptr;
}

// The front end takes no fields out of texts (no field kind is defined for it), so no field can be
// the exporter's marker.
std::int32_t text_marker_test(std::int32_t, const char*) {
    return 0;
}

// Word records of older models: the table of replaced keys, the three ways into an attribute (row
// fields of list rows, the fixed layouts of int attributes, the inline fields of entity records),
// the references by record number with their placeholders, and the checks that keep every
// conversion inside its record and its attribute.
#include "entitydb/wordrec.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values_inner.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "runtime/counted.h"
#include "runtime/machfmt.h"
#include "runtime/strmatch.h"

using namespace attr_values_detail;

namespace {

// Keys whose records have a layout of their own.
constexpr attribute_key KEY_TWO_PAIRS = 146016;
constexpr attribute_key KEY_ONE_PAIR = 146560;  // also: nothing is kept in a record's fields
constexpr attribute_key KEY_ONE_PAIR_B = 148608;
constexpr attribute_key KEY_BY_TYPE = 65600;  // by the entity's type and subtype
constexpr attribute_key KEY_ORDERED_17 = 1115680;
constexpr attribute_key KEY_ORDERED_17_B = 1116544;
constexpr attribute_key KEY_RECORD_67 = 4403808;
constexpr attribute_key KEY_RECORD_70 = 4601024;
constexpr attribute_key KEY_RECORD_100 = 6566208;
constexpr attribute_key KEY_RECORD_100_B = 6566240;
constexpr attribute_key KEY_SHORT_FIELD = 71712;      // a 16-bit field in the record
constexpr attribute_key KEY_SIX_DOUBLES = 201588768;  // types 3 and 55 keep 6 doubles
constexpr attribute_key KEY_KIND_ROW = 134429955;     // the kind row of a type-82 entity
constexpr attribute_key KEY_LABELLED_ROWS = 7027394;  // rows with a lower-cased label
// Keys whose rows lay out their second field themselves.
constexpr attribute_key KEY_ROW_42 = 69941411;
constexpr attribute_key KEY_ROW_60 = 71120995;
constexpr attribute_key KEY_ROW_30 = 73152547;
constexpr attribute_key KEY_ROW_60_B = 75118659;

// Pairs a key found in older models with the key its values are kept under now. None of the
// current keys stands among the old ones, so one lookup settles a key and no chain has to be
// followed.
struct key_replacement {
    attribute_key old_key;
    attribute_key current_key;
};
// The negative numbers are signed spellings of 32-bit keys whose top bit is set. The cast wraps
// them modulo 2^32, so -2076308733 compares equal to 0x843E0B03.
constexpr key_replacement key_replacements[] = {
    {7027394u, 1784518u},
    {134298977u, 67190113u},
    {134300097u, 67191233u},
    {671169889u, 604061025u},
    {671171009u, 604062145u},
    {static_cast<attribute_key>(-2080291295), 134301217u},
    {static_cast<attribute_key>(-2076308733), 0x943E0B03u},
    {static_cast<attribute_key>(-1543435519), 0xB4010B01u},
    {static_cast<attribute_key>(-1543420383), 671172129u},
};

// Records of the record table: doubles, ints and bytes of text.
struct record_layout {
    // A stored record holds its doubles first, four words each, then one word per int, then text
    // at two bytes a word. The layout with 41 doubles, 36 ints and 200 bytes of text therefore
    // takes 164 + 36 + 100 = 300 words.
    attribute_key key;
    std::int32_t doubles;
    std::int32_t ints;
    std::int32_t text_bytes;
};
// The length of a record is computed from its entry here, so changing one number moves the parts
// behind it and changes which word counts attr_words_convert_record accepts.
constexpr record_layout record_layouts[] = {
    {3618048, 12, 7, 0},   {3618080, 8, 23, 0},    {3944480, 10, 20, 0},    {4078656, 15, 2, 0},
    {4078688, 15, 2, 0},   {4600992, 5, 50, 0},    {4601056, 12, 22, 0},    {7221248, 20, 30, 0},
    {13119552, 40, 40, 0}, {18364000, 60, 40, 0},  {19674848, 41, 36, 200}, {21640704, 50, 50, 160},
    {29505088, 90, 90, 0}, {30158784, 100, 60, 0}, {30818432, 90, 90, 40},  {69941411, 10, 2, 0},
};

// Kinds of a type-82 entity whose first two words are one pair.
constexpr std::int32_t paired_kinds[] = {1,  2,  3,  5,  7,  9,  12, 14, 16,
                                         20, 22, 24, 26, 41, 42, 51, 52};

// Flags of a type-53 subtype-33 record: each set flag brings a pair of words.
constexpr std::int32_t SUBTYPE_33_FLAGS = 50;
// 43 words of two characters each: words 21 to 63 of a stored labelled row.
constexpr std::int32_t LABEL_CHARACTERS = 86;
constexpr std::int32_t LABELLED_ROW_BYTES = 214;  // the stored row: 107 words

// The words of one record and the elements they go to, both counted from the record's first
// element. Every move stays within the record and its elements: the layouts check the record's
// length first.
class WordRecord {
public:
    // Both arrays are borrowed and must outlive the object. The words are only read. The elements
    // are either a working copy that the caller writes back or the values of a row itself.
    WordRecord(const std::int16_t* words, std::int32_t word_count, std::int32_t* elements,
               std::int32_t element_count)
        : words_(words),
          elements_(elements),
          word_count_(word_count),
          element_count_(element_count) {}

    // Elements from to to - 1 take their words, sign-extended or read unsigned.
    void plain(std::int32_t from, std::int32_t to) {
        // The inner call checks the elements and hands `from` on to the outer one, which checks
        // the words: one index serves both sides. A word 0xFFFF becomes -1 here and 65535 in
        // unsigned_words.
        for (std::int32_t at = word_span(element_span(from, to - from), to - from); at < to; ++at)
            elements_[at] = words_[at];
    }
    void unsigned_words(std::int32_t from, std::int32_t to) {
        for (std::int32_t at = word_span(element_span(from, to - from), to - from); at < to; ++at)
            elements_[at] = static_cast<std::uint16_t>(words_[at]);
    }
    // The element takes the pair of words from `word`.
    void pair(std::int32_t element, std::int32_t word) {
        // The low half comes first: words 0x0001 and 0x0002 give 0x00020001. Element and word are
        // separate indices because some layouts put a pair at an element whose number differs from
        // that of its first word.
        elements_[element_span(element, 1)] =
            word_pair_join(words_[word_span(word, 2)], words_[word + 1]);
    }
    // count words from `word` byte for byte into the elements from `element`.
    void raw(std::int32_t element, std::int32_t word, std::int32_t count) {
        // Two words share one element, so 20 words fill 10 elements, and the elements behind those
        // keep what they held. An odd count leaves the second half of its last element as it was:
        // 75 words reach into 38 elements.
        std::memcpy(elements_ + element_span(element, (count + 1) / 2),
                    words_ + word_span(word, count), static_cast<std::size_t>(count) * 2);
    }
    // The same with the byte order of the file (words_to_ints_ordered).
    void ordered(std::int32_t element, std::int32_t word, std::int32_t count) {
        // Fills as many elements as raw does. When the selected byte orders differ, the two words
        // of each full pair change places.
        words_to_ints_ordered(elements_ + element_span(element, (count + 1) / 2),
                              words_ + word_span(word, count), count);
    }
    void clear(std::int32_t from, std::int32_t to) {
        for (std::int32_t at = element_span(from, to - from); at < to; ++at) elements_[at] = 0;
    }
    // Reads back an element that an earlier move has filled; the flag words of a record are taken
    // this way, after their byte order is settled.
    std::int32_t element(std::int32_t at) const { return elements_[element_span(at, 1)]; }

private:
    // The checks are asserts and vanish when NDEBUG is defined, hence the attribute on count. In
    // such a build the length tests of the layouts alone keep the moves in bounds, so a new layout
    // needs its own test before its first move.
    std::int32_t word_span(std::int32_t first, [[maybe_unused]] std::int32_t count) const {
        assert(first >= 0 && count >= 0 && first + count <= word_count_ &&
               "the layout checked the record's length");
        return first;
    }
    // first may equal element_count_ when count is 0: a table layout without text ends in an empty
    // raw move just behind its last element.
    std::int32_t element_span(std::int32_t first, [[maybe_unused]] std::int32_t count) const {
        assert(first >= 0 && count >= 0 && first + count <= element_count_ &&
               "the layout checked the attribute's elements");
        return first;
    }
    const std::int16_t* words_;
    std::int32_t* elements_;
    std::int32_t word_count_;
    std::int32_t element_count_;
};

}  // namespace

// ---- Keys and words -----------------------------------------------------------------------------

attribute_key attr_key_remap(attribute_key key) {
    // A key outside the table comes back unchanged, and so does a current key, so remapping twice
    // gives the same result as remapping once.
    for (const key_replacement& replacement : key_replacements)
        if (replacement.old_key == key) return replacement.current_key;
    return key;
}

std::int32_t word_pair_join(std::int16_t low, std::int16_t high) {
    // Both halves pass through uint16_t first. Without that a negative low word would be
    // sign-extended and set all the upper bits: low -1 and high 1 must give 0x0001FFFF, not -1.
    // The shift is done unsigned so that a high word with its top bit set does not shift into a
    // sign bit.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                                     static_cast<std::uint32_t>(static_cast<std::uint16_t>(high))
                                         << 16);
}

// The byte order is the conversion the file's header selected (file_format_select): a reader of a
// nested file saves the selection and puts it back, so the current selection is the top of the
// stack. The entry handed out is refreshed from it at every call.
static constinit byte_order_entry byte_order_now = {1};

// Callers share the one static entry. The pointer stays valid, but what it shows changes with the
// next call made under another selection, so read in_order at once instead of keeping the pointer.
const byte_order_entry* byte_order_current() {
    machine_format source{}, target{};
    data_format_save(&source, &target);
    byte_order_now.in_order = source.byte_order == target.byte_order ? 1 : 0;
    return &byte_order_now;
}

// Uses the selection in force at the moment of the call, so the file the words come from must
// still be the selected one.
void words_to_ints_ordered(std::int32_t* destination, const std::int16_t* words, std::int32_t n) {
    words_to_ints_in_order(destination, words, n, byte_order_current()->in_order);
}

void words_to_ints_in_order(std::int32_t* destination, const std::int16_t* words, std::int32_t n,
                            std::int32_t in_order) {
    // Checked before n, so a bad order is reported even for an empty run of words.
    if (in_order != 0 && in_order != 1)
        report_error(__FILE__, __LINE__, "the byte order of the file being read is %d", in_order);
    if (n <= 0) return;
    // The destination is filled in halves of 16 bits, exactly n of them. With an odd n the second
    // half of the last int is not written, and a caller that needs it zero must clear it first.
    auto* halves = reinterpret_cast<std::int16_t*>(destination);
    if (in_order == 1) {
        std::memcpy(halves, words, static_cast<std::size_t>(n) * 2);
        return;
    }
    // Words change places in pairs while the bytes inside a word stay put: 1, 2, 3 become 2, 1, 3.
    // A word left over at the end has no partner and goes to the first half of its int.
    std::int32_t at = 0;
    for (; at + 1 < n; at += 2) {
        halves[at] = words[at + 1];
        halves[at + 1] = words[at];
    }
    if (at < n) halves[at] = words[at];
}

// ---- Messages -----------------------------------------------------------------------------------

void attr_words_range_error(std::uint32_t record_number, attribute_key key, std::int64_t row,
                            std::int64_t n, std::int64_t rows_present) {
    // Row numbers in this message count from 1, as the callers receive them. The 64-bit parameters
    // let a caller pass counts it computed in 64 bits without narrowing them.
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                      "attribute %u (%s) of entity %u (record %u): %lld rows from row %lld, "
                      "%lld present",
                      key, attr_key_text(key), placeholder_table_entry(record_number),
                      record_number, static_cast<long long>(n), static_cast<long long>(row),
                      static_cast<long long>(rows_present));
}

// Refuses a record with the error code ENTITY_LAYOUT_LENGTH. It does not return, so the moves
// behind a length test can rely on that test having held.
[[noreturn]] static void layout_refused(attribute_key key, std::int32_t first, std::int32_t count,
                                        const char* wanted) {
    report_error_code(__FILE__, __LINE__, ENTITY_LAYOUT_LENGTH,
                      "a record of %d words at element %d of attribute %s: %s", count, first,
                      attr_key_text(key), wanted);
}

// Does the same without an error code. It serves layouts that start at element 0; layouts that may
// start at a later record, and the flagged pairs, report through layout_refused.
[[noreturn]] static void layout_mismatch(attribute_key key, std::int32_t first, std::int32_t count,
                                         const char* wanted) {
    report_error(__FILE__, __LINE__, "a record of %d words at element %d of attribute %s: %s",
                 count, first, attr_key_text(key), wanted);
}

// ---- Record numbers -----------------------------------------------------------------------------

static persistent_object* entity_of_number(std::uint32_t record_number) {
    // For operations that need an entity to work on. Record number 0 stands for none and is an
    // error here, whereas target_of_number accepts it as an empty reference.
    persistent_object* entity = record_number_object(record_number, 0);
    if (entity == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_TAG_ZERO, "no entity for record number 0");
    return entity;
}

// Type 0 marks a placeholder. Null is accepted and is not one, so the result for record number 0
// can be passed in without a test.
static bool untyped_record(const persistent_object* object) {
    return object != nullptr && entity_record_type(object) == 0;
}

// The object a stored record number stands for (a placeholder for a record not read yet); null for
// record number 0. A placeholder is told that the referrer waits on it at the row.
static persistent_object* target_of_number(std::uint32_t record_number, persistent_object* referrer,
                                           attribute_key key, std::int32_t row_index) {
    persistent_object* target = record_number_object(record_number, 0);
    // row_index counts from 0, unlike the rows of the entry points, which count from 1. An object
    // that already has a type needs no notice.
    if (untyped_record(target)) placeholder_reference_add(referrer, key, row_index, target);
    return target;
}

// ---- Fixed layouts of int attributes ------------------------------------------------------------

// Key 65600 by the entity's type and subtype (type 82 goes by its kind row instead).
static void by_type_convert(const persistent_object* entity, attribute_key key, std::int32_t first,
                            std::int32_t count, WordRecord& record) {
    // Elements are numbered like the words, even where two words share one element. The words
    // behind a packed part therefore still go to the element of their own number, and the gap
    // keeps the values the caller read from the node.
    const std::int32_t type = entity_record_type(entity);
    const std::int32_t subtype = entity_record_subtype(entity);
    if (type == CLASS_SETTINGS.value && subtype == SETTINGS_RAW_BLOCK) {
        // Words 5 to 24 fill elements 5 to 14. Elements 15 to 24 receive nothing, and from 25 on
        // each word has its own element again.
        if ((count != 220 && count != 200) || first != 0)
            layout_mismatch(key, first, count, "220 or 200 words at element 0");
        record.plain(0, 5);
        record.raw(5, 5, 20);
        record.plain(25, count);
    } else if (type == CLASS_FEATURE_RECORD.value) {
        if (count != 95 || first != 0) layout_mismatch(key, first, count, "95 words at element 0");
        record.plain(0, 20);
        // 75 words reach into elements 20 to 57, the last one only by its first half; elements 58
        // to 94 stay as they were.
        record.raw(20, 20, 75);
    } else if (type == CLASS_SETTINGS.value && subtype == SETTINGS_GENERAL) {
        if ((count != 89 && count != 90 && count != 93) || first != 0)
            layout_mismatch(key, first, count, "89, 90 or 93 words at element 0");
        record.plain(0, count);
        // The plain move has just put one word into each of elements 51 to 67. The ordered move
        // packs the same 17 words into elements 51 to 59, so without clearing first the rest, and
        // the second half of element 59, would keep leftovers of the plain move. The group at 69
        // is treated alike; element 68 and those from 86 on stay plain.
        record.clear(51, 68);
        record.ordered(51, 51, 17);
        record.clear(69, 86);
        record.ordered(69, 69, 17);
    } else if (type == CLASS_SETTINGS.value && subtype == SETTINGS_THREE_GROUPS) {
        if (count != 51 || first != 0) layout_mismatch(key, first, count, "51 words at element 0");
        // Three groups of 17 words, each packed into the first nine of its 17 elements. The other
        // elements of a group are not written.
        record.ordered(0, 0, 17);
        record.ordered(17, 17, 17);
        record.ordered(34, 34, 17);
    } else if (type == CLASS_SETTINGS.value && subtype == SETTINGS_REPEATED_GROUPS) {
        if (first != 0 || count < 5 || (count - 5) % 25 != 0)
            layout_mismatch(key, first, count, "5 + 25k words at element 0");
        // Each of the k groups takes 25 words, spread over several parts, and 5 words are left
        // over. For k = 2 (55 words): 0 to 3 plain, ordered runs at 4 and 21, 38 to 47 plain, 48
        // to 51 unsigned, 52 to 54 plain. With k = 0 the five words are all moved plain.
        const std::int32_t k = (count - 5) / 25;
        record.plain(0, 2 * k);
        for (std::int32_t j = 0; j < k; ++j) record.ordered(2 * k + 17 * j, 2 * k + 17 * j, 17);
        record.plain(19 * k, 23 * k + 2);
        // These words are read unsigned, so values above 32767 do not turn negative.
        record.unsigned_words(23 * k + 2, 25 * k + 2);
        record.plain(25 * k + 2, 25 * k + 5);
    } else if (type == CLASS_SETTINGS.value && subtype == SETTINGS_FLAGGED_PAIRS) {
        if (count < 7 || first != 0) layout_refused(key, first, count, "7 words at element 0");
        record.plain(0, 3);
        record.ordered(3, 3, 4);
        // A record of exactly 7 words ends here, without flags or pairs.
        if (count < 8) return;
        // The flags and the word after them must be there before any flag is read.
        if (count < 16) layout_refused(key, first, count, "16 words or more");
        // This puts words 7 to 10 into elements 7 and 8, from which the flags are read below; the
        // move has to come first.
        record.ordered(7, 7, 4);
        record.ordered(11, 11, 4);
        record.plain(15, 16);
        const std::int32_t flag_words[2] = {record.element(7), record.element(8)};
        // Counts the words consumed so far; words 0 to 15 are done. Three set flags, for example,
        // bring pairs at words 16 to 21 and leave used at 22.
        std::int32_t used = 16;
        for (std::int32_t flag = 0; flag < SUBTYPE_33_FLAGS; ++flag) {
            if (bit_test(flag_words, &flag) == 0) continue;
            // Tested before each pair, because the number of pairs is known only from the flags
            // and not from the record's length.
            if (used + 2 > count) layout_refused(key, first, count, "a pair for every flag set");
            record.plain(used, used + 2);
            used += 2;
        }
        // The record may end right after its pairs. Otherwise at least four more words must
        // follow: with used at 22, a count of 22 is complete, 23 to 25 are refused, and 26 or more
        // are read on.
        if (count == used) return;
        if (count < used + 4)
            layout_refused(key, first, count, "four ordered words after the pairs");
        record.ordered(used, used, 4);
        record.plain(used + 4, count);
    } else {
        record.plain(0, count);
    }
}

// Converts one record of doubles, ints and text inside an int attribute. It reads the elements,
// lays the words over them and writes them back, so elements that receive no word keep their
// values.
void attr_words_convert_record(persistent_object* node, std::int32_t first, std::int32_t count,
                               const std::int16_t* words, std::int32_t doubles, std::int32_t ints,
                               std::int32_t text_bytes) {
    const attribute_key key = attribute_node_key(node);
    // Length in words, which is also the number of elements the record occupies: a double takes
    // four of each.
    const std::int32_t length = 4 * doubles + ints + text_bytes / 2;
    // length is tested first, since the remainders would otherwise divide by zero. The remainders
    // make sure that the range starts and ends on a record boundary.
    if (length <= 0 || count <= 0 || first % length != 0 || count % length != 0)
        report_error_code(__FILE__, __LINE__, ENTITY_RECORD_RANGE,
                          "attribute %u (%s): elements %d to %d are no whole records of %d", key,
                          attr_key_text(key), first, first + count - 1, length);
    if (count != length)
        report_warning(__FILE__, __LINE__,
                       "attribute %u (%s): %d words hold %d records; only the first is read", key,
                       attr_key_text(key), count, count / length);
    std::vector<std::int32_t> elements(static_cast<std::size_t>(length));
    int32_read(node, first, length, elements.data());
    // The record is given length words, not count, so further records in the input stay out of
    // reach.
    WordRecord record(words, length, elements.data(), length);
    // With 12 doubles and 7 ints, 48 words fill elements 0 to 23, elements 24 to 47 are left
    // alone, and words 48 to 54 go to elements 48 to 54.
    record.raw(0, 0, 4 * doubles);
    record.plain(4 * doubles, 4 * doubles + ints);
    record.raw(4 * doubles + ints, 4 * doubles + ints, text_bytes / 2);
    int32_write(node, first, length, elements.data());
}

// Null means that the key has no entry, and the caller goes on to the layouts written out in code.
static const record_layout* record_layout_of(attribute_key key) {
    for (const record_layout& layout : record_layouts)
        if (layout.key == key) return &layout;
    return nullptr;
}

void attr_words_convert_ints(persistent_object* entity, persistent_object* node, std::int32_t first,
                             std::int32_t count, const std::int16_t* words) {
    // The layout is chosen by the key of the node, which current_node may already have changed to
    // the current key. Rows of lists are different: they are laid out by the key that came with
    // the words.
    const attribute_key key = attribute_node_key(node);
    if (const record_layout* layout = record_layout_of(key)) {
        attr_words_convert_record(node, first, count, words, layout->doubles, layout->ints,
                                  layout->text_bytes);
        return;
    }
    // The kind decides the layout for this type, so by_type_convert does not see these entities.
    if (key == KEY_BY_TYPE && entity_record_type(entity) == 82) {
        attr_words_convert_by_kind(entity, node, first, count, words);
        return;
    }
    if (count <= 0) return;
    // The elements are first read into a copy because several layouts leave gaps. The copy goes
    // back only after the layout has accepted the record, so a refused record leaves the node
    // unchanged.
    std::vector<std::int32_t> elements(static_cast<std::size_t>(count));
    int32_read(node, first, count, elements.data());
    WordRecord record(words, count, elements.data(), count);
    switch (key) {
        case KEY_TWO_PAIRS:
            if (count != 4 || first != 0)
                layout_mismatch(key, first, count, "4 words at element 0");
            // Four words become elements 0 and 1; elements 2 and 3 are written back with the
            // values they had.
            record.pair(0, 0);
            record.pair(1, 2);
            break;
        case KEY_ONE_PAIR:
        case KEY_ONE_PAIR_B:
            if (count != 2 || first != 0)
                layout_mismatch(key, first, count, "2 words at element 0");
            record.pair(0, 0);
            break;
        case KEY_BY_TYPE:
            by_type_convert(entity, key, first, count, record);
            break;
        case KEY_ORDERED_17:
        case KEY_ORDERED_17_B:
            if (count % 17 != 0 || first != 0)
                layout_mismatch(key, first, count, "17k words at element 0");
            record.ordered(0, 0, 17);
            break;
        case KEY_RECORD_67:
            // first is the place in the whole attribute and may be that of a later record. The
            // indices below count from the record's own start.
            if (first % 67 != 0 || count != 67)
                layout_refused(key, first, count, "67 words at a multiple of 67");
            record.raw(0, 0, 40);
            // Words 40 to 45 are three pairs and go to elements 40, 41 and 42. Elements 43 to 45
            // stay as they were, and word 46 goes to element 46 again.
            record.pair(40, 40);
            record.pair(41, 42);
            record.pair(42, 44);
            record.plain(46, 57);
            record.raw(57, 57, 10);
            break;
        case KEY_RECORD_70:
            if (first % 70 != 0 || count != 70)
                layout_refused(key, first, count, "70 words at a multiple of 70");
            // 48 + 8 + 12 + 2 = 70 words; the two raw parts fill elements 0 to 23 and 56 to 61.
            record.raw(0, 0, 48);
            record.plain(48, 56);
            record.raw(56, 56, 12);
            record.plain(68, 70);
            break;
        case KEY_RECORD_100:
        case KEY_RECORD_100_B:
            if (first % 100 != 0 || count != 100)
                layout_refused(key, first, count, "100 words at a multiple of 100");
            record.raw(0, 0, 72);
            record.plain(72, 92);
            // The pair from words 92 and 93 goes to the element of its second word, so element 92
            // is not written. With KEY_RECORD_100 words 94 and 95 do the same with element 95;
            // with the other key they are two separate values.
            record.pair(93, 92);
            if (key == KEY_RECORD_100) {
                record.pair(95, 94);
                record.plain(96, 100);
            } else {
                record.plain(94, 100);
            }
            break;
        default:
            record.plain(0, count);
            break;
    }
    int32_write(node, first, count, elements.data());
}

// Converts the words of a type-82 entity by the kind in its kind row. That row must already be in
// place with its kind filled in, since it is read here.
void attr_words_convert_by_kind(persistent_object* entity, persistent_object* node,
                                std::int32_t first, std::int32_t count, const std::int16_t* words) {
    const entity_tag tag = entity_record_tag(entity);
    persistent_object* kind_node = attr_node_get(entity, KEY_KIND_ROW);
    persistent_object* kind_row = attribute_node_kind_of(kind_node) == NODE_SINGLE_ROW
                                      ? object_at(attribute_node_value(kind_node))
                                      : nullptr;
    // The kind is the third word of the row, so a shorter row cannot supply it.
    if (kind_row == nullptr || kind_row->word_count < 3)
        report_error_code(__FILE__, __LINE__, ENTITY_KIND_NOT_SINGLE_ROW,
                          "the kind attribute of entity %u is not a single row of a kind", tag);
    const auto kind = static_cast<std::int32_t>(object_words(kind_row)[2]);  // byte 8
    bool paired = false;
    for (const std::int32_t listed : paired_kinds) paired = paired || listed == kind;
    if (count <= 0) return;
    std::vector<std::int32_t> elements(static_cast<std::size_t>(count));
    int32_read(node, first, count, elements.data());
    WordRecord record(words, count, elements.data(), count);
    if (paired) {
        if (first != 0 || count < 2)
            report_error_code(__FILE__, __LINE__, ENTITY_KIND_RECORD_SHORT,
                              "entity %u of kind %d: %d words at element %d", tag, kind, count,
                              first);
        // Words 0 and 1 become element 0. Element 1 receives nothing, and word 2 goes to element
        // 2, so the later values keep their places.
        record.pair(0, 0);
        record.plain(2, count);
    } else {
        record.plain(0, count);
    }
    int32_write(node, first, count, elements.data());
}

// ---- Rows ---------------------------------------------------------------------------------------

void attr_words_convert_row_special(persistent_object* row, attribute_key key,
                                    const field_descriptor& field, const std::int16_t* words,
                                    std::int32_t count) {
    // A raw part comes first and plain words follow: 40 + 2, 48 + 12 or 24 + 6. In the first case
    // the raw words fill values 0 to 19, values 20 to 39 are left alone, and words 40 and 41 go to
    // values 40 and 41.
    std::int32_t raw_words = 0, wanted = 0;
    switch (key) {
        case KEY_ROW_42:
            wanted = 42, raw_words = 40;
            break;
        case KEY_ROW_60:
        case KEY_ROW_60_B:
            wanted = 60, raw_words = 48;
            break;
        case KEY_ROW_30:
            wanted = 30, raw_words = 24;
            break;
        default:
            report_error(__FILE__, __LINE__, "attribute %s has no row layout of its own",
                         attr_key_text(key));
    }
    // count comes from the field's description, not from the input, so a mismatch means that the
    // description and this layout disagree.
    if (count != wanted)
        report_error_code(__FILE__, __LINE__, ENTITY_LAYOUT_LENGTH,
                          "attribute %s: a row field of %d values where %d are laid out",
                          attr_key_text(key), count, wanted);
    // Writes straight into the row without a barrier of its own. The caller must have called
    // object_barrier on the row, as attr_words_convert_row does.
    auto* values = reinterpret_cast<std::int32_t*>(row_field_address(row, field, key));
    WordRecord record(words, wanted, values, wanted);
    record.raw(0, 0, raw_words);
    record.plain(raw_words, wanted);
}

// A row of the labelled rows: words 0-19 raw into the first ten values, word 20 into the twelfth,
// and words 21-63 as a label (trailing blanks removed, lower case) in a text record in the
// eleventh. The stored row is longer than what is read of it.
static std::int32_t labelled_row_convert(persistent_object* row, const std::int16_t* words) {
    constexpr std::int32_t row_words = 12;
    // Values up to index 11 are written below, so a row with fewer than 12 words is refused before
    // anything is touched.
    if (row->word_count < row_words)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE,
                          "a labelled row of %u words; %d are needed", row->word_count, row_words);
    char label[LABEL_CHARACTERS + 1], lower[LABEL_CHARACTERS + 1];
    std::memcpy(label, words + 21, LABEL_CHARACTERS);
    // Blanks are cut from the end only. The character is cast to unsigned char because isspace is
    // undefined for negative values, and a label without blanks leaves length at 86, for which the
    // buffer has its extra byte.
    std::int32_t length = LABEL_CHARACTERS;
    while (length > 0 && std::isspace(static_cast<unsigned char>(label[length - 1])) != 0) --length;
    label[length] = '\0';
    str_to_lower_case_copy(lower, label);
    auto* values = reinterpret_cast<std::int32_t*>(object_words(row));
    object_barrier(row);
    // The record covers just the 21 words of numbers; the label was copied out separately above.
    WordRecord record(words, 21, values, row_words);
    record.raw(0, 0, 20);
    values[11] = words[20];
    // A label that is blank throughout is passed as null, not as an empty text.
    row_text_replace(row, object_words(row) + 10, lower[0] != '\0' ? lower : nullptr);
    // Reports the whole stored row, so the caller steps 107 words although only words 0 to 63 were
    // read.
    return LABELLED_ROW_BYTES;
}

// Fills one row from the stored words and returns how many bytes they took. Stored rows carry no
// length, so the caller finds the next row by this result; a field type that consumes words must
// add exactly its stored size.
std::int32_t attr_words_convert_row(persistent_object* entity, persistent_object* row,
                                    attribute_key key, std::int32_t row_index,
                                    const std::int16_t* words) {
    // Tested before the fields are looked up, since this key has a layout of its own and the
    // function it calls does its own barrier.
    if (key == KEY_LABELLED_ROWS) return labelled_row_convert(row, words);
    object_barrier(row);
    const row_fields fields = fields_of(key);
    // Offset into the stored words, not into the row: an int takes two bytes there and four in the
    // row. Each step adds an even number, so the halving below is exact.
    std::int32_t bytes = 0;
    for (std::int32_t index = 0; index < fields.count; ++index) {
        const field_descriptor& field = fields.fields[index];
        const auto count = static_cast<std::int32_t>(field.value_count);
        const std::int16_t* from = words + bytes / 2;
        switch (field.field_type) {
            case FIELD_WORDS16:
                std::memcpy(row_field_address(row, field, key), from,
                            static_cast<std::size_t>(count) * 2);
                bytes += 2 * count;
                break;
            case FIELD_INT32:
                // For these keys the second field is part raw and part plain. It still consumes
                // one word per value, so the step below is the same for both branches.
                if (index == 1 && (key == KEY_ROW_42 || key == KEY_ROW_60 || key == KEY_ROW_30 ||
                                   key == KEY_ROW_60_B)) {
                    attr_words_convert_row_special(row, key, field, from, count);
                } else {
                    auto* values =
                        reinterpret_cast<std::int32_t*>(row_field_address(row, field, key));
                    for (std::int32_t at = 0; at < count; ++at) values[at] = from[at];
                }
                bytes += 2 * count;
                break;
            case FIELD_REFERENCE: {
                // In rows of text keys a reference field takes no words from the record and is
                // left as it is.
                if (attribute_key_is_text(key)) break;
                std::uint32_t* place = row_field_address(row, field, key);
                *place = object_id(
                    target_of_number(static_cast<std::uint16_t>(from[0]), entity, key, row_index));
                // A reference is stored as one word holding a record number. It is read unsigned,
                // so that numbers from 32768 to 65535 stay positive.
                bytes += 2;
                break;
            }
            case FIELD_FLOAT64:
                // Copied as bytes because the words are aligned to two bytes only, which is not
                // enough to read a double in place.
                std::memcpy(row_field_address(row, field, key), from,
                            static_cast<std::size_t>(count) * 8);
                bytes += 8 * count;
                break;
            case FIELD_TEXT:
                // Text is not part of the stored words: nothing is consumed, and the next field
                // starts at the same offset.
                break;
            default:
                report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE,
                                  "field %d of attribute %d (%u, %s) has type %u", index,
                                  attribute_key_number(key), key, attr_key_text(key),
                                  field.field_type);
        }
    }
    return bytes;
}

// ---- The attribute of a record ------------------------------------------------------------------

// The node of the key's current form; a node still under an old key takes the current key.
static persistent_object* current_node(persistent_object* entity, attribute_key key) {
    const attribute_key current = attr_key_remap(key);
    if (current == key) return attr_node_get(entity, key);
    // A node already under the current key takes precedence. Failing that, the old node is
    // relabelled, and later calls find it here.
    if (persistent_object* node = attr_node_find(entity, current)) return node;
    persistent_object* old = attr_node_get(entity, key);
    attribute_node_key_set(old, current);
    return old;
}

// Converts n rows from row, which counts from 1. The key passed in may be an old one and decides
// how a row is laid out, while the list itself is addressed by the key its node carries.
static void list_convert(persistent_object* entity, persistent_object* node, std::uint32_t number,
                         attribute_key key, std::int32_t row, std::int32_t n,
                         const std::int16_t* words) {
    if (attribute_key_number(key) == 0)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY, "attribute number %d of list key %u",
                          attribute_key_number(key), key);
    const std::int32_t kind = attribute_node_kind_of(node);
    if (kind == NODE_SINGLE_ROW) {
        // A single row is no list: row 1 alone exists, and it is handed on with index 0.
        if (row != 1 || n != 1) attr_words_range_error(number, key, row, n, 1);
        attr_words_convert_row(entity, object_at(attribute_node_value(node)), key, 0, words);
        return;
    }
    if (kind != NODE_ROW_LIST) key_refused(key, "attr_convert_words");
    const std::int32_t rows = node_elements(node);
    // The sum is formed in 64 bits, because row + n - 1 could overflow 32 bits with large input
    // and then slip past the test.
    if (row < 1 || n < 1 || static_cast<std::int64_t>(row) + n - 1 > rows)
        attr_words_range_error(number, key, row, n, rows);
    for (std::int32_t index = row - 1; index < row - 1 + n; ++index) {
        persistent_object* record = object_at(attr_list_get(node, node_value_key(node), index));
        // Rows lie one behind another in the input, so the bytes a row consumed, halved to words,
        // lead to the next one.
        words += attr_words_convert_row(entity, record, key, index, words) / 2;
    }
}

static void references_convert(persistent_object* entity, persistent_object* node,
                               std::uint32_t number, attribute_key key, std::int32_t row,
                               std::int32_t n, const std::int16_t* words) {
    const std::int32_t kind = attribute_node_kind_of(node);
    if (kind != NODE_SINGLE_REFERENCE && kind != NODE_REFERENCE_ARRAY)
        key_refused(key, "attr_convert_words");
    const std::int32_t rows = reference_rows(node);
    if (row < 1 || n < 1 || static_cast<std::int64_t>(row) + n - 1 > rows)
        attr_words_range_error(number, key, row, n, rows);
    for (std::int32_t at = 0; at < n; ++at) {
        // Rows count from 1, the places in the node from 0. Record number 0 gives a null target,
        // which sets an empty reference.
        const std::int32_t index = row - 1 + at;
        reference_set(node, index,
                      target_of_number(static_cast<std::uint16_t>(words[at]), entity, key, index));
    }
}

static void ints_convert(persistent_object* entity, persistent_object* node, std::uint32_t number,
                         attribute_key key, std::int32_t row, std::int32_t n,
                         const std::int16_t* words) {
    const std::int64_t width = attribute_key_width(key);
    // Rows are turned into elements in 64 bits: with a width of 100, row 3 starts at element 200.
    // This is also what lets the record layouts test first against multiples of their length.
    const std::int64_t first = (row - 1) * width, count = n * width;
    const std::int32_t kind = attribute_node_kind_of(node);
    // A node that holds one int takes just the first word, sign-extended, without any layout.
    if (node_is_int32_single(kind)) {
        if (first != 0 || count != 1) attr_words_range_error(number, key, row, n, 1);
        const std::int32_t value = words[0];
        int32_write(node, 0, 1, &value);
        return;
    }
    if (!node_is_int32_array(kind)) key_refused(key, "attr_convert_words");
    const std::int32_t elements = node_elements(node);
    // Once this test has passed, first and count lie within the node's elements, so narrowing them
    // to 32 bits below loses nothing.
    if (first < 0 || count <= 0 || first + count > elements)
        attr_words_range_error(number, key, row, n, attribute_key_rows(key, elements));
    attr_words_convert_ints(entity, node, static_cast<std::int32_t>(first),
                            static_cast<std::int32_t>(count), words);
}

static void doubles_convert(persistent_object* node, std::uint32_t number, attribute_key key,
                            std::int32_t row, std::int32_t n, const std::int16_t* words) {
    const std::int64_t width = attribute_key_double_width(key);
    const std::int64_t first = width * (row - 1), count = width * n;
    if (attribute_node_kind_of(node) != NODE_DOUBLE_ARRAY) key_refused(key, "attr_convert_words");
    const std::int32_t elements = node_elements(node);
    // A width of 0 gives a count of 0 and is refused here too, which is why the division in the
    // message has to be guarded.
    if (first < 0 || count <= 0 || first + count > elements)
        attr_words_range_error(number, key, row, n, width > 0 ? elements / width : 0);
    // Four words make one double. They pass through a vector because the input is aligned only for
    // 16-bit words.
    std::vector<double> values(static_cast<std::size_t>(count));
    std::memcpy(values.data(), words, values.size() * 8);
    attr_doubles_set(node, node_value_key(node), static_cast<std::int32_t>(first),
                     static_cast<std::int32_t>(count), values.data());
}

[[noreturn]] static void value_type_refused(attribute_key key) {
    report_error_code(__FILE__, __LINE__, ENTITY_WORDS_VALUE_TYPE,
                      "attribute %s: values of type %d are not read from word records",
                      attr_key_text(key), attribute_key_value_type(key));
}

// ---- Attributes in the record's own fields ------------------------------------------------------

static void inline_reference_convert(persistent_object* entity, const inline_attribute& attribute,
                                     std::uint32_t number, attribute_key key, std::int32_t row,
                                     std::int32_t n, const std::int16_t* words) {
    // A field in the record holds one reference, so there are no further rows to address.
    if (row != 1 || n != 1) attr_words_range_error(number, key, row, n, 1);
    // The location is a byte offset, while the record is addressed in 32-bit words: offset 12 is
    // word 3. An offset that is no multiple of 4, or that lies behind the last word, is refused
    // before the store.
    const std::uint32_t location = attribute.pieces != nullptr ? attribute.pieces[0].location : 0;
    if (attribute.pieces == nullptr || location % 4 != 0 || location / 4 >= entity->word_count)
        report_error(__FILE__, __LINE__, "the reference %s lies outside its record",
                     attr_key_text(key));
    persistent_object* target =
        target_of_number(static_cast<std::uint16_t>(words[0]), entity, key, 0);
    object_barrier(entity);
    object_words(entity)[location / 4] = object_id(target);
}

// Converts an attribute kept in the entity's own fields. References, doubles and ints take
// separate ways; ranges are counted in values and then turned into byte offsets for
// inline_pieces_write.
static void inline_convert(persistent_object* entity, const inline_attribute& attribute,
                           std::uint32_t number, attribute_key key, std::int32_t row,
                           std::int32_t n, const std::int16_t* words) {
    if (attribute_key_is_plain_reference(key)) {
        inline_reference_convert(entity, attribute, number, key, row, n, words);
        return;
    }
    if (key == KEY_ONE_PAIR) return;  // not kept in the record
    const std::int32_t type = attribute_key_value_type(key);
    const entity_tag tag = entity_record_tag(entity);
    if (type == VALUE_TYPE_FLOAT64) {
        const std::int64_t width = attribute_key_double_width(key);
        const std::int64_t first = width * (row - 1);
        std::int64_t count = width * n;
        const std::int32_t entity_type = entity_record_type(entity);
        // For these two types surplus doubles are dropped instead of refused: a count of 9 becomes
        // 6. The range test must come after this, or such records would fail it.
        if ((entity_type == CLASS_LINE.value || entity_type == CLASS_FRAME.value) &&
            key == KEY_SIX_DOUBLES && first == 0 && count > 6)
            count = 6;
        if (first < 0 || count <= 0 || first + count > attribute.value_count)
            attr_words_range_error(number, key, row, n, attribute.value_count);
        // Doubles are stored unchanged, so the words are written as plain bytes, eight per value.
        // Ints have to be widened first.
        inline_pieces_write(entity, attribute, key, 8 * first, 8 * count,
                            reinterpret_cast<const char*>(words), "attr_convert_words");
        return;
    }
    if (type != VALUE_TYPE_INT32) value_type_refused(key);
    const std::int64_t width = attribute_key_width(key);
    const std::int64_t first = width * (row - 1), count = width * n;
    // KEY_SHORT_FIELD is exempt from the upper limit because its count may exceed what the field
    // holds; for a 16-bit piece the place is tested below and two bytes are written whatever the
    // count.
    if (first < 0 || count <= 0 ||
        (key != KEY_SHORT_FIELD && first + count > attribute.value_count))
        attr_words_range_error(number, key, row, n, attribute.value_count);
    const inline_attribute_piece* piece = inline_piece_at(attribute, 4 * first);
    // A 16-bit field takes the first word as it is. Widening it to an int would write four bytes
    // where the field has two.
    if (piece != nullptr && piece->length == 2) {
        if (key == KEY_SHORT_FIELD && first != 0)
            report_error_code(__FILE__, __LINE__, ENTITY_SHORT_FIELD_PLACE,
                              "entity %u (record %u): a 16-bit field at value %lld of %lld bytes",
                              tag, number, static_cast<long long>(first),
                              static_cast<long long>(4 * count));
        if (key != KEY_SHORT_FIELD && (first != 0 || count != 1))
            report_error(__FILE__, __LINE__,
                         "entity %u (record %u): attribute %s puts %lld bytes at value %lld into a "
                         "16-bit field",
                         tag, number, attr_key_text(key), static_cast<long long>(4 * count),
                         static_cast<long long>(first));
        inline_pieces_write(entity, attribute, key, 4 * first, 2,
                            reinterpret_cast<const char*>(words), "attr_convert_words");
        return;
    }
    // A piece of length 0 ends the array. The walk starts at the piece that holds the first value
    // and makes sure that whole 32-bit values fit the pieces from there on.
    for (const inline_attribute_piece* used = piece; used != nullptr && used->length != 0; ++used)
        if (used->length % 4 != 0)
            report_error(__FILE__, __LINE__, "attribute %s: a field of %u bytes in the record",
                         attr_key_text(key), used->length);
    // Building the vector from the range widens each word to an int with its sign.
    std::vector<std::int32_t> values(words, words + count);
    inline_pieces_write(entity, attribute, key, 4 * first, 4 * count,
                        reinterpret_cast<const char*>(values.data()), "attr_convert_words");
}

// ---- Entry points -------------------------------------------------------------------------------

void attr_convert_words(const std::uint32_t* record_number, const attribute_key* key,
                        const std::int32_t* row, const std::int32_t* n, const std::int16_t* words) {
    // Tested before the record number is looked up, so an empty conversion succeeds even for
    // record number 0.
    if (*n == 0) return;
    persistent_object* entity = entity_of_number(*record_number);
    // Inline attributes are looked up under the key as given. Only an attribute with a node of its
    // own goes through the table of replaced keys.
    if (const inline_attribute* attribute = inline_attribute_find(
            entity_record_type(entity), entity_record_subtype(entity), *key)) {
        inline_convert(entity, *attribute, *record_number, *key, *row, *n, words);
        return;
    }
    // The node may now carry the current key, but the functions below still receive the key as
    // recorded, because the layout of old rows depends on it.
    persistent_object* node = current_node(entity, *key);
    if (attribute_key_is_list(*key)) {
        list_convert(entity, node, *record_number, *key, *row, *n, words);
    } else if (attribute_key_is_text(*key)) {
        report_error_code(__FILE__, __LINE__, ENTITY_WORDS_TEXT_KEY,
                          "attribute %u (%s) of entity %u (record %u) holds texts", *key,
                          attr_key_text(*key), entity_record_tag(entity), *record_number);
    } else if (attribute_key_is_plain_reference(*key)) {
        references_convert(entity, node, *record_number, *key, *row, *n, words);
    } else if (attribute_key_value_type(*key) == VALUE_TYPE_INT32) {
        ints_convert(entity, node, *record_number, *key, *row, *n, words);
    } else if (attribute_key_value_type(*key) == VALUE_TYPE_FLOAT64) {
        doubles_convert(node, *record_number, *key, *row, *n, words);
    } else {
        value_type_refused(*key);
    }
}

void attr_append_words(const std::uint32_t* record_number, const attribute_key* key,
                       const std::int32_t* n, const std::int16_t* words,
                       std::int32_t* first_row_out) {
    // With nothing to append, *first_row_out is left unwritten.
    if (*n == 0) return;
    persistent_object* entity = entity_of_number(*record_number);
    // Inline attributes cannot grow: their values go to row 1, and no rows are added.
    std::int32_t row = 1;
    if (inline_attribute_find(entity_record_type(entity), entity_record_subtype(entity), *key) ==
        nullptr) {
        const entity_tag tag = record_number_tag(*record_number);
        // New rows are appended under the current key, which is where current_node looks first
        // when the words are converted.
        const attribute_key current = attr_key_remap(*key);
        attr_append_rows(&tag, &current, n, &row);
    }
    *first_row_out = row;
    // Passes the recorded key, not the remapped one. For labelled rows the recorded key is the one
    // that selects their layout.
    attr_convert_words(record_number, key, &row, n, words);
}

// ---- References by record number ----------------------------------------------------------------

void attr_put_ref_by_record_number(const std::uint32_t* record_number, const attribute_key* key,
                                   const attribute_key* inverse_key, const std::int32_t* row,
                                   const std::uint32_t* target_record_number) {
    // The referrer must exist, but the target may be null: target record number 0 empties the
    // reference.
    persistent_object* referrer = entity_of_number(*record_number);
    persistent_object* target = record_number_object(*target_record_number, 0);
    if (!attribute_key_is_plain_reference(*key))
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                          "attr_put_ref_by_record_number: key %u is no plain reference", *key);
    persistent_object* node = attr_node_get(referrer, *key);
    const std::int32_t rows = reference_rows(node);
    if (*row < 1 || *row > rows)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW,
                          "attr_put_ref_by_record_number: row %d of %d", *row, rows);
    // Read before reference_set overwrites it, since the link back from the old target is removed
    // below.
    persistent_object* old_target = reference_at(node, *row - 1);
    reference_set(node, *row - 1, target);
    // An unchanged target leaves the links as they are; adding one again could name the referrer
    // twice.
    if (target == old_target) return;
    if (untyped_record(target)) {
        // A target not read yet is only told who waits on it and at which place, counted from 0.
        // No inverse link is added to it here.
        placeholder_reference_add(referrer, *key, *row - 1, target);
        return;
    }
    if (old_target != nullptr) object_access(old_target);
    if (target != nullptr) object_access(target);
    // The link from the old target is taken away before the new target gets one. Both steps run
    // after the reference itself has been changed.
    delete_operation([&](persistent_object** deleted) {
        inverse_link_remove(referrer, *key, old_target, 0, 2, deleted);
    });
    if (target != nullptr) inverse_link_add(referrer, *key, *inverse_key, target);
}

// The repair pass over older notes: classification by key sets, list cuts, first-line texts,
// member subtypes and value checks, with the notes that cannot be repaired queued in the repair
// working set.
#include "graphics/display/annotation_repair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "graphics/display/gcontext.h"
#include "runtime/report.h"

namespace annotation_repair_keys {
// Every key function here builds its key anew on each call, so callers keep a copy in a local when
// they need its address for the accessors.
std::uint32_t style_list() {
    return access_keys::plain_ints(716, 1);
}
std::uint32_t second_style_list() {
    return access_keys::plain_ints(717, 1);
}
std::uint32_t first_values() {
    return access_keys::plain_reals(718, 1);
}
std::uint32_t second_values() {
    return access_keys::plain_reals(719, 1);
}
std::uint32_t first_links() {
    return access_keys::LINKS;
}
std::uint32_t second_links() {
    return access_keys::references(720);
}
std::uint32_t member_list() {
    return access_keys::MEMBERS;
}
std::uint32_t link_words() {
    return access_keys::plain_ints(798, 1);
}
std::uint32_t placed_values() {
    return access_keys::plain_reals(800, 4);
}
}  // namespace annotation_repair_keys

namespace {

// The key sets of an unclassified note: the selecting key first, then the keys the set needs.
constexpr attribute_key SET_A[] = {1460898, 608704, 0x4c2e4b23, 1901218, 0x40010061};
// Differs from SET_A in the selecting key alone. Entry 0 must stay the selecting key, because
// annotation_subtype_classify tests it and set_classify starts at entry 1.
constexpr attribute_key SET_B[] = {3099266, 608704, 0x4c2e4b23, 1901218, 0x40010061};
// The keys a note classified by the second set must carry.
constexpr attribute_key KEYED_CHECK[] = {608704, 0x4c2e4b23, 3099266, 1901218, 0x40010061};
// The warning of a note that no key set classifies (stop_with_message in its returning mode).
constexpr std::int32_t WARNING_RETURNS = 1;
constexpr char UNCLASSIFIED_WARNING[] = "A note of an older shape carries neither key set.     ";

bool has_value(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key) > 0;
}
std::int32_t rows(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// The module's defaults: the text style entries (1 the justification, 12 the alignment) of its
// default table.
constexpr std::int32_t NOTE_DEFAULT_TABLE[12] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr std::int32_t NOTE_DEFAULT_JUSTIFICATION = NOTE_DEFAULT_TABLE[0];
constexpr std::int32_t NOTE_DEFAULT_ALIGNMENT = NOTE_DEFAULT_TABLE[11];
constexpr std::int32_t NOTE_DEFAULT_FONT = 1;
// The one mutable style of the module: annotation_text_style_get hands out a reference to it,
// annotation_text_item_create reads it and annotation_style_defaults_fix corrects it. constinit
// sets the values before any dynamic initialization runs.
constinit annotation_text_style note_text_style = {NOTE_DEFAULT_FONT, NOTE_DEFAULT_JUSTIFICATION,
                                                   NOTE_DEFAULT_ALIGNMENT};
// The keys of the container's defaults that a created text item's style record takes.
constexpr std::int32_t NOTE_KEYED_DEFAULTS[3] = {0, -1, 0};
// The words of the text attribute record that take the keyed defaults: frame colour, style and
// width class.
constexpr std::int32_t NOTE_STYLE_RECORD_PEN = 2;

void queue(entity_tag tag) {
    set_member_add_wrap(&tag);
}

// 1 with the subtype set when every key of the set is present; 0 and queued at the first missing.
std::int32_t set_classify(entity_tag tag, const attribute_key (&set)[5], std::int32_t subtype) {
    // Starts at 1 because the caller has already found the selecting key at entry 0. The subtype
    // is written only after the loop, so an incomplete set leaves the note's subtype as it was.
    for (std::size_t k = 1; k < std::size(set); ++k)
        if (!has_value(tag, set[k])) {
            queue(tag);
            return 0;
        }
    entity_subtype_set(&tag, &subtype);
    return 1;
}

// Deletes rows n down to first of a plain list, one by one.
void rows_cut(entity_tag tag, attribute_key key, std::int32_t first) {
    // Goes from the last row back, so no deletion shifts a row still to be deleted: with 10 rows
    // and first 8 it deletes 10, 9 and 8. A list shorter than first is left alone.
    for (std::int32_t row = rows(tag, key); row >= first; --row) {
        const std::int32_t one = 1;
        attr_delete_rows(&tag, &key, &row, &one);
    }
}

}  // namespace

// Walks the notes, then the dimensions, then corrects the module's text style. A note's subtype is
// read once per visit, so a note classified here gets the repairs of its new subtype only in a
// later pass.
void annotation_repair_pass() {
    std::int32_t note = CLASS_NOTE.value;
    for (entity_tag tag = 0;;) {
        // The tag is both cursor and result: 0 starts the walk and 0 ends it. The repairs take it
        // by value or through a const pointer and so leave the cursor in place.
        class_iter_next_current_model(&note, &tag);
        if (tag == 0) break;
        if (is_proxy_handle(tag) != 0) continue;
        switch (entity_subtype_code(&tag)) {
            case NOTE_UNCLASSIFIED:
                if (annotation_subtype_classify(&tag) == 0) {
                    const std::int32_t length =
                        static_cast<std::int32_t>(std::strlen(UNCLASSIFIED_WARNING));
                    stop_with_message(&WARNING_RETURNS, &length, UNCLASSIFIED_WARNING, nullptr);
                }
                break;
            case NOTE_PLAIN:
                annotation_text_first_line(tag);
                break;
            case NOTE_KEYED:
                annotation_lists_trim(&tag);
                annotation_key_set_check(&tag);
                break;
            case NOTE_LISTED:
                annotation_lists_trim(&tag);
                break;
            case NOTE_LISTED_TEXT:
                annotation_text_first_line(tag);
                annotation_lists_trim(&tag);
                break;
            case NOTE_NAMED:
                annotation_value_check(&tag);
                break;
            case NOTE_OF_MEMBERS:
                annotation_member_subtype_fix(&tag);
                break;
            default:
                break;
        }
    }
    // The dimensions come after the notes because annotation_link_fix follows only records of
    // subtype NOTE_ATTACHMENT, which annotation_member_subtype_fix gives out during the walk
    // above. In the other order such links would wait for the next pass.
    std::int32_t dimension = CLASS_DIMENSION.value;
    for (entity_tag tag = 0;;) {
        class_iter_next_current_model(&dimension, &tag);
        if (tag == 0) break;
        if (is_proxy_handle(tag) != 0) continue;
        const std::int32_t subtype = entity_subtype_code(&tag);
        if (subtype == DIMENSION_ANGULAR || subtype == DIMENSION_ANGULAR_LINKED)
            annotation_link_fix(&tag);
    }
    annotation_style_defaults_fix();
}

void annotation_repair_pass_b() {
    annotation_repair_pass();
}

std::int32_t annotation_subtype_classify(const entity_tag* tag) {
    // The first set wins: a note with both selecting keys is judged by SET_A alone and, if that
    // set is incomplete, is queued rather than tried against SET_B.
    if (has_value(*tag, SET_A[0])) return set_classify(*tag, SET_A, NOTE_PLAIN);
    if (has_value(*tag, SET_B[0])) return set_classify(*tag, SET_B, NOTE_KEYED);
    return 0;
}

void annotation_key_set_check(const entity_tag* tag) {
    // The selecting key is tested here too, since a note that already has the subtype does not go
    // through annotation_subtype_classify. The first missing key ends the check and the subtype
    // stays.
    for (const attribute_key key : KEYED_CHECK)
        if (!has_value(*tag, key)) {
            queue(*tag);
            return;
        }
}

void annotation_lists_trim(const entity_tag* tag) {
    namespace keys = annotation_repair_keys;
    const entity_tag note = *tag;
    const std::int32_t s = rows(note, keys::style_list());
    // The style list decides for all the lists: when it has 7 rows or fewer, nothing is cut,
    // however long the others are.
    if (s < NOTE_LIST_ROWS_KEPT + 1) return;
    rows_cut(note, keys::style_list(), NOTE_LIST_ROWS_KEPT + 1);
    // The member list keeps one row more when it was longer than the style list.
    const attribute_key members = keys::member_list();
    // Here s must be the count from before the cut. With 10 style rows and 9 members, 7 members
    // stay; with 8 and 12, 8 stay. A fresh count would give 7 style rows and keep 8 members in the
    // first case too.
    const std::int32_t keep =
        s < rows(note, members) ? NOTE_LIST_ROWS_KEPT + 1 : NOTE_LIST_ROWS_KEPT;
    while (rows(note, members) > keep) {
        const std::int32_t last = rows(note, members);
        entity_tag member = 0;
        const std::int32_t one = 1;
        std::int32_t ok = 0;
        (void)entity_list_range_get(&note, &last, &one, &member, &ok);
        attr_delete_ref_row_guarded(&note, &members, &last);
        // A cut member is deleted as an entity, not just unlinked. It was read before its row
        // went, since the row no longer names it afterwards. A failed read, a null reference or an
        // invalid entity loses only the row.
        if (ok != 0 && member != 0 && entity_state_if_valid(&member) != 0) entity_delete(member);
    }
    // Counted before the cut, because the old length also bounds how much is taken from the value
    // lists.
    const std::int32_t n = rows(note, keys::second_style_list());
    if (n >= NOTE_LIST_ROWS_KEPT + 1)
        rows_cut(note, keys::second_style_list(), NOTE_LIST_ROWS_KEPT + 1);
    if (n > NOTE_LIST_ROWS_KEPT)
        for (const attribute_key key : {keys::first_values(), keys::second_values()}) {
            const std::int32_t first = NOTE_LIST_ROWS_KEPT + 1;
            // With n 10 and 10 values the count is 3, which removes rows 8 to 10. With 5 values it
            // is -2 and nothing is deleted.
            const std::int32_t count = std::min(n, rows(note, key)) - NOTE_LIST_ROWS_KEPT;
            if (count > 0) attr_delete_rows(&note, &key, &first, &count);
        }
}

void annotation_lists_trim_ref(const entity_tag* tag) {
    annotation_lists_trim(tag);
}

// Copies up to the first line feed, leaving out carriage returns, and adds the end code unless the
// copy already ends in one. "a\rb\r\ncd" becomes "ab" and the end code, length 3.
std::int32_t text_first_line_cut(const char* text, std::int32_t length, char* out,
                                 std::int32_t capacity) {
    if (capacity <= 0) return 0;
    std::int32_t n = 0;
    for (std::int32_t k = 0; k < length && text[k] != TEXT_LINE_FEED; ++k) {
        if (text[k] == TEXT_CARRIAGE_RETURN) continue;
        // Only an end code may take the last place, so n reaches capacity only when the copy
        // already ends in one, and the append after the loop always has room. "abcdef" with
        // capacity 4 stops at n 3.
        if (n == capacity - 1 && text[k] != TEXT_END_CODE) break;  // room for the end code
        if (n == capacity) break;
        out[n++] = text[k];
    }
    if (n == 0 || out[n - 1] != TEXT_END_CODE) out[n++] = TEXT_END_CODE;
    return n;
}

void annotation_text_first_line(entity_tag tag) {
    const std::int32_t subtype = entity_subtype_code(&tag);
    if (subtype != NOTE_PLAIN && subtype != NOTE_LISTED_TEXT) return;
    std::int32_t kind = 3, items = 0;
    annotation_item_count(&tag, &kind, &items);
    if (items == 0) {
        annotation_text_item_create(&tag);
        return;
    }
    // The reader copies no more than the buffer holds, whatever length the row claims.
    const std::int32_t row = 1;
    char text[TEXT_ITEM_CAPACITY + 1] = {};
    std::int32_t length = 0;
    annotation_item_text_get(&tag, &row, 1, &length, text);
    length = std::clamp(length, 0, TEXT_ITEM_CAPACITY);
    // The length is tested first so that text[-1] is never read. The loop leaves out the last
    // character, which is known to be the end code whenever the loop runs.
    bool broken = length == 0 || text[length - 1] != TEXT_END_CODE;
    for (std::int32_t k = 0; k + 1 < length && !broken; ++k)
        broken = text[k] == TEXT_LINE_FEED || text[k] == TEXT_CARRIAGE_RETURN;
    if (!broken) return;
    char cut[TEXT_ITEM_CAPACITY];
    const std::int32_t n = text_first_line_cut(text, length, cut, TEXT_ITEM_CAPACITY);
    annotation_item_text_put(&tag, &row, 1, n, cut);
}

void annotation_text_item_create(const entity_tag* tag) {
    // The module's text style, unit height at the note's placed point.
    const annotation_text_style& style = note_text_style;
    annotation_text_item item = {style.justification,
                                 style.font,
                                 style.alignment,
                                 {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0}};
    double placed[3] = {};
    entity_reals_get_placed(tag, placed);
    item.metrics[2] = placed[0];
    item.metrics[3] = placed[1];
    // The text is the end code alone, with a zero after it because the append is given no length.
    // A later annotation_text_first_line finds it whole and does not write it again.
    const char empty[2] = {TEXT_END_CODE, '\0'};
    const char* lines[] = {empty};
    annotation_text_item_append(tag, &item, 1, lines);
    // The item's style record takes the pen the note's container keeps by default.
    std::int32_t kind = 3, items = 0;
    annotation_item_count(tag, &kind, &items);
    if (items == 0) return;
    std::int32_t words[ANNOTATION_TEXT_ATTR_INTS] = {};
    double reals[ANNOTATION_TEXT_ATTR_REALS] = {};
    (void)annotation_text_attrs_read(tag, words, reals);
    // The record is read and written back as a whole, so that only words 2 to 4 change.
    std::int32_t* pen = words + NOTE_STYLE_RECORD_PEN;
    (void)keyed_triple_lookup(entity_container_id(*tag), NOTE_KEYED_DEFAULTS[0],
                              NOTE_KEYED_DEFAULTS[1], NOTE_KEYED_DEFAULTS[2], &pen[0], &pen[1],
                              &pen[2]);
    annotation_text_attrs_put(tag, words, reals);
}

void annotation_value_check(const entity_tag* tag) {
    namespace keys = annotation_repair_keys;
    const entity_tag note = *tag;
    const attribute_key placed = keys::placed_values();
    if (has_value(note, placed)) {
        const std::int32_t first = 1, one = 1;
        double values[4] = {};
        attr_get_double_rows(&note, &placed, &first, &one, values);
        const double v = std::fabs(values[3]);
        // The negated range also catches NaN, for which both comparisons are false. The magnitude
        // is tested, so -3 stays while -1e12 becomes 0.
        if (!(v >= NOTE_FOURTH_VALUE_LOW && v <= NOTE_FOURTH_VALUE_HIGH)) {
            values[3] = 0.0;
            attr_put_double_rows(&note, &placed, &first, &one, values);
        }
    }
    // What follows concerns only a note with second links and no first links. It is queued when
    // the entity in row 1 of its second links has no member rows; a null reference there does not
    // queue it.
    if (has_value(note, keys::first_links()) || !has_value(note, keys::second_links())) return;
    const attribute_key second = keys::second_links();
    const std::int32_t first = 1, one = 1;
    entity_tag linked = 0;
    attr_get_ref_rows(&note, &second, &first, &one, &linked);
    if (linked != 0 && !has_value(linked, keys::member_list())) queue(note);
}

void annotation_member_subtype_fix(const entity_tag* tag) {
    namespace keys = annotation_repair_keys;
    const attribute_key members = keys::member_list();
    const std::int32_t n = rows(*tag, members);
    // All members are read in one call before any subtype changes; a count of zero or below gives
    // an empty list and no read.
    std::vector<entity_tag> list(static_cast<std::size_t>(std::max(n, 0)));
    const std::int32_t first = 1;
    if (n > 0) attr_get_ref_rows(tag, &members, &first, &n, list.data());
    for (entity_tag member : list) {
        if (member == 0 || entity_state_if_valid(&member) == 0) continue;
        std::int32_t cls = 0, subtype = 0;
        (void)entity_class_subtype_get(&member, &cls, &subtype);
        if (cls != CLASS_NOTE.value || subtype != NOTE_UNCLASSIFIED) continue;
        if (!has_value(member, keys::first_links())) continue;
        const std::int32_t attachment = NOTE_ATTACHMENT;
        entity_subtype_set(&member, &attachment);
    }
}

namespace {

// The reference and the two packed fields of a row of the second link list.
struct note_link_row {
    entity_tag target;
    std::int32_t field_a;
    std::int32_t field_b;
};
// A row beyond the link list gives zeros throughout. A row beyond the word list gives the target
// with both fields 0, which cannot match the 2 and 9 that annotation_link_fix looks for.
note_link_row link_row_get(entity_tag tag, std::int32_t row) {
    namespace keys = annotation_repair_keys;
    note_link_row out{0, 0, 0};
    const attribute_key links = keys::second_links(), words = keys::link_words();
    if (row > rows(tag, links)) return out;
    const std::int32_t one = 1;
    attr_get_ref_rows(&tag, &links, &row, &one, &out.target);
    if (row > rows(tag, words)) return out;
    std::int32_t word = 0;
    attr_get_int_rows(&tag, &words, &row, &one, &word);
    // Unsigned, so that the shift fills with zeros even when the top bit is set. The word 589826
    // (0x90002) gives field_a 2 and field_b 9.
    const auto packed = static_cast<std::uint32_t>(word);
    out.field_a = static_cast<std::int32_t>(packed & 0xFFFFu);
    out.field_b = static_cast<std::int32_t>(packed >> 16);
    return out;
}

}  // namespace

void annotation_link_fix(const entity_tag* tag) {
    namespace keys = annotation_repair_keys;
    const entity_tag dimension = *tag;
    const attribute_key first_links = keys::first_links();
    // Rows 1 and 2 of both lists are read below, so a dimension with fewer in either list is left
    // alone.
    if (rows(dimension, first_links) < 2 || rows(dimension, keys::second_links()) < 2) return;
    for (std::int32_t row = 1; row <= 2; ++row) {
        const note_link_row link = link_row_get(dimension, row);
        if (link.field_a != NOTE_LINK_FIELD_A || link.field_b != NOTE_LINK_FIELD_B) continue;
        if (link.target == 0 || entity_state_if_valid(&link.target) == 0) continue;
        std::int32_t cls = 0, subtype = 0;
        entity_tag record = link.target;
        (void)entity_class_subtype_get(&record, &cls, &subtype);
        if (cls != CLASS_NOTE.value || subtype != NOTE_ATTACHMENT) continue;
        // The attachment record's row with the same packed fields names the entity the first
        // link must point at.
        entity_tag named = 0;
        // Takes the first matching row whose target is not null.
        for (std::int32_t k = 1; k <= rows(record, keys::second_links()) && named == 0; ++k) {
            const note_link_row candidate = link_row_get(record, k);
            if (candidate.field_a == link.field_a && candidate.field_b == link.field_b)
                named = candidate.target;
        }
        if (named == 0) continue;
        const std::int32_t one = 1;
        entity_tag current = 0;
        attr_get_ref_rows(&dimension, &first_links, &row, &one, &current);
        if (current == named) continue;
        const attribute_key inverse = attribute_key_inverse(first_links);
        // The inverse key goes along so that the back link on the named entity is kept together
        // with the new forward link.
        attr_put_ref(&dimension, &first_links, &inverse, &row, &named);
    }
}

annotation_text_style& annotation_text_style_get() {
    return note_text_style;
}

void annotation_style_defaults_fix() {
    // Only the two words with a range are tested, not the font. The corrected words hold for text
    // items created after this call.
    const auto outside = [](std::int32_t word) {
        return word < NOTE_STYLE_WORD_FIRST || word > NOTE_STYLE_WORD_LAST;
    };
    if (outside(note_text_style.justification))
        note_text_style.justification = NOTE_DEFAULT_JUSTIFICATION;
    if (outside(note_text_style.alignment)) note_text_style.alignment = NOTE_DEFAULT_ALIGNMENT;
}

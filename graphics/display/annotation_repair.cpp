// The repair pass over older notes: classification by key sets, list cuts, first-line texts,
// member subtypes and value checks, with the notes that cannot be repaired queued in the repair
// working set.
#include "graphics/display/annotation_repair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "graphics/display/gcontext.h"
#include "runtime/report.h"

namespace annotation_repair_keys {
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
}  // namespace annotation_repair_keys

namespace {

// The key sets of an unclassified note: the selecting key first, then the keys the set needs.
constexpr attribute_key SET_A[] = {1460898, 608704, 0x4c2e4b23, 1901218, 0x40010061};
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

void queue(entity_tag tag) {
    set_member_add_wrap(&tag);
}

// 1 with the subtype set when every key of the set is present; 0 and queued at the first missing.
std::int32_t set_classify(entity_tag tag, const attribute_key (&set)[5], std::int32_t subtype) {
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
    for (std::int32_t row = rows(tag, key); row >= first; --row) {
        const std::int32_t one = 1;
        attr_delete_rows(&tag, &key, &row, &one);
    }
}

}  // namespace

void annotation_repair_pass() {
    std::int32_t note = CLASS_NOTE.value;
    for (entity_tag tag = 0;;) {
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
}

void annotation_repair_pass_b() {
    annotation_repair_pass();
}

std::int32_t annotation_subtype_classify(const entity_tag* tag) {
    if (has_value(*tag, SET_A[0])) return set_classify(*tag, SET_A, NOTE_PLAIN);
    if (has_value(*tag, SET_B[0])) return set_classify(*tag, SET_B, NOTE_KEYED);
    return 0;
}

void annotation_key_set_check(const entity_tag* tag) {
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
    if (s < NOTE_LIST_ROWS_KEPT + 1) return;
    rows_cut(note, keys::style_list(), NOTE_LIST_ROWS_KEPT + 1);
    // The member list keeps one row more when it was longer than the style list.
    const attribute_key members = keys::member_list();
    const std::int32_t keep =
        s < rows(note, members) ? NOTE_LIST_ROWS_KEPT + 1 : NOTE_LIST_ROWS_KEPT;
    while (rows(note, members) > keep) {
        const std::int32_t last = rows(note, members);
        entity_tag member = 0;
        const std::int32_t one = 1;
        std::int32_t ok = 0;
        (void)entity_list_range_get(&note, &last, &one, &member, &ok);
        attr_delete_ref_row_guarded(&note, &members, &last);
        if (ok != 0 && member != 0 && entity_state_if_valid(&member) != 0) entity_delete(member);
    }
    const std::int32_t n = rows(note, keys::second_style_list());
    if (n >= NOTE_LIST_ROWS_KEPT + 1)
        rows_cut(note, keys::second_style_list(), NOTE_LIST_ROWS_KEPT + 1);
    if (n > NOTE_LIST_ROWS_KEPT)
        for (const attribute_key key : {keys::first_values(), keys::second_values()}) {
            const std::int32_t first = NOTE_LIST_ROWS_KEPT + 1;
            const std::int32_t count = std::min(n, rows(note, key)) - NOTE_LIST_ROWS_KEPT;
            if (count > 0) attr_delete_rows(&note, &key, &first, &count);
        }
}

void annotation_lists_trim_ref(const entity_tag* tag) {
    annotation_lists_trim(tag);
}

std::int32_t text_first_line_cut(const char* text, std::int32_t length, char* out,
                                 std::int32_t capacity) {
    if (capacity <= 0) return 0;
    std::int32_t n = 0;
    for (std::int32_t k = 0; k < length && text[k] != TEXT_LINE_FEED; ++k) {
        if (text[k] == TEXT_CARRIAGE_RETURN) continue;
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
    bool broken = length == 0 || text[length - 1] != TEXT_END_CODE;
    for (std::int32_t k = 0; k + 1 < length && !broken; ++k)
        broken = text[k] == TEXT_LINE_FEED || text[k] == TEXT_CARRIAGE_RETURN;
    if (!broken) return;
    char cut[TEXT_ITEM_CAPACITY];
    const std::int32_t n = text_first_line_cut(text, length, cut, TEXT_ITEM_CAPACITY);
    annotation_item_text_put(&tag, &row, 1, n, cut);
}

void annotation_text_item_create(const entity_tag* tag) {
    // The annotation module's text style: font 1, left justified and aligned, unit height at the
    // note's placed point.
    annotation_text_item item = {0, 1, 0, {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0}};
    double placed[3] = {};
    entity_reals_get_placed(tag, placed);
    item.metrics[2] = placed[0];
    item.metrics[3] = placed[1];
    const char empty[2] = {TEXT_END_CODE, '\0'};
    const char* lines[] = {empty};
    annotation_text_item_append(tag, &item, 1, lines);
}

void annotation_value_check(const entity_tag* tag) {
    namespace keys = annotation_repair_keys;
    if (has_value(*tag, keys::first_links()) || !has_value(*tag, keys::second_links())) return;
    const attribute_key second = keys::second_links();
    const std::int32_t first = 1, one = 1;
    entity_tag linked = 0;
    const entity_tag note = *tag;
    attr_get_ref_rows(&note, &second, &first, &one, &linked);
    if (linked != 0 && !has_value(linked, keys::member_list())) queue(note);
}

void annotation_member_subtype_fix(const entity_tag* tag) {
    namespace keys = annotation_repair_keys;
    const attribute_key members = keys::member_list();
    const std::int32_t n = rows(*tag, members);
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

// The repair pass over the notes of the current model (annotation_repair.cpp): notes stored in an
// older shape are classified by the keys they carry, their over-long lists cut, their first text
// cut to its first line and ended by the end-of-text code, their member subtypes and values
// checked; what cannot be repaired goes into the repair working set for the model layer.
// Included through graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The lists of a note by their roles (the item and text lists are the annotation module's): a
// style list and a second style list of one int a row, two value lists of one double a row, two
// link lists of references, and the member list of references (the shared member list).
namespace annotation_repair_keys {
std::uint32_t style_list();
std::uint32_t second_style_list();
std::uint32_t first_values();
std::uint32_t second_values();
std::uint32_t first_links();
std::uint32_t second_links();
std::uint32_t member_list();
// The packed words of the second link list, one a row beside the link of the same row: two 16-bit
// fields (the low half first).
std::uint32_t link_words();
// The placed values of a named note: one row of four doubles.
std::uint32_t placed_values();
}  // namespace annotation_repair_keys

// The end-of-text code that ends a note's text, and the line breaks cut away.
constexpr char TEXT_END_CODE = 3;
constexpr char TEXT_LINE_FEED = 10;
constexpr char TEXT_CARRIAGE_RETURN = 13;
// The style list is cut to this many rows, the member list to one more when it is longer than
// the style list.
constexpr std::int32_t NOTE_LIST_ROWS_KEPT = 7;

void annotation_repair_pass();
void annotation_repair_pass_b();
// 1 when the note was given the subtype of its key set; 0 when it has no selecting key or its set
// is incomplete (queued).
std::int32_t annotation_subtype_classify(const entity_tag* tag);
void annotation_key_set_check(const entity_tag* tag);
void annotation_lists_trim(const entity_tag* tag);
void annotation_lists_trim_ref(const entity_tag* tag);
void annotation_text_first_line(entity_tag tag);
void annotation_text_item_create(const entity_tag* tag);
void annotation_value_check(const entity_tag* tag);
void annotation_member_subtype_fix(const entity_tag* tag);
// A dimension of linked notes whose first links no longer name the rows their second links point
// at has them put right.
void annotation_link_fix(const entity_tag* tag);
void annotation_style_defaults_fix();

// The limits of a named note's fourth placed value: a magnitude outside them (or no number) is
// set to 0.
constexpr double NOTE_FOURTH_VALUE_LOW = 0.0;
constexpr double NOTE_FOURTH_VALUE_HIGH = 1.0e10;
// The packed fields of a link row that names a row of an attachment record.
constexpr std::int32_t NOTE_LINK_FIELD_A = 2;
constexpr std::int32_t NOTE_LINK_FIELD_B = 9;

// The annotation module's text style: the font, justification and alignment words a created text
// item takes. Justification and alignment lie in 1..3; the repair pass resets a word outside
// that range from the module's defaults.
struct annotation_text_style {
    std::int32_t font;
    std::int32_t justification;
    std::int32_t alignment;
};
constexpr std::int32_t NOTE_STYLE_WORD_FIRST = 1;
constexpr std::int32_t NOTE_STYLE_WORD_LAST = 3;
annotation_text_style& annotation_text_style_get();
// A text cut to its first line (carriage returns dropped) and ended by the end-of-text code; the
// length of the result, at most capacity (the end code always fits when capacity is above 0).
std::int32_t text_first_line_cut(const char* text, std::int32_t length, char* out,
                                 std::int32_t capacity);

// The text items of annotation blocks and the block's text attribute record, as the display
// pipeline's text getters read them and as a block is written.
//
// A text item (kind 3) is a row of the block's kind-3 item words (justification code, font word,
// alignment mode, line count), a row of ten text metrics and its lines. The lines of all items
// follow each other, item by item, in one list of texts of the block. The item lists of the other
// kinds are the curve layer's item words a (kind 4), c (kind 2) and d (kind 1 and any other).
// A proxy is read through its target; the metrics are placed by the proxy's placement.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/annotation_writers.h"
#include "access/attr_rows_inner.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "graphics/display/gcontext.h"
#include "occurrence/occurrence.h"

namespace {

using access_keys::plain_ints;
using access_keys::plain_reals;

constexpr attribute_key TEXT_ATTR_INTS = plain_ints(856, ANNOTATION_TEXT_ATTR_INTS);
constexpr attribute_key TEXT_ATTR_REALS = plain_reals(857, ANNOTATION_TEXT_ATTR_REALS);
constexpr attribute_key TEXT_METRICS = plain_reals(858, TEXT_METRICS_COUNT);
constexpr attribute_key TEXT_LINES = KEY_TEXT_BIT | (859u << 5) | (1u << 16);
constexpr attribute_key PENS6 = plain_ints(862, ANNOTATION_PENS6_WORDS);  // one row
constexpr attribute_key PENS3 = plain_ints(863, ANNOTATION_PENS3_WORDS);  // one row

// Positions (from 1) of the words of a kind-3 item row.
constexpr std::int32_t WORD_JUSTIFICATION = 1;
constexpr std::int32_t WORD_FONT = 2;
constexpr std::int32_t WORD_ALIGNMENT = 3;
constexpr std::int32_t WORD_LINE_COUNT = 4;
constexpr std::int32_t TEXT_ITEM_WORDS = 4;

attribute_key text_item_words() {
    return annotation_keys::item_ints('b');
}

// Word `position` of text item `row`; 0 for a row the block does not have.
std::int32_t item_word(const entity_tag* entity, std::int32_t row, std::int32_t position) {
    const entity_tag block = proxy_target_resolved(entity);
    const attribute_key key = text_item_words();
    if (row < 1 || row > rows_of_any(block, key)) return 0;
    std::int32_t words[TEXT_ITEM_WORDS] = {};
    const std::int32_t one = 1;
    attr_get_int_rows(&block, &key, &row, &one, words);
    return words[position - 1];
}

// Writers refuse an occurrence; row 1 of a one-row attribute is written or made.
void put_row(entity_tag block, attribute_key key, const std::int32_t* ints, const double* reals) {
    const std::int32_t one = 1;
    std::int32_t first = 0;
    if (rows_of_any(block, key) >= 1) {
        if (ints != nullptr) attr_put_int_rows(&block, &key, &one, &one, ints);
        if (reals != nullptr) attr_put_double_rows(&block, &key, &one, &one, reals);
        return;
    }
    if (ints != nullptr) attr_append_ints(&block, &key, &one, ints, &first);
    if (reals != nullptr) attr_append_doubles(&block, &key, &one, reals, &first);
}

}  // namespace

// ---- Item lists ---------------------------------------------------------------------------------

void annotation_item_count(const entity_tag* entity, const std::int32_t* kind,
                           std::int32_t* count) {
    const char list = *kind == 2 ? 'c' : *kind == 3 ? 'b' : *kind == 4 ? 'a' : 'd';
    *count = rows_of_any(proxy_target_resolved(entity), annotation_keys::item_ints(list));
}

// ---- Text items ---------------------------------------------------------------------------------

void text_font_ints_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* font) {
    *font = item_word(entity, *row, WORD_FONT);
}
void annotation_font_read(const entity_tag* entity, const std::int32_t* row, std::int32_t* font) {
    text_font_ints_get(entity, row, font);
}

void text_alignment_ints_get(const entity_tag* entity, const std::int32_t* row,
                             std::int32_t* mode) {
    *mode = item_word(entity, *row, WORD_ALIGNMENT);
}
void annotation_alignment_read(const entity_tag* entity, const std::int32_t* row,
                               std::int32_t* mode) {
    text_alignment_ints_get(entity, row, mode);
}

void text_justification_ints_get(const entity_tag* entity, const std::int32_t* row,
                                 std::int32_t* code) {
    *code = item_word(entity, *row, WORD_JUSTIFICATION);
}

void annotation_item_line_count(const entity_tag* entity, const std::int32_t* row,
                                std::int32_t* count) {
    *count = std::max(item_word(entity, *row, WORD_LINE_COUNT), 0);
}

namespace {
// The row of the block's text list that holds line `index` of item `row` (the item's lines follow
// those of the items before it); 0 for a line the block does not have.
std::int32_t item_line_row(const entity_tag* entity, const std::int32_t* row, std::int32_t index) {
    std::int32_t count = 0;
    annotation_item_line_count(entity, row, &count);
    if (index < 1 || index > count) return 0;
    std::int32_t before = 0;
    for (std::int32_t r = 1; r < *row; ++r) {
        std::int32_t lines = 0;
        annotation_item_line_count(entity, &r, &lines);
        before += lines;
    }
    const std::int32_t line = before + index;
    return line <= rows_of_any(proxy_target_resolved(entity), TEXT_LINES) ? line : 0;
}
}  // namespace

void annotation_item_text_get(const entity_tag* entity, const std::int32_t* row, std::int32_t index,
                              std::int32_t* length, char* characters) {
    *length = 0;
    characters[0] = '\0';
    const std::int32_t line = item_line_row(entity, row, index);
    if (line == 0) return;
    const entity_tag block = proxy_target_resolved(entity);
    const std::int32_t room = TEXT_ITEM_CAPACITY;
    attr_get_text(&block, &TEXT_LINES, &line, &room, characters, length);
    if (*length < room) characters[*length] = '\0';
}

void annotation_item_text_put(const entity_tag* entity, const std::int32_t* row, std::int32_t index,
                              std::int32_t length, const char* characters) {
    if (is_occurrence(*entity)) return;
    const std::int32_t line = item_line_row(entity, row, index);
    if (line != 0) attr_put_text(entity, &TEXT_LINES, &line, &length, characters);
}

namespace {
// Which of the metrics a reader places: the stored record places every length and keeps its plain
// values; the display's reader keeps the sizes 8 and 9 as stored and turns the baseline angle.
enum class metrics_form { record, display };

void metrics_read(const entity_tag* entity, const std::int32_t* row, metrics_form form,
                  double out[TEXT_METRICS_COUNT]) {
    std::fill(out, out + TEXT_METRICS_COUNT, 0.0);
    const entity_tag block = proxy_target_resolved(entity);
    if (*row < 1 || *row > rows_of_any(block, TEXT_METRICS)) return;
    const std::int32_t one = 1;
    attr_get_double_rows(&block, &TEXT_METRICS, row, &one, out);
    if (block == *entity) return;
    for (const int k : {0, 4, 5, 6}) scale_length_by_placement_ref(&out[k], entity, &out[k]);
    if (form == metrics_form::record)
        for (const int k : {8, 9}) scale_length_by_placement_ref(&out[k], entity, &out[k]);
    // The position is kept in the block's frame; for the display the placed position and a point
    // one unit along the stored baseline give the placed angle.
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&block, &frame);
    const double position[3] = {out[2], out[3], 0.0};
    const double along[3] = {out[2] + std::cos(out[1]), out[3] + std::sin(out[1]), 0.0};
    double placed[3], placed_along[3];
    point_transform_placed(position, entity, &frame, placed);
    out[2] = placed[0];
    out[3] = placed[1];
    if (form == metrics_form::record) return;
    point_transform_placed(along, entity, &frame, placed_along);
    out[1] = std::atan2(placed_along[1] - placed[1], placed_along[0] - placed[0]);
}
}  // namespace

void text_metrics_record_get(const entity_tag* entity, const std::int32_t* row,
                             double out[TEXT_METRICS_COUNT]) {
    metrics_read(entity, row, metrics_form::record, out);
}

void annotation_text_metrics_read(const entity_tag* entity, const std::int32_t* row,
                                  double out[TEXT_METRICS_COUNT]) {
    metrics_read(entity, row, metrics_form::display, out);
}

std::int32_t annotation_text_metrics_put(const entity_tag* block, const std::int32_t* row,
                                         const double metrics[TEXT_METRICS_COUNT]) {
    proxy_handle_reject_ref(block);
    if (*row < 1 || *row > rows_of_any(*block, TEXT_METRICS)) return 0;
    const std::int32_t one = 1;
    attr_put_double_rows(block, &TEXT_METRICS, row, &one, metrics);
    return 1;
}

void annotation_text_item_append(const entity_tag* block, const annotation_text_item* item,
                                 std::int32_t line_count, const char* const* lines) {
    proxy_handle_reject_ref(block);
    const std::int32_t words[TEXT_ITEM_WORDS] = {item->justification, item->font, item->alignment,
                                                 line_count};
    const attribute_key key = text_item_words();
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_ints(block, &key, &one, words, &first);
    attr_append_doubles(block, &TEXT_METRICS, &one, item->metrics, &first);
    for (std::int32_t k = 0; k < line_count; ++k) {
        const std::int32_t length = static_cast<std::int32_t>(
            std::find(lines[k], lines[k] + TEXT_ITEM_CAPACITY, '\0') - lines[k]);
        attr_append_text(block, &TEXT_LINES, &length, lines[k]);
    }
}

// ---- The block's text attribute record ----------------------------------------------------------

std::int32_t annotation_text_attrs_read(const entity_tag* entity,
                                        std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS],
                                        double reals[ANNOTATION_TEXT_ATTR_REALS]) {
    std::fill(ints, ints + ANNOTATION_TEXT_ATTR_INTS, 0);
    std::fill(reals, reals + ANNOTATION_TEXT_ATTR_REALS, 0.0);
    const entity_tag block = proxy_target_resolved(entity);
    if (rows_of_any(block, TEXT_ATTR_INTS) < 1 || rows_of_any(block, TEXT_ATTR_REALS) < 1) return 0;
    const std::int32_t one = 1;
    attr_get_int_rows(&block, &TEXT_ATTR_INTS, &one, &one, ints);
    attr_get_double_rows(&block, &TEXT_ATTR_REALS, &one, &one, reals);
    return 1;
}

void annotation_text_attrs_put(const entity_tag* block,
                               const std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS],
                               const double reals[ANNOTATION_TEXT_ATTR_REALS]) {
    proxy_handle_reject_ref(block);
    put_row(*block, TEXT_ATTR_INTS, ints, nullptr);
    put_row(*block, TEXT_ATTR_REALS, nullptr, reals);
}

// ---- The block's pen blocks ---------------------------------------------------------------------

static std::int32_t pen_block_rows(const entity_tag* entity, attribute_key key) {
    return rows_of_any(proxy_target_resolved(entity), key);
}
static void pen_block_read(const entity_tag* entity, attribute_key key, std::int32_t words,
                           std::int32_t* out) {
    std::fill(out, out + words, 0);
    const entity_tag block = proxy_target_resolved(entity);
    if (rows_of_any(block, key) < 1) return;
    const std::int32_t one = 1;
    attr_get_int_rows(&block, &key, &one, &one, out);
}

void annotation_pen_block_read(const entity_tag* entity, std::int32_t out[ANNOTATION_PENS6_WORDS]) {
    pen_block_read(entity, PENS6, ANNOTATION_PENS6_WORDS, out);
}
void annotation_pen3_block_read(const entity_tag* entity,
                                std::int32_t out[ANNOTATION_PENS3_WORDS]) {
    pen_block_read(entity, PENS3, ANNOTATION_PENS3_WORDS, out);
}
std::int32_t annotation_pen_block_rows(const entity_tag* entity) {
    return pen_block_rows(entity, PENS6);
}
std::int32_t annotation_pen3_block_rows(const entity_tag* entity) {
    return pen_block_rows(entity, PENS3);
}
void annotation_pen_blocks_put(const entity_tag* block,
                               const std::int32_t pens6[ANNOTATION_PENS6_WORDS],
                               const std::int32_t pens3[ANNOTATION_PENS3_WORDS]) {
    proxy_handle_reject_ref(block);
    if (pens6 != nullptr) put_row(*block, PENS6, pens6, nullptr);
    if (pens3 != nullptr) put_row(*block, PENS3, pens3, nullptr);
}

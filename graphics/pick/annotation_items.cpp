// The items of an annotation block for the display-list tests (annotation_items.h).
#include "graphics/pick/annotation_items.h"

#include <algorithm>
#include <vector>

#include "curves/curves.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_views.h"

namespace {
constexpr std::int32_t ITEMS_STRAIGHT_LEADER = 1;
constexpr std::int32_t ITEMS_ARC_LEADER = 2;
// The item's row number is the word after the reference's leading word.
constexpr std::int32_t ITEM_REF_ROW = 1;

struct AnnotationItems {
    entity_tag entity = 0;
    std::vector<annotation_table_row> rows;
    std::size_t cursor = 0;
};
AnnotationItems& annotation_items() {
    static AnnotationItems items;
    return items;
}
}  // namespace

void annotation_entity_current_set(entity_tag tag) {
    annotation_items().entity = tag;
}
entity_tag annotation_entity_current_get() {
    return annotation_items().entity;
}

void annotation_items_load(const std::int32_t* kind, const std::int32_t* item_ref) {
    AnnotationItems& items = annotation_items();
    items.rows.clear();
    items.cursor = 0;
    if (is_stream_playback() != 0 || items.entity == 0) return;
    const entity_tag block = items.entity;
    const std::int32_t item = item_ref[ITEM_REF_ROW];
    entity_tag list = 0;
    std::int32_t count = 0;
    if (*kind == ITEMS_STRAIGHT_LEADER)
        (void)annotation_kind1_ref_get(&block, &item, &list, &count);
    else if (*kind == ITEMS_ARC_LEADER)
        (void)annotation_kind2_ref_get(&block, &item, &list, &count);
    // The count is that of the rows the list holds, so no row beyond them is read.
    if (list == 0 || count <= 0) return;
    items.rows.reserve(static_cast<std::size_t>(count));
    for (std::int32_t row = 1; row <= count; ++row) {
        annotation_symbol_row read{};
        (void)annotation_item_get(&list, &row, &read);
        items.rows.push_back(
            {read.symbol, read.kind, read.position, read.flags, {read.scales[0], read.scales[1]}});
    }
}

void annotation_item_next(const std::int32_t* kind, entity_tag* reference_out,
                          std::int32_t* word_out, std::int32_t* turned_out,
                          std::int32_t* reversed_out, double scales_out[2], std::int32_t* end_out) {
    AnnotationItems& items = annotation_items();
    *end_out = 0;
    if (items.cursor >= items.rows.size() || items.rows[items.cursor].kind != *kind) {
        *end_out = 1;
        return;
    }
    const annotation_table_row& row = items.rows[items.cursor++];
    *reference_out = row.reference;
    *word_out = row.word;
    *turned_out = (row.flags & ANNOTATION_ROW_TURNED) != 0 ? 1 : 0;
    *reversed_out = (row.flags & ANNOTATION_ROW_REVERSED) != 0 ? 1 : 0;
    std::copy(row.scales, row.scales + 2, scales_out);
}

void annotation_items_free() {
    AnnotationItems& items = annotation_items();
    items.rows = {};
    items.cursor = 0;
}

std::int32_t annotation_items_count() {
    return static_cast<std::int32_t>(annotation_items().rows.size());
}

void annotation_value_get(const std::int32_t* item_ref, std::int32_t* out) {
    if (is_stream_playback() != 0) {
        *out = annotation_current_value();
        return;
    }
    const entity_tag block = annotation_items().entity;
    *out = 0;
    if (block != 0) (void)annotation_ref_count_a(&block, item_ref + ITEM_REF_ROW, out);
}

void annotation_word_get(const std::int32_t* item_ref, std::int32_t* out) {
    if (is_stream_playback() != 0) {
        *out = annotation_kind1_word();
        return;
    }
    const entity_tag block = annotation_items().entity;
    *out = 0;
    if (block != 0) (void)annotation_ref_count_b(&block, item_ref + ITEM_REF_ROW, out);
}

void annotation_pair_get(const entity_tag* context, const std::int32_t* item_ref,
                         const std::int32_t* row, double pair_out[2]) {
    gcontext_set(context);
    if (is_stream_playback() != 0) {
        annotation_item_pair(row, pair_out);
        return;
    }
    pair_out[0] = pair_out[1] = 0.0;
    const entity_tag block = annotation_items().entity;
    if (block == 0) return;
    // The row comes from the model: it is checked against the item's rows before it is read.
    std::int32_t rows = 0;
    (void)annotation_ref_count_b(&block, item_ref + ITEM_REF_ROW, &rows);
    if (*row < 1 || *row > rows) return;
    double values[4] = {};
    const std::int32_t one = 1;
    (void)annotation_item_ref_rows_get(&block, item_ref + ITEM_REF_ROW, row, &one, values);
    pair_out[0] = values[0];
    pair_out[1] = values[1];
}

// The items of an annotation block for the display-list tests (annotation_items.h).
#include "graphics/pick/annotation_items.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/typed_records.h"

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

namespace {
// The rows of the played item of kind 1 or 2: its row count and that many rows, each with the
// three words of the row (kind, word, flags) after its leading word and its two scaled values; a
// played row refers to no entity. Taking the row count moves the playback's item counter on, so
// the counter is set back and that count read again: the walk of the block finds the playback
// where it stood. The rows themselves are consumed, as the table now holds them.
void annotation_items_played(std::int32_t kind, std::vector<annotation_table_row>& rows) {
    if (kind != ITEMS_STRAIGHT_LEADER && kind != ITEMS_ARC_LEADER) return;
    const std::int32_t before = annotation_item_counter_get(&kind);
    const std::int32_t count = kind == ITEMS_STRAIGHT_LEADER ? annotation_next_item_index()
                                                             : annotation_next_short_value();
    annotation_item_counter_rewind(&kind, &before);
    // A stored count can name more rows than the stream holds: the row reader stops at the last
    // row of its section, so at most the rows of the section are taken.
    const std::int32_t rows_held = std::min(count, annotation_played_rows_left(&kind));
    for (std::int32_t row = 0; row < rows_held; ++row) {
        std::int32_t words[4] = {};
        double values[2] = {};
        if (kind == ITEMS_STRAIGHT_LEADER)
            annotation_kind1_params(words, values);
        else
            annotation_kind2_params(words, values);
        rows.push_back({0, words[1], words[2], words[3], {values[0], values[1]}});
    }
}
}  // namespace

void annotation_items_load(const std::int32_t* kind, const std::int32_t* item_ref) {
    AnnotationItems& items = annotation_items();
    items.rows.clear();
    items.cursor = 0;
    if (is_stream_playback() != 0) {
        annotation_items_played(*kind, items.rows);
        return;
    }
    if (items.entity == 0) return;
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

namespace {
// The leader row of the current entity's item, its four values; false (and zeros) for a row
// outside the item's leader rows, so no row past them is read.
bool annotation_leader_row_read(const std::int32_t* item_ref, std::int32_t row, bool placed,
                                double values_out[4]) {
    std::fill(values_out, values_out + 4, 0.0);
    const entity_tag block = annotation_items().entity;
    if (block == 0) return false;
    std::int32_t rows = 0;
    (void)annotation_ref_count_b(&block, item_ref + ITEM_REF_ROW, &rows);
    if (row < 1 || row > rows) return false;
    const std::int32_t one = 1;
    if (placed)
        (void)annotation_item_ref_rows_get_placed(&block, item_ref + ITEM_REF_ROW, &row, &one,
                                                  values_out);
    else
        (void)annotation_item_ref_rows_get(&block, item_ref + ITEM_REF_ROW, &row, &one, values_out);
    return true;
}
}  // namespace

void annotation_pair_get(const entity_tag* context, const std::int32_t* item_ref,
                         const std::int32_t* row, double pair_out[2]) {
    gcontext_set(context);
    if (is_stream_playback() != 0) {
        annotation_item_pair(row, pair_out);
        return;
    }
    double values[4];
    (void)annotation_leader_row_read(item_ref, *row, false, values);
    pair_out[0] = values[0];
    pair_out[1] = values[1];
}

void annotation_point_rows_get(const entity_tag* context, const std::int32_t* item_ref,
                               const std::int32_t* first, const std::int32_t* count,
                               double* records_out) {
    gcontext_set(context);
    constexpr std::int32_t RECORD = 8;
    for (std::int32_t k = 0; k < *count; ++k) {
        const std::int32_t row = *first + k;
        double* record = records_out + static_cast<std::ptrdiff_t>(RECORD) * k;
        if (is_stream_playback() != 0) {
            annotation_point_params(&row, record);
            continue;
        }
        std::fill(record, record + RECORD, 0.0);
        double values[4];
        if (!annotation_leader_row_read(item_ref, row, true, values)) continue;
        const double points[RECORD] = {values[0], values[1], 0.0, 1.0,
                                       values[2], values[3], 0.0, 1.0};
        std::copy(points, points + RECORD, record);
    }
}

void annotation_points_get(const entity_tag* context, const std::int32_t* item_ref,
                           double centre_out[4], double* radius_out, double first_pair_out[2],
                           double last_pair_out[2]) {
    gcontext_set(context);
    last_pair_out[0] = last_pair_out[1] = 0.0;
    if (is_stream_playback() != 0) {
        annotation_kind2_point_in_view(centre_out, radius_out, first_pair_out);
        if (annotation_current_value() == 1) {
            const std::int32_t one = 1;
            annotation_item_pair(&one, last_pair_out);
        }
        return;
    }
    std::fill(centre_out, centre_out + 4, 0.0);
    *radius_out = 0.0;
    first_pair_out[0] = first_pair_out[1] = 0.0;
    const entity_tag block = annotation_items().entity;
    if (block == 0) return;
    (void)annotation_item_frame_reals_get_placed(&block, item_ref + ITEM_REF_ROW, centre_out);
    centre_out[3] = 1.0;
    (void)annotation_item_reals_get_placed(&block, item_ref + ITEM_REF_ROW, radius_out);
    std::int32_t rows = 0;
    (void)annotation_ref_count_b(&block, item_ref + ITEM_REF_ROW, &rows);
    double values[4];
    if (annotation_leader_row_read(item_ref, 1, false, values))
        std::copy(values, values + 2, first_pair_out);
    if (annotation_leader_row_read(item_ref, rows, false, values))
        std::copy(values, values + 2, last_pair_out);
}

std::int32_t annotation_mark_item_held(const entity_tag* context, const std::int32_t* item_ref) {
    gcontext_set(context);
    if (is_stream_playback() != 0) return 1;
    const entity_tag block = annotation_items().entity;
    if (block == 0) return 0;
    const entity_tag holder = proxy_target_resolved(&block);
    const std::int32_t item = item_ref[ITEM_REF_ROW];
    const attribute_key ints = annotation_keys::item_ints('a');
    const attribute_key records = annotation_keys::item_records();
    return item >= 1 && item <= attr_value_count(&holder, &ints) &&
                   item <= attr_value_count(&holder, &records)
               ? 1
               : 0;
}

void annotation_params_get(const entity_tag* context, const std::int32_t* item_ref,
                           std::int32_t params_out[ANNOTATION_PARAMS],
                           double blocks_out[ANNOTATION_PARAM_BLOCKS]) {
    gcontext_set(context);
    std::fill(params_out, params_out + ANNOTATION_PARAMS, 0);
    std::fill(blocks_out, blocks_out + ANNOTATION_PARAM_BLOCKS, 0.0);
    if (is_stream_playback() != 0) {
        annotation_kind4_params(params_out, blocks_out);
        return;
    }
    // The item comes from the model: both rows are checked against the block's rows first.
    if (annotation_mark_item_held(context, item_ref) == 0) return;
    const entity_tag block = annotation_items().entity;
    const std::int32_t item = item_ref[ITEM_REF_ROW];
    (void)annotation_ints_get_a(&block, &item, params_out);
    annotation_item_record record{};
    (void)annotation_item_record_get(&block, &item, &record, blocks_out + 6);
    std::copy(record.points, record.points + 6, blocks_out);
}

namespace {
constexpr std::int32_t ITEMS_TEXT = 3;
constexpr std::int32_t ITEMS_MARK = 4;
// Kind 5: a text parameter item, a row of the block's text parameters; its third word is its width
// and its fourth its colour (the words a display stream records for such an item).
constexpr std::int32_t ITEMS_TEXT_PARAMS = 5;
constexpr std::int32_t TEXT_PARAM_WIDTH = 3, TEXT_PARAM_COLOUR = 4;

// The words of a text parameter item (zeros for a row the block does not have: the reader checks
// the row against the block's rows).
void text_param_words(const std::int32_t* item, std::int32_t words[TEXT_PARAM_INTS]) {
    const entity_tag context = gcontext_current();
    double values[TEXT_PARAM_REALS];
    entity_text_params_get(&context, item + ITEM_REF_ROW, words, values);
}

// Whether the current context's block has row item[1] of kind item[0]: a cursor that a model
// handed over is checked before any row is read.
bool annotation_item_row_held(const std::int32_t* item, std::int32_t kind) {
    const entity_tag context = gcontext_current();
    if (context == 0 || item[ITEM_REF_ROW] < 1) return false;
    std::int32_t rows = 0;
    annot_item_row_count(&context, &kind, &rows);
    return item[ITEM_REF_ROW] <= rows;
}
}  // namespace

void geometry_get_kind5(const std::int32_t* item, std::int32_t* colour_out) {
    *colour_out = 0;
    if (is_stream_playback() != 0) {
        std::int32_t width = 0;
        annotation_current_item_pen(colour_out, &width);
        return;
    }
    // Only text and text parameter items keep a colour of their own; the items of other kinds take
    // the block's.
    if (item[0] == ITEMS_TEXT && annotation_item_row_held(item, ITEMS_TEXT)) {
        annot_item_colour_read(item, colour_out);
    } else if (item[0] == ITEMS_TEXT_PARAMS) {
        std::int32_t words[TEXT_PARAM_INTS];
        text_param_words(item, words);
        *colour_out = words[TEXT_PARAM_COLOUR];
    }
}

void geometry_get_by_kind(const std::int32_t* item, std::int32_t* width_out) {
    *width_out = 0;
    if (is_stream_playback() != 0) {
        std::int32_t colour = 0;
        annotation_current_item_pen(&colour, width_out);
        return;
    }
    const std::int32_t kind = item[0];
    if (kind == ITEMS_TEXT && annotation_item_row_held(item, ITEMS_TEXT)) {
        annot_kind3_int6_read(item, width_out);
    } else if (kind == ITEMS_MARK && annotation_item_row_held(item, ITEMS_MARK)) {
        const entity_tag context = gcontext_current();
        std::int32_t type = 0;
        annot_kind4_bytes_get(&context, item + ITEM_REF_ROW, &type, width_out);
    } else if (kind == ITEMS_TEXT_PARAMS) {
        std::int32_t words[TEXT_PARAM_INTS];
        text_param_words(item, words);
        *width_out = words[TEXT_PARAM_WIDTH];
    }
    // Leader items (kinds 1 and 2) keep no width: the block's pen gives it.
}

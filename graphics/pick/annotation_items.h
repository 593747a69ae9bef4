// The items of an annotation block as the display-list tests read them (annotation_items.cpp):
// the annotation entity whose items are read, and the item table of a leader item's symbol rows,
// loaded once and consumed strictly in order, kind by kind.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The annotation entity whose items are read (set by the display-list handlers; 0 at start).
void annotation_entity_current_set(entity_tag tag);
entity_tag annotation_entity_current_get();

// One row of the item table: the symbol it refers to, its kind, its position word, its flags
// (bit value 1: turned with the leader; 2: reversed) and its two scales.
struct annotation_table_row {
    entity_tag reference;
    std::int32_t kind;
    std::int32_t word;
    std::int32_t flags;
    double scales[2];
};
constexpr std::int32_t ANNOTATION_ROW_TURNED = 1;
constexpr std::int32_t ANNOTATION_ROW_REVERSED = 2;

// Loads the symbol rows of the current annotation entity's item (item_ref[1], the word after a
// leading word): kind 1 those of a straight leader item, kind 2 those of an arc leader item; any
// other kind, an item of another kind or an item without rows loads an empty table. A table
// loaded before is released first. The cursor stands on the first row.
void annotation_items_load(const std::int32_t* kind, const std::int32_t* item_ref);
// The row under the cursor when its kind is the asked kind: its reference, word, flag bits 1 and
// 2 (0 or 1 each) and scales, end 0, and the cursor advances. Otherwise end 1 and the cursor
// stays: rows are consumed strictly in order, so a row of another kind ends the walk even where
// later rows would match.
void annotation_item_next(const std::int32_t* kind, entity_tag* reference_out,
                          std::int32_t* word_out, std::int32_t* turned_out,
                          std::int32_t* reversed_out, double scales_out[2], std::int32_t* end_out);
// Releases the table.
void annotation_items_free();
// The rows the table holds (0 when none is loaded).
std::int32_t annotation_items_count();

// Item accessors with two sources: while a display stream is played back the playback's current
// item answers; otherwise the current annotation entity's item (item_ref[1]). The value is the
// row count of the item's symbol list (the playback's current value), the word the row count of
// its leader rows (the playback's kind-1 word); the pair the first two values of leader row *row
// (the playback's angles of piece *row) after the context is made current: a row outside the
// item's leader rows gives (0, 0).
void annotation_value_get(const std::int32_t* item_ref, std::int32_t* out);
void annotation_word_get(const std::int32_t* item_ref, std::int32_t* out);
void annotation_pair_get(const entity_tag* context, const std::int32_t* item_ref,
                         const std::int32_t* row, double pair_out[2]);

// The leader points of an item, one record of eight values a row (two points as x, y, z, w) for
// count rows from *first, after the context is made current. Playback: the segment's start and
// end in the view; entity: the item's leader row placed by the block's placement (z 0, w 1). A
// row outside the item's leader rows gives a record of zeros.
void annotation_point_rows_get(const entity_tag* context, const std::int32_t* item_ref,
                               const std::int32_t* first, const std::int32_t* count,
                               double* records_out);
// An arc item's centre (x, y, z, w), its radius and the pairs of its first and of its last
// (counted) leader row, after the context is made current. Playback: the centre and radius in the
// view and the first piece's angles, the last pair that of piece 1 when the item has one piece and
// (0, 0) otherwise; entity: the placed centre (w 1), the scaled radius and the item's leader rows.
void annotation_points_get(const entity_tag* context, const std::int32_t* item_ref,
                           double centre_out[4], double* radius_out, double first_pair_out[2],
                           double last_pair_out[2]);

// The parameters of a mark item, after the context is made current. Playback: the current kind-4
// item's type, width and marker word (params 0-2, 3 is 0) and its position in the view (x, y),
// direction, size, angle and third size (blocks 0-5, 6 and 7 are 0). Entity: the item's
// parameter row (three small ints and a word) and its six record values followed by its two
// lengths, the values placed and the lengths scaled when the block is read through an occurrence;
// an item the block does not have gives zeros.
// Whether the block holds the mark item: its parameter row and its record (a played item: 1).
std::int32_t annotation_mark_item_held(const entity_tag* context, const std::int32_t* item_ref);
constexpr int ANNOTATION_PARAMS = 4;
constexpr int ANNOTATION_PARAM_BLOCKS = 8;
void annotation_params_get(const entity_tag* context, const std::int32_t* item_ref,
                           std::int32_t params_out[ANNOTATION_PARAMS],
                           double blocks_out[ANNOTATION_PARAM_BLOCKS]);

// The items of an annotation block (classes 25 and 26) as picking draws and tests them
// (annotation_block_items.cpp): straight leaders, arc leaders and marks, each read through the
// item accessors of annotation_items.h, so that one routine serves a block read from its entity and
// one played back from a display stream. A piece that shows records the block's hit.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The block being drawn: its graphics context, its item cursor {kind, item, count}, the depth of
// its plane, the dot-fill option and the hit record (the window point of the last piece that
// showed). Items of a played-back block keep the depth their points were played with.
struct annotation_block_state {
    entity_tag context;
    std::int32_t cursor[3];
    double depth;
    std::int32_t dot_fill_option;
    std::int32_t hit;
    double hit_point[3];
};
annotation_block_state& annotation_block_state_get();
// Records a hit at a window point: the block's hit record and the text anchor.
void pick_block_hit_record(const double point[3]);

// A mark stored with a size below this is tested at this size.
constexpr double BLOCK_MARK_SIZE_MIN = 0.0001;

// The item tests of the current item (the block state's cursor):
// - kind 1: each leader row of the item (as many as annotation_word_get gives) from its first
//   point to its second, inside one polyline; the item's symbol rows are loaded for the time of
//   the drawing;
// - kind 2: the item's arc pieces about its centre (one for an item of fewer than two pieces, the
//   angles then those of its first row), the symbol rows loaded likewise;
// - kind 4: the mark of the item's kind at its position along its direction, of its size (at
//   least BLOCK_MARK_SIZE_MIN), fill flag (2, no fill, for a circle mark), opening and dot size.
void pick_block_kind1_item();
void pick_block_kind2_item();
void pick_block_mark_item();

// Whether a block's box (four corners, x, y, z each) can show in the window: always when the
// device does the viewing; otherwise, with the corners through the viewing transform, some corner
// lies right of the window's left bound, some left of its right bound, some above its lower bound
// and some below its upper bound, and, for each depth limit that is on, some corner on its near
// side of the far limit and some on its far side of the near limit.
void pick_block_box_test(const double corners[12], std::int32_t* overlap_out);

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
// (The elaborated name: access/compound.h has a routine of this name.)
struct annotation_block_state& annotation_block_state_get();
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
// - kind 3: the text item laid out with its stroke font in the block's text settings, the
//   justifications 1 and 6 laid out as 42, 18 as 44 and 30 as 43; a font that cannot be used
//   draws the error glyph. With the box flag on and the text's box wholly inside the window the
//   text goes out whole (as device text where the device draws the font), else its glyphs are
//   stroked. A character whose cell shows records the hit.
// - kind 3 with a text-box option: the same layout, no glyph stroked; with option B the box's
//   outline is drawn and tested.
void pick_block_text_item();
void pick_block_text_box();
// - a symbol annotation (class 25, subtype 10), before its items: the block's stroke symbol laid
//   from its point A (B when the block's second flag is set) along its text's angle, mirrored by
//   either flag, inside one polyline (block_extra_shape_draw); then A, the point B its text's
//   length along that angle and, unless a stream is played, the symbol's reference and box cells
//   as laid out are projected, each inside the window recording the hit.
void pick_block_sub10_item();

// The pen of the current item, from the block's triples (colour, line style, width class plus
// one; a stored value out of range stands as the block's colour, style 1 or width 1):
// - kind 1 by the row type: 1 and 2 the block's own triple (its text attribute record's), 3 the
//   type-3 triple (class 26 by the row flag), 4 and 5 the type-4 triple (class 26 by the row
//   flag; class 25 the own triple's colour and width for subtypes 5, 6 and 11 to 17, its whole
//   triple for 8 and 9, nothing for the others), 6 and 7 the colour and width of the block's last
//   text item of justification 1 or 2 in style 1, other types as 4 for class 25 and the second
//   type-4 triple for class 26;
// - kind 2: type 3 the type-3 triple, type 4 as for kind 1, type 5 and every other class-25 row
//   the type-5 triple, other class-26 rows the second type-4 triple;
// - marks: class 25 its mark triple, class 26 one of two by the mark's flag byte.
// Each ends with the highlight pen when the block is highlighted, else its override colour when
// it uses one. The text pen is the item's width class and colour (text layout), style 1, and the
// highlight colour and width when the block is highlighted.
void pick_block_kind1_pen();
void pick_block_kind2_pen();
void pick_block_text_pen();
void pick_block_mark_pen();
// The symbol annotation's pen: the block's own triple, then its override colour when it uses one
// (a highlighted block is not drawn in the highlight pen here).
void pick_block_sub10_pen();

// 1 when the session mode is 1 (no text box is tested then).
std::int32_t pick_env_mode_is_one();
// The two text-box option words of the device options: either nonzero turns the box flag on.
std::int32_t pick_option_text_box_a();
std::int32_t pick_option_text_box_b();

// Whether a block's box (four corners, x, y, z each) can show in the window: always when the
// device does the viewing; otherwise, with the corners through the viewing transform, some corner
// lies right of the window's left bound, some left of its right bound, some above its lower bound
// and some below its upper bound, and, for each depth limit that is on, some corner on its near
// side of the far limit and some on its far side of the near limit.
void pick_block_box_test(const double corners[12], std::int32_t* overlap_out);

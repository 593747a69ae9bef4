// Interactive picking as the display pipeline calls it: the conic hit test, the pick state's
// segment recording and range key; it includes the headers of picking's other parts (the class
// dispatch, the primitive and item tests, the entity lists and the layout views).
#pragma once

#include <cstdint>

#include "graphics/display/view_mapping.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entity_list_draw.h"
#include "graphics/pick/entry_points.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/layout_subviews.h"
#include "graphics/pick/render_session.h"
#include "graphics/pick/pen_resolve.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/primitive_tests.h"

// 1 while the current entity has a display segment open, so that arcs record their chords in it.
std::int32_t pick_segment_recording();
// The entity list being drawn, whose parameter ranges decide what is shown; 0 when none.
std::uint32_t pick_range_key_get();

// The length unit factor of the entity: the unit factor of its container's unit kind (25.4 for
// inches, 1.0 for millimetres; another kind is an error) when its sheet record says it is in model
// units (as every entity without a record is), else the factor its sheet record keeps. No entity
// (tag 0) has the factor 1.0.
void length_unit_factor(const std::uint32_t* tag, double* out);

// ==== Picking as the accessor and curve layers call it ===========================================
// The primitives that graphs and hatchings draw through the pick tests, the view scale of a length,
// the walk over an entity's display records and the pick candidates.

// Draws the stroke symbol (strokes as pick_test_stroke_symbol reads them) at the origin of a frame
// whose first axis is the direction and whose second is square to it in the view's plane, at the
// length (screen_texts.cpp). hit_out is 1 when a stroke showed, point_out the window point of the
// last that did; without strokes (null) nothing is drawn, point_out is the origin and hit 0.
void pick_test_frame_point(const std::uint32_t* tag, const std::int32_t* strokes,
                           const double* origin, const double* direction, const double* length,
                           double* point_out, std::int32_t* hit_out);
// Tests a label: count characters of text at a position, with a height and an angle (radians),
// through pick_test_text with the labels' marker word (screen_texts.h); slant_flag, when given,
// points to the slant flag (an int). The point is not handed back.
void pick_test_variant_a(const double* position, const double* height, const double* angle,
                         const std::int32_t* count, const char* text, const void* slant_flag,
                         std::int32_t* hit_out, const void* unused);
// Advances a variant cursor {kind, item, count} (gcontext_attr_variant_get, with the same mask)
// over the items of an annotation block: to the next item of the kind, else to the first item of
// the next kind after it whose bit (value 1 << kind) the mask sets and of which the block has
// items. Makes the context current; the new kind in *kind_out and answered, 0 (and the cursor
// {0, 0, 0}) when the walk is over.
std::int32_t display_list_cursor_next(const std::uint32_t* context, std::int32_t mask,
                                      std::int32_t cursor[3], std::int32_t* kind_out);
// Records a pick candidate unless the single-hit mode is on (pick_candidates.h).
void pick_candidate_add(std::uint32_t tag);

// ==== Picking as the text layout calls it =======================================================
// The colour and the width class of a text item, a mark's width, and the colour and width words of
// a text parameter item (kind 5) (its item reference).
void geometry_get_kind5(const std::int32_t* item, std::int32_t* colour_out);
void geometry_get_by_kind(const std::int32_t* item, std::int32_t* width_out);
// The two words of the polygon output state: a rounded corner of a text frame goes out as a
// polygon (pick_test_polygon) when no device is open, polygon output is on and its level is 1 or
// more. Output is on when the device fills polygons; the level follows the device options' fill
// mode (0 with a device open, 1 without one, 2 with the rational-curve word).
std::int32_t polygon_output_level();
std::int32_t polygon_output_on();

// ==== Picking as the graphic definitions' stream walk calls it
// ==================================== The item handler of an annotation item of kind 1 to 5 that a
// display stream plays back (the playback accessors of graphics/text_views/text_views.h answer its
// reads): the hit and its point.
void pick_annotation_item(const std::int32_t* kind, std::int32_t* hit_out, double point_out[3]);

// ==== Picking as the facet routines call it ======================================================
// The view slot a pick runs in: the current view of the mapping.
void pick_view_slot_get(std::int32_t* slot_out);

#ifdef MDDXF_TEST_HOOKS
// For tests: a recorder of what the pick tests output (a segment's two ends, a symbol's tag,
// origin and size, a line of text with its position, height and angle), called by each test as it
// is given its primitive; null (the start) records nothing.
struct pick_recorder {
    void (*segment)(const double* ends);
    void (*symbol)(std::uint32_t tag, const double* origin, double length);
    void (*text)(const double* position, double height, double angle, const char* text,
                 std::int32_t count);
};
void pick_recorder_set(const pick_recorder* recorder);
const pick_recorder* pick_recorder_get();
#endif

// Shared model services as the display pipeline and the kernel status checks call them: the notice
// that a display starts, the two display property words of an entity, the segment recording of
// the pick modes, and the status line.
//
// Until the shared model services are built the display's have their least forms
// (pending_shared.cpp): the notice is heard by no one, every entity draws with line style 1 and
// width class 0, and the segment state keeps nothing but its start value.
#pragma once

#include <cstdint>

#include "curves/curves.h"

void display_start_notice();
// Applies a module's display settings record (the twelve annotation values and the words the
// module clears) to the display records of the session.
void display_record_apply(const void* record);
// The entity's line style and width class as the display draws it.
std::int32_t entity_display_word_a_get(std::uint32_t entity);
std::int32_t entity_display_word_b_get(std::uint32_t entity);
// The segment state of a pick mode: init sets *state to -1; add records the entity word and a
// point of a drawn arc.
void segment_state_init(std::int32_t* state);
void segment_state_add(const std::uint32_t* entity, const double point[3], std::int32_t* state);

// ---- As the model files call them -----------------------------------------------------------
// The views of the session brought up to date after a model's settings changed.
void session_view_refresh();
// Told at the end of operations that changed entities.
void post_change_hook();
// The update services that close an update run (pending_updates.cpp until they are built): the
// flush of the update queue, the update of the second current model (entity or 0, value, mode 0,
// 1 or 2), and the full, quick and extra finishing steps of the graphics state.
void update_queue_flush();
void second_model_update(std::uint32_t entity, std::int32_t value, std::int32_t mode);
void update_finish_full();
void update_finish_quick();
void update_finish_extra();
// Geometric services of the vector helpers (pending_geometry.cpp until they are built): the
// adjustment of four points before a frame is made of them, and the origin and direction that
// make an entity's frame.
void points_four_adjust(double* p, double* q, double* r, double* s);
void entity_frame_service(std::uint32_t entity, double* origin_out, double* direction_out);
// Fits a B-spline of the degree through the points held in records 1 to count of the paged record
// unit (x, y, z, weight each), passing through them in their order (curve_fit.cpp). *curve_out
// is the kernel tag of the new curve, or 0 when none was made: fewer than two points, a degree
// below 1 or not below the count, a coordinate that is not finite, a weight not above 0, or two
// neighbouring points in one place.
void curve_fit_points(const std::int32_t* unit, const std::int32_t* count,
                      const std::int32_t* degree, std::int32_t* curve_out);

// ---- The status line ----------------------------------------------------------------------------
// The batch program has no status line of its own: a status text goes to the message stream, one
// line per piece between the '*' that break it, and *out is set to 0.
void status_text_output(const char* text, const std::int32_t* length, std::int32_t* out);
// Brings the shown status up to date; the message stream needs nothing.
void status_display_update();

// The rotation between two frames (9 doubles by rows each): it carries a point's coordinates in the
// first frame into its coordinates in the second (frames.cpp).
void rotation_between_frames(const double from[9], const double to[9], double out[9]);
// ---- As the text layout calls them ----------------------------------------------------------
// The first line of a text item: the contract of text_item_text_get (graphics/display/gcontext.h)
// for line 1, with a spare word.
void text_first_line_get(const std::uint32_t* context, const std::int32_t* item,
                         std::int32_t* length_out, std::int32_t* spare, char* characters_out,
                         std::int32_t cursor[2]);
// The highlight of an entity (the record's first word is the tag): nonzero when it is drawn
// highlighted; the highlight pen and colour (a colour below 1 leaves the pen's).
std::int32_t entity_is_highlighted(const std::uint32_t* record);
void pen_set_highlight();
std::int32_t highlight_colour_get();
// A named symbol of the symbol library: its two sizes, its box as packed fields (left, width,
// lower, reference, height) and its drawing data; status 1 when there is no such symbol.
struct symbol_record {
    double sizes[2];
    std::int32_t box[5];
    std::int32_t data;
};
void symbol_lookup(std::int32_t name_length, const char* name, symbol_record* symbol,
                   std::int32_t* status);
// Draws a circular arc: centre (x, y), radius; start and end angle (a full turn is 0 to 2 pi).
void record_pair_op(const double circle[3], const double angles[2]);

// Tidies a product of two placements (16 doubles by rows) in place before it is used as a
// placement; 0 when it cannot be. The product is kept exactly as computed (answer 1): every caller
// takes it as a placement as it stands, and rounding its elements would move placed geometry.
std::int32_t placement_matrix_tidy(double* matrix);

// ---- Curve services of the kernel interface -------------------------------------------------
// A kind-9 evaluator over the spline (which it takes over), start 0 and span 1, closed as the
// spline; null (and the spline freed) when no memory is left.
curve_evaluator* spline_evaluator_make(spline_record* spline);
// A copy that owns copies of everything the evaluator owns (a kernel curve is copied in the
// kernel); null on failure.
curve_evaluator* curve_evaluator_copy(const curve_evaluator* evaluator);
// A copy carried by the rotation (nine doubles by rows) and then the translation: points move,
// directions turn; null on failure.
curve_evaluator* curve_evaluator_transform(const curve_evaluator* evaluator, const double* rotation,
                                           const double* translation);
// Completes the knots of a periodic spline for a spline record: knots[0 .. count] hold one period
// on entry (the buffer has room for count + 2 order doubles); on return the period's first and
// last knot lie at positions order - 1 and count + order - 1, with order - 1 knots repeated by
// the period on each side, and *repeat tells how many control points, taken from the start, the
// record must append at its end (order - 1).
void periodic_knots_complete(double* knots, std::int32_t count, std::int32_t order,
                             std::int32_t* repeat);
// Coordinates of one coordinate system in another: system 3 is the current container's, system 4
// the second current container's (lengths scale by their unit factors; every other pair, and two
// containers of one unit, leave the values as they are). Points move, matrices (nine doubles by
// rows, rotations) keep their directions.
void coord_convert(std::int32_t from, std::int32_t to, const double* point, double* out);
void matrix_convert(std::int32_t from, std::int32_t to, const double* matrix, double* out);

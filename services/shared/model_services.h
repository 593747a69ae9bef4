// Shared model services as the display pipeline and the kernel status checks call them: the notice
// that a display starts, the two display property words of an entity, the segment recording of
// the pick modes, and the status line.
//
// Until the shared model services are built the display's have their least forms
// (pending_shared.cpp): the notice is heard by no one, every entity draws with line style 1 and
// width class 0, and the segment state keeps nothing but its start value.
#pragma once

#include <cstdint>

void display_start_notice();
// The entity's line style and width class as the display draws it.
std::int32_t entity_display_word_a_get(std::uint32_t entity);
std::int32_t entity_display_word_b_get(std::uint32_t entity);
// The segment state of a pick mode: init sets *state to -1; add records the entity word and a
// point of a drawn arc.
void segment_state_init(std::int32_t* state);
void segment_state_add(const std::uint32_t* entity, const double point[3], std::int32_t* state);

// ---- As the model files call them -----------------------------------------------------------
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
// Fits a curve of the degree through the points held in records 1 to count of the paged record
// unit (x, y, z, weight each); *curve_out the kernel tag of the curve, 0 when none was made.
void curve_fit_points(const std::int32_t* unit, const std::int32_t* count,
                      const std::int32_t* degree, std::int32_t* curve_out);

// ---- The status line ----------------------------------------------------------------------------
// The batch program has no status line of its own: a status text goes to the message stream, one
// line per piece between the '*' that break it, and *out is set to 0.
void status_text_output(const char* text, const std::int32_t* length, std::int32_t* out);
// Brings the shown status up to date; the message stream needs nothing.
void status_display_update();

// The rotation between two frames (9 doubles by rows each).
void rotation_between_frames(const double from[9], const double to[9], double out[9]);

// The drawing settings as a converted entity sees them, and small helpers of the exporter's
// geometry. Every list of the neutral store that stands for a drawing holds one settings entity
// (class 3) with integer, real and text settings; an entity may carry overrides of some of them
// in the same attributes. The getters give the override when there is one, else the value of the
// entity's list, read through a cache of one list. The annotations placed into views are moved
// by placement_members_check (annotation_place.h) after the conversion walk.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

// Loads the cache from the list's settings entity unless it holds that list already; 1 when the
// list, its settings entity or any of its elements could not be read (the cache then holds no
// list).
std::int32_t settings_cache_load(std::int32_t list_index);
void settings_cache_reset();

// The setting with that number (from 1) for the entity: 0 with the value, or 1 with *out
// untouched when the entity's list or its settings cannot be read or there is no such setting.
// Integer settings 1 to 90, real settings 1 to 49, second integer settings 1 to 6, second real
// setting 1.
std::int32_t setting_int_get(const neutral_entity* entity, std::int32_t index, std::int32_t* out);
std::int32_t setting_real_get(const neutral_entity* entity, std::int32_t index, double* out);
std::int32_t setting_int_b_get(const neutral_entity* entity, std::int32_t index, std::int32_t* out);
std::int32_t setting_real_b_get(const neutral_entity* entity, std::int32_t index, double* out);
// Text settings 1 and 2; null when a store step failed or the text is empty. The text lives in
// the store or in the cache until the next load.
const char* setting_text_get(const neutral_entity* entity, std::int32_t index);

// ---- Geometry helpers ---------------------------------------------------------------------------
// Signed angle from a to b (3D vectors), negative when a x b points against the reference; 0
// when either is shorter than the tolerance; pi or 0 for parallel vectors.
void vector_angle_signed(const double* a, const double* b, const double* reference, double* out);
// Three unit axes {X, Y, direction} (nine doubles by rows) of a frame whose z is the direction.
void frame_from_direction(const double* direction, double* out);
// The angle in [0, 2 pi) whose sine and cosine are proportional to s and c.
double angle_from_sine_cosine(double s, double c);
// Angle in [0, 2 pi) from the 2D vector a to b; 0 when either is shorter than the tolerance.
void angle_from_sine_cosine_b(const double* a, const double* b, double* out);
// Where a lies against the segment from b to c (2D): -1 when b and c coincide, 0 when a is off
// their line, 1 between them, 2 beyond either end.
std::int32_t points_collinear_test(const double* a, const double* b, const double* c);
// Adds to *width the width of the text written in the named font at the height; the text may
// hold the DXF text format's control sequences. 0, or -2 (and *width as far as measured) on a
// malformed sequence or a character the font has no width for.
std::int32_t text_width_estimate(const char* text, const char* font, double height, double* width);

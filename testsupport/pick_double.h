// The pick tests for tests, until picking is built: every routine of graphics/pick/pick.h that
// picking's least forms (graphics/pick/pending_pick.cpp) answer, with the segment, symbol and text
// outputs recorded in the order they came. A test executable whose support source includes this
// header with PICK_DOUBLE_ROUTINES defined takes these routines in place of the least forms (it
// defines every routine those forms define, so the linker takes none of them from the core
// library); the others answer as the least forms do. Its tests include the header plainly to read
// what was recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"

namespace pick_double {

// One output: "segment" (six doubles: the two ends), "symbol" (symbol code, point, size) or "text"
// (position, height, angle; the characters).
struct call {
    std::string name;
    std::vector<double> values;
    std::string text;
};
inline std::vector<call>& calls() {
    static std::vector<call> recorded;
    return recorded;
}
inline std::vector<call> named(const std::string& name) {
    std::vector<call> out;
    for (const call& c : calls())
        if (c.name == name) out.push_back(c);
    return out;
}

}  // namespace pick_double

#ifdef PICK_DOUBLE_ROUTINES
void pick_test_segment(const double* ends, const void*, std::int32_t* hit_out) {
    pick_double::calls().push_back({"segment", {ends, ends + 6}, {}});
    *hit_out = 0;
}
void pick_test_frame_point(const std::uint32_t* tag, const std::int32_t*, const double* origin,
                           const double*, const double* length, double* point_out,
                           std::int32_t* hit_out) {
    pick_double::calls().push_back(
        {"symbol", {static_cast<double>(*tag), origin[0], origin[1], origin[2], *length}, {}});
    for (std::int32_t k = 0; k < 3; ++k) point_out[k] = origin[k];
    *hit_out = 0;
}
void pick_test_variant_a(const double* position, const double* height, const double* angle,
                         const std::int32_t* count, const char* text, const void*,
                         std::int32_t* hit_out, const void*) {
    pick_double::calls().push_back({"text",
                                    {position[0], position[1], position[2], *height, *angle},
                                    std::string(text, static_cast<std::size_t>(*count))});
    *hit_out = 0;
}

// The rest as the least forms answer.
std::int32_t pick_test_conic(const std::int32_t*, const double*, double point_out[3],
                             std::int32_t* hit_out) {
    point_out[0] = point_out[1] = point_out[2] = 0.0;
    *hit_out = 0;
    return 0;
}
std::int32_t pick_segment_recording() {
    return 0;
}
std::uint32_t pick_range_key_get() {
    return 0;
}
void length_div_view_scale(const double* length, double* out) {
    *out = *length;
}
void pick_candidate_add(std::uint32_t) {}
void length_unit_factor(const std::uint32_t*, double* out) {
    *out = 1.0;
}
void geometry_get_kind5(const std::int32_t*, std::int32_t* colour_out) {
    *colour_out = 0;
}
void geometry_get_by_kind(const std::int32_t*, std::int32_t* width_out) {
    *width_out = 0;
}
std::int32_t polygon_output_level() {
    return 0;
}
std::int32_t polygon_output_on() {
    return 0;
}
std::int32_t polygon_draw(const std::int32_t*, const double*, double*, std::int32_t* visible) {
    *visible = 0;
    return 0;
}
void pick_annotation_item(const std::int32_t*, std::int32_t* hit_out, double point_out[3]) {
    *hit_out = 0;
    point_out[0] = point_out[1] = point_out[2] = 0.0;
}
void pick_view_slot_get(std::int32_t* slot_out) {
    view_get_current(slot_out);
}
#endif

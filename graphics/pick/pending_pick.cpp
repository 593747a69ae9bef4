// Picking until it is built: the conic test hits nothing, no pick mode records segments and no
// range key is current.
#include "graphics/pick/pick.h"

#include "graphics/display/viewing.h"

#ifdef MDDXF_TEST_HOOKS
namespace {
constinit const pick_recorder* recorder = nullptr;
}  // namespace

void pick_recorder_set(const pick_recorder* to) {
    recorder = to;
}
#endif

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

// ---- For the accessor and curve layers: no primitive is hit, a symbol lands at its origin, no
// candidate is kept, and a length keeps its value (scale 1).
void pick_test_segment(const double* ends, const void*, std::int32_t* hit_out) {
#ifdef MDDXF_TEST_HOOKS
    if (recorder != nullptr) recorder->segment(ends);
#else
    (void)ends;
#endif
    *hit_out = 0;
}
void pick_test_frame_point(const std::uint32_t* tag, const std::int32_t*, const double* origin,
                           const double*, const double* length, double* point_out,
                           std::int32_t* hit_out) {
#ifdef MDDXF_TEST_HOOKS
    if (recorder != nullptr) recorder->symbol(*tag, origin, *length);
#else
    (void)tag;
    (void)length;
#endif
    for (std::int32_t k = 0; k < 3; ++k) point_out[k] = origin[k];
    *hit_out = 0;
}
void pick_test_variant_a(const double* position, const double* height, const double* angle,
                         const std::int32_t* count, const char* text, const void*,
                         std::int32_t* hit_out, const void*) {
#ifdef MDDXF_TEST_HOOKS
    if (recorder != nullptr) recorder->text(position, *height, *angle, text, *count);
#else
    (void)position;
    (void)height;
    (void)angle;
    (void)count;
    (void)text;
#endif
    *hit_out = 0;
}
void length_div_view_scale(const double* length, double* out) {
    *out = *length;
}
void pick_candidate_add(std::uint32_t) {}

// Every model is in the unit system whose lengths need no factor.
void length_unit_factor(const std::uint32_t*, double* out) {
    *out = 1.0;
}

// The text layout's item colour and width: no item carries its own, so the entity's colour and
// width class 1 are used.
void geometry_get_kind5(const std::int32_t*, std::int32_t* colour_out) {
    *colour_out = 0;
}
void geometry_get_by_kind(const std::int32_t*, std::int32_t* width_out) {
    *width_out = 0;
}

// No polygon output is kept: areas go out as strokes. A polygon is its closed outline, drawn
// inside a device polyline.
std::int32_t polygon_output_level() {
    return 0;
}
std::int32_t polygon_output_on() {
    return 0;
}
std::int32_t polygon_draw(const std::int32_t* n, const double* points, double out[3],
                          std::int32_t* visible) {
    *visible = 0;
    if (*n <= 2) return 0;
    polyline_begin();
    display_move_to(points, out, visible);
    for (std::int32_t k = 1; k <= *n; ++k) {
        double start[3], end[3];
        std::int32_t seen = 0, drawn = 0;
        display_line_to(points + 3 * (k % *n), start, &seen, end, &drawn);
    }
    polyline_end();
    return 0;
}

// Annotation items played back from a display stream are not hit-tested until their handlers are
// built.
void pick_annotation_item(const std::int32_t*, std::int32_t* hit_out, double point_out[3]) {
    *hit_out = 0;
    point_out[0] = point_out[1] = point_out[2] = 0.0;
}

// No pick keeps a view of its own: it runs in the current view.
void pick_view_slot_get(std::int32_t* slot_out) {
    view_get_current(slot_out);
}

// ---- For the arc and line output: the depth clip of a view-space segment, and a point test that
// outputs the point as a dot (a move and a line to the same point) and hits nothing.
namespace {
// The point of the segment between the two ends where the depth is z.
void point_at_depth(const double* from, const double* to, double z, double* out) {
    const double t = (z - from[2]) / (to[2] - from[2]);
    for (int k = 0; k < 2; ++k) out[k] = from[k] + t * (to[k] - from[k]);
    out[2] = z;
}
// Keeps the part of the segment on the kept side of the plane at depth z (above it when
// `keep_above`); false when no part is.
bool clip_to_plane(double* segment, double z, bool keep_above) {
    double* a = segment;
    double* b = segment + 3;
    const bool a_in = keep_above ? a[2] >= z : a[2] <= z;
    const bool b_in = keep_above ? b[2] >= z : b[2] <= z;
    if (!a_in && !b_in) return false;
    if (a_in && b_in) return true;
    double* outside = a_in ? b : a;
    double cut[3];
    point_at_depth(a, b, z, cut);
    for (int k = 0; k < 3; ++k) outside[k] = cut[k];
    return true;
}
}  // namespace

void pick_clip_depth(double segment[6], std::int32_t* visible) {
    const viewing_state view = viewing_state_get();
    bool kept = true;
    if (view.near_clip != 0) kept = clip_to_plane(segment, view.near_depth, false);
    if (kept && view.far_clip != 0) kept = clip_to_plane(segment, view.far_depth, true);
    *visible = kept ? 1 : 0;
}

void pick_test_point(const std::int32_t*, const double point[3], double point_out[3],
                     std::int32_t* visible) {
    display_move_to(point, point_out, visible);
    if (*visible == 0) return;
    double start[3], end[3];
    std::int32_t seen = 0, drawn = 0;
    display_line_to(point, start, &seen, end, &drawn);
}

// ---- For the entry points: until the view mapping and the list drawing are built, a view maps
// as it stands and no entity of a list is drawn.
std::int32_t view_mapping_setup(const std::int32_t*) {
    return 0;
}
std::int32_t pick_entity_list(const std::int32_t*, const std::int32_t*) {
    return 0;
}
// ---- For the device options: until the layout views keep options of their own, nothing follows
// a load.
void device_options_loaded_hook() {}

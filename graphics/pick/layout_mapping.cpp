// The mapping of views placed on a drawing layout and the depth clip of whole segments.
#include "graphics/pick/layout_mapping.h"

#include "access/accessors.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "occurrence/coord_frames.h"

namespace {
// A box's centre is the sum of its limits times WINDOW_HALF; the viewport's centre, taken back
// to the window's, gives the offset with VIEWPORT_HALF.
constexpr double WINDOW_HALF = 0.5;
constexpr double VIEWPORT_HALF = -0.5;

// Moves the end `moved` of the segment onto the plane at depth z, along the line from `kept`.
void onto_plane(const double* kept, double* moved, double z) {
    const double t = (z - kept[2]) / (moved[2] - kept[2]);
    moved[0] = kept[0] + t * (moved[0] - kept[0]);
    moved[1] = kept[1] + t * (moved[1] - kept[1]);
    moved[2] = z;
}
}  // namespace

void segment_depth_clip(double segment[6], std::int32_t* visible) {
    *visible = 0;
    const viewing_state view = viewing_state_get();
    const bool near_on = view.near_clip != 0;
    const bool far_on = view.far_clip != 0;
    if (!near_on && !far_on) {
        *visible = 1;
        return;
    }
    double* p1 = segment;
    double* p2 = segment + 3;
    const bool p1_near = near_on && p1[2] > view.near_depth;
    const bool p2_near = near_on && p2[2] > view.near_depth;
    const bool p1_far = far_on && p1[2] < view.far_depth;
    const bool p2_far = far_on && p2[2] < view.far_depth;
    if ((p1_near && p2_near) || (p1_far && p2_far)) return;
    // Each end is moved along the segment from the other end as it stands at that moment, so a
    // segment that crosses both planes is cut at both.
    if (p2_near) {
        onto_plane(p1, p2, view.near_depth);
        viewing_end_clipped_set();
    }
    if (p1_near) onto_plane(p2, p1, view.near_depth);
    if (p2_far) onto_plane(p1, p2, view.far_depth);
    if (p1_far) onto_plane(p2, p1, view.far_depth);
    *visible = 1;
}

std::int32_t view_map_from_window(const double window[4], const double viewport[4]) {
    const double viewport_width = viewport[1] - viewport[0];
    // A degenerate window or viewport maps nothing: the block would divide by 0 or squash the view
    // to a line.
    if (viewport_width == 0.0 || window[1] == window[0] || window[3] == window[2])  // exact
        return LAYOUT_FIT_NOTHING;
    const double centre_in[3] = {(window[0] + window[1]) * WINDOW_HALF,
                                 (window[2] + window[3]) * WINDOW_HALF, 0.0};
    const double first_in[3] = {window[0], window[2], 0.0};
    const double second_in[3] = {window[1], window[3], 0.0};
    double centre[3], first[3], second[3];
    point_2d_unscale(centre_in, centre);
    point_2d_unscale(first_in, first);
    point_2d_unscale(second_in, second);
    const double scale = (second[0] - first[0]) / viewport_width;
    const double block[6] = {scale, (viewport[0] + viewport[1]) * scale * VIEWPORT_HALF + centre[0],
                             scale, (viewport[2] + viewport[3]) * scale * VIEWPORT_HALF + centre[1],
                             scale, 0.0};
    view_mapping_block_set(block, view_mapping_get().view_scale);
    return 0;
}

void view_map_from_scale(const double a[2], const double b[2], const double* s) {
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    layout_frame_get(LAYOUT_FRAME_FIRST, box, frame);
    const double q = frame[LAYOUT_FRAME_SCALE];
    const double r = frame[LAYOUT_FRAME_VALUE];
    const double u = view_mapping_settings_get().unit_factor;
    const double block[6] = {
        *s * r * q, (a[0] - b[0] * *s) * r * q, *s * r * q, (a[1] - b[1] * *s) * r * q, 0.0, 0.0};
    view_mapping_block_set(block, *s * u * q);
}

std::int32_t box_2d_disjoint(const double a[4], const double b[4]) {
    const bool apart = b[0] > a[1] || a[2] > b[3] || a[0] > b[1] || b[2] > a[3];
    return apart ? 1 : 0;
}

std::int32_t layout_frame_differs(const std::int32_t record_words[8], const double record_reals[14],
                                  const std::int32_t frame_words[8], const double frame_reals[14]) {
    static_assert(LAYOUT_BOX_WORDS == 8 && LAYOUT_FRAME_LENGTH == 14);
    for (std::int32_t k = 0; k < LAYOUT_BOX_WORDS; ++k)
        if (record_words[k] != frame_words[k]) return 1;
    constexpr std::int32_t kind = 0;
    for (std::int32_t k = 0; k < LAYOUT_FRAME_LENGTH; ++k)
        if (tolerance_equal(&record_reals[k], &frame_reals[k], &kind) == 0) return 1;
    return 0;
}

void pick_length_to_view(const double* length, double* out) {
    double scale = view_mapping_get().view_scale;
    if (scale == 0.0) scale = display_constants.default_scale;  // exact: never set
    *out = *length / scale;
}

// The software viewing pipeline, circular arcs, the viewing-device emitters and the current view
// selection. The matrix stack is in matrix_stack.cpp.
#include "graphics/display/viewing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/typed_lists.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing_inner.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/display_setting.h"
#include "services/shared/model_services.h"

namespace {
constexpr double FULL_TURN = 6.283185307179586;
// An arc sweeping more than a full turn is drawn as a full turn.
constexpr double SWEEP_LIMIT = FULL_TURN;
// Kept as a named constant because arc_draw hands it to within_tolerance by address, through a
// local copy.
constexpr std::int32_t FULL_TURN_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// Chords per unit of sqrt(radius) x sweep at view scale 1: about 9 chords for a full circle of
// radius 1 and 94 for radius 100.
constexpr double CHORD_DENSITY = 1.5;
// More chords than this add nothing visible; the bound also keeps the count an int32.
constexpr double CHORD_LIMIT = 65536.0;
// Segment recording of the pick modes: the recording unit, the bounds of the per-arc counts.
constexpr double RECORD_UNIT = 1.0;
// Does double duty: the least piece count in device_arc_end, and the constant term of the
// perspective factor in recording_chords.
constexpr double RECORD_LOWER = 1.0;
// With the extra piece added in device_arc_end, one recorded arc has at most 257 pieces.
constexpr double RECORD_UPPER = 256.0;
// Caps the chords per recorded state, so that the cast to int32 holds even for a zero radius or
// step, where the quotient is infinite.
constexpr double RECORD_CHORDS_LIMIT = 32000.0;
// Below these, matrix components count as zero.
constexpr double AXIAL_THRESHOLD = 1.0e-9;
// Axis components smaller than this are sent to the viewing device as exact zeros.
constexpr double DEVICE_FRAME_THRESHOLD = 1.0e-12;
// Display groups always shown: the first and the last.
constexpr std::int32_t FIXED_GROUPS[2] = {0, 255};
// Switches off the arc and text emitters in this session mode. Moves and lines do not consult it.
constexpr std::int32_t SESSION_MODE_NO_VIEWING_DEVICE = 4;

// Holds what one call leaves for the next. A line has no start argument: it begins at last_view,
// and region, beyond_near and beyond_far describe that same point, so a move or an earlier line
// must have set them.
struct ViewingState {
    display_matrix matrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    // The values are positional, so reordering the members of viewing_state silently changes these
    // defaults.
    viewing_state view = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1};
    double current[3] = {};    // the current point, window coordinates
    double last_view[3] = {};  // view-space point of the last move or line end
    // Side code of the last point as region_of gives it, 0 inside the window. The value -1 means
    // unknown and makes the next clip work it out again and report a new stroke.
    std::int32_t region = -1;
    // Set while the last point lies beyond the near or far plane. depth_clip reads the flags as
    // the state of the segment's start.
    std::int32_t beyond_near = 0;
    std::int32_t beyond_far = 0;
    std::int32_t depth_moved = 0;  // the last segment end was moved onto a depth plane
    // Nonzero keeps moves and lines from starting a new device stroke, so that all points sent
    // belong to one outline.
    std::int32_t polygon = 0;
    // Current view selection.
    std::int32_t current_slot = 1;
    // Independent of current_slot: active_view_set writes it together with active_object, and
    // view_set_current leaves both alone.
    std::int32_t active_slot = 0;
    entity_tag active_object = 0;
    std::int32_t last_selected = 0;
    // Nonzero makes view_set_current keep working_rotation as it is.
    std::int32_t view_lock = 0;
    std::uint32_t shown[DISPLAY_GROUP_WORDS] = {};
    std::uint32_t own[DISPLAY_GROUP_WORDS] = {};
    double working_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Slot bindings, from slot 1 at [1].
    std::int32_t binding[VIEW_SLOT_COUNT + 1] = {};
    // Entries above slot_count may hold a word, but view_slot_open_word reports them as 0.
    std::int32_t open[VIEW_SLOT_COUNT + 1] = {};
    std::int32_t slot_count = 0;  // slots in use
};
// constinit demands constant initialisation, so the state is ready before any dynamic initialiser
// in another file can use it.
constinit ViewingState viewing;

// The matrix is stored by rows. All three results are formed before the first write, so out may be
// the same array as p.
void transform(const double m[9], const double t[3], const double p[3], double out[3]) {
    const double x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + t[0];
    const double y = m[3] * p[0] + m[4] * p[1] + m[5] * p[2] + t[1];
    const double z = m[6] * p[0] + m[7] * p[1] + m[8] * p[2] + t[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
void view_transform(const double p[3], double out[3]) {
    transform(viewing.matrix.m, viewing.matrix.t, p, out);
}
void copy3(const double in[3], double out[3]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

// The sides are separate bits: 8 left, 4 right, 2 below, 1 above. A point left of and above the
// window gets 8 + 1 = 9. Two codes with a common bit mean both points lie beyond the same edge.
// The tests are strict, so a point exactly on an edge counts as inside.
std::int32_t region_of(const double p[3]) {
    const viewing_state& v = viewing.view;
    std::int32_t code = 0;
    if (p[0] < v.xmin) code += 8;
    if (p[0] > v.xmax) code += 4;
    if (p[1] < v.ymin) code += 2;
    if (p[1] > v.ymax) code += 1;
    return code;
}

// The perspective divide of a view-space point.
void perspective_divide(const double p[3], double out[3]) {
    const viewing_state& v = viewing.view;
    // w falls as z rises towards the eye, which enlarges the offset from (ox, oy). With a
    // perspective constant of 1 and an eye distance of 10, a point at z = 5 has w = 0.5 and its
    // offset doubles.
    const double w = v.perspective_constant - p[2] / v.eye_distance;
    const double x = (p[0] - v.ox) / w - v.sx + v.ox;
    const double y = (p[1] - v.oy) / w - v.sy + v.oy;
    const double depth = v.keep_depth != 0 ? (p[2] - v.oz) / w + v.oz : 0.0;
    // Written last because depth_clip passes the same array as input and output.
    out[0] = x;
    out[1] = y;
    out[2] = depth;
}

// The point of the segment from `from` towards `to` at depth z.
void onto_depth(const double from[3], const double to[3], double z, double out[3]) {
    // The two depths must differ. depth_clip sees to that by calling this when one end is beyond
    // the plane and the other is not. From z = 0 to z = 10 with the plane at 4, t is 0.4. Taking t
    // before any write also lets out be the same array as from.
    const double t = (z - from[2]) / (to[2] - from[2]);
    out[0] = from[0] + t * (to[0] - from[0]);
    out[1] = from[1] + t * (to[1] - from[1]);
    // Assigned rather than interpolated, so the point is on the plane without rounding error.
    out[2] = z;
}

// Under device viewing a point goes through the placements only while one is active.
void device_viewing_point(const double point[3], double out[3]) {
    if (display_matrix_depth() > 0)
        view_transform(point, out);
    else
        copy3(point, out);
}
}  // namespace

display_matrix display_matrix_get() {
    return viewing.matrix;
}
// The stored last point is not transformed again. A line drawn after this starts at the view-space
// point the previous matrix produced, unless a move comes first.
void display_matrix_set(const display_matrix& matrix) {
    viewing.matrix = matrix;
}
viewing_state viewing_state_get() {
    return viewing.view;
}
// The region code and the near and far flags still reflect the earlier window and planes until the
// next move or line works them out.
void viewing_state_set(const viewing_state& state) {
    viewing.view = state;
}

// Gives -1 after a move rejected by a depth plane, after a reset, and after a line whose end was
// moved onto a depth plane.
std::int32_t region_code_get() {
    return viewing.region;
}
void current_point_get(double out[3]) {
    copy3(viewing.current, out);
}
// Call this after polyline_begin, which sets the mode back to 0.
void polygon_mode_set(std::int32_t on) {
    viewing.polygon = on;
}

std::int32_t polyline_begin() {
    device_polyline_begin();
    viewing.polygon = 0;
    return 0;
}
std::int32_t polyline_end() {
    device_polyline_end();
    return 0;
}

// The software steps of a move; true when the point became current inside the window.
bool viewing_move_point(const double point[3]) {
    // Cleared first, so that a move rejected below at a depth plane leaves the code unknown and
    // the next line computes it for its clipped start.
    viewing.region = -1;
    double v[3];
    view_transform(point, v);
    // Stored before any rejection: a line from a hidden point still needs its true start to find
    // where it enters the view.
    copy3(v, viewing.last_view);
    const viewing_state& view = viewing.view;
    double window[3];
    copy3(v, window);
    // The perspective divide sits inside this branch, as it does in the line path, so with both
    // planes off the view-space point is used directly as the window point.
    if (view.near_clip != 0 || view.far_clip != 0) {
        viewing.beyond_near = 0;
        viewing.beyond_far = 0;
        // Depth grows towards the eye, so beyond the near plane means a larger z and beyond the
        // far plane a smaller one.
        if (view.near_clip != 0 && v[2] > view.near_depth) {
            viewing.beyond_near = 1;
            return false;
        }
        if (view.far_clip != 0 && v[2] < view.far_depth) {
            viewing.beyond_far = 1;
            return false;
        }
        if (view.perspective != 0) perspective_divide(v, window);
    }
    // The current point also moves when it falls outside the window. A depth rejection leaves it
    // where it was.
    copy3(window, viewing.current);
    viewing.region = region_of(window);
    return viewing.region == 0;
}

void viewing_device_point(const double point[3], double out[3]) {
    device_viewing_point(point, out);
}
void viewing_perspective_divide(const double point[3], double out[3]) {
    perspective_divide(point, out);
}
// Makes the next clip classify its own start point and report status 2 for a visible segment, so
// the caller sends the start again.
void viewing_region_reset() {
    viewing.region = -1;
}
// Makes segment_clip_ends forget the region code instead of carrying the end's code into the next
// segment. viewing_line_segment_ends clears the mark at its start.
void viewing_end_clipped_set() {
    viewing.depth_moved = 1;
}
std::int32_t viewing_end_clipped() {
    return viewing.depth_moved;
}
void viewing_current_point_set(const double point[3]) {
    copy3(point, viewing.current);
}

// Under device viewing the point counts as visible without a test, and the stored current point
// stays put. In the software path a point outside the window leaves window_out unwritten and sends
// nothing, but the next line can still start from it.
std::int32_t display_move_to(const double point[3], double window_out[3], std::int32_t* visible) {
    if (device_does_viewing() != 0) {
        if (viewing.polygon == 0) device_stroke_start();
        device_viewing_point(point, window_out);
        device_send_point(window_out);
        *visible = 1;
        return 0;
    }
    *visible = 0;
    if (!viewing_move_point(point)) return 0;
    if (viewing.polygon == 0) device_stroke_start();
    device_send_point(viewing.current);
    copy3(viewing.current, window_out);
    *visible = 1;
    return 0;
}

// Moves the segment's view-space ends onto the near and far planes where they lie beyond them;
// false when both ends lie beyond the same plane.
static bool depth_clip(const double v0[3], const double v1[3], double start[3], double end[3]) {
    const viewing_state& view = viewing.view;
    const bool new_near = view.near_clip != 0 && v1[2] > view.near_depth;
    const bool new_far = view.far_clip != 0 && v1[2] < view.far_depth;
    // The flags can stay as they are here, because the new end is beyond the same plane as the old
    // one.
    if ((new_near && viewing.beyond_near != 0) || (new_far && viewing.beyond_far != 0))
        return false;
    copy3(v1, end);
    copy3(v0, start);
    // Suppose near is 10, far is 0, and the segment runs from (0, 0, 15) to (20, 0, -5). The near
    // step moves the start to x = 5, z = 10. The far step then moves the end to x = 15, z = 0.
    if (new_near) {
        onto_depth(v0, v1, view.near_depth, end);
        viewing.depth_moved = 1;
    }
    // Uses the flag of the previous point, so it must run before the flag is overwritten with the
    // new end's state. The unclipped v0 and v1 keep the interpolation on the original line.
    if (viewing.beyond_near != 0) onto_depth(v0, v1, view.near_depth, start);
    viewing.beyond_near = new_near ? 1 : 0;
    if (new_far) {
        // Interpolates from start, which the near step may have moved. It is still on the same
        // line, so the result is the same point.
        onto_depth(start, v1, view.far_depth, end);
        viewing.depth_moved = 1;
    }
    if (viewing.beyond_far != 0) onto_depth(start, v1, view.far_depth, start);
    viewing.beyond_far = new_far ? 1 : 0;
    // The divide follows the depth clip because a plane cut is linear in view space, and because w
    // can reach zero or change sign at points the clip removes.
    if (view.perspective != 0) {
        perspective_divide(start, start);
        perspective_divide(end, end);
    }
    return true;
}

std::int32_t viewing_line_segment(const double point[3], double clipped[6]) {
    return viewing_line_segment_ends(point, clipped, clipped + 3);
}

// Returns 1 when the segment continues from the previous end, 2 when its start must be sent too,
// and 3 when nothing is visible. The ends may be written even on 3, so callers test the status
// before using them.
std::int32_t viewing_line_segment_ends(const double point[3], double start_out[3],
                                       double end_out[3]) {
    // Must be cleared before the clips: depth_clip may set it, and segment_clip_ends reads it to
    // decide whether the end's code can be kept.
    viewing.depth_moved = 0;
    double v0[3], v1[3];
    copy3(viewing.last_view, v0);
    view_transform(point, v1);
    // Advances even if the segment turns out invisible, so a chain of lines can leave the view and
    // come back at the right place.
    copy3(v1, viewing.last_view);
    double segment[6];
    const viewing_state& view = viewing.view;
    if (view.near_clip == 0 && view.far_clip == 0) {
        copy3(v0, segment);
        copy3(v1, segment + 3);
    } else if (!depth_clip(v0, v1, segment, segment + 3)) {
        return 3;
    }
    std::int32_t status = 0;
    segment_clip_ends(segment, &status, start_out, end_out);
    if (status != 3) copy3(end_out, viewing.current);
    return status;
}

// Under device viewing only end_out is filled. In the software path an invisible segment leaves
// both outputs unwritten, so check drawn first.
std::int32_t display_line_to(const double point[3], double start_out[3], std::int32_t* visible,
                             double end_out[3], std::int32_t* drawn) {
    if (device_does_viewing() != 0) {
        *visible = 1;
        *drawn = 1;
        device_viewing_point(point, end_out);
        device_send_point(end_out);
        return 0;
    }
    *visible = 0;
    *drawn = 0;
    double clipped[6];
    const std::int32_t status = viewing_line_segment(point, clipped);
    if (status == 3) return 0;
    // Status 2 means the device's last point is not this segment's start, so a stroke is begun
    // there. With status 1 the start was already sent as the previous end.
    if (status == 2) {
        if (viewing.polygon == 0) device_stroke_start();
        device_send_point(clipped);
    }
    device_send_point(clipped + 3);
    *visible = 1;
    *drawn = 1;
    copy3(clipped, start_out);
    copy3(clipped + 3, end_out);
    return 0;
}

// The segment lies at z = 0 and still goes through the current matrix and clipping. end_out is
// written only when the result is nonzero.
std::int32_t display_plane_segment(const double from[2], const double to[2], double end_out[3]) {
    const double start[3] = {from[0], from[1], 0.0};
    const double end[3] = {to[0], to[1], 0.0};
    double window[3];
    std::int32_t visible = 0;
    std::int32_t drawn = 0;
    display_move_to(start, window, &visible);
    display_line_to(end, window, &visible, end_out, &drawn);
    return drawn;
}

// Moves the point along the segment (x0 .. x1 the segment's coordinate, start to end) to the
// window edge `edge` of axis `axis`, interpolating the other two coordinates from the end.
static void move_to_edge(double point[3], const double start[3], const double end[3],
                         std::int32_t axis, double edge) {
    // u runs from 0 at the end to 1 at the start. For x from 0 to 10 and an edge at 4, u = 6 / 10
    // = 0.6 and the point becomes 10 - 6 = 4. Fixing u before the loop lets point be the same
    // array as start or end.
    const double u = (end[axis] - edge) / (end[axis] - start[axis]);
    for (std::int32_t k = 0; k < 3; ++k) point[k] = end[k] + u * (start[k] - end[k]);
    // Set exactly, because rounding could leave the point just outside and fail the region test
    // that follows the clip.
    point[axis] = edge;
}

// Clips one end of the segment in x, then in y; true when it moved.
static bool clip_end(double point[3], const double start[3], const double end[3]) {
    const viewing_state& v = viewing.view;
    bool moved = false;
    if (point[0] < v.xmin) {
        move_to_edge(point, start, end, 0, v.xmin);
        moved = true;
    } else if (point[0] > v.xmax) {
        move_to_edge(point, start, end, 0, v.xmax);
        moved = true;
    }
    // Tests y after the x step, since moving along the segment to an x edge also changes y.
    if (point[1] < v.ymin) {
        move_to_edge(point, start, end, 1, v.ymin);
        moved = true;
    } else if (point[1] > v.ymax) {
        move_to_edge(point, start, end, 1, v.ymax);
        moved = true;
    }
    return moved;
}

std::int32_t segment_clip_window(const double segment_in[6], std::int32_t* status,
                                 double segment_out[6]) {
    segment_clip_ends(segment_in, status, segment_out, segment_out + 3);
    return 0;
}

// The window clip with the two ends of the result apart, so that the compute twins write their
// caller's ends directly: a copy right after the clip reads its values wider than they were
// written and waits for the writes to complete.
void segment_clip_ends(const double segment_in[6], std::int32_t* status, double start[3],
                       double end[3]) {
    copy3(segment_in, start);
    copy3(segment_in + 3, end);
    std::int32_t restart = 0;
    // The stored code stands for this segment's start, which holds when segments are clipped in
    // sequence. Otherwise the code must first be reset to -1.
    std::int32_t c0 = viewing.region;
    if (c0 == -1) {
        c0 = region_of(segment_in);
        restart = 1;
    }
    const std::int32_t c1 = region_of(segment_in + 3);
    // An end moved onto a depth plane is not where the next segment begins, so its code must not
    // be reused.
    viewing.region = viewing.depth_moved != 0 ? -1 : c1;
    *status = restart + 1;
    if (c0 + c1 == 0) return;
    *status = 3;
    // A shared bit puts both ends beyond one edge, so no part can cross the window. This also
    // rules out an axis along which both ends lie outside the same edge before clipping starts.
    if ((c0 & c1) != 0) return;
    *status = 1;
    if (clip_end(start, start, end)) *status = 2;
    clip_end(end, start, end);
    // Catches segments that pass a corner outside. In a window from 0 to 10, take (-10, 5) to (5,
    // -10): the x step puts the start at (0, -5), the y step at (-5, 0). That is still left of the
    // window, so the status is 3.
    if (region_of(start) != 0)
        *status = 3;
    else if (restart == 1)
        *status = 2;
}

// Tells whether a circle can be drawn with its original angles: x and y must not mix, depth must
// not shift them, and mirroring is excluded by the positive diagonal. m[6] and m[7], which affect
// only depth, are not examined.
std::int32_t display_matrix_is_axial() {
    const double* m = viewing.matrix.m;
    const bool positive = m[0] > 0.0 && m[4] > 0.0 && m[8] > 0.0;
    const bool square = std::fabs(m[1]) < AXIAL_THRESHOLD && std::fabs(m[2]) < AXIAL_THRESHOLD &&
                        std::fabs(m[3]) < AXIAL_THRESHOLD && std::fabs(m[5]) < AXIAL_THRESHOLD;
    return positive && square ? 1 : 0;
}

// Tests the whole circle even for a short arc, and strictly: with a window from 0 to 10, centre
// (5, 5) and radius 5 touches the edges and gives 0. The projected centre and radius are requested
// before any return. Under device viewing the answer is 1 regardless of the window.
std::int32_t arc_window_fit(const double centre[3], const double* radius, double centre_out[3],
                            double* radius_out) {
    std::int32_t inside = 0;
    (void)display_project_point(centre, centre_out, &inside);
    (void)model_to_display_length(radius, centre, radius_out);
    if (device_does_viewing() != 0) return 1;
    const viewing_state& v = viewing.view;
    if (inside == 0) return 0;
    const double cx = centre_out[0], cy = centre_out[1], r = *radius_out;
    return cx - r > v.xmin && cx + r < v.xmax && cy - r > v.ymin && cy + r < v.ymax ? 1 : 0;
}

std::int32_t session_mode_get_c() {
    return get_session_mode();
}

std::int32_t display_entity_word_get(entity_tag* out) {
    *out = display_current_entity();
    return 0;
}

// ---- Arcs -------------------------------------------------------------------------------------

namespace {
// The chord count of an arc: trunc(|sqrt(r) x sweep x density x view scale|), at least 3 for a
// full circle and 2 for any arc.
std::int32_t chord_count(double radius, double sweep, bool full) {
    // A negative radius keeps this at 0 and so ends with the minimum count. A quarter turn at
    // radius 4 and scale 1 gives 2 x 1.571 x 1.5 = 4.7, hence 4 chords.
    double chords = 0.0;
    if (radius >= 0.0)
        chords = std::fabs(std::sqrt(radius) * sweep * CHORD_DENSITY * viewing.view.view_scale);
    // Written so that infinity and NaN fail the comparison and take the limit instead of reaching
    // the cast.
    std::int32_t n = chords < CHORD_LIMIT ? static_cast<std::int32_t>(chords)
                                          : static_cast<std::int32_t>(CHORD_LIMIT);
    // Two chords on a full circle would run out and back along one diameter.
    if (full && n < 3) n = 3;
    return n < 2 ? 2 : n;
}

// How many chords of a recorded arc go into one segment state.
std::int32_t recording_chords(double radius, double step, double start_depth) {
    const viewing_state& v = viewing.view;
    // The number of chords whose lengths add up to one recording unit. Radius 2, scale 1 and step
    // 0.1 give chords 0.2 long, so 5 per state.
    double m = std::fabs(RECORD_UNIT / (radius * v.view_scale * step));
    if (v.perspective != 0) m *= RECORD_LOWER - v.eye_distance * start_depth;
    // The negated test also catches NaN. The result is at least 1, which arc_draw needs because it
    // divides the chord counter by it.
    if (!(m <= RECORD_CHORDS_LIMIT)) return static_cast<std::int32_t>(RECORD_CHORDS_LIMIT);
    return m < 1.0 ? 1 : static_cast<std::int32_t>(m);  // every chord its own state at most
}

// The device drew the arc on the projected circle: the current point moves to its end, through
// the recorded points when a pick mode records segments.
void device_arc_end(const double arc[6], double sweep, const double centre[3], double radius,
                    double end_out[3]) {
    double angle = arc[0];
    if (pick_segment_recording() != 0) {
        // The arc length in recording units sets the number of pieces. A sweep of 3 at radius 10
        // with scale 1 gives 30, hence 31 pieces. The negated upper test sends NaN to the cap as
        // well.
        double x = std::fabs(sweep * radius) / (RECORD_UNIT * viewing.view.modelling_scale);
        if (x < RECORD_LOWER) x = 1.0;
        if (!(x <= RECORD_UPPER)) x = 256.0;
        const std::int32_t pieces = static_cast<std::int32_t>(1.0 + x);
        entity_tag entity = 0;
        display_entity_word_get(&entity);
        std::int32_t state = 0;
        viewing.current[0] = centre[0] + radius * std::cos(angle);
        viewing.current[1] = centre[1] + radius * std::sin(angle);
        // Records the start point. The loop adds one point per piece, so n pieces give n + 1
        // points, with state carried from call to call.
        segment_state_add(&entity, viewing.current, &state);
        for (std::int32_t k = 0; k < pieces; ++k) {
            angle += sweep / pieces;
            viewing.current[0] = centre[0] + radius * std::cos(angle);
            viewing.current[1] = centre[1] + radius * std::sin(angle);
            segment_state_add(&entity, viewing.current, &state);
        }
    } else {
        viewing.current[0] = centre[0] + radius * std::cos(arc[1]);
        viewing.current[1] = centre[1] + radius * std::sin(arc[1]);
    }
    viewing.current[2] = centre[2];
    copy3(viewing.current, end_out);
}
}  // namespace

// The arc is laid out as start angle, end angle, centre and radius, in radians. It takes one of
// three routes: the viewing device, a device circle, or software chords. end_out stays zero and
// drawn 0 until something is drawn.
std::int32_t arc_draw(const double arc[6], double end_out[3], std::int32_t* drawn) {
    const double a0 = arc[0], a1 = arc[1], r = arc[5];
    const double centre[3] = {arc[2], arc[3], arc[4]};
    end_out[0] = end_out[1] = end_out[2] = 0.0;
    *drawn = 0;
    double sweep = a1 - a0;
    // The sign is dropped too: sweeps of 7 and -7 both become one positive full turn.
    if (std::fabs(sweep) > SWEEP_LIMIT) sweep = FULL_TURN;
    std::int32_t full = 0;
    const std::int32_t kind = FULL_TURN_TOLERANCE_KIND;
    within_tolerance(&sweep, &FULL_TURN, &kind, &full);
    const std::int32_t chords = chord_count(r, sweep, full != 0);

    // Device arcs are limited to style 1. Other styles need the dash walk, which is carried along
    // the software chords.
    if (device_arcs_supported() != 0 && pen_state_get().current_style == 1) {
        if (device_does_viewing() != 0) {
            // The arc goes out unprojected with its matrix, so end_out on this route is in the
            // arc's own coordinates, not the window's.
            viewing_arc_emit(arc, viewing.matrix);
            end_out[0] = r * std::cos(a1) + centre[0];
            end_out[1] = r * std::sin(a1) + centre[1];
            end_out[2] = centre[2];
            *drawn = 1;
            return 0;
        }
        double projected[3];
        double projected_radius = 0.0;
        *drawn = display_matrix_is_axial() != 0 &&
                         arc_window_fit(centre, &r, projected, &projected_radius) != 0
                     ? 1
                     : 0;
        if (*drawn != 0) {
            // The original angles still apply to the projected circle because the matrix was found
            // axial. An arc that is not axial or does not fit falls through to the chords, which
            // are clipped one by one.
            device_arc(projected, &projected_radius, &a0, &a1, &chords);
            device_arc_end(arc, sweep, projected, projected_radius, end_out);
            return 0;
        }
    }

    // Software chords, the sine and cosine advanced by a fixed rotation.
    note_chord_approximation();
    // The sign of the sweep carries into the step, so the chords run in the arc's direction.
    const double step = sweep / chords;
    const double step_cos = std::cos(step), step_sin = std::sin(step);
    double cos_a = std::cos(a0), sin_a = std::sin(a0);
    std::int32_t changed = 0;
    // changed is handed back to pen_style_reset after the polyline ends, so the two calls must
    // stay paired around the drawing.
    pen_style_check(&changed);
    polyline_begin();
    const bool solid = pen_state_get().current_style == 1;
    dash_walk walk;
    if (!solid) {
        double length = 0.0;
        // Dashing needs the whole length before the first chord, because the pattern is prepared
        // for that length and for a closed or open curve.
        dash_arc_length(&chords, centre, &r, &sin_a, &cos_a, &step_sin, &step_cos, &length);
        const std::int32_t closed = full != 0 ? 2 : 1;
        dash_pattern_prepare(&length, &closed);
        std::int32_t last_kind = 0;
        dash_pattern_last_element(&walk.remaining, &last_kind);
        if (last_kind != 4) walk.remaining *= RECORD_UNIT;
    }
    const double point[3] = {r * cos_a + centre[0], r * sin_a + centre[1], centre[2]};
    double window[3];
    std::int32_t visible = 0;
    // Sets the start the chords continue from, even when the point itself is not visible.
    display_move_to(point, window, &visible);
    const bool recording = pick_segment_recording() != 0;
    std::int32_t per_state = 0, counter = 0, segment = 0;
    if (recording) {
        if (visible != 0) segment_state_init(&segment);
        per_state = recording_chords(r, step, window[2]);
        // Starts one short, so that the first callback opens a state. With 5 chords per state the
        // counter goes from 4 to 5 and opens one, then again at 10.
        counter = per_state - 1;
    }
    arc_chords_send(centre, r, cos_a, sin_a, step_cos, step_sin, chords, solid ? nullptr : &walk,
                    window, end_out, [&] {
                        *drawn = 1;
                        if (recording && ++counter % per_state == 0) segment_state_init(&segment);
                    });
    if (recording && *drawn != 0) segment_state_init(&segment);
    polyline_end();
    pen_style_reset(&changed);
    return 0;
}

// ---- Viewing-device emitters ----------------------------------------------------------------

namespace {
double device_component(double value) {
    return std::fabs(value) < DEVICE_FRAME_THRESHOLD ? 0.0 : value;
}
// The axes (columns of the 3x3 part applied to the unit axes) in the device's frame.
void device_axes(const display_matrix& matrix, const double* axes_in, std::int32_t count,
                 double* axes_out) {
    const display_matrix rotation = {
        {matrix.m[0], matrix.m[1], matrix.m[2], matrix.m[3], matrix.m[4], matrix.m[5], matrix.m[6],
         matrix.m[7], matrix.m[8]},
        {0, 0, 0}};
    for (std::int32_t k = 0; k < count; ++k) {
        transform(rotation.m, rotation.t, axes_in + 3 * k, axes_out + 3 * k);
        for (int c = 0; c < 3; ++c) axes_out[3 * k + c] = device_component(axes_out[3 * k + c]);
    }
}
bool viewing_device_active() {
    return device_does_viewing() != 0 && get_session_mode() != SESSION_MODE_NO_VIEWING_DEVICE;
}
}  // namespace

// The record holds the two angles, the transformed centre, the radius and the two transformed
// axes. The radius is passed unscaled; any scale in the matrix shows in the length of the axes.
void viewing_arc_emit(const double arc[6], const display_matrix& matrix) {
    if (!viewing_device_active()) return;
    // Angles, centre through the whole transform, radius, then the arc's two axes.
    double record[12] = {arc[0], arc[1], 0, 0, 0, arc[5]};
    transform(matrix.m, matrix.t, arc + 2, record + 2);
    constexpr double plane_axes[6] = {1, 0, 0, 0, 1, 0};
    device_axes(matrix, plane_axes, 2, record + 6);
    viewing_arc_hook(record);
}

// The first three frame values are the origin, transformed as a point. The other nine are three
// axes, transformed as directions.
void viewing_text_emit(const double frame[12], const display_matrix& placement, const char* text) {
    if (!viewing_device_active()) return;
    double record[12];
    transform(placement.m, placement.t, frame, record);
    device_axes(placement, frame + 3, 3, record + 3);
    viewing_text_hook(record, text);
}

// The pieces lie end to end in text without separators, and lengths alone divides them. Lengths 3,
// 0, 2 over "abcde" give "abc", an empty line and "de".
void viewing_text_join(const double frame[12], const display_matrix& placement,
                       const std::int32_t* count, const std::int32_t* lengths, const char* text) {
    if (*count <= 0) return;
    std::string joined;
    for (std::int32_t k = 0; k < *count; ++k) {
        if (k > 0) joined += "\r\n";
        // A negative length counts as an empty piece: it still gets its line break, and text does
        // not step backwards.
        const std::int32_t length = lengths[k] > 0 ? lengths[k] : 0;
        joined.append(text, static_cast<std::size_t>(length));
        text += length;
    }
    // A piece with a zero byte in it ends the text early.
    const std::size_t characters = std::strlen(joined.c_str());
    if (characters != joined.size())
        report_warning(__FILE__, __LINE__, "The joined text has %zu characters, not %zu.",
                       characters, joined.size());
    viewing_text_emit(frame, placement, joined.c_str());
}

// ---- Current view selection --------------------------------------------------------------------

// The view's own group block and the groups it may show; both always carry the session's
// current group and the fixed groups.
static void view_masks_build() {
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    // Reads the block of the current slot, so current_slot must be set before the masks are built.
    view_get_attr_block(&viewing.current_slot, block);
    std::uint32_t always[DISPLAY_GROUP_WORDS] = {};
    const std::int32_t groups[3] = {session_current_group(), FIXED_GROUPS[0], FIXED_GROUPS[1]};
    // Group g is bit g % 32 of word g / 32: group 40 is bit 8 of word 1. The range check keeps a
    // session group outside the masks from writing past them.
    for (std::int32_t group : groups)
        if (group >= 0 && group < 32 * DISPLAY_GROUP_WORDS)
            always[group / 32] |= std::uint32_t{1} << (group % 32);
    for (std::int32_t k = 0; k < DISPLAY_GROUP_WORDS; ++k) {
        viewing.own[k] = static_cast<std::uint32_t>(block[k]) | always[k];
        viewing.shown[k] = viewing.own[k];
    }
}

// Building the masks after storing the slot makes them belong to the new view. The rotation
// follows the view unless the lock is on.
void view_set_current(const std::int32_t* slot) {
    viewing.current_slot = *slot;
    view_masks_build();
    if (viewing.view_lock == 0) view_get_rotation(slot, viewing.working_rotation);
    viewing.last_selected = *slot;
}
void view_get_current(std::int32_t* slot) {
    *slot = viewing.current_slot;
}
void view_get_current_binding(std::int32_t* binding) {
    view_get_binding(&viewing.current_slot, binding);
}
// Searches upwards from slot 1, so the lowest slot wins if a binding occurs twice. 0 means no slot
// has it.
void view_slot_of_binding(const std::int32_t* key, std::int32_t* slot) {
    const std::int32_t used = slot_count();
    for (std::int32_t n = 1; n <= used; ++n) {
        std::int32_t binding = 0;
        view_get_binding(&n, &binding);
        if (binding == *key) {
            *slot = n;
            return;
        }
    }
    *slot = 0;
}
void active_view_slot_get(std::int32_t* slot) {
    *slot = viewing.active_slot;
}
void active_view_object_get(entity_tag* object) {
    *object = viewing.active_object;
}
// Gives the active object only while views are shown and display is not suspended. If the graphics
// display mode is zero or less, the active slot must also pass the context test. Otherwise the
// result is 0.
void active_view_object_default(entity_tag* object) {
    constexpr std::int32_t SERVICES_SHOW_VIEWS = 2;  // the services' mode that shows views
    *object = 0;
    if (display_services_mode_get() != SERVICES_SHOW_VIEWS || display_suspended() != 0) return;
    const std::int32_t context = viewing.active_slot;
    if (graphics_display_mode_get() <= 0 && display_context_test(&context) == 0) return;
    active_view_object_get(object);
}
void active_view_set(std::int32_t slot, entity_tag object) {
    viewing.active_slot = slot;
    viewing.active_object = object;
}
// Changes the remembered selection without changing the current view, its masks or its rotation.
void last_view_set(const std::int32_t* slot) {
    viewing.last_selected = *slot;
}
void last_view_set_value(std::int32_t slot) {
    viewing.last_selected = slot;
}
std::int32_t last_view_get() {
    return viewing.last_selected;
}
void view_lock_set(std::int32_t on) {
    viewing.view_lock = on;
}
std::int32_t view_lock_get() {
    return viewing.view_lock;
}
void view_masks_get(std::uint32_t shown[DISPLAY_GROUP_WORDS],
                    std::uint32_t own[DISPLAY_GROUP_WORDS]) {
    for (std::int32_t k = 0; k < DISPLAY_GROUP_WORDS; ++k) {
        shown[k] = viewing.shown[k];
        own[k] = viewing.own[k];
    }
}
void working_rotation_get(double out[9]) {
    for (int k = 0; k < 9; ++k) out[k] = viewing.working_rotation[k];
}
// Ignores its arguments and reports 0.
std::int32_t window_change_hook(std::int32_t, double, double) {
    return 0;
}
// Call this when the session's current group or the view's attribute block changes, since the
// masks are stored copies.
void view_masks_refresh() {
    view_masks_build();
}

// ---- Slot bindings and open slots ---------------------------------------------------------------

static bool is_slot(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}
std::int32_t view_binding_word_get(std::int32_t slot) {
    return is_slot(slot) ? viewing.binding[slot] : 0;
}
// A slot out of range is ignored without notice, and the getter returns 0 for it.
void view_binding_word_set(std::int32_t slot, std::int32_t binding) {
    if (is_slot(slot)) viewing.binding[slot] = binding;
}
std::int32_t view_slot_open_word(std::int32_t slot) {
    return is_slot(slot) && slot <= viewing.slot_count ? viewing.open[slot] : 0;
}
// Stores the word even above the slot count, where it stays hidden until the count grows to
// include the slot.
void view_slot_open_word_set(std::int32_t slot, std::int32_t word) {
    if (is_slot(slot)) viewing.open[slot] = word;
}
std::int32_t view_slot_count_get() {
    return viewing.slot_count;
}
// Lowering the count hides the open words above it but does not clear them, so raising it again
// brings them back.
void view_slot_count_set(std::int32_t count) {
    viewing.slot_count = std::clamp(count, 0, VIEW_SLOT_COUNT);
}

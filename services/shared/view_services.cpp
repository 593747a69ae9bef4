// The shared model services between faceted geometry and the view: the triangle output that
// shaded display consumes, the polygon hit test of picking, and a model point projected into the
// view and tested against its window. Points go through the display pipeline's viewing transform
// (graphics/display/viewing.h); while a pick runs its window stands for the pick aperture.
#include <cmath>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "services/shared/model_services.h"

namespace {
struct TriangleOutput {
    triangle_sink_fn sink = nullptr;  // shaded display's consumer, none in a batch run
};
constinit TriangleOutput triangle_output;

bool inside_window(const viewing_state& view, const double* p) {
    return p[0] >= view.xmin && p[0] <= view.xmax && p[1] >= view.ymin && p[1] <= view.ymax;
}

// Whether the segment from a to b passes through the window (its parameter range clipped by
// each of the four sides stays open).
bool segment_meets_window(const viewing_state& view, const double* a, const double* b) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a[0] - view.xmin, view.xmax - a[0], a[1] - view.ymin, view.ymax - a[1]};
    for (int side = 0; side < 4; ++side) {
        if (p[side] == 0.0) {  // exact: the segment runs parallel to this side
            if (q[side] < 0.0) return false;
            continue;
        }
        const double t = q[side] / p[side];
        if (p[side] < 0.0)
            t0 = t > t0 ? t : t0;
        else
            t1 = t < t1 ? t : t1;
        if (t0 > t1) return false;
    }
    return true;
}

// Whether the point (x, y) lies inside the closed polygon of n window points (even-odd rule).
bool polygon_contains(const std::vector<double>& window, std::int32_t n, double x, double y) {
    bool inside = false;
    for (std::int32_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = window[3 * i], yi = window[3 * i + 1];
        const double xj = window[3 * j], yj = window[3 * j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}
}  // namespace

triangle_sink_fn triangle_sink_set(triangle_sink_fn sink) {
    const triangle_sink_fn previous = triangle_output.sink;
    triangle_output.sink = sink;
    return previous;
}

std::int32_t triangle_emit(const std::int32_t* colour, const std::int32_t* group_word,
                           const double corners[9], const double normals[9]) {
    if (triangle_output.sink == nullptr) return 1;
    return triangle_output.sink(colour != nullptr ? *colour : -1,
                                group_word != nullptr ? *group_word : 0, corners, normals);
}

void polygon_pick_test(const std::int32_t* count, const double* corners, const double*,
                       std::int32_t* hit_out) {
    std::int32_t hit = 0;
    const std::int32_t n = *count;
    const viewing_state view = viewing_state_get();
    if (n >= 1 && view.xmin < view.xmax && view.ymin < view.ymax) {
        std::vector<double> window(3 * static_cast<std::size_t>(n));
        std::int32_t projected_inside = 0;  // the aperture test below is the polygon's own
        for (std::int32_t k = 0; k < n; ++k)
            (void)display_project_point(corners + 3 * k, &window[3 * k], &projected_inside);
        // A corner in the aperture, an edge through it, or the aperture inside the polygon.
        for (std::int32_t k = 0; k < n && hit == 0; ++k) {
            if (inside_window(view, &window[3 * k])) hit = 1;
            if (n >= 2 && segment_meets_window(view, &window[3 * k], &window[3 * ((k + 1) % n)]))
                hit = 1;
        }
        const double cx = 0.5 * (view.xmin + view.xmax), cy = 0.5 * (view.ymin + view.ymax);
        if (hit == 0 && n >= 3 && polygon_contains(window, n, cx, cy)) hit = 1;
    }
    if (hit_out != nullptr) *hit_out = hit;
}

void view_point_project(const double point[3], double screen_out[2]) {
    double window[3];
    std::int32_t inside = 0;
    (void)display_project_point(point, window, &inside);
    screen_out[0] = window[0];
    screen_out[1] = window[1];
}

std::int32_t view_point_visible(const double point[3]) {
    const viewing_state view = viewing_state_get();
    if (!(view.xmin < view.xmax && view.ymin < view.ymax)) return VIEW_POINT_HIDDEN;
    double window[3];
    std::int32_t inside = 0;
    (void)display_project_point(point, window, &inside);
    return inside != 0 ? VIEW_POINT_SHOWN : VIEW_POINT_OUTSIDE;
}

// What the motion displays sent to the recording device, read back as geometry: each stroke's
// points, the straight pieces among them and the arcs (a stroke of three or more points that lie
// on one circle), so that a test checks the drawn shapes against the geometry they stand for.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"

namespace drawn_shapes {

struct point {
    double x, y;
};
using stroke = std::vector<point>;

// The strokes the device received, in order (a stroke starts at each stroke start).
inline std::vector<stroke> strokes(const recording_device& device) {
    std::vector<stroke> out;
    bool started = false;
    for (const gdev_call& call : device.calls) {
        if (call.name == "stroke_start") {
            out.emplace_back();
            started = true;
        }
        if (call.name == "send_point") {
            if (!started) out.emplace_back();
            started = true;
            out.back().push_back({call.values[0], call.values[1]});
        }
    }
    std::erase_if(out, [](const stroke& s) { return s.empty(); });
    return out;
}

// The stroke's points as angles about the centre, turned into one run from the first.
inline std::vector<double> angles_about(const stroke& s, double cx, double cy) {
    std::vector<double> out;
    for (const point& p : s) out.push_back(std::atan2(p.y - cy, p.x - cx));
    for (std::size_t k = 1; k < out.size(); ++k) {
        while (out[k] - out[k - 1] > M_PI) out[k] -= 2 * M_PI;
        while (out[k] - out[k - 1] < -M_PI) out[k] += 2 * M_PI;
    }
    return out;
}

// An arc drawn as chords: centre, radius, and the angles of its first and last points.
struct arc {
    double cx, cy, radius, from, to;
    double sweep;  // signed, from the first point to the last
    std::size_t points;
    point middle;  // the stroke's middle point
};

constexpr double CLOSE = 1e-6;

inline bool on_circle(const stroke& s, double cx, double cy, double r) {
    for (const point& p : s)
        if (std::abs(std::hypot(p.x - cx, p.y - cy) - r) > CLOSE * (1.0 + r)) return false;
    return true;
}

// The circle through three points; false when they are in line.
inline bool circle_through(point a, point b, point c, double& cx, double& cy, double& r) {
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (std::abs(d) < 1e-12) return false;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y,
                 c2 = c.x * c.x + c.y * c.y;
    cx = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
    cy = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
    r = std::hypot(a.x - cx, a.y - cy);
    return true;
}

// The arcs among the strokes: a run of at least three points of one stroke on one circle.
inline std::vector<arc> arcs(const std::vector<stroke>& all) {
    std::vector<arc> out;
    for (const stroke& s : all) {
        if (s.size() < 3) continue;
        double cx = 0, cy = 0, r = 0;
        if (!circle_through(s.front(), s[s.size() / 2], s.back(), cx, cy, r) &&
            !circle_through(s.front(), s[1], s[2], cx, cy, r))
            continue;
        if (!on_circle(s, cx, cy, r)) continue;
        const std::vector<double> turn = angles_about(s, cx, cy);
        out.push_back({cx, cy, r, turn.front(), turn.back(), turn.back() - turn.front(), s.size(),
                       s[s.size() / 2]});
    }
    return out;
}

// The arcs of the radius about the centre.
inline std::vector<arc> arcs_about(const std::vector<stroke>& all, double cx, double cy,
                                   double r) {
    std::vector<arc> out;
    for (const arc& a : arcs(all))
        if (std::hypot(a.cx - cx, a.cy - cy) < 1e-5 * (1.0 + r) &&
            std::abs(a.radius - r) < 1e-5 * (1.0 + r))
            out.push_back(a);
    return out;
}

// The stroke that holds both points one after the other (either way round).
inline bool has_segment(const std::vector<stroke>& all, point a, point b) {
    auto same = [](point p, point q) { return std::hypot(p.x - q.x, p.y - q.y) < CLOSE; };
    for (const stroke& s : all)
        for (std::size_t k = 1; k < s.size(); ++k)
            if ((same(s[k - 1], a) && same(s[k], b)) || (same(s[k - 1], b) && same(s[k], a)))
                return true;
    return false;
}

// Every value the device was sent is finite.
inline bool all_finite(const recording_device& device) {
    for (const gdev_call& call : device.calls)
        for (double v : call.values)
            if (!std::isfinite(v)) return false;
    return true;
}

// The recording device open on a window of 200 x 200 about the origin, the view the identity.
class Device : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        window(-100, 100, -100, 100);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        const std::int32_t solid = 1;
        pen_set_line_style(&solid);
    }
    void window(double xmin, double xmax, double ymin, double ymax) {
        viewing_state v = viewing_state_get();
        v.xmin = xmin;
        v.xmax = xmax;
        v.ymin = ymin;
        v.ymax = ymax;
        viewing_state_set(v);
    }
    // A small aperture about the point: the window the pick looks through.
    void aperture(double x, double y, double half = 0.05) {
        window(x - half, x + half, y - half, y + half);
    }
    bool anything_sent() const { return !device.named("send_point").empty(); }
    std::vector<stroke> drawn() const { return strokes(device); }
};

}  // namespace drawn_shapes

// The class-196 axis through the class dispatch: in software its shaft, the two silhouettes of its
// cone and the base circle as the view sees them, with the hidden parts left out; with the device
// viewing, the axis shape; in perspective, the shared service's drawing; a zero axis draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "access/accessor_table.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/view_mapping.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"
#include "services/shared/point_capture.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

constexpr double AXIS_TEST_TOLERANCE = 1e-9;
// With a unit factor of 1 an axis of length 5 has a head of 0.5 and a base radius of 0.15.
constexpr double AXIS_TEST_HEAD = 0.5;
constexpr double AXIS_TEST_RADIUS = 0.15;

class AxisHandler : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
        saved_unit = view_mapping_settings_get().unit_factor;
        view_mapping_settings_get().unit_factor = 1.0;
        saved_mapping = view_mapping_get();
        view_look_along({0, 0, 1});
    }
    void TearDown() override {
        view_mapping_settings_get().unit_factor = saved_unit;
        view_mapping_edit() = saved_mapping;
        CurveDrawing::TearDown();
    }
    // A view rotation whose third row is the viewing direction (unit).
    static void view_look_along(const point& v) {
        double* r = view_mapping_edit().rotation;
        const double rows[9] = {1, 0, 0, 0, 1, 0, v[0], v[1], v[2]};
        std::copy(rows, rows + 9, r);
    }
    entity_tag axis(const point& from, const point& to) const {
        const entity_tag tag = entitydb_test::make(*model, CLASS_SILHOUETTE_PAIR.value);
        entitydb_test::append_reals(tag, access_keys::POINTS,
                                    {from[0], from[1], from[2], to[0], to[1], to[2]});
        return tag;
    }
    std::int32_t draw(entity_tag tag, double at[3]) {
        device.calls.clear();
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, CLASS_SILHOUETTE_PAIR.value, at, &status, &hit), 0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        return hit;
    }
    const entitydb_test::Model* model = nullptr;
    double saved_unit = 0.0;
    view_mapping_words saved_mapping{};
};

bool on_segment(const point& p, const point& a, const point& b) {
    const double length = distance(a, b);
    return std::abs(distance(a, p) + distance(p, b) - length) < 1e-7 * (1 + length);
}

// In software, every point sent lies on the shaft as far as it shows, on the base circle (where the
// silhouettes start) or at the apex (where they end); the shaft ends where the cone starts to hide
// it. Seen from the side the whole shaft, both silhouettes and the whole circle are drawn; seen
// from the apex only the circle (the shaft lies inside the cone); seen from the base the whole
// shaft and the circle; seen aslant the shaft stops short of the base and both silhouettes show.
TEST_F(AxisHandler, TheConeHidesWhatItCoversFromTheView) {
    struct Case {
        const char* what;
        point view, from, to;
        double shaft_reach;  // how far along the axis the shaft is drawn (0: not drawn)
        bool silhouettes;
        point at;
    };
    const double aslant = 4.5 - AXIS_TEST_RADIUS * 0.6 / 0.8;
    const Case cases[] = {
        {"from the side", {0, 0, 1}, {0, 0, 0}, {5, 0, 0}, 4.5, true, {0, 0, 0}},
        {"from the apex", {0, 0, 1}, {0, 0, 0}, {0, 0, 5}, 0, false, {}},
        {"from the base", {0, 0, 1}, {0, 0, 5}, {0, 0, 0}, 4.5, false, {0, 0, 5}},
        {"aslant", {0.6, 0, 0.8}, {0, 0, 0}, {5, 0, 0}, aslant, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_look_along(c.view);
        double at[3] = {7, 7, 7};
        EXPECT_EQ(draw(axis(c.from, c.to), at), 1);
        const double length = distance(c.from, c.to);
        point d = {};
        for (int k = 0; k < 3; ++k) d[k] = (c.to[k] - c.from[k]) / length;
        const auto along = [&](double s) {
            return point{c.from[0] + s * d[0], c.from[1] + s * d[1], c.from[2] + s * d[2]};
        };
        const point base = along(length - AXIS_TEST_HEAD), apex = along(length);
        std::size_t shaft = 0, silhouette = 0, circle = 0;
        bool shaft_end = false;
        for (const point& p : sent()) {
            if (c.shaft_reach > 0 && on_segment(p, c.from, along(c.shaft_reach))) {
                ++shaft;
                shaft_end = shaft_end || distance(p, along(c.shaft_reach)) < 1e-7;
                continue;
            }
            const double off_plane =
                (p[0] - base[0]) * d[0] + (p[1] - base[1]) * d[1] + (p[2] - base[2]) * d[2];
            if (std::abs(off_plane) < 1e-7 &&
                std::abs(distance(p, base) - AXIS_TEST_RADIUS) < 1e-7) {
                ++circle;
                continue;
            }
            // Otherwise only the apex, where both silhouettes end (they start on the circle).
            EXPECT_LT(distance(p, apex), 1e-7) << p[0] << ", " << p[1] << ", " << p[2];
            ++silhouette;
        }
        EXPECT_EQ(shaft, c.shaft_reach > 0 ? 2u : 0u);
        EXPECT_EQ(shaft_end, c.shaft_reach > 0);
        EXPECT_EQ(silhouette, c.silhouettes ? 2u : 0u);
        EXPECT_GE(circle, 3u);
        if (c.shaft_reach > 0)
            EXPECT_LT(std::hypot(at[0] - c.at[0], at[1] - c.at[1]), AXIS_TEST_TOLERANCE);
        else
            EXPECT_NEAR(std::hypot(at[0] - base[0], at[1] - base[1]), AXIS_TEST_RADIUS, 1e-7)
                << "the circle gives the point";
    }
}

// A zero axis draws and reports nothing (status 0, hit 0, the point untouched); an axis outside
// the window is not hit, but the collecting capture still gets its two points; the device path
// gives the point a fifth of the shaft along the axis; a perspective view drawn in software goes
// through the shared drawing, which hits at the shaft's visible start.
TEST_F(AxisHandler, ZeroAxesOutsideAxesDevicesAndPerspective) {
    double at[3] = {7, 7, 7};
    EXPECT_EQ(draw(axis({1, 1, 1}, {1, 1, 1}), at), 0);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(at[0], 7.0);

    pick_capture_start();
    EXPECT_EQ(draw(axis({50, 0, 0}, {55, 0, 0}), at), 0);
    const std::vector<captured_point> reports = pick_capture_stop();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].piece, 1);
    EXPECT_LT(distance({reports[0].first[0], reports[0].first[1], reports[0].first[2]}, {50, 0, 0}),
              AXIS_TEST_TOLERANCE);
    EXPECT_LT(
        distance({reports[0].second[0], reports[0].second[1], reports[0].second[2]}, {55, 0, 0}),
        AXIS_TEST_TOLERANCE);

    view_mapping_edit().perspective_on = 1;
    EXPECT_EQ(draw(axis({1, 0, 0}, {6, 0, 0}), at), 1);
    EXPECT_LT(distance({at[0], at[1], at[2]}, {1, 0, 0}), AXIS_TEST_TOLERANCE);
    ASSERT_FALSE(sent().empty());
    EXPECT_LT(distance(sent()[0], {1, 0, 0}), AXIS_TEST_TOLERANCE);
    view_mapping_edit().perspective_on = 0;

    device_does_viewing_set(1);
    EXPECT_EQ(draw(axis({1, 0, 0}, {6, 0, 0}), at), 1);
    EXPECT_LT(distance({at[0], at[1], at[2]}, {1 + 4.5 * 0.2, 0, 0}), AXIS_TEST_TOLERANCE);
    device_does_viewing_set(0);
}

}  // namespace

// Helpers of the curve drawing tests: a recording device open on a window of [-10, 10] square
// under the identity view, with a chord factor of 1 and a solid pen, and the points the device
// received.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/device.h"
#include "graphics/display/extents.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "services/gdevice/gdevice.h"

namespace pick_curve_test {

using point = std::array<double, 3>;

class CurveDrawing : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        device_options_defaults();  // before the device: the defaults close it
        RecordingDevice::SetUp();
        open();
        (void)tolerance_table_set();
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -10;
        v.xmax = v.ymax = 10;
        v.near_clip = v.far_clip = v.perspective = 0;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        view_chord_factor_set(1.0);
        const std::int32_t solid = 1;
        pen_set_line_style(&solid);
    }
    void TearDown() override {
        view_chord_factor_set(0.0);
        device_rational_words_set(-1, -1);
        device_options_defaults();
        display_matrix_depth_reset();
        RecordingDevice::TearDown();
    }
    // The device draws what the capability keys say (the options loaded from it).
    void device_draws(std::int32_t key) {
        device.capabilities[key] = 1;
        device_options_load();
    }
    // The points the device received, in order.
    std::vector<point> sent() const {
        std::vector<point> points;
        for (const gdev_call& call : device.named("send_point"))
            points.push_back({call.values[0], call.values[1], call.values[2]});
        return points;
    }
};

// The model the tests' entities are made in: made once, with the library, for every case of the
// test program.
inline const entitydb_test::Model& shared_model() {
    static const entitydb_test::Model model = [] {
        (void)display_test::displayed_entity(CLASS_LINE.value);
        return entitydb_test::model_current("pick curves");
    }();
    return model;
}

inline double distance(const point& a, const point& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

}  // namespace pick_curve_test

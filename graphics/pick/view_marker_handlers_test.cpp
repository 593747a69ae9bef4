// The view markers (class 52) and the anchored box (class 46) through the class dispatch on a
// recording device over the window [-10, 10].
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "access/accessor_table.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/view_markers.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class ViewMarkerHandlers : public pick_curve_test::CurveDrawing {
protected:
    struct Drawn {
        point at;
        std::int32_t status, hit;
    };
    static Drawn draw(entity_tag tag, model_class c) {
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, c.value, at, &status, &hit), 0);
        return {{at[0], at[1], at[2]}, status, hit};
    }
};

std::int32_t called_view = -1;

// A view marker calls the display side back: subtype 1 its second callback while the marker
// switch is on and the display side's current view is the current slot (not shown); subtype 2 its
// first while an active view object exists. Whether a callback ran or not, the marker gives
// status 2 and the point (0, 0, 0); it is hit when a callback ran.
TEST_F(ViewMarkerHandlers, AMarkerWhoseCallbackRanIsHitWithStatus2) {
    std::int32_t slot = 0;
    view_get_current(&slot);
    view_callback_a_set([](std::int32_t view) { called_view = 100 + view; });
    view_callback_b_set([](std::int32_t view) { called_view = 200 + view; });
    struct Case {
        std::int32_t subtype, marker_switch, current;
        bool active;
        std::int32_t hit, called;
    };
    const Case cases[] = {
        {1, 1, slot, false, 1, 200 + slot}, {1, 0, slot, false, 0, -1},
        {1, 1, slot + 1, false, 0, -1},     {2, 0, slot, true, 1, 100 + slot},
        {2, 0, slot, false, 0, -1},         {4, 1, slot, true, 0, -1},
    };
    const entitydb_test::Model& model = pick_curve_test::shared_model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype * 10 + c.marker_switch);
        called_view = -1;
        view_marker_state_get().marker_switch = c.marker_switch;
        view_marker_state_get().current_view = c.current;
        const entity_tag object = c.active ? entitydb_test::make(model, CLASS_POINT.value) : 0;
        active_view_set(slot, object);
        const Drawn d =
            draw(entitydb_test::make(model, CLASS_VIEW_MARKER.value, c.subtype), CLASS_VIEW_MARKER);
        EXPECT_EQ(d.status, PICK_STATUS_NONE);
        EXPECT_EQ(d.hit, c.hit);
        EXPECT_EQ(d.at, (point{0, 0, 0}));
        EXPECT_EQ(called_view, c.called);
    }
    view_callback_a_set(nullptr);
    view_callback_b_set(nullptr);
}

// An anchored box: its anchor in the window is projected into the point; the box, a cube of the
// view-scaled size about the anchor, is drawn as three strokes whose every point is a corner of
// the cube or the anchor; hit ends as the visibility of the sixth corner. An anchor outside the
// window gives hit 0 and draws nothing.
TEST_F(ViewMarkerHandlers, AnAnchoredBoxIsDrawnAboutItsAnchor) {
    double size = 0.0;
    const double box = 4.0;
    view_scaled_length(&box, &size);
    const entitydb_test::Model& model = pick_curve_test::shared_model();
    struct Case {
        point anchor;
        std::int32_t hit;
    };
    // The sixth corner lies at +x, -y, +z of the anchor.
    const Case cases[] = {{{1, 2, 0}, 1}, {{10 - size / 4, 0, 0}, 0}, {{30, 0, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor[0]);
        device.calls.clear();
        const entity_tag tag = entitydb_test::make(model, CLASS_SCREEN_BOX.value);
        entitydb_test::append_reals(tag, access_keys::POINTS, {c.anchor[0], c.anchor[1], 0});
        const Drawn d = draw(tag, CLASS_SCREEN_BOX);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, c.hit);
        if (c.anchor[0] > 10) {
            EXPECT_TRUE(sent().empty());
            continue;
        }
        EXPECT_LT(distance(d.at, c.anchor), 1e-12);
        ASSERT_FALSE(sent().empty());
        for (const point& p : sent()) {
            if (std::fabs(p[0]) >= 10 - 1e-9) continue;  // cut at the window's bound
            const bool anchor = distance(p, c.anchor) < 1e-9;
            const bool corner = std::fabs(std::fabs(p[0] - c.anchor[0]) - size / 2) < 1e-9 &&
                                std::fabs(std::fabs(p[1] - c.anchor[1]) - size / 2) < 1e-9 &&
                                std::fabs(std::fabs(p[2]) - size / 2) < 1e-9;
            EXPECT_TRUE(anchor || corner) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

}  // namespace

// The planar compound (class 14): its items, each a curve drawn over its parameter range in the
// compound's plane with an arrowhead, the first with its start mark. The item routines of
// item_tests.cpp draw them; a visible curve makes the compound hit, the first item's visible arrow
// also gives its point.
#include <algorithm>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/pick.h"
#include "services/shared/planar_items.h"
#include "services/shared/point_capture.h"

namespace {

// The item's placement in the model: the item frame (axes by rows, then origin, in the plane's
// terms) taken through the plane frame (the same layout).
void planar_compose(const double plane[12], const double item[12], double out[12]) {
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            double v = i == 3 ? plane[9 + k] : 0.0;
            for (int j = 0; j < 3; ++j) v += item[3 * i + j] * plane[3 * j + k];
            out[3 * i + k] = v;
        }
}

// Point capture held off while a test draws, when the capture service collects.
class PlanarCapture {
public:
    explicit PlanarCapture(bool collecting) : suspended_(collecting) {
        if (suspended_) pick_capture_suspend();
    }
    ~PlanarCapture() {
        if (suspended_) pick_capture_resume();
    }
    PlanarCapture(const PlanarCapture&) = delete;
    PlanarCapture& operator=(const PlanarCapture&) = delete;

private:
    bool suspended_;
};

}  // namespace

std::int32_t pick_class_14(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    const bool collecting = pick_report_active() != 0;
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    std::int32_t ints[CLASS14_PLANE_INTS];
    double plane[12], a[4], b[2];
    (void)class14_plane_record_get(tag, ints, plane, a, b);
    std::int32_t count = 0;
    (void)class14_item_count(tag, &count);
    if (class14_items_check(tag, count) == 0) return 0;
    for (std::int32_t e = 1; e <= count; ++e) {
        entity_tag curve = 0;
        std::int32_t kind = 0, arrow = 0, one_wing = 0;
        double range[2], arrow_item[4], item_frame[12], placement[12];
        (void)class14_record_get(tag, &e, &curve, &kind, &arrow, &range[0], &range[1], arrow_item,
                                 &one_wing, arrow_item + 2, item_frame);
        planar_compose(plane, item_frame, placement);
        const entity_tag replacement = class14_item_curve_resolve(tag, e, &curve);
        const entity_tag drawn = replacement != 0 ? replacement : curve;
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double geometry[CURVE_GEOMETRY_DOUBLES] = {};
        (void)curve_record_load(&drawn, header, geometry);
        // An arc or a conic brings its own orientation: the curve test draws under it.
        compound_placement_apply(placement, placement + 9);
        {
            const PlanarCapture held(collecting);
            double end[3];
            std::int32_t visible = 0;
            (void)compound_item_curve_test(range, geometry, header, end, &visible);
            if (visible != 0) *hit = 1;
        }
        if (e == 1) {
            const PlanarCapture held(collecting);
            compound_start_mark_draw(header, geometry, item_frame, placement);
        }
        compound_placement_restore();
        double arrow_point[3];
        std::int32_t arrow_visible = 0;
        compound_arrow_test(tag, placement, arrow_item, &one_wing, arrow_point, &arrow_visible);
        if (e == 1 && arrow_visible != 0) {
            std::copy(arrow_point, arrow_point + 3, point);
            *hit = 1;
        }
        // A replacement curve drawn for the item is marked changed (plainly: it is not shown).
        const std::int32_t plain = 0;
        if (replacement != 0) entity_mark_changed_ref(&replacement, &plain);
    }
    return 0;
}

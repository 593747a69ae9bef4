// The shape symbols (class 86) and the arrow symbols (classes 88, 90, 98 and 99) through the
// class dispatch on a recording device over the window [-10, 10] under the identity view: where
// their parts lie, when they are hit and at which point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "access/entity_names.h"
#include "access/symbol_records.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/view_mapping.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/symbol_tests.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

constexpr double KINDS_PI = std::numbers::pi;
constexpr model_class SHAPE = CLASS_SHAPE_SYMBOL;
constexpr model_class ARROW_B{CLASS_SHAPE_SYMBOL.value + 2};     // 88
constexpr model_class LINE_ARROW = CLASS_GROUPED_LAST;           // 90
constexpr model_class ARROW_A{CLASS_GROUPED_B_FIRST.value + 1};  // 98
constexpr model_class TURN_ARROW = CLASS_GROUPED_B_LAST;         // 99
constexpr point NO_POINT = {PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE};

class SymbolKinds : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
        view_mapping_settings_get().unit_factor = 1.0;
    }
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
    // A symbol of the class and subtype with its points (and frames, scale and words).
    entity_tag symbol(model_class c, std::int32_t subtype, std::vector<double> points,
                      std::int32_t word = 0, double scale = 1.0, std::int32_t label = 0,
                      std::int32_t representation = 0, double value = 0.0) const {
        annotation_symbol record{};
        record.point_count = static_cast<std::int32_t>(points.size() / 3);
        std::copy(points.begin(), points.end(), record.points);
        record.frame_count = 2;
        const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(axes, axes + 9, record.frames);
        std::copy(axes, axes + 9, record.frames + 9);
        record.scale = scale;
        record.word = word;
        record.label_flag = label;
        record.representation_kind = representation;
        record.representation_value = value;
        const entity_tag tag = entitydb_test::make(*model, c.value, subtype);
        symbol_record_put(tag, record);
        return tag;
    }
    const entitydb_test::Model* model = nullptr;
};

// Every kind: kinds 1 and 2 draw nothing and keep the point of no point, even with the label
// flag; every other kind draws its parts and is hit at its origin; kinds 0 and 25, outside the
// table, draw exactly what kind 3 draws. The geometry block: the other end (kinds 11 and 12) and
// two axis lines, each 2 from the origin (kinds 17 to 20).
TEST_F(SymbolKinds, EveryKindIsHitAtItsOriginAndKindsOutsideTheTableAreKind3) {
    const point origin = {1, 2, 0};
    const std::vector<double> points = {origin[0], origin[1], origin[2], 3, 2, 0, 0, 1,
                                        0,         1,         4,         0, 1, 0, 0};
    device.calls.clear();
    (void)draw(symbol(SHAPE, 0, points, 3, 1.0, /*label=*/1), SHAPE);
    const std::vector<point> kind3 = sent();
    for (std::int32_t kind = 0; kind <= 25; ++kind) {
        SCOPED_TRACE(kind);
        device.calls.clear();
        const Drawn d = draw(symbol(SHAPE, 0, points, kind, 1.0, /*label=*/1), SHAPE);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        if (kind == 1 || kind == 2) {
            EXPECT_EQ(d.hit, 0);
            EXPECT_EQ(d.at, NO_POINT);
            EXPECT_TRUE(sent().empty());
            continue;
        }
        EXPECT_EQ(d.hit, 1);
        EXPECT_LT(distance(d.at, origin), 1e-12);
        EXPECT_FALSE(sent().empty());
        if (kind == 0 || kind == 25) {
            EXPECT_EQ(sent(), kind3);
        }
    }
}

// A ring stack whose rings cross the window's right bound while its origin lies beyond it: every
// drawn point inside the window lies on the cylinder of radius s/2 about the origin's axis; the
// symbol is not hit and its point is the window end of the last part that showed: the generator at
// the angle pi, the only one inside, whose top is at the origin's x less the radius.
TEST_F(SymbolKinds, RingsCrossingTheWindowWithTheOriginOutsideAreNotHit) {
    const point origin = {10.6, 0, 0};
    const double s = 2.0, radius = s * SYMBOL_RING_RADIUS;
    const Drawn d = draw(symbol(SHAPE, 0, {origin[0], origin[1], origin[2]}, 3, s), SHAPE);
    EXPECT_EQ(d.hit, 0);
    EXPECT_NEAR(d.at[0], origin[0] - radius, 1e-9);
    EXPECT_NEAR(d.at[1], 0.0, 1e-9);
    ASSERT_FALSE(sent().empty());
    // Points on the window's bound are where a ring's chord was cut: they lie on the chord.
    for (const point& p : sent())
        if (p[0] < 10 - 1e-9) {
            EXPECT_NEAR(std::hypot(p[0] - origin[0], p[1]), radius, 1e-6);
        }
}

// The label: the symbol's name drawn up and right of the origin by half the label height; a
// symbol without the label flag draws no text.
TEST_F(SymbolKinds, TheLabelIsTheNameBesideTheOrigin) {
    static std::vector<point> texts;
    texts.clear();
    static const pick_recorder recorder = {
        nullptr, nullptr,
        [](const double* position, double, double, const char*, std::int32_t count) {
            if (count == 2) texts.push_back({position[0], position[1], position[2]});
        }};
    pick_recorder_set(&recorder);
    double height = 0.0;
    pick_length_to_view(&SYMBOL_LABEL_SIZE, &height);
    for (const std::int32_t label : {1, 0}) {
        SCOPED_TRACE(label);
        texts.clear();
        const entity_tag tag = symbol(SHAPE, 0, {1, 2, 0}, 5, 1.0, label);
        std::int32_t created = 0;
        entity_name_set(tag, "S1", 2, &created);
        (void)draw(tag, SHAPE);
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(label));
        if (label == 1) {
            EXPECT_LT(distance(texts[0], {1 + height / 2, 2 + height / 2, 0}), 1e-12);
        }
    }
    pick_recorder_set(nullptr);
}

// The three-quarter arc of class 99 about its point: from 0 to 3 pi / 2, or from -pi/2 to pi when
// its representation value is negative; the radius 2 s, s the stored scale for subtype 2 and the
// neutral 1.0 for a subtype that keeps none. Every drawn point at that radius lies within the
// arc's angles and the arc reaches both of its ends.
TEST_F(SymbolKinds, TheTurnArrowsArcCoversItsAngles) {
    struct Case {
        std::int32_t subtype, representation;
        double value, scale, radius, a0, a1;
    };
    const Case cases[] = {
        {3, 0, 0.0, 0.5, 2.0, 0.0, 1.5 * KINDS_PI},
        {3, 1, -1.0, 0.5, 2.0, -0.5 * KINDS_PI, KINDS_PI},
        {2, 1, 1.0, 0.5, 1.0, 0.0, 1.5 * KINDS_PI},
        {2, 1, -2.0, 2.0, 4.0, -0.5 * KINDS_PI, KINDS_PI},
    };
    const point p = {1, -1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype * 10 + c.representation);
        device.calls.clear();
        const entity_tag tag = symbol(TURN_ARROW, c.subtype, {p[0], p[1], p[2]}, 0, c.scale,
                                      /*label=*/0, c.representation, c.value);
        const Drawn d = draw(tag, TURN_ARROW);
        EXPECT_EQ(d.hit, 1);
        EXPECT_LT(distance(d.at, p), 1e-12);
        double lowest = 10, highest = -10;
        for (const point& q : sent()) {
            if (std::fabs(std::hypot(q[0] - p[0], q[1] - p[1]) - c.radius) > 1e-6) continue;
            double a = std::atan2(q[1] - p[1], q[0] - p[0]);
            if (a < c.a0 - 1e-9) a += 2 * KINDS_PI;
            EXPECT_LE(a, c.a1 + 1e-9);
            lowest = std::min(lowest, a);
            highest = std::max(highest, a);
        }
        EXPECT_NEAR(lowest, c.a0, 1e-6);
        EXPECT_NEAR(highest, c.a1, 1e-6);
    }
}

// The subtypes that are not drawn (class 88 subtypes 6 and 7, class 90 subtype 2) show their
// message and draw nothing: hit 0, status 0, the point of no point.
TEST_F(SymbolKinds, SubtypesWithoutADirectionAreRefusedUndrawn) {
    const struct {
        model_class c;
        std::int32_t subtype;
    } cases[] = {{ARROW_B, 6}, {ARROW_B, 7}, {LINE_ARROW, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c.value * 10 + c.subtype);
        device.calls.clear();
        const Drawn d = draw(symbol(c.c, c.subtype, {1, 1, 0, 4, 1, 0}), c.c);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, 0);
        EXPECT_EQ(d.at, NO_POINT);
        EXPECT_TRUE(sent().empty());
    }
}

// The line arrows: the line from the first to the second point (moved apart by the unit factor
// along the frame's first axis when they coincide, for class 88 subtype 2 and class 98 subtype
// 7), hit at the first point; a first point outside the window gives hit 0 and the window end of
// the line's last visible stroke.
TEST_F(SymbolKinds, LineArrowsRunFromTheirFirstToTheirSecondPoint) {
    struct Case {
        model_class c;
        std::int32_t subtype;
        point first, second;
        point line_from, line_to;  // the line drawn
        std::int32_t hit;
    };
    const Case cases[] = {
        {LINE_ARROW, 1, {1, 1, 0}, {5, 1, 0}, {1, 1, 0}, {5, 1, 0}, 1},
        {ARROW_A, 6, {-2, 3, 0}, {2, 3, 0}, {-2, 3, 0}, {2, 3, 0}, 1},
        {ARROW_B, 1, {0, -4, 0}, {0, 4, 0}, {0, -4, 0}, {0, 4, 0}, 1},
        {ARROW_B, 2, {3, 3, 0}, {3, 3, 0}, {2.5, 3, 0}, {3.5, 3, 0}, 1},
        {ARROW_A, 7, {3, 3, 0}, {3, 3, 0}, {2.5, 3, 0}, {3.5, 3, 0}, 1},
        {LINE_ARROW, 1, {14, 2, 0}, {6, 2, 0}, {14, 2, 0}, {6, 2, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c.value * 10 + c.subtype);
        device.calls.clear();
        const entity_tag tag =
            symbol(c.c, c.subtype,
                   {c.first[0], c.first[1], c.first[2], c.second[0], c.second[1], c.second[2]});
        const Drawn d = draw(tag, c.c);
        EXPECT_EQ(d.hit, c.hit);
        ASSERT_FALSE(sent().empty());
        // Every point of the line (the head, with direction flag 0, is not drawn) lies on it.
        const double length = distance(c.line_from, c.line_to);
        for (const point& q : sent())
            EXPECT_NEAR(distance(q, c.line_from) + distance(q, c.line_to), length, 1e-9);
        if (c.hit == 1) {
            EXPECT_LT(distance(d.at, c.line_from), 1e-12);
        } else {
            // The line leaves the window at x = 10: its visible piece ends there or at its end.
            EXPECT_NEAR(d.at[1], c.line_to[1], 1e-9);
            EXPECT_LE(d.at[0], 10 + 1e-9);
        }
    }
}

}  // namespace

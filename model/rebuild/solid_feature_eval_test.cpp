// The evaluation of solid features on the real store and kernel: how many inputs each sub-kind
// declares, where the linear, angular and taper handles stand against the feature's profile and
// frame, the tube's handle direction across its path, the frame with the viewer's extreme origin,
// and distances from a point to kernel bodies with the nearest of several.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "model/features/body_records.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_feature_eval.h"
#include "model/rebuild/solid_op.h"
#include "services/features/evaluator_inputs.h"
#include "services/kernel/kernel.h"

namespace {

using EvalPoint = std::array<double, 3>;

EvalPoint eval_item_point(const persistent_object* item, std::int32_t word) {
    return {object_double(item, word), object_double(item, word + 2),
            object_double(item, word + 4)};
}
EvalPoint eval_minus(const EvalPoint& a, const EvalPoint& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double eval_length(const EvalPoint& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}
double eval_dot(const EvalPoint& a, const EvalPoint& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void eval_expect_near(const EvalPoint& got, const EvalPoint& want, const char* what) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " " << k;
}

class SolidFeatureEvaluation : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        nodes_test::CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    static entity_tag line(EvalPoint from, EvalPoint to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    // The rectangle 0..10 x 0..5 in z = 0, its sides in order from the origin.
    static std::vector<entity_tag> rectangle() {
        return {line({0, 0, 0}, {10, 0, 0}), line({10, 0, 0}, {10, 5, 0}),
                line({10, 5, 0}, {0, 5, 0}), line({0, 5, 0}, {0, 0, 0})};
    }
    // A body record of the entities, under the word of the definition.
    void record_of(persistent_object* definition, std::int32_t word,
                   const std::vector<entity_tag>& entities, std::uint32_t flags = 0) {
        persistent_object* record = object_create_current(body_record_class());
        object_ref_set(record, BODY_RECORD_PRINCIPAL,
                       block_of(std::vector<std::uint32_t>(entities.begin(), entities.end())));
        object_word_set(record, BODY_RECORD_FLAGS, flags);
        object_ref_set(definition, word, record);
    }
    // A solid feature of the sub-kind with its stored frame, pair A (and for group 1 the taper
    // angle C) and the profile in its second body record.
    persistent_object* feature(std::int32_t sub_kind, EvalPoint origin, EvalPoint direction,
                               double a0, double a1, double taper = 0.0,
                               const std::vector<entity_tag>& profile = rectangle()) {
        persistent_object* made =
            rebuild_test::solid_feature_of(node(1, type_name_t7.text), sub_kind);
        persistent_object* definition = object_ref(made, NODE_DEFINITION);
        const bool framed =
            solid_sub_kind_is_group1(sub_kind) || solid_sub_kind_is_group2(sub_kind);
        for (std::int32_t k = 0; k < 3 && framed; ++k) {
            object_double_set(definition, SOLID_ORIGIN + 2 * k,
                              origin[static_cast<std::size_t>(k)]);
            object_double_set(definition, SOLID_DIRECTION + 2 * k,
                              direction[static_cast<std::size_t>(k)]);
        }
        const std::int32_t pair = sub_kind == 400                      ? SOLID_ORIGIN
                                  : solid_sub_kind_is_group2(sub_kind) ? SOLID_GROUP2_BLOCK
                                                                       : SOLID_GROUP1_BLOCK;
        object_ref_set(definition, pair, rebuild_test::parameter(a0));
        object_ref_set(definition, pair + 1, rebuild_test::parameter(a1));
        if (solid_sub_kind_is_group1(sub_kind))
            object_ref_set(definition, SOLID_GROUP1_BLOCK + 4, rebuild_test::parameter(taper));
        record_of(definition, SOLID_SECOND_BODY, profile);
        return made;
    }
    // The items an evaluation declares, and their number.
    struct Evaluated {
        std::int32_t count;
        std::array<persistent_object*, 3> items;
    };
    static Evaluated evaluate(persistent_object* node) {
        const evaluator_context view{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, 0.0, 1.0};
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        std::int32_t status = -1;
        Evaluated out{solid_feature_evaluate(node, &view, slots.data(), &status), {}};
        EXPECT_EQ(status, 0);
        for (std::int32_t k = 0; k < out.count && k < 3; ++k)
            out.items[static_cast<std::size_t>(k)] = evaluator_input_at(slots.data(), k);
        return out;
    }
    static constexpr double size = SOLID_HANDLE_SIZE;  // the view's scale is 1
};

// Sweeps along their frame declare their two distances and the taper, turns their two angles,
// tubes their two radii; the other sub-kinds show nothing.
TEST_F(SolidFeatureEvaluation, EachSubKindDeclaresItsOwnInputs) {
    const struct {
        std::int32_t sub_kind;
        std::int32_t declared;
    } cases[] = {{101, 3}, {102, 3}, {103, 3}, {201, 2}, {105, 0},
                 {106, 0}, {202, 0}, {300, 0}, {100, 0}};
    for (const auto& c : cases) {
        persistent_object* made = feature(c.sub_kind, {0, 0, 0}, {0, 0, 1}, 10, 4);
        EXPECT_EQ(evaluate(made).count, c.declared) << c.sub_kind;
    }
}

// A sweep's two linear handles start beside the profile's point nearest the viewer, lifted towards
// the viewer, and run along the sweep direction by the two distances; a distance of exactly 0 is
// shown as 1e-4. Each item shows its own parameter.
TEST_F(SolidFeatureEvaluation, LinearHandlesRunAlongTheSweepFromTheProfile) {
    persistent_object* made = feature(101, {0, 0, 0}, {0, 0, 1}, 10, 0);
    const Evaluated out = evaluate(made);
    ASSERT_EQ(out.count, 3);
    persistent_object* definition = object_ref(made, NODE_DEFINITION);
    const double lifts[2] = {SOLID_HANDLE_FIRST_OFFSET, SOLID_HANDLE_SECOND_OFFSET};
    const double lengths[2] = {10.0, SOLID_HANDLE_MIN_VALUE};
    for (std::size_t k = 0; k < 2; ++k) {
        const persistent_object* item = out.items[k];
        ASSERT_NE(item, nullptr);
        const EvalPoint anchor = eval_item_point(item, EVALUATOR_INPUT_ANCHOR);
        // The rectangle's corner (10, 0, 0) is the first of its starts farthest along the view.
        eval_expect_near(anchor, {10 + size * SOLID_HANDLE_LENGTH_FACTOR * lifts[k], 0, 0},
                         "anchor");
        eval_expect_near(eval_minus(eval_item_point(item, EVALUATOR_INPUT_END), anchor),
                         {0, 0, lengths[k]}, "along the sweep");
        EXPECT_EQ(object_ref(item, EVALUATOR_INPUT_VALUE),
                  object_ref(definition, SOLID_GROUP1_BLOCK + static_cast<std::int32_t>(k)));
    }
    EXPECT_EQ(object_ref(out.items[2], EVALUATOR_INPUT_VALUE),
              object_ref(definition, SOLID_GROUP1_BLOCK + 4));
}

// The taper handle stands on the profile side nearest the viewer: its anchor on that side's middle,
// its legs |h| long (h the first distance) when that reaches the handle size, else the handle size
// long pointing back against the sweep; the arc leg leans from the end leg by the taper angle.
TEST_F(SolidFeatureEvaluation, TheTaperHandleLegsFollowTheDistanceAndTheAngle) {
    const struct {
        const char* what;
        double distance, angle;
        double leg;        // the length of both legs
        double end_along;  // the end point's offset from the anchor along the sweep
    } cases[] = {
        {"a distance beyond the handle size", 30, 30, 30, 30},
        {"a distance within it", 10, 30, size, -size},
        {"no taper", 10, 0, size, -size},
    };
    for (const auto& c : cases) {
        persistent_object* made = feature(101, {0, 0, 0}, {0, 0, 1}, c.distance, 2, c.angle);
        const persistent_object* item = evaluate(made).items[2];
        ASSERT_NE(item, nullptr) << c.what;
        EXPECT_EQ(object_word(item, EVALUATOR_INPUT_STATE),
                  static_cast<std::uint32_t>(evaluator_state_shown))
            << c.what;
        const EvalPoint anchor = eval_item_point(item, EVALUATOR_INPUT_ANCHOR);
        eval_expect_near(anchor, {0, 2.5, 0}, c.what);
        const EvalPoint end = eval_minus(eval_item_point(item, EVALUATOR_INPUT_END), anchor);
        const EvalPoint arc = eval_minus(eval_item_point(item, EVALUATOR_INPUT_ARC), anchor);
        eval_expect_near(end, {0, 0, c.end_along}, c.what);
        EXPECT_NEAR(eval_length(arc), c.leg, 1e-9) << c.what;
        const double phi = c.angle * std::numbers::pi / 180.0;
        EXPECT_NEAR(eval_dot(arc, end) / (c.leg * c.leg), std::cos(phi), 1e-9) << c.what;
        // The arc leg stays in the plane of the sweep direction and the side's normal.
        EXPECT_NEAR(arc[1], 0.0, 1e-9) << c.what;
    }
}

// A sweep whose profile has no side across its direction shows no taper handle.
TEST_F(SolidFeatureEvaluation, NoSideAcrossTheSweepSwitchesTheTaperHandleOff) {
    // The profile stands in the plane y = 0 and both its sides lean into the sweep direction x.
    persistent_object* made = feature(101, {0, 0, 0}, {1, 0, 0}, 10, 0, 5,
                                      {line({0, 0, 0}, {3, 0, 4}), line({3, 0, 4}, {6, 0, 0})});
    const persistent_object* item = evaluate(made).items[2];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(object_word(item, EVALUATOR_INPUT_STATE),
              static_cast<std::uint32_t>(evaluator_state_off));
}

// A turn's two angular handles sit on its axis at the foot of the profile's point farthest from
// it: the first reaches that point and its arc point is turned about the axis by the first angle,
// the second has a leg of the leg factor turned by the second angle; all lifted towards the viewer.
TEST_F(SolidFeatureEvaluation, AngularHandlesTurnAboutTheAxis) {
    // The axis is the line x = -5 in z = 0, along y.
    persistent_object* made = feature(201, {-5, 0, 0}, {0, 1, 0}, 90, 45);
    const Evaluated out = evaluate(made);
    ASSERT_EQ(out.count, 2);
    const EvalPoint lift = {size * SOLID_HANDLE_LENGTH_FACTOR * SOLID_HANDLE_FIRST_OFFSET, 0, 0};
    const struct { double angle, leg; } items[2] = {{90, 1.0}, {45, SOLID_HANDLE_LEG_FACTOR}};
    for (std::size_t k = 0; k < 2; ++k) {
        const persistent_object* item = out.items[k];
        ASSERT_NE(item, nullptr);
        const EvalPoint anchor = eval_minus(eval_item_point(item, EVALUATOR_INPUT_ANCHOR), lift);
        // The farthest start from the axis is (10, 0, 0) (15 away); its foot is (-5, 0, 0).
        eval_expect_near(anchor, {-5, 0, 0}, "foot");
        const EvalPoint end =
            eval_minus(eval_minus(eval_item_point(item, EVALUATOR_INPUT_END), lift), anchor);
        const EvalPoint arc =
            eval_minus(eval_minus(eval_item_point(item, EVALUATOR_INPUT_ARC), lift), anchor);
        eval_expect_near(end, {15 * items[k].leg, 0, 0}, "leg");
        EXPECT_NEAR(eval_length(arc), 15 * items[k].leg, 1e-9);
        EXPECT_NEAR(arc[1], 0.0, 1e-9) << "the arc point stays across the axis";
        EXPECT_NEAR(eval_dot(arc, end) / (eval_length(end) * eval_length(arc)),
                    std::cos(items[k].angle * std::numbers::pi / 180.0), 1e-9);
    }
}

// The tube's handles run across its path: the largest component of the path's tangent decides
// (a tie keeps the lower), and the reversed flag of the path record takes the end tangent.
TEST_F(SolidFeatureEvaluation, TubeHandlesRunAcrossThePath) {
    const double r = std::sqrt(0.5);
    const struct {
        const char* what;
        EvalPoint tangent, direction;
    } perpendiculars[] = {{"along z", {0, 0, 1}, {1, 0, 0}},
                          {"a tie of x and y", {r, r, 0}, {-r, r, 0}},
                          {"along x", {1, 0, 0}, {0, 1, 0}},
                          {"mostly y", {0.1, -0.9, 0.2}, {0, -0.2, -0.9}}};
    for (const auto& c : perpendiculars) {
        EvalPoint direction{};
        tangent_perpendicular(c.tangent.data(), direction.data());
        eval_expect_near(direction, c.direction, c.what);
    }
    const struct {
        const char* what;
        EvalPoint from, to;
        std::uint32_t flags;
        EvalPoint along;
    } tubes[] = {{"a path along z", {0, 0, 0}, {0, 0, 8}, 0, {1, 0, 0}},
                 {"a path along x and y", {0, 0, 0}, {4, 4, 0}, 0, {-r, r, 0}},
                 {"a reversed path", {0, 0, 0}, {4, 4, 0}, SOLID_BODY_RECORD_REVERSED, {-r, r, 0}}};
    for (const auto& c : tubes) {
        persistent_object* made = feature(400, {}, {}, 3, 1);
        record_of(object_ref(made, NODE_DEFINITION), SOLID_FIRST_BODY, {line(c.from, c.to)},
                  c.flags);
        const Evaluated out = evaluate(made);
        ASSERT_EQ(out.count, 2) << c.what;
        const EvalPoint anchor = eval_item_point(out.items[0], EVALUATOR_INPUT_ANCHOR);
        const EvalPoint end = eval_item_point(out.items[0], EVALUATOR_INPUT_END);
        eval_expect_near(eval_minus(end, anchor), {3 * c.along[0], 3 * c.along[1], 3 * c.along[2]},
                         c.what);
    }
}

// The extreme frame keeps the stored frame but moves a sweep's origin to the profile start that
// lies farthest along the current view's first axis; a turn keeps its origin.
TEST_F(SolidFeatureEvaluation, TheExtremeFrameMovesASweepsOriginTowardsTheViewer) {
    const struct {
        std::int32_t sub_kind;
        EvalPoint origin;
    } cases[] = {{101, {10, 0, 0}}, {103, {10, 0, 0}}, {201, {-5, 0, 0}}};
    for (const auto& c : cases) {
        persistent_object* made = feature(c.sub_kind, {-5, 0, 0}, {0, 0, 1}, 10, 0);
        EvalPoint origin{}, direction{};
        feature_frame_extreme_get(made, origin.data(), direction.data());
        eval_expect_near(origin, c.origin, "origin");
        eval_expect_near(direction, {0, 0, 1}, "direction");
    }
}

// Distances from a point to kernel bodies in model or kernel units, and the nearest live body
// nearer than 500: dead tags are passed over, and bodies all beyond 500 give index -1.
TEST_F(SolidFeatureEvaluation, TheNearestEntityIsTheClosestLiveOneWithin500) {
    unit_factors_set(0.5, 2.0);  // a kernel length of 2 is a model length of 1
    const auto block_at = [](double x) {
        const double corner[3] = {x, 0, 0}, extent[3] = {1, 1, 1};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, extent, &made), 0);
        return made;
    };
    const kernel_tag near = block_at(10), nearer = block_at(6), far = block_at(2000),
                     farther = block_at(3000);
    kernel_tag dead = block_at(4);
    std::int32_t error = -1;
    kernel_delete_a(&dead, &error);
    ASSERT_EQ(error, 0);
    const double point[3] = {1, 0.5, 0.5};  // kernel (2, 1, 1)
    double foot[3] = {};
    EXPECT_NEAR(point_entity_distance(0, point, nearer, foot), 2.0, 1e-9);
    eval_expect_near({foot[0], foot[1], foot[2]}, {3, 0.5, 0.5}, "foot in model units");
    EXPECT_NEAR(point_entity_distance(1, point, nearer, foot), 5.0, 1e-9);
    eval_expect_near({foot[0], foot[1], foot[2]}, {6, 0.5, 0.5}, "foot in kernel units");

    const struct {
        const char* what;
        std::vector<kernel_tag> entities;
        std::int32_t index;
    } cases[] = {{"the nearer second", {near, nearer, far}, 1},
                 {"a dead tag passed over", {dead, near}, 1},
                 {"all beyond 500", {far, farther}, -1},
                 {"none", {}, -1}};
    for (const auto& c : cases) {
        std::int32_t index = -2;
        kernel_tag found = -1;
        nearest_entity_find(0, point, static_cast<std::int32_t>(c.entities.size()),
                            c.entities.data(), &index, &found);
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(found, c.index < 0 ? 0 : c.entities[static_cast<std::size_t>(c.index)]) << c.what;
    }
}

}  // namespace

namespace {

// A taper turns the faces of the feature's children outside its two edge slots about the plane
// through its stored origin across its stored direction: the sides of a 10 x 10 x 4 block lean in
// by the angle over the block's bottom, which stays. No taper changes nothing; a feature without
// children has no taper links; a turn takes no taper.
TEST_F(SolidFeatureEvaluation, TheTaperTurnsTheSideFacesAboutTheStoredPlane) {
    const struct {
        const char* what;
        std::int32_t sub_kind;
        double angle;
        bool children;
        message_code status;
        double shrink;  // of the top on each side
    } cases[] = {
        {"a taper of 5 degrees", 101, 5, true, 0, 4 * std::tan(5 * std::numbers::pi / 180)},
        {"no taper", 101, 0, true, 0, 0},
        {"no children", 102, 5, false, SOLID_ANGLE_NO_LINKS, 0},
        {"a turn", 201, 5, true, 0, 0},
    };
    for (const auto& c : cases) {
        persistent_object* made = feature(c.sub_kind, {0, 0, 0}, {0, 0, 1}, 4, 0, c.angle);
        const double corner[3] = {0, 0, 0}, extent[3] = {10, 10, 4};
        kernel_tag block = 0;
        ASSERT_EQ(kernel_block_make(corner, extent, &block), 0);
        std::int32_t side_slot = 3;
        for (const kernel_tag face : rebuild_test::faces_of(block)) {
            if (!c.children) break;
            const auto box = nodes_test::box_of(face);
            const bool bottom = box[5]<1e-9, top = box[2]> 4 - 1e-9;
            persistent_object* link = nullptr;
            (void)link_lookup_or_create(made, bottom ? 1 : top ? 2 : side_slot++, 0, &link);
            node_reference_set(link, face);
        }
        message_code status = -1;
        solid_feature_angle_apply(made, &status);
        EXPECT_EQ(status, c.status) << c.what;
        const auto box = nodes_test::box_of(block);
        const std::array<double, 6> whole = {0, 0, 0, 10, 10, 4};
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(box[k], whole[k], 1e-6) << c.what;
        const double a = 10, b = 10 - 2 * c.shrink;
        EXPECT_NEAR(rebuild_test::volume_of(block), 4.0 / 3.0 * (a * a + a * b + b * b), 1e-6)
            << c.what;
    }
}

}  // namespace

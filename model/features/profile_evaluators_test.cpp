// The evaluators of profile features and service bodies on the real store and entity database: a
// profile of line entities linked to the node's entity, the stored kinds that declare nothing, two
// or three items, a sweep length of 0 shown as 0.0001, an empty profile's items switched off and
// its extreme point not found, and the primitive bodies' frustum apex and visible box corner.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "model/features/curve_creation.h"
#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/evaluator_members.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_links.h"
#include "testsupport/class_module_double.h"

namespace {

using namespace evaluator_constants;

constexpr double near = 1e-9;

evaluator_vec anchor_of(const persistent_object* item) {
    return evaluator_item_point(item, EVALUATOR_INPUT_ANCHOR);
}
evaluator_vec end_of(const persistent_object* item) {
    return evaluator_item_point(item, EVALUATOR_INPUT_END);
}
void expect_vec(const evaluator_vec& got, const evaluator_vec& want, const std::string& what) {
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], near) << what << " [" << k << "]";
}

class ProfileEvaluators : public nodes_test::CurrentContainer {
protected:
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    static std::uint32_t line(const evaluator_vec& from, const evaluator_vec& to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    static std::uint32_t circle(const evaluator_vec& centre, double radius) {
        const double normal[3] = {0, 0, 1};
        entity_tag made = 0;
        circle_entity_create(centre.data(), normal, radius, &made);
        return made;
    }
    // A profile feature of the stored kind swept along z, its values first and second, its
    // profile the curves given (linked to the node's entity).
    persistent_object* profile_node(double kind, double first, double second,
                                    const std::vector<std::uint32_t>& curves) {
        persistent_object* definition = object_create_current(profile_sweep_def_class());
        object_ref_set(definition, CURVE_DEFINITION_VARIANT, value(kind));
        object_ref_set(definition, CURVE_DEFINITION_FIRST_VALUE, value(first));
        object_ref_set(definition, CURVE_DEFINITION_SECOND_VALUE, value(second));
        object_ref_set(definition, CURVE_DEFINITION_OFFSET, value(30.0));
        const double direction[3] = {0, 0, 1}, reference[3] = {1, 0, 0};
        for (std::int32_t k = 0; k < 3; ++k) {
            object_ref_set(definition, CURVE_DEFINITION_DIRECTION + k, value(direction[k]));
            object_ref_set(definition, 7 + k, value(reference[k]));
        }
        persistent_object* node = new_node();
        object_ref_set(node, NODE_DEFINITION, definition);
        const std::uint32_t handle = entitydb_test::make(container_, CLASS_POINT.value);
        object_word_set(node, MODEL_NODE_ENTITY, handle);
        for (const std::uint32_t curve : curves)
            EXPECT_EQ(model_link_add(MODEL_LINKS_SET_A, handle, curve), 1);
        return node;
    }
    static std::vector<persistent_object*> evaluate(persistent_object* node, std::int32_t* count,
                                                    std::int32_t* status) {
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        evaluator_context context{};
        evaluator_context_current_get(&context);
        *status = 0;  // as class operation 16 hands it over
        *count = definition_evaluator_get(node)(node, &context, slots.data(), status);
        std::vector<persistent_object*> items;
        for (std::int32_t k = 0; k < *count; ++k)
            items.push_back(evaluator_input_at(slots.data(), k));
        for (const persistent_object* item : items)
            EXPECT_TRUE(evaluator_item_points_finite(item)) << "no point holds a NaN or infinity";
        return items;
    }
    std::vector<std::uint32_t> rectangle() {
        const evaluator_vec a{0, 0, 0}, b{2, 0, 0}, c{2, 3, 0}, d{0, 3, 0};
        return {line(a, b), line(b, c), line(c, d), line(d, a)};
    }
};

TEST(ProfileKinds, AStoredKindSplitsIntoItsKindAndItsThirdItem) {
    struct Case {
        std::int32_t stored, kind, extra;
    };
    for (const Case c : {Case{101, 1, 1}, Case{102, 2, 0}, Case{103, 3, 0}, Case{1, 1, 0},
                         Case{8, 8, 0}, Case{100, 100, 0}, Case{104, 104, 0}}) {
        std::int32_t kind = c.stored, extra = -1;
        profile_kind_split(&kind, &extra);
        EXPECT_EQ(kind, c.kind) << c.stored;
        EXPECT_EQ(extra, c.extra) << c.stored;
    }
}

// Kind 102 declares nothing; kind 5 links its two values without points; kind 1 stands its
// lengths beside the profile's extreme point along the view, a length of 0 shown as 0.0001;
// kind 101 adds its angle, switched off when no line or square arc is in the profile.
TEST_F(ProfileEvaluators, EachStoredKindDeclaresItsItems) {
    std::int32_t count = -1, status = -1;
    std::vector<persistent_object*> items =
        evaluate(profile_node(102, 4, 2, rectangle()), &count, &status);
    EXPECT_EQ(count, 0) << "kind 102 declares nothing";

    persistent_object* tube = profile_node(5, 4, 2, rectangle());
    items = evaluate(tube, &count, &status);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(status, 0);
    const persistent_object* definition = object_ref(tube, NODE_DEFINITION);
    EXPECT_EQ(evaluator_item_value_ref(items[0]),
              object_ref(definition, CURVE_DEFINITION_FIRST_VALUE));
    EXPECT_EQ(evaluator_item_value_ref(items[1]),
              object_ref(definition, CURVE_DEFINITION_SECOND_VALUE));
    expect_vec(end_of(items[0]), {0, 0, 0}, "kind 5: no points");

    items = evaluate(profile_node(1, 4, 0, rectangle()), &count, &status);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(status, 0);
    const evaluator_vec extreme{2, 0, 0};  // the first start furthest along x
    const double g = handle_size * k_g;
    expect_vec(anchor_of(items[0]), extreme + evaluator_vec{g * k_1, 0, 0}, "first length");
    expect_vec(end_of(items[0]) - anchor_of(items[0]), {0, 0, 4}, "first length");
    expect_vec(anchor_of(items[1]), extreme + evaluator_vec{g * k_2, 0, 0}, "second length");
    expect_vec(end_of(items[1]) - anchor_of(items[1]), {0, 0, small_sweep}, "a length of 0");

    items = evaluate(profile_node(101, 4, 2, rectangle()), &count, &status);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(evaluator_item_state(items[2]), evaluator_state_shown) << "the profile has lines";
    items = evaluate(profile_node(101, 4, 2, {circle({0, 0, 0}, 2.0)}), &count, &status);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(evaluator_item_state(items[2]), evaluator_state_off)
        << "a circle that is not square to the reference vector";
}

// A profile without curves: no extreme point (found 0, the point at the origin) and the items of
// its evaluation switched off, without points.
TEST_F(ProfileEvaluators, AnEmptyProfileHasNoExtremePoint) {
    persistent_object* empty = profile_node(1, 4, 2, {});
    double point[3] = {7, 7, 7};
    EXPECT_EQ(profile_extreme_point_get(empty, point), 0);
    expect_vec({point[0], point[1], point[2]}, {0, 0, 0}, "the point is set");
    std::int32_t count = -1, status = -1;
    const std::vector<persistent_object*> items = evaluate(empty, &count, &status);
    ASSERT_EQ(count, 2);
    for (const persistent_object* item : items) {
        EXPECT_EQ(evaluator_item_state(item), evaluator_state_off);
        expect_vec(anchor_of(item), {0, 0, 0}, "no points");
    }
    EXPECT_EQ(profile_extreme_point_get(profile_node(1, 4, 2, rectangle()), point), 1);
    expect_vec({point[0], point[1], point[2]}, {2, 0, 0}, "the start furthest along x");
}

// The service bodies: a frustum of equal diameters has its apex at the far end; a box seen in a
// parallel view with all three axes towards the viewer shows its sizes from the far corner along
// edges back towards the point; a cylinder whose axis faces the viewer starts at its far end.
TEST_F(ProfileEvaluators, ServiceBodiesShowTheSideTheViewSees) {
    const auto service = [&](const char* name, const std::map<std::int32_t, double>& values,
                             const std::map<std::int32_t, evaluator_vec>& directions,
                             std::uint32_t mode) {
        persistent_object* definition =
            object_create_current(class_module_double::class_named(name));
        const double at[3] = {1.0, 2.0, 3.0};
        std::int32_t point = 0, error = 0;
        kernel_entry_033(&at[0], &at[1], &at[2], &point, &error);
        EXPECT_EQ(error, 0);
        object_word_set(definition, 0, static_cast<std::uint32_t>(point));
        for (const auto& [word, number] : values) object_ref_set(definition, word, value(number));
        for (const auto& [word, d] : directions)
            for (std::size_t k = 0; k < 3; ++k)
                object_ref_set(definition, word + static_cast<std::int32_t>(k), value(d[k]));
        persistent_object* node = new_node();
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_SIDE_MODE, mode << 16);
        return node;
    };
    const evaluator_vec o{1, 2, 3};
    std::int32_t count = -1, status = -1;
    const evaluator_vec axis{1, 0, 0};
    std::vector<persistent_object*> items = evaluate(
        service("service_def_b", {{3, 6.0}, {7, 6.0}, {11, 5.0}, {12, 0.0}}, {{8, axis}}, 1),
        &count, &status);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(status, 0);
    expect_vec(anchor_of(items[3]), o + 5.0 * axis, "equal diameters: the apex at the far end");
    EXPECT_EQ(evaluator_item_state(items[3]), evaluator_state_off)
        << "mode 1 switches the angle off";

    const double r = 1.0 / std::sqrt(2.0);
    const evaluator_vec u{r, 0, r}, w{0, r, r};
    const evaluator_vec n = evaluator_cross(u, w);
    items =
        evaluate(service("service_def_d", {{3, 2.0}, {4, 3.0}, {5, 4.0}}, {{12, u}, {15, w}}, 0),
                 &count, &status);
    ASSERT_EQ(count, 3);
    const evaluator_vec corner = o + 2.0 * u + 3.0 * w + 4.0 * n;
    const evaluator_vec sizes_back[3] = {-2.0 * u, -3.0 * w, -4.0 * n};
    for (std::size_t k = 0; k < 3; ++k)
        expect_vec(end_of(items[k]) - anchor_of(items[k]), sizes_back[k], "along an edge back");
    expect_vec(anchor_of(items[0]), corner - (3.0 * k_o) * w, "the first size off the far corner");

    const evaluator_vec up{0, 0, 1};
    items = evaluate(service("service_def_c", {{6, 4.0}, {7, 5.0}}, {{3, up}}, 0), &count, &status);
    ASSERT_EQ(count, 2);
    expect_vec(end_of(items[1]) - anchor_of(items[1]), -5.0 * up, "the length points back");
    EXPECT_NEAR(anchor_of(items[0])[2], 3.0 + 5.0, near) << "the diameter at the far end";
}

}  // namespace

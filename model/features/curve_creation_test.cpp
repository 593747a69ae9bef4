// The creation of curve features on the real entity database, kernel and object store: the node
// the handler sets up from the curve services' work, its body against the solid the motion
// encloses, its result entity's links, and the build mode and statuses of a failed build; then
// the created node rebuilt from its links.
#include "model/features/curve_creation.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/curve_features.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "services/features/curve_profiles.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_work.h"
#include "services/shared/model_links.h"

namespace {

using Point = std::array<double, 3>;
using Box = std::array<double, 6>;

class CurveCreation : public nodes_test::CurrentContainer {
protected:
    // A line entity, as the curve services' work holds items.
    static std::int32_t line(const Point& from, const Point& to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return static_cast<std::int32_t>(made);
    }
    static std::vector<std::int32_t> rectangle() {
        const Point a{0, 0, 0}, b{2, 0, 0}, c{2, 3, 0}, d{0, 3, 0};
        return {line(a, b), line(b, c), line(c, d), line(d, a)};
    }
    static persistent_object* value(double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        return made;
    }
    static persistent_object* source(double kind, const Point& direction, double first,
                                     double second) {
        persistent_object* made = object_create(profile_sweep_def_class());
        object_ref_set(made, CURVE_DEFINITION_VARIANT, value(kind));
        object_ref_set(made, CURVE_DEFINITION_FIRST_VALUE, value(first));
        object_ref_set(made, CURVE_DEFINITION_SECOND_VALUE, value(second));
        const std::int32_t word = curve_kind_is_axial(static_cast<std::int32_t>(kind))
                                      ? CURVE_DEFINITION_AXIS_DIRECTION
                                      : CURVE_DEFINITION_DIRECTION;
        for (std::int32_t k = 0; k < 3; ++k) object_ref_set(made, word + k, value(direction[k]));
        return made;
    }
    static Box box(kernel_tag body) {
        Box out{};
        std::int32_t error = -1;
        kernel_entry_094(&body, out.data(), &error);
        EXPECT_EQ(error, 0);
        return out;
    }
    static std::vector<std::uint32_t> links(std::int32_t set, std::uint32_t handle) {
        std::int32_t count = 0;
        if (set == MODEL_LINKS_SET_A)
            link_test_a(&handle, &count);
        else
            link_test_b(&handle, &count);
        std::vector<std::uint32_t> items;
        for (std::int32_t index = 1; index <= count; ++index) {
            std::uint32_t item = 0;
            if (set == MODEL_LINKS_SET_A)
                link_get_a(&handle, &index, &item);
            else
                link_get_b(&handle, &index, &item);
            items.push_back(item);
        }
        return items;
    }
};

// The side code and the pending flag: a node created with side code 0 gets side code 1 and
// leaves the flag 1; any other side code stays and clears the flag.
TEST_F(CurveCreation, TheNodeTakesTheBodyAndItsResultEntityIsLinkedToTheWork) {
    const struct {
        std::int32_t side;
        std::int32_t node_side;
        std::int32_t pending;
    } cases[] = {{0, 1, 1}, {2, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const std::vector<std::int32_t> profile = rectangle();
        const std::int32_t path[] = {line({9, 9, 0}, {9, 9, 1})};
        curve_work_set(4, profile.data(), 1, path);
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_curve_feature.text);
        curve_build_mode = 5;
        std::int32_t pending = 7, status = -1;
        profile_sweep_handler(c.side, source(CURVE_VARIANT_SWEPT, {0, 0, 1}, 1, 4), &node, &pending,
                              &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(pending, c.pending);
        EXPECT_EQ(curve_build_mode, 5);
        EXPECT_EQ(work_scopes_open() + work_scopes_closed(), 0);
        EXPECT_EQ(static_cast<std::int32_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu),
                  c.node_side);
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        ASSERT_NE(body, 0);
        const Box got = box(body);
        const Box expected = {0, 0, 1, 2, 3, 4};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
        const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(links(MODEL_LINKS_SET_A, handle),
                  std::vector<std::uint32_t>(profile.begin(), profile.end()));
        EXPECT_EQ(links(MODEL_LINKS_SET_B, handle),
                  std::vector<std::uint32_t>{static_cast<std::uint32_t>(path[0])});
        EXPECT_TRUE(curve_link_applied(path[0]));
        std::int32_t mark = 0, flag = -1;
        curve_result_mark_get(handle, &mark, &flag);
        EXPECT_EQ(mark, CURVE_RESULT_MARK);
        EXPECT_EQ(flag, 0);
        const entity_tag handle_tag = handle;
        EXPECT_EQ(entity_subtype(handle_tag), COMPOUND_LINK);
    }
}

// A build the kernel refuses is told as the message code of its failure; the node is not set up
// and the build mode is put back.
TEST_F(CurveCreation, AFailedBuildIsToldByItsCodeAndPutsTheBuildModeBack) {
    const struct {
        const char* what;
        double kind;
        Point direction;
        double first, second;
        std::vector<std::int32_t> profile;
    } cases[] = {
        {"a direction of no length", CURVE_VARIANT_SWEPT, {0, 0, 0}, 0, 5, rectangle()},
        {"no profile", CURVE_VARIANT_SWEPT, {0, 0, 1}, 0, 5, {}},
        {"a turn of no angle", CURVE_VARIANT_TURNED, {0, 1, 0}, 1, 1, rectangle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        curve_work_set(static_cast<std::int32_t>(c.profile.size()), c.profile.data(), 0, nullptr);
        persistent_object* node = new_node();
        curve_build_mode = 9;
        std::int32_t pending = 7, status = 0;
        profile_sweep_handler(2, source(c.kind, c.direction, c.first, c.second), &node, &pending,
                              &status);
        EXPECT_EQ(status, CURVE_BUILD_FAILED);
        EXPECT_EQ(pending, 7);
        EXPECT_EQ(curve_build_mode, 9);
        EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), 0u);
        EXPECT_EQ(work_scopes_open() + work_scopes_closed(), 0);
    }
}

// A node the handler created is rebuilt from the links of its result entity: the profile of set
// A, a new sweep of other values, the values written back.
TEST_F(CurveCreation, ACreatedNodeIsRebuiltFromItsLinks) {
    const std::vector<std::int32_t> profile = rectangle();
    curve_work_set(4, profile.data(), 0, nullptr);
    persistent_object* node = new_node();
    node_type_name_set(node, type_name_curve_feature.text);
    std::int32_t pending = 0, status = -1;
    profile_sweep_handler(2, source(CURVE_VARIANT_SWEPT, {0, 0, 1}, 0, 4), &node, &pending,
                          &status);
    ASSERT_EQ(status, 0);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    ASSERT_NE(definition, nullptr);
    object_double_set(object_ref(definition, CURVE_DEFINITION_SECOND_VALUE), NUMBERED_VALUE, 7);
    curve_feature_rebuild(node, &status);
    ASSERT_EQ(status, 0);
    const Box got = box(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)));
    const Box expected = {0, 0, 0, 2, 3, 7};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
}

}  // namespace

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
#include "kernel_if/kernel_wrappers.h"
#include "model/features/picked_inputs.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/curve_features.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/features/curve_profiles.h"
#include "services/features/evaluator_inputs.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_work.h"
#include "services/shared/model_links.h"

namespace {

using Point = std::array<double, 3>;
using Box = std::array<double, 6>;

// The helpers make the inputs of profile_sweep_handler (work entities and a definition record) and
// read its results back through the kernel and the link services, so a test states its
// expectations as a box and lists of handles.
class CurveCreation : public nodes_test::CurrentContainer {
protected:
    // A line entity, as the curve services' work holds items.
    static std::int32_t line(const Point& from, const Point& to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return static_cast<std::int32_t>(made);
    }
    // A closed loop at z = 0, 2 wide in x and 3 in y: each line starts at the point where the one
    // before it ended, and the last returns to a. Tests compare links with these handles in this
    // order.
    static std::vector<std::int32_t> rectangle() {
        const Point a{0, 0, 0}, b{2, 0, 0}, c{2, 3, 0}, d{0, 3, 0};
        return {line(a, b), line(b, c), line(c, d), line(d, a)};
    }
    // A definition's word holds a reference, not the number itself, so each number gets an object
    // of its own. curve_source_value reads a word without a reference as 0.0.
    static persistent_object* value(double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        return made;
    }
    // Sets just the words a sweep or turn needs here: the kind, the two values and one direction.
    // The kind is stored as a double like the other values, and the handler converts it back to an
    // integer.
    static persistent_object* source(double kind, const Point& direction, double first,
                                     double second) {
        persistent_object* made = object_create(profile_sweep_def_class());
        object_ref_set(made, CURVE_DEFINITION_VARIANT, value(kind));
        object_ref_set(made, CURVE_DEFINITION_FIRST_VALUE, value(first));
        object_ref_set(made, CURVE_DEFINITION_SECOND_VALUE, value(second));
        // The handler reads a turn's direction from the axis words and a sweep's from the
        // direction words, so the kind decides which three words are filled.
        const std::int32_t word = curve_kind_is_axial(static_cast<std::int32_t>(kind))
                                      ? CURVE_DEFINITION_AXIS_DIRECTION
                                      : CURVE_DEFINITION_DIRECTION;
        for (std::int32_t k = 0; k < 3; ++k) object_ref_set(made, word + k, value(direction[k]));
        return made;
    }
    // The six numbers are the low corner's x, y, z followed by the high corner's.
    static Box box(kernel_tag body) {
        Box out{};
        // Starts at -1 so that a call that leaves the error unwritten fails the check as well.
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
        // Link indices run from 1 to count inclusive, and the items keep that order, which the
        // comparisons with the profile depend on.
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
    // Each row gives the side code passed in, the one expected on the node and the expected
    // pending flag: 0 gives 1 and 1, while 2 stays 2 and gives 0.
    const struct {
        std::int32_t side;
        std::int32_t node_side;
        std::int32_t pending;
    } cases[] = {{0, 1, 1}, {2, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const std::vector<std::int32_t> profile = rectangle();
        // The one reference item. A swept kind does not sweep along it, so it stands away from the
        // rectangle at x = y = 9, where it would show in the box if the build used it; it is here
        // for the set B checks.
        const std::int32_t path[] = {line({9, 9, 0}, {9, 9, 1})};
        curve_work_set(4, profile.data(), 1, path);
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_curve_feature.text);
        // A value other than CURVE_BUILD_MODE_BUILDING, so the check after the call can tell a
        // restored mode from one left over from the build. The 7 and -1 below serve likewise for
        // outputs that must be written.
        curve_build_mode = 5;
        std::int32_t pending = 7, status = -1;
        profile_sweep_handler(c.side, source(CURVE_VARIANT_SWEPT, {0, 0, 1}, 1, 4), &node, &pending,
                              &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(pending, c.pending);
        EXPECT_EQ(curve_build_mode, 5);
        EXPECT_EQ(work_scopes_open() + work_scopes_closed(), 0);
        // The handler passes the side code on as a 16-bit number, so just the low half of the word
        // is compared.
        EXPECT_EQ(static_cast<std::int32_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu),
                  c.node_side);
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        ASSERT_NE(body, 0);
        const Box got = box(body);
        // The rectangle covers 0 to 2 in x and 0 to 3 in y; the values 1 and 4 along the direction
        // (0, 0, 1) place the solid between z = 1 and z = 4, not on the profile's own plane.
        const Box expected = {0, 0, 1, 2, 3, 4};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
        const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
        ASSERT_NE(handle, 0u);
        // curve_handler_register links the work items from index 1 upwards, so set A must repeat
        // the profile's handles in the same order.
        EXPECT_EQ(links(MODEL_LINKS_SET_A, handle),
                  std::vector<std::uint32_t>(profile.begin(), profile.end()));
        EXPECT_EQ(links(MODEL_LINKS_SET_B, handle),
                  std::vector<std::uint32_t>{static_cast<std::uint32_t>(path[0])});
        // For swept and turned kinds the handler takes the first item of set B and passes it to
        // curve_link_apply; with a single reference item that is this line.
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
    // All three kinds of bad input must come out as the same message code, because
    // curve_kernel_code_map gives CURVE_BUILD_FAILED for every code it does not name. The turn
    // goes from angle 1 to angle 1, a span of 0.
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
        // For the empty profile the count is 0, so the handler's loop over the work items collects
        // nothing and profile_solve gets an empty list.
        curve_work_set(static_cast<std::int32_t>(c.profile.size()), c.profile.data(), 0, nullptr);
        persistent_object* node = new_node();
        curve_build_mode = 9;
        std::int32_t pending = 7, status = 0;
        profile_sweep_handler(2, source(c.kind, c.direction, c.first, c.second), &node, &pending,
                              &status);
        EXPECT_EQ(status, CURVE_BUILD_FAILED);
        // The handler writes the flag only once the build has succeeded, so the caller's 7 must
        // survive a failure.
        EXPECT_EQ(pending, 7);
        EXPECT_EQ(curve_build_mode, 9);
        // node_init_created is not reached after a failed build, so no body may appear on the
        // node.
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
    // The change is made on the definition the node itself refers to, because that is what a
    // rebuild has to work from.
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    ASSERT_NE(definition, nullptr);
    // Moves the far end of the sweep from 4 to 7 and leaves the first value at 0, so only the
    // box's high z may change.
    object_double_set(object_ref(definition, CURVE_DEFINITION_SECOND_VALUE), NUMBERED_VALUE, 7);
    // The rebuild gets the node and a status but no new curve work, so the profile has to come
    // from the links the creation left.
    curve_feature_rebuild(node, &status);
    ASSERT_EQ(status, 0);
    const Box got = box(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)));
    const Box expected = {0, 0, 0, 2, 3, 7};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
}

// The dispatch of creation handlers names this handler for curve features' definitions, and a
// node created through it is set up as the handler sets it up.
TEST_F(CurveCreation, TheCreationDispatchNamesTheHandlerForCurveFeatures) {
    const std::vector<std::int32_t> profile = rectangle();
    curve_work_set(4, profile.data(), 0, nullptr);
    persistent_object* definition = source(CURVE_VARIANT_SWEPT, {0, 0, 1}, 0, 2);
    const node_create_fn handler = definition_create_handler_get(definition, '\0');
    // An assertion that stops the test, since the pointer is called below and another handler's
    // result would say nothing about this one.
    ASSERT_EQ(handler, profile_sweep_handler);
    persistent_object* node = new_node();
    std::int32_t pending = 0, status = -1;
    handler(2, definition, &node, &pending, &status);
    ASSERT_EQ(status, 0);
    // The same rectangle swept from 0 to 2, so a correct box shows that the call through the
    // pointer really built the body.
    const Box got = box(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)));
    const Box expected = {0, 0, 0, 2, 3, 2};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
}

// Creations from picks: a block stands from z = 2 to z = 6 beside the profile (a 2 x 3 rectangle
// at z = 0 whose plane the source states); links to its faces are what the user picked. The picks
// replace the source's words by parameter nodes that keep them, and the build's values are
// measured up to them. A pick that is no link fails before the build; one of the two lists alone
// changes nothing.
class CurvePicks : public CurveCreation {
protected:
    void SetUp() override {
        CurveCreation::SetUp();
        // Defined once for the whole run through the static, but bound again for each test,
        // because TearDown puts the binding back to CLASS_NONE.
        static const class_id parameters = class_define("probe_curve_pick_parameter_node",
                                                        model_item_class(), PARAMETER_NODE_WORDS);
        parameter_node_class_bind(parameters);
        // The block covers 10 to 11 in x and y and 2 to 2 + 4 = 6 in z, clear of the profile, so
        // the distances to its faces must be measured along the direction.
        const double corner[3] = {10, 10, 2}, size[3] = {1, 1, 4};
        ASSERT_EQ(kernel_block_make(corner, size, &block_), 0);
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        ASSERT_EQ(kernel_entity_items_b(block_, &count, &faces), 0);
        for (std::int32_t k = 0; k < count; ++k) {
            const Box face = box(faces[k]);
            // A face whose lowest and highest z agree is horizontal: 2 and 2 is the bottom, 6 and
            // 6 the top. The side faces run from 2 to 6 and match neither test.
            if (face[2] == 2.0 && face[5] == 2.0) bottom_ = faces[k];  // exact: the corner's z
            if (face[2] == 6.0 && face[5] == 6.0) top_ = faces[k];
        }
        // The face array belongs to the caller and is released here; the two tags needed later
        // have already been copied out.
        mem_free(faces);
        holder_ = new_node();
        // The holder carries the block as its result body, and the picked links are made on this
        // node.
        object_word_set(holder_, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block_));
    }
    void TearDown() override {
        // The pending picks outlive a single handler call, so they are emptied here lest a later
        // test's creation take them for its own.
        pending_profile_list_set(0);
        pending_profile_lists_ab_set(0, 0);
        pending_curve_value_set(0);
        parameter_node_class_bind(CLASS_NONE);
        CurveCreation::TearDown();
    }
    // A kernel list of one object: a link to the face, or the object given.
    std::int32_t picked(kernel_tag face, persistent_object* other = nullptr) {
        // With another object given, the face is ignored and that object goes into the list as it
        // is; this is how a pick that is no link is made.
        persistent_object* object = other;
        if (object == nullptr) {
            // The link is created on the holder first and then pointed at the face, which
            // node_reference_get later returns from it.
            one_ended_link_create(holder_, 1, 0, &object);
            node_reference_set(object, face);
        }
        std::int32_t list = 0;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &list), 0);
        kernel_list_write_objects(list, 0, 1, &object);
        return list;
    }
    // Follows the parameter's users from list head to first element to payload, which for a
    // parameter made from a pick is the picked link. Gives null when there is no list or the list
    // is empty.
    static persistent_object* first_user(const persistent_object* parameter) {
        const persistent_object* head = object_ref(parameter, PARAMETER_NODE_TWO_ENDED_USERS);
        const persistent_object* first =
            head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
        return first == nullptr ? nullptr : object_ref(first, LIST_ELEMENT_PAYLOAD);
    }
    kernel_tag block_ = 0, bottom_ = 0, top_ = 0;
    persistent_object* holder_ = nullptr;
};

TEST_F(CurvePicks, PickedEntitiesTakeThePlaceOfTheSourcesWords) {
    enum class picks { single_top, both, list_a_only, direction_top, single_not_a_link };
    // The top face lies 6 from the profile's point and the bottom face 2, hence the boxes from 0
    // to 6 and from 2 to 6. In the direction case the source's (1, 0, 0) lies in the profile's own
    // plane, so only the picked face can give a solid from z = 1 to z = 4.
    const struct {
        const char* what;
        picks pick;
        double kind;
        Point direction;
        std::int32_t status;
        Box box;
    } cases[] = {
        {"up to the picked top face",
         picks::single_top,
         CURVE_VARIANT_SWEPT_UP_TO,
         {0, 0, 1},
         0,
         {0, 0, 0, 2, 3, 6}},
        {"between the picked faces",
         picks::both,
         CURVE_VARIANT_SWEPT_BETWEEN,
         {0, 0, 1},
         0,
         {0, 0, 2, 2, 3, 6}},
        {"an offset form up to the top face",
         picks::single_top,
         CURVE_VARIANT_SWEPT_UP_TO + CURVE_VARIANT_OFFSET,
         {0, 0, 1},
         0,
         {0, 0, 0, 2, 3, 6}},
        {"list A alone", picks::list_a_only, CURVE_VARIANT_SWEPT, {0, 0, 1}, 0, {0, 0, 1, 2, 3, 4}},
        {"the direction along the picked face",
         picks::direction_top,
         CURVE_VARIANT_SWEPT,
         {1, 0, 0},
         0,
         {0, 0, 1, 2, 3, 4}},
        {"a pick that is no link",
         picks::single_not_a_link,
         CURVE_VARIANT_SWEPT_UP_TO,
         {0, 0, 1},
         FEATURE_AXIS_NONE,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts without picks; otherwise the lists of the case before would still be
        // pending and be applied too.
        pending_profile_list_set(0);
        pending_profile_lists_ab_set(0, 0);
        pending_curve_value_set(0);
        const std::vector<std::int32_t> profile = rectangle();
        curve_work_set(4, profile.data(), 0, nullptr);
        persistent_object* definition = source(c.kind, c.direction, 1, 4);
        // Six words: the point (0, 0, 0) and then the normal (0, 0, 1), of which only the last
        // number is 1.
        for (std::int32_t k = 0; k < 6; ++k)
            object_ref_set(definition, CURVE_DEFINITION_PLANE_POINT + k, value(k == 5 ? 1 : 0));
        object_ref_set(definition, CURVE_DEFINITION_OFFSET, value(1));  // cleared by the picks
        // Kept from before the call, so that the checks can tell a word that was replaced from one
        // that still refers to the same object.
        persistent_object* plane_point = object_ref(definition, CURVE_DEFINITION_PLANE_POINT);
        persistent_object* first_value = object_ref(definition, CURVE_DEFINITION_FIRST_VALUE);
        switch (c.pick) {
            case picks::single_top:
                pending_profile_list_set(picked(top_));
                break;
            case picks::both:
                // List A's entity settles the profile's point and list B's the length, so the
                // bottom face is the start and the top face the end.
                pending_profile_lists_ab_set(picked(bottom_), picked(top_));
                break;
            case picks::list_a_only:
                pending_profile_lists_ab_set(picked(bottom_), 0);
                break;
            case picks::direction_top:
                // A direction is picked as the face's tag itself, not through a list of links.
                pending_curve_value_set(top_);
                break;
            case picks::single_not_a_link:
                pending_profile_list_set(picked(0, holder_));
                break;
        }
        persistent_object* node = new_node();
        curve_build_mode = 3;
        std::int32_t pending = 0, status = -1;
        profile_sweep_handler(2, definition, &node, &pending, &status);
        // The pick that is no link fails before the build, so its status reaches the caller
        // unchanged instead of passing through curve_kernel_code_map.
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(curve_build_mode, 3);
        EXPECT_EQ(work_scopes_open() + work_scopes_closed(), 0);
        if (c.status != 0) {
            EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), 0u);
            // There is no body to measure, and the case's box is empty.
            continue;
        }
        const Box got = box(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)));
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], c.box[k], 1e-6) << k;
        // Read again from the definition because the handler may have put new objects into these
        // words.
        const persistent_object* length = object_ref(definition, CURVE_DEFINITION_FIRST_VALUE);
        const persistent_object* point = object_ref(definition, CURVE_DEFINITION_PLANE_POINT);
        switch (c.pick) {
            case picks::single_top:
                EXPECT_EQ(length->class_id, parameter_node_class());
                EXPECT_EQ(node_reference_get(first_user(length)), top_);
                EXPECT_EQ(point, plane_point);
                break;
            case picks::both: {
                EXPECT_EQ(node_reference_get(first_user(length)), top_);
                ASSERT_EQ(point->class_id, parameter_node_class());
                EXPECT_EQ(node_reference_get(first_user(point)), bottom_);
                // The bottom face's centre on the profile's plane.
                const Point on_plane = {10.5, 10.5, 0};
                // A double takes two words of the object, so coordinate k starts at the value's
                // word plus 2 * k.
                for (std::int32_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(object_double(point, PARAMETER_NODE_VALUE + 2 * k), on_plane[k],
                                1e-9);
                // One parameter node now holds the whole vector, so curve_pick_store empties the
                // two words that held y and z.
                EXPECT_EQ(object_word(definition, CURVE_DEFINITION_PLANE_POINT + 1), 0u);
                EXPECT_EQ(object_word(definition, CURVE_DEFINITION_PLANE_POINT + 2), 0u);
                break;
            }
            case picks::list_a_only:
                // The two lists count only as a pair: with list B at 0 the handler passes over
                // both, and the words still refer to the original objects.
                EXPECT_EQ(point, plane_point);
                EXPECT_EQ(length, first_value);
                break;
            case picks::direction_top: {
                const persistent_object* direction =
                    object_ref(definition, CURVE_DEFINITION_DIRECTION);
                ASSERT_EQ(direction->class_id, parameter_node_class());
                // The block's top face is horizontal, so the direction taken from it is the z
                // axis, replacing the x axis the source stated.
                const Point up = {0, 0, 1};
                for (std::int32_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(object_double(direction, PARAMETER_NODE_VALUE + 2 * k), up[k],
                                1e-9);
                EXPECT_EQ(object_word(definition, CURVE_DEFINITION_DIRECTION + 1), 0u);
                // A picked direction does not mark a list as used, so nothing is measured and the
                // source's own values, 1 and 4, bound the sweep.
                EXPECT_EQ(length, first_value);
                break;
            }
            case picks::single_not_a_link:
                break;
        }
    }
}

}  // namespace

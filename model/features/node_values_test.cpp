// The values of node inputs on the real store, entity database and kernel: lengths of parameter
// objects, the point and direction of a block's faces and of links that end on nodes which keep
// the value themselves, the box of such a link, and a parameter node leaving the links it sets.
#include "model/features/node_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "access/accessor_table.h"
#include "archive/archive.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/curve_features.h"
#include "objdb/objdb.h"
#include "services/features/evaluator_inputs.h"

namespace {

class NodeValues : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
        static const class_id parameters =
            class_define("probe_value_parameter_node", model_item_class(), PARAMETER_NODE_WORDS);
        parameter_node_class_bind(parameters);
    }
    void TearDown() override {
        unit_factors_set(1.0, 1.0);
        parameter_node_class_bind(CLASS_NONE);
        CurrentContainer::TearDown();
    }
    static persistent_object* value_object(double value) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, value);
        return made;
    }
    // A node that is not live (it is nested in another), of the type, whose entity keeps the rows.
    persistent_object* dead_node(const char* type, attribute_key key, std::vector<double> rows) {
        persistent_object* node = new_node();
        node_type_name_set(node, type);
        std::uint32_t parents = 0;
        object_list_append(new_node(), &parents);
        object_word_set(node, MODEL_NODE_PARENTS, parents);
        const entity_tag entity = entitydb_test::make(container_, 10);
        entitydb_test::append_reals(entity, key, std::move(rows));
        object_word_set(node, MODEL_NODE_ENTITY, entity);
        return node;
    }
    persistent_object* link_to(persistent_object* end) {
        persistent_object* link = nullptr;
        one_ended_link_create(end, 1, 0, &link);
        EXPECT_NE(link, nullptr);
        return link;
    }
};

TEST_F(NodeValues, AParameterNodesValueIsUnscaledAndAValueObjectsIsInKernelLengths) {
    unit_factors_set(2.0, 0.5);
    persistent_object* node = object_create(parameter_node_class());
    object_double_set(node, PARAMETER_NODE_VALUE, 2.0);
    const struct {
        persistent_object* object;
        double expected;
    } cases[] = {{node, 2.0}, {value_object(2.0), 1.0}, {value_object(-3.0), -1.5}};
    for (const auto& c : cases) {
        double out = 0.0;
        std::int32_t status = -1;
        parameter_value_get(c.object, &out, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, c.expected);
    }
}

// Every face of a 1 x 2 x 3 block is a plane whose point is the centre of the face (not the
// plane's own origin) and whose direction points out of the block; mode 1 gives model lengths.
TEST_F(NodeValues, APlanesPointIsItsBoxCentreProjectedAndItsDirectionPointsOut) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    ASSERT_EQ(faces.size(), 6u);
    const double body_centre[3] = {0.5, 1.0, 1.5};
    for (const kernel_tag face : faces) {
        double box[6] = {};
        ASSERT_EQ(kernel_entity_box_checked(face, box), 0);
        std::int32_t kind = 0;
        double point[3] = {}, direction[3] = {}, first = 0.0, second = 0.0;
        point_project_to_entity(0, face, &kind, point, direction, &first, &second);
        EXPECT_EQ(kind, KERNEL_PLANE);
        double outward = 0.0;
        for (std::int32_t k = 0; k < 3; ++k) {
            const double centre = 0.5 * (box[k] + box[3 + k]);
            EXPECT_NEAR(point[k], centre, 1e-9) << face << " axis " << k;
            outward += direction[k] * (centre - body_centre[k]);
            EXPECT_NEAR(std::fabs(direction[k]), box[k] == box[3 + k] ? 1.0 : 0.0, 1e-9);
        }
        EXPECT_GT(outward, 0.0) << "face " << face << " points into the block";
    }
    unit_factors_set(2.0, 0.5);
    std::int32_t kind = 0;
    double point[3] = {}, direction[3] = {}, first = 0.0, second = 0.0;
    double box[6] = {};
    ASSERT_EQ(kernel_entity_box_checked(faces[0], box), 0);
    point_project_to_entity(1, faces[0], &kind, point, direction, &first, &second);
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(point[k], 2.0 * 0.5 * (box[k] + box[3 + k]), 1e-9);
}

// A link whose end node is dead is read from the end node's own data even when the link names a
// face; a link to a dead node that keeps no value reaches nothing; an empty cell reads the entity.
TEST_F(NodeValues, ALinkToADeadNodeIsEvaluatedFromTheNodesOwnData) {
    unit_factors_set(1.0, 4.0);
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* valued = dead_node("DATUM_PTVALUE", access_keys::REALS6, {1, 2, 3, 0, 0, 5});
    persistent_object* link = link_to(valued);
    node_reference_set(link, faces[0]);
    kernel_tag entity = 0;
    std::int32_t kind = 0, status = -1;
    double point[3] = {}, direction[3] = {}, first = 9.0, second = 9.0;
    point_node_eval(&link, &entity, point, direction, &first, &second, &kind, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(entity, 0);
    EXPECT_EQ(kind, KERNEL_PLANE);
    EXPECT_EQ((std::array<double, 3>{point[0], point[1], point[2]}),
              (std::array<double, 3>{4.0, 8.0, 12.0}));
    EXPECT_EQ((std::array<double, 3>{direction[0], direction[1], direction[2]}),
              (std::array<double, 3>{0.0, 0.0, 1.0}));
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(second, 0.0);

    persistent_object* plain = link_to(dead_node("DATUM_PLAIN", access_keys::REALS6, {}));
    point_node_eval(&plain, &entity, point, direction, &first, &second, &kind, &status);
    EXPECT_EQ(status, FEATURE_AXIS_NONE);

    entity = faces[0];
    point_node_eval(nullptr, &entity, point, direction, &first, &second, &kind, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, KERNEL_PLANE);
}

// The box of a dead box-value node spans the four points its entity keeps, unscaled; a node
// without them gives no box.
TEST_F(NodeValues, TheBoxOfADeadBoxNodeSpansItsFourPoints) {
    unit_factors_set(2.0, 0.5);
    persistent_object* link = link_to(
        dead_node("CORNER_BOXVALUE", access_keys::POINTS, {1, 5, -2, 3, -1, 0, -4, 2, 7, 0, 0, 1}));
    std::array<double, 6> box{};
    std::int32_t status = -1;
    link_box_get(link, box.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(box, (std::array<double, 6>{-4, -1, -2, 3, 5, 7}));
    persistent_object* plain = link_to(dead_node("CORNER_PLAIN", access_keys::POINTS, {}));
    link_box_get(plain, box.data(), &status);
    EXPECT_EQ(status, FEATURE_AXIS_NONE);
}

TEST_F(NodeValues, AParameterNodeLeavesTheLinksItSets) {
    persistent_object* parameter = object_create(parameter_node_class());
    persistent_object* one = link_to(new_node());
    persistent_object* other = link_to(new_node());
    for (persistent_object* link : {one, other}) {
        object_list_append(link, &object_words(parameter)[PARAMETER_NODE_ONE_ENDED_USERS]);
        object_list_append(parameter, &object_words(link)[LINK_ONE_PARAMETERS]);
    }
    persistent_object* kept = object_create(param_value_class());
    object_list_append(kept, &object_words(other)[LINK_ONE_PARAMETERS]);

    parameter_node_children_walk(parameter);
    EXPECT_EQ(object_word(parameter, PARAMETER_NODE_ONE_ENDED_USERS), 0u);
    EXPECT_EQ(object_word(parameter, PARAMETER_NODE_TWO_ENDED_USERS), 0u);
    EXPECT_EQ(object_word(one, LINK_ONE_PARAMETERS), 0u) << "the list went with its last element";
    persistent_object* left = object_ref(other, LINK_ONE_PARAMETERS);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(object_list_at(left, 0), kept);
    EXPECT_EQ(object_list_at(left, 1), nullptr);
}

// A curve feature hands out the direction words of the kinds swept along a stated direction and
// the axis words of the kind turned about a stated axis, but not a word its parameter node fills;
// a node of another type has no such inputs.
TEST_F(NodeValues, ACurveFeatureHandsOutTheDirectionItsKindStates) {
    static const class_id definitions =
        class_define("probe_value_curve_definition", CLASS_NONE, CURVE_DEFINITION_SIDE + 1);
    const std::int32_t none = -1;
    const struct {
        const char* type;
        double kind;
        bool parameter_node;
        std::int32_t status;
        std::int32_t word;
    } cases[] = {
        {type_name_curve_feature.text, 1, false, 0, CURVE_DEFINITION_DIRECTION},
        {type_name_curve_feature.text, 101.7, false, 0, CURVE_DEFINITION_DIRECTION},
        {type_name_curve_feature.text, 8, false, 0, CURVE_DEFINITION_AXIS_DIRECTION},
        {type_name_curve_feature.text, 8, true, 0, none},
        {type_name_curve_feature.text, 5, false, 0, none},
        {"DATUM_PLAIN", 1, false, NODE_VALUE_NO_INPUTS, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.kind << " " << c.parameter_node);
        persistent_object* definition = object_create(definitions);
        object_word_set(definition, CURVE_DEFINITION_VARIANT, object_id(value_object(c.kind)));
        for (const std::int32_t word :
             {CURVE_DEFINITION_DIRECTION, CURVE_DEFINITION_AXIS_DIRECTION})
            object_word_set(definition, word,
                            object_id(c.parameter_node ? object_create(parameter_node_class())
                                                       : value_object(1.0)));
        persistent_object* node = new_node();
        node_type_name_set(node, c.type);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        std::uint32_t* slots[NODE_VALUE_SLOTS] = {};
        const node_value_descriptor* descriptors[NODE_VALUE_SLOTS] = {};
        std::uint32_t* further = object_words(node);
        std::int32_t status = -1;
        node_value_inputs_get(node, slots, descriptors, &further, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(further, nullptr);
        EXPECT_EQ(slots[1], nullptr);
        if (c.word == none) {
            EXPECT_EQ(slots[0], nullptr);
            EXPECT_EQ(descriptors[0], nullptr);
            continue;
        }
        EXPECT_EQ(slots[0], object_words(definition) + c.word);
        ASSERT_NE(descriptors[0], nullptr);
        EXPECT_EQ(descriptors[0]->form, node_value_form::direction);
    }
}

// The plane reference check: a node of the mode that refuses, a type outside the plane features,
// the refusing types, the types that take their plane through the links of their parameter node
// (a face of a block lies on a plane, not on the accepted surface) and those without a parameter
// node or of the family alone, which leave the caller's result as it was.
TEST_F(NodeValues, ThePlaneReferenceCheckRefusesByModeTypeAndSurface) {
    static const class_id definitions =
        class_define("probe_plane_definition", CLASS_NONE, CURVE_DEFINITION_SIDE + 1);
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* holder = new_node();
    object_word_set(holder, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    const struct {
        const char* type;
        std::uint32_t mode;
        bool parameter;
        std::int32_t status;
    } cases[] = {
        {type_text_plane_through_point.text, 2, true, REFERENCE_PLANE_MODE_REFUSED},
        {"SKETCH", 0, true, REFERENCE_PLANE_NOT_PLANE_FEATURE},
        {type_text_plane_angle.text, 0, true, REFERENCE_PLANE_REFUSED},
        {type_text_plane_offsets.text, 0, false, REFERENCE_PLANE_REFUSED},
        {type_text_plane_through_point.text, 0, true, REFERENCE_PLANE_REFUSED},
        {type_text_plane_tangent.text, 0, true, REFERENCE_PLANE_REFUSED},
        {"DATPLN_AT_EDGE", 0, true, REFERENCE_PLANE_REFUSED},
        {type_text_plane_through_point.text, 0, false, 0},
        {type_text_plane_family.text, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " mode " << c.mode);
        persistent_object* definition = object_create(definitions);
        if (c.parameter) {
            persistent_object* parameter = object_create(parameter_node_class());
            persistent_object* link = link_to(holder);
            node_reference_set(link, faces[0]);
            object_list_append(link, &object_words(parameter)[PARAMETER_NODE_ONE_ENDED_USERS]);
            object_ref_set(definition, 6, parameter);
        }
        persistent_object* node = new_node();
        node_type_name_set(node, c.type);
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_SIDE_MODE, c.mode << 16);
        reference_plane_record record{node, 1, 0};
        reference_plane_check(&record);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.result, c.status == 0 ? 1 : 0);
    }
}

}  // namespace

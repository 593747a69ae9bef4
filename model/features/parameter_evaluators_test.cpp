// Parameter nodes evaluated through their definitions on the real store and kernel: scalars and
// vectors in kernel lengths, and a projected point that follows the face its first link names
// unless the node it sets already has an identity.
#include "model/features/parameter_evaluators.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "archive/archive.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/node_values.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"

namespace {

// Rows of the parameter definitions' own table.
constexpr std::int32_t PARAMETER_ROW_PROJECTED = 1;
constexpr std::int32_t PARAMETER_ROW_VECTOR = 2;
constexpr std::int32_t PARAMETER_ROW_SCALAR = 5;
constexpr std::int32_t PARAMETER_ROW_PLAIN = 6;

class ParameterEvaluators : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
        static const class_id parameters =
            class_define("probe_evaluated_parameter_node", model_item_class(), PARAMETER_NODE_WORDS);
        parameter_node_class_bind(parameters);
    }
    void TearDown() override {
        unit_factors_set(1.0, 1.0);
        parameter_node_class_bind(CLASS_NONE);
        CurrentContainer::TearDown();
    }
    // A parameter node whose definition of the row holds value objects of the values.
    static persistent_object* parameter(std::int32_t row, std::vector<double> values) {
        persistent_object* definition = object_create(parameter_definition_class(row));
        for (std::size_t k = 0; k < values.size(); ++k) {
            persistent_object* value = object_create(param_value_class());
            object_double_set(value, NUMBERED_VALUE, values[k]);
            object_word_set(definition, PARAMETER_DEFINITION_FIRST_VALUE + static_cast<std::int32_t>(k),
                            object_id(value));
        }
        persistent_object* node = object_create(parameter_node_class());
        object_word_set(node, PARAMETER_NODE_DEFINITION, object_id(definition));
        return node;
    }
    static std::array<double, 3> values_of(const persistent_object* node) {
        return {object_double(node, PARAMETER_NODE_VALUE), object_double(node, PARAMETER_NODE_VALUE + 2),
                object_double(node, PARAMETER_NODE_VALUE + 4)};
    }
};

// Each definition row reaches its evaluator through the node's dispatch; the value is stored in
// kernel lengths, and parameter_value_get hands it on unscaled.
TEST_F(ParameterEvaluators, ScalarsAndVectorsAreStoredInKernelLengths) {
    unit_factors_set(0.5, 2.0);
    const struct {
        std::int32_t row;
        std::vector<double> values;
        std::array<double, 3> stored;
    } cases[] = {
        {PARAMETER_ROW_SCALAR, {2.0}, {4.0, -1.0, -1.0}},
        {PARAMETER_ROW_VECTOR, {1.0, -2.0, 0.25}, {2.0, -4.0, 0.5}},
        {PARAMETER_ROW_PLAIN, {7.0}, {-1.0, -1.0, -1.0}},  // the default evaluator stores nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        persistent_object* node = parameter(c.row, c.values);
        for (std::int32_t k = 0; k < 3; ++k) object_double_set(node, PARAMETER_NODE_VALUE + 2 * k, -1.0);
        double out = 0.0;
        std::int32_t status = -1;
        parameter_value_get(node, &out, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(values_of(node), c.stored);
        EXPECT_EQ(out, c.stored[0]);
    }
    // The handlers run the parameter step and then their evaluator; the plain one only the step.
    persistent_object* scalar = parameter(PARAMETER_ROW_SCALAR, {3.0});
    persistent_object* plain = parameter(PARAMETER_ROW_PLAIN, {3.0});
    std::int32_t status = -1;
    EXPECT_EQ(parameter_handler_scalar(0, scalar, &status), 0);
    EXPECT_EQ(object_double(scalar, PARAMETER_NODE_VALUE), 6.0);
    EXPECT_EQ(parameter_handler_plain(0, plain, &status), 0);
    EXPECT_EQ(object_double(plain, PARAMETER_NODE_VALUE), 0.0);
}

// The stored point (placed by the node it sets) is carried along the normal of the face that its
// first link names onto that face's plane. A node that already has an identity, or whose parent
// has one, keeps the value it had.
TEST_F(ParameterEvaluators, AProjectedPointFollowsItsFaceUnlessItsNodeHasAnIdentity) {
    unit_factors_set(0.5, 2.0);
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    ASSERT_EQ(faces.size(), 6u);
    const double stored[3] = {0.2, 0.4, 0.6};  // model lengths: kernel (0.4, 0.8, 1.2)
    for (const kernel_tag face : faces) {
        double box[6] = {};
        ASSERT_EQ(kernel_entity_box_checked(face, box), 0);
        persistent_object* node = parameter(PARAMETER_ROW_PROJECTED, {stored[0], stored[1], stored[2]});
        persistent_object* reference = new_node();
        object_word_set(reference, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
        object_word_set(node, PARAMETER_NODE_REFERENCE, object_id(reference));
        persistent_object* link = nullptr;
        one_ended_link_create(reference, 1, 0, &link);
        ASSERT_NE(link, nullptr);
        node_reference_set(link, face);
        object_list_append(link, &object_words(node)[PARAMETER_NODE_ONE_ENDED_USERS]);
        std::int32_t status = -1;
        parameter_eval_projected(node, &status);
        EXPECT_EQ(status, 0);
        const std::array<double, 3> got = values_of(node);
        for (std::int32_t k = 0; k < 3; ++k) {
            const double expected = box[k] == box[3 + k] ? box[k] : 2.0 * stored[k];
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], expected, 1e-9) << "face " << face << " axis " << k;
        }
    }

    persistent_object* tagged = new_node();
    object_word_set(tagged, MODEL_NODE_IDENTITY_TAG, 77);
    persistent_object* nested = new_node();
    std::uint32_t parents = 0;
    object_list_append(tagged, &parents);
    object_word_set(nested, MODEL_NODE_PARENTS, parents);
    for (persistent_object* reference : {tagged, nested}) {
        persistent_object* node = parameter(PARAMETER_ROW_PROJECTED, {1.0, 1.0, 1.0});
        object_word_set(node, PARAMETER_NODE_REFERENCE, object_id(reference));
        object_double_set(node, PARAMETER_NODE_VALUE, 9.0);
        std::int32_t status = -1;
        parameter_eval_projected(node, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(values_of(node), (std::array<double, 3>{9.0, 0.0, 0.0}));
    }
}

}  // namespace

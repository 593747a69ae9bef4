// The classifier of node kinds: supporting and shaping type names, the value-tested type whose
// kind parameter decides, solid features, and a node of no known kind.
#include <gtest/gtest.h>

#include "entitydb/session.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/parameter_tables.h"
#include "objdb/typed_accessors.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class NodeKinds : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        model = model_record_of_handle(model_record_create(1, nullptr));
        session_current_model_set(model);
    }
    // A node of the type; with a kind, its definition's kind parameter holds it.
    persistent_object* node_of(fixed_text type, const double* kind = nullptr) {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        node_type_name_set(node, type.text);
        class_id wide = class_by_name("kind_test_definition");
        if (wide == CLASS_NONE) wide = class_define("kind_test_definition", CLASS_NONE, 40);
        persistent_object* definition = object_create(wide);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        if (kind != nullptr) {
            persistent_object* parameter = object_create(param_value_class());
            object_double_set(parameter, NUMBERED_VALUE, *kind);
            object_word_set(definition, 31, object_id(parameter));
        }
        return node;
    }
    persistent_object* model = nullptr;
};

TEST_F(NodeKinds, TypeNamesSayWhetherANodeShapesTheModel) {
    struct Case {
        fixed_text type;
        std::uint8_t shapes;
    };
    const Case cases[] = {{type_name_t2, 0}, {type_name_t4, 0},     {type_name_t10, 0},
                          {type_name_t9, 0}, {type_name_framed, 0}, {type_name_t5, 1},
                          {type_name_t8, 1}, {type_name_t13, 1},    {type_name_link1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(node_kind_filter(node_of(c.type)), c.shapes) << c.type.text;
}

TEST_F(NodeKinds, TheKindParameterDecidesForTheValueTestedType) {
    struct Case {
        double kind;
        std::uint8_t simple;
    };
    // Kinds 9 and 10 and those ending in 2 or 3 after the hundreds are simple; the fraction
    // does not count; a kind past 32 bits is no simple kind.
    const Case cases[] = {{9.0, 1},   {10.7, 1}, {2.0, 1}, {103.0, 1}, {202.0, 1}, {300.0, 0},
                          {104.0, 0}, {11.0, 0}, {1.0, 0}, {-2.0, 0},  {1e12, 0}};
    for (const Case& c : cases) {
        persistent_object* node = node_of(type_name_t5l, &c.kind);
        EXPECT_EQ(node_kind_value_test(type_name_t5l.text, node), c.simple) << c.kind;
        EXPECT_EQ(node_kind_filter(node), c.simple == 0 ? 1 : 0) << c.kind;
    }
}

TEST_F(NodeKinds, SolidFeaturesShapeAndUnknownKindsAreRefused) {
    persistent_object* solid = node_of(type_name_t7);
    object_word_set(solid, NODE_DEFINITION,
                    object_id(object_create(definition_class(DEFINITION_ROW_SOLID_FEATURE))));
    EXPECT_EQ(node_kind_filter(solid), 1);
    // A datum point without the solid features' definition is of no known kind.
    persistent_object* stray = node_of(type_name_t7);
    EXPECT_EQ(raised([&] { (void)node_kind_filter(stray); }), OBJECT_NODE_KIND_UNKNOWN);
    persistent_object* untyped = node_of(fixed_text{"NOTAKIND", 8});
    EXPECT_EQ(raised([&] { (void)node_kind_filter(untyped); }), OBJECT_NODE_KIND_UNKNOWN);
}

// A group node's name object is word 4 of its definition; only group nodes have one to read.
TEST_F(NodeKinds, OnlyAGroupNodeNamesItsNameObject) {
    persistent_object* group = node_of(type_name_t4);
    persistent_object* name = nullptr;
    node_definition_link4_get(group, &name);
    EXPECT_EQ(name, nullptr);
    EXPECT_FALSE(object_has_definition_link3(group));

    persistent_object* named = object_create(param_value_class());
    object_word_set(object_at(object_word(group, NODE_DEFINITION)), GROUP_DEFINITION_NAME_OBJECT,
                    object_id(named));
    node_definition_link4_get(group, &name);
    EXPECT_EQ(name, named);
    EXPECT_TRUE(object_has_definition_link3(group));

    // Another type with the same definition word set is no group node.
    persistent_object* other = node_of(type_name_t5l);
    object_word_set(object_at(object_word(other, NODE_DEFINITION)), GROUP_DEFINITION_NAME_OBJECT,
                    object_id(named));
    EXPECT_FALSE(object_has_definition_link3(other));
    EXPECT_EQ(raised([&] { node_definition_link4_get(other, &name); }), GENERIC_ERROR_CODE);
}

// An instance counts only when its definition fails the store's check and the node it references
// is a group's head node; any other node counts when it is nested.
TEST_F(NodeKinds, AnInstanceCountsWhenItsDefinitionFailsAndItReferencesAGroupHead) {
    class_id failing = class_by_name("failing_check_definition");
    if (failing == CLASS_NONE) {
        failing = class_define("failing_check_definition", CLASS_NONE, 40);
        class_check_register(
            failing, [](persistent_object*, check_report*) { return CHECK_ERROR; }, 0);
    }
    struct Case {
        bool definition_fails;
        fixed_text referenced;
        bool counts;
    };
    const Case cases[] = {{true, type_name_t4, true},
                          {false, type_name_t4, false},
                          {true, type_name_t5, false},
                          {true, type_name_t4b, false}};
    for (const Case& c : cases) {
        persistent_object* instance = node_of(type_name_t8);
        if (c.definition_fails)
            object_word_set(instance, NODE_DEFINITION, object_id(object_create(failing)));
        object_word_set(object_at(object_word(instance, NODE_DEFINITION)), T8_DEFINITION_REFERENCE,
                        object_id(node_of(c.referenced)));
        EXPECT_EQ(table_node_special_check(instance), c.counts)
            << c.definition_fails << " " << c.referenced.text;
    }
    // Failing, but referencing nothing.
    persistent_object* lone = node_of(type_name_t8);
    object_word_set(lone, NODE_DEFINITION, object_id(object_create(failing)));
    EXPECT_FALSE(table_node_special_check(lone));

    persistent_object* nested = node_of(type_name_t5);
    EXPECT_FALSE(table_node_special_check(nested));
    object_word_set(nested, MODEL_NODE_PARENTS, object_id(object_create(param_value_class())));
    EXPECT_TRUE(table_node_special_check(nested));
}

}  // namespace

// Node labels on the real store and entity database: owners nested in order (and a ring of
// owners that ends), an entity name of any length whole, the kind texts chosen by parameter and
// entity-list type, the reference form of an instance, a group's only member, and a group head
// labelled by its name object.
#include <gtest/gtest.h>

#include <string>

#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "objdb/group_items.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

// The type label of the probe definitions: the node's type name.
std::int32_t type_name_label(persistent_object* node, char** text) {
    const char* name = node_type_name_get(node);
    *text = name == nullptr ? nullptr : mem_strdup(name);
    return 0;
}

class NodeLabels : public nodes_test::CurrentModel {
protected:
    // A node of the type with the order key and a definition whose type label is the type name.
    persistent_object* node(const char* type, std::int32_t key) {
        static const class_id probe = [] {
            const class_id cls = class_define("node_label_probe", definition_root_class(), 40);
            class_op_set_17(cls, type_name_label);
            return cls;
        }();
        return node_with(type, key, object_create(probe));
    }
    persistent_object* node_with(const char* type, std::int32_t key,
                                 persistent_object* definition) {
        persistent_object* made = new_node();
        node_type_name_set(made, type);
        object_word_set(made, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        return made;
    }
    static std::string label_of(persistent_object* node) {
        std::string label = "untouched";
        node_label_format(node, &label);
        return label;
    }
    static void owner_set(persistent_object* node, persistent_object* owner) {
        object_word_set(node, MODEL_NODE_PARTNER, object_id(owner));
    }
};

TEST_F(NodeLabels, OwnersNestInOrderAndARingOfOwnersEnds) {
    persistent_object* cut = node("CUT", 3);
    persistent_object* hole = node("HOLE", 2);
    persistent_object* round = node("ROUND", 1);
    EXPECT_EQ(label_of(round), "ROUND 1");
    owner_set(cut, hole);
    owner_set(hole, round);
    EXPECT_EQ(label_of(cut), "ROUND 1 / HOLE 2 / CUT 3");

    // Owners that name each other: the node met again is labelled without its owner.
    owner_set(round, cut);
    EXPECT_EQ(label_of(cut), "CUT 3 / ROUND 1 / HOLE 2 / CUT 3");
}

// Found by the fault it mends: labels were formatted into fixed buffers of 256 and 300 bytes, so a
// long entity name or deep owners ran past them. A 1000-character name comes back whole.
TEST_F(NodeLabels, AnEntityNameOfAnyLengthIsWrittenWhole) {
    const entitydb_test::Model entities = entitydb_test::model("labelled");
    set_current_container_raw(entities.id);
    const entity_tag sketch_entity = entitydb_test::make(entities, CLASS_LINE.value);
    const std::string name(1000, 'n');
    std::int32_t created = 0;
    entity_name_set(sketch_entity, name.data(), static_cast<std::int32_t>(name.size()), &created);

    persistent_object* sketch = node("SKETCH", 12);
    object_word_set(sketch, MODEL_NODE_ENTITY, static_cast<std::uint32_t>(sketch_entity));
    EXPECT_EQ(label_of(sketch), name + " (SKETCH 12)");

    // An entity without a name leaves the label as it was.
    const entity_tag unnamed = entitydb_test::make(entities, CLASS_LINE.value);
    object_word_set(sketch, MODEL_NODE_ENTITY, static_cast<std::uint32_t>(unnamed));
    EXPECT_EQ(label_of(sketch), "untouched");
    // ... unless its owner's form writes it.
    owner_set(sketch, node("CUT", 4));
    EXPECT_EQ(label_of(sketch), "CUT 4 / untouched");
}

TEST_F(NodeLabels, KindTextsFollowTheParameterAndTheEntityListType) {
    // The kind of the fifth row takes its text from its parameter, truncated.
    const char* fifth = node_kind_name(4);
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {4.9, "Chamfer"},          {5.0, "Angle chamfer"},      {7.9, "Angle chamfer"},
        {8.0, "Distance chamfer"}, {100.7, "Distance chamfer"}, {101.0, "Chamfer"}};
    for (const Case& c : cases) {
        persistent_object* parameter = model_item_create(param_value_class());
        object_double_set(parameter, NUMBERED_VALUE, c.value);
        persistent_object* fifth_node = node(fifth, 7);
        object_word_set(object_at(object_word(fifth_node, NODE_DEFINITION)), 31,
                        object_id(parameter));
        EXPECT_EQ(label_of(fifth_node), std::string(c.text) + " 7") << c.value;
    }

    // Entity-list features by their type word; an unknown type takes the kind's own text.
    static const class_id list_class =
        class_define("node_label_list", definition_class(DEFINITION_ROW_ENTITY_LIST), 8);
    persistent_object* list_definition = object_create(list_class);
    persistent_object* list = node_with(type_name_t5.text, 9, list_definition);
    object_word_set(list_definition, 5, 2);
    EXPECT_EQ(label_of(list), "Edge list 9");
    object_word_set(list_definition, 5, 6);
    EXPECT_EQ(label_of(list), std::string(node_kind_text(node_kind_index(list) - 1)) + " 9");
}

TEST_F(NodeLabels, AnInstanceIsLabelledByItsPatternAndPosition) {
    // An instance in a row pattern (its pattern link is a pattern member), then in an axis grid.
    persistent_object* member = node(type_name_t14.text, 5);
    persistent_object* instance = node(type_name_t8.text, 6);
    persistent_object* definition = object_at(object_word(instance, NODE_DEFINITION));
    object_word_set(definition, 7, object_id(member));
    object_word_set(definition, 11, 3);
    object_word_set(definition, 12, 4);
    std::string values;
    node_reference_values_text(instance, &values);
    EXPECT_EQ(values, "[3]");
    // The instance refers to itself here, so its reference label is its own base label.
    EXPECT_EQ(label_of(instance), "INSTANCE[3] 6 of INSTANCE 6");
    object_word_set(definition, 7, object_id(node(type_name_t11.text, 2)));
    EXPECT_EQ(label_of(instance), "INSTANCE[3,4] 6 of INSTANCE 6");

    // A node with one parent that is a pattern member is labelled by its reference alone.
    object_list_append(member, &object_words(instance)[MODEL_NODE_PARENTS]);
    EXPECT_EQ(label_of(instance), "INSTANCE 6");

    EXPECT_EQ(testsupport::raised([&] { node_reference_values_text(member, &values); }),
              GENERIC_ERROR_CODE)
        << "only an instance has a position";
}

TEST_F(NodeLabels, GroupHeadsAreLabelledByTheirNameOrTheirOnlyMember) {
    persistent_object* group = numbered_item_create_valued();
    persistent_object* head = node(type_name_t4.text, 20);
    persistent_object* head_definition = object_at(object_word(head, NODE_DEFINITION));
    object_word_set(head_definition, DEFINITION_GROUP, object_id(group));
    std::int32_t status = -1;
    persistent_object* name = named_value_item_create("Bolt circle", nullptr, &status);
    ASSERT_EQ(status, 0);
    object_word_set(head_definition, 4, object_id(name));
    EXPECT_EQ(label_of(head), "Bolt circle 20");

    // The only member of the single-member class: side text, its type label, the head's key.
    persistent_object* only =
        node_with("HOLE", 21, object_create(definition_class(DEFINITION_ROW_SINGLE_MEMBER)));
    object_group_add(group, only);
    object_word_set(head, MODEL_NODE_SIDE_MODE, 2);
    std::string only_type;
    char* text = nullptr;
    (void)class_op_call_17(only, &text);
    only_type = text;
    mem_free(text);
    EXPECT_EQ(label_of(head), "-" + only_type + " 20");
    EXPECT_EQ(group_single_member(head), only);
    EXPECT_EQ(group_has_single_member(head), 1);
    EXPECT_EQ(group_has_single_member(only), 0) << "no group head";
    // A second member: the head keeps its name.
    object_group_add(group, node("CUT", 22));
    EXPECT_EQ(label_of(head), "Bolt circle 20");
    EXPECT_EQ(group_has_single_member(head), 0);
}

}  // namespace

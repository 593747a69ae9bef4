// The objects that relation records name, on the real store: the words of each kind of reference
// (a derived kind names nothing), and the set questions about a node's parameter inputs and its
// part references.
#include "model/nodes/relation_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/removal_records.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

namespace {

std::vector<persistent_object*> relation_probe_inputs;

std::int32_t relation_probe_list_inputs(persistent_object*, persistent_object*** objects,
                                        char*** labels, std::int32_t* count) {
    *labels = nullptr;
    *count = static_cast<std::int32_t>(relation_probe_inputs.size());
    *objects = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>((relation_probe_inputs.size() + 1) *
                                            sizeof(persistent_object*))));
    std::copy(relation_probe_inputs.begin(), relation_probe_inputs.end(), *objects);
    return 0;
}

class RelationObjects : public nodes_test::CurrentModel {
protected:
    static class_id target_class() {
        static const class_id cls =
            class_define("relation_objects_probe_target", model_item_class(), 1);
        return cls;
    }
    // Object lists hold model items and nodes.
    static persistent_object* target() { return model_item_create(target_class()); }
    // A relation record keeping the reference.
    static persistent_object* record_of(persistent_object* reference) {
        persistent_object* record = model_item_create(relation_record_class());
        object_word_set(record, RELATION_RECORD_REFERENCE, object_id(reference));
        return record;
    }
    // The objects the record names, in their order.
    static std::vector<persistent_object*> named(persistent_object* record) {
        std::uint32_t cell = 12345;
        node_refs_by_reference_class(record, &cell);
        std::vector<persistent_object*> objects;
        for (std::int32_t k = 0; persistent_object* o = object_list_at(object_at(cell), k); ++k)
            objects.push_back(o);
        object_list_delete_all(&cell);
        return objects;
    }
    static persistent_object* set_of(std::vector<persistent_object*> members) {
        persistent_object* set = objset_create(nullptr);
        for (persistent_object* member : members) objset_insert(set, member);
        return set;
    }
};

// Each kind of reference names the objects of its own words in the listed order; an empty word,
// a kind that names nothing and a kind derived from a listed one add nothing.
TEST_F(RelationObjects, EachReferenceKindNamesItsOwnWordsInOrder) {
    struct Case {
        const char* kind;
        std::vector<std::int32_t> filled;  // words given an object each
        std::vector<std::int32_t> named;   // the words whose objects are listed, in order
    };
    const Case cases[] = {
        {"part_reference", {7, 8, 9, 12}, {12, 7, 8, 9}},
        {"part_reference", {8, 12}, {12, 8}},
        {"relation_reference_21", {0, 1, 2}, {1, 0}},
        {"relation_reference_19", {0, 1, 2}, {1, 2}},
        {"relation_reference_31", {0, 1, 2}, {1, 2}},
        {"relation_reference_31b", {0, 1, 2}, {0, 1}},
        {"relation_reference_15", {0, 1, 2}, {0, 1}},
        {"relation_reference_39", {1}, {1}},
        {"relation_reference_18", {37}, {37}},
        {"plain_reference_1", {0}, {0}},
        {"quad_reference", {0, 1, 2, 3}, {}},
        {"septet_reference", {0, 1, 2, 3, 4, 5, 6}, {}},
    };
    for (const Case& c : cases) {
        const class_id cls = class_by_name(c.kind);
        ASSERT_NE(cls, CLASS_NONE) << c.kind;
        persistent_object* reference = object_create(cls);
        std::vector<persistent_object*> by_word(64, nullptr);
        for (const std::int32_t word : c.filled) {
            by_word[static_cast<std::size_t>(word)] = target();
            object_word_set(reference, word, object_id(by_word[static_cast<std::size_t>(word)]));
        }
        std::vector<persistent_object*> expected;
        for (const std::int32_t word : c.named)
            expected.push_back(by_word[static_cast<std::size_t>(word)]);
        EXPECT_EQ(named(record_of(reference)), expected) << c.kind;
    }

    // A located reference names the first entry of its array object.
    persistent_object* located = object_create(class_by_name("located_reference_3"));
    persistent_object* array = object_create(class_define("relation_objects_probe_array",
                                                          CLASS_NONE, 4));
    persistent_object* entry = target();
    object_word_set(array, 1, 2);
    object_word_set(array, 2, object_id(entry));
    object_word_set(array, 3, object_id(target()));
    object_word_set(located, LOCATED_REFERENCE_ARRAY, object_id(array));
    EXPECT_EQ(named(record_of(located)), std::vector<persistent_object*>{entry});
    object_word_set(located, LOCATED_REFERENCE_ARRAY, 0);
    EXPECT_TRUE(named(record_of(located)).empty()) << "no array";

    // Class ids are compared exactly: a kind derived from a listed one names nothing.
    static const class_id derived =
        class_define("relation_objects_probe_derived", class_by_name("plain_reference_1"), 0);
    persistent_object* reference = object_create(derived);
    object_word_set(reference, 0, object_id(target()));
    EXPECT_TRUE(named(record_of(reference)).empty());
    EXPECT_TRUE(named(model_item_create(relation_record_class())).empty()) << "no reference";
}

// Only the part references of the node's records count, on their four link words.
TEST_F(RelationObjects, APartReferenceTouchesASetThroughItsLinkWords) {
    persistent_object* node = new_node();
    persistent_object* set = set_of({});
    EXPECT_EQ(node_relations_reference_set(node, set), 0) << "no records";

    persistent_object* part = object_create(class_by_name("part_reference"));
    persistent_object* plain = object_create(class_by_name("relation_reference_15"));
    std::vector<persistent_object*> linked;
    for (const std::int32_t word : {7, 8, 9, 12}) {
        linked.push_back(target());
        object_word_set(part, word, object_id(linked.back()));
    }
    persistent_object* plain_named = target();
    object_word_set(plain, 0, object_id(plain_named));
    nodes_inner::holder_list_append(node, MODEL_NODE_RELATIONS, record_of(plain));
    nodes_inner::holder_list_append(node, MODEL_NODE_RELATIONS, record_of(part));
    for (persistent_object* member : linked)
        EXPECT_EQ(node_relations_reference_set(node, set_of({member})), 1);
    EXPECT_EQ(node_relations_reference_set(node, set_of({plain_named})), 0)
        << "a record of another kind";
    EXPECT_EQ(node_relations_reference_set(node, set_of({target()})), 0);
}

// A parameter input touches a set through either of its two link lists; inputs of other classes
// and a node without inputs never do.
TEST_F(RelationObjects, AParameterInputTouchesASetThroughItsLinkLists) {
    static const class_id parameter = class_define("relation_objects_probe_parameter",
                                                   CLASS_NONE, MODEL_NODE_OBJECT_WORD_B + 1);
    static const class_id other = class_define("relation_objects_probe_input", CLASS_NONE,
                                               MODEL_NODE_OBJECT_WORD_B + 1);
    static const class_id definition = [] {
        const class_id cls =
            class_define("relation_objects_probe_definition", definition_root_class(), 1);
        class_op_set_06(cls, relation_probe_list_inputs);
        return cls;
    }();
    parameter_node_class_bind(parameter);
    persistent_object* node = new_node();
    object_word_set(node, NODE_DEFINITION, object_id(object_create(definition)));
    persistent_object* first = target();
    persistent_object* second = target();
    persistent_object* foreign = target();
    persistent_object* input = object_create(parameter);
    nodes_inner::holder_list_append(input, MODEL_NODE_OBJECT_WORD_A, target());
    nodes_inner::holder_list_append(input, MODEL_NODE_OBJECT_WORD_A, first);
    nodes_inner::holder_list_append(input, MODEL_NODE_OBJECT_WORD_B, second);
    persistent_object* not_parameter = object_create(other);
    nodes_inner::holder_list_append(not_parameter, MODEL_NODE_OBJECT_WORD_A, foreign);

    relation_probe_inputs = {};
    EXPECT_EQ(node_parameters_touch_set(node, set_of({first})), 0) << "no inputs";
    relation_probe_inputs = {not_parameter, input};
    const struct {
        persistent_object* member;
        std::int32_t touches;
    } cases[] = {{first, 1}, {second, 1}, {foreign, 0}, {target(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(node_parameters_touch_set(node, set_of({c.member})), c.touches);
    relation_probe_inputs = {};
}

// Only the records that name a member of the set are removed, each leaving the node's relation
// list; the others stay as they were, and a node without records answers 0.
TEST_F(RelationObjects, RecordsThatTouchTheSetAreRemovedFromTheNode) {
    persistent_object* node = new_node();
    EXPECT_EQ(node_records_touching_set_process(node, set_of({target()})), 0) << "no records";

    persistent_object* changed = target();
    persistent_object* kept_object = target();
    const auto plain_record = [&](persistent_object* named_object) {
        persistent_object* reference = object_create(class_by_name("relation_reference_15"));
        object_word_set(reference, 0, object_id(named_object));
        persistent_object* record = record_of(reference);
        relation_record_user_add(record, node);
        return record;
    };
    persistent_object* first = plain_record(changed);
    persistent_object* kept = plain_record(kept_object);
    persistent_object* second = plain_record(changed);
    persistent_object* quad = record_of(object_create(class_by_name("quad_reference")));
    relation_record_user_add(quad, node);

    EXPECT_EQ(node_records_touching_set_process(node, set_of({changed})), 0);
    EXPECT_EQ(object_is_valid(first), 0) << "removed";
    EXPECT_EQ(object_is_valid(second), 0) << "removed";
    EXPECT_EQ(object_is_valid(kept), 1);
    persistent_object* relations = object_ref(node, MODEL_NODE_RELATIONS);
    ASSERT_NE(relations, nullptr);
    EXPECT_EQ(object_word(relations, LIST_HEAD_COUNT), 2u);
    EXPECT_EQ(object_list_at(relations, 0), kept);
    EXPECT_EQ(object_list_at(relations, 1), quad) << "a quad reference names nothing";
}

}  // namespace

// The nodes of entities and the entities of nodes, on the real store, entity database and kernel:
// a node evaluated by its number, the entity nodes a change of an entity refreshes, the relation
// records of a node found by kind, the members of a list that stand for no feature, and the
// change mark of dimensions held by links and of attachment records.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessor_table.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "model/features/placements.h"
#include "model/nodes/entity_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "access/access.h"
#include "runtime/heap.h"

namespace {

class EntityNodes : public nodes_test::CurrentContainer {
protected:
    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(container_, type, subtype);
    }
    // Writes the members under the MEMBERS key together with its inverse, so the references are
    // recorded from both sides. An empty vector skips the append and leaves a list entity without
    // members.
    entity_tag list_of(std::vector<entity_tag> members) {
        const entity_tag list = make(CLASS_ENTITY_LIST.value);
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        const auto n = static_cast<std::int32_t>(members.size());
        std::int32_t first = 0;
        if (n > 0) attr_append_refs(&list, &key, &inverse, &n, members.data(), &first);
        return list;
    }
    // The node's own handle is passed where an entity is expected, since the question here is
    // whether the node has been given its entity node.
    static bool has_entity_node(persistent_object* node) {
        std::uint8_t has = 0;
        entity_has_node(object_to_handle(node), &has);
        return has != 0;
    }
};

// Evaluations of the probe class: the node's order key plus 1000, or a failure for a negative key.
std::int32_t evaluate_from_key(persistent_object* node, std::int32_t* value) {
    // The key is read as signed so that a stored -3 takes the failure path, which returns 5
    // without writing the value; a key of 7 gives 1007.
    const auto key = static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
    if (key < 0) return 5;
    *value = key + 1000;
    return 0;
}

TEST_F(EntityNodes, ANodeIsEvaluatedByItsNumberAndKeepsTheResult) {
    // The static initializer runs once per process, so repeating the test does not define the
    // class a second time.
    static const class_id evaluated = [] {
        const class_id cls = class_define("node_probe_evaluated", definition_root_class(), 1);
        class_op_set_09(cls, evaluate_from_key);
        return cls;
    }();
    persistent_object* other = new_node();
    object_word_set(other, MODEL_NODE_RESULT, 11);
    persistent_object* node = new_node();
    object_word_set(node, MODEL_NODE_RESULT, 12);
    object_word_set(node, NODE_ORDER_KEY, 7);
    // The definition object is what ties the node to evaluate_from_key: the operation is set on
    // the class of this object, not on the node's own class.
    object_word_set(node, NODE_DEFINITION, object_id(object_create(evaluated)));

    // Starting from -1 shows that success writes 0 into err rather than leaving it alone.
    std::int32_t err = -1;
    EXPECT_EQ(node_evaluate_by_number(12, &err), 1007);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), 1007u);
    EXPECT_EQ(object_word(other, MODEL_NODE_RESULT), 11u) << "only the node of the number";

    // A failed evaluation leaves the result word as it was.
    object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(-3));
    // The node is asked for by 1007, the result that the first evaluation stored; its old number
    // 12 no longer finds it.
    EXPECT_EQ(node_evaluate_by_number(1007, &err), 0);
    EXPECT_EQ(err, 5);
    EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), 1007u);

    // No node has the number, or the number is 0 (nodes without a result).
    for (const std::int32_t number : {99, 0}) {
        // err is cleared on each pass, so the generic error expected for 0 cannot be left over
        // from the pass for 99.
        err = 0;
        EXPECT_EQ(node_evaluate_by_number(number, &err), 0) << number;
        EXPECT_EQ(err, GENERIC_ERROR_CODE) << number;
    }
}

TEST_F(EntityNodes, ARefreshAttachesTheNodeOfTheNumberAndTheLinkedNodes) {
    // A compound entity standing for body 31: the node whose result is 31 and the end node of a
    // link on the entity get their entity nodes; a node of another number does not.
    const entity_tag body = make(CLASS_COMPOUND.value);
    const std::int32_t number = 31;
    entity_first_data_word_set(&body, &number);
    persistent_object* of_number = new_node();
    object_word_set(of_number, MODEL_NODE_RESULT, 31);
    persistent_object* of_other = new_node();
    object_word_set(of_other, MODEL_NODE_RESULT, 32);
    persistent_object* linked = new_node();
    persistent_object* link = nullptr;
    link_create_unique(linked, 1, 0, &link);
    // The linked node has no result word set, so the refresh can reach it only through this link
    // on the body.
    node_referrers_add_entry(link, body);

    entity_node_refresh(body);
    EXPECT_TRUE(has_entity_node(of_number));
    EXPECT_TRUE(has_entity_node(linked));
    EXPECT_FALSE(has_entity_node(of_other));

    // The attach of an entity's nodes refreshes first.
    const entity_tag second = make(CLASS_COMPOUND.value);
    // The second entity carries 32, the number of the node just shown to have no entity node, so
    // the attachment seen below must come from this call.
    const std::int32_t second_number = 32;
    entity_first_data_word_set(&second, &second_number);
    entity_nodes_attach(second);
    EXPECT_TRUE(has_entity_node(of_other));
}

TEST_F(EntityNodes, RelationRecordsAreFoundByKindInListOrder) {
    const class_id part_reference = relation_target_class(RELATION_TARGET_C);
    static const class_id related = class_define("relation_probe_related", CLASS_NONE, 5);
    persistent_object* owner = new_node();
    persistent_object* elsewhere = new_node();
    const auto record_of = [](persistent_object* referenced) {
        persistent_object* record = model_item_create(relation_record_class());
        object_word_set(record, RELATION_RECORD_REFERENCE, object_id(referenced));
        return record;
    };
    persistent_object* other_related = object_create(related);
    // Word 4 names the object that the related object belongs to; the search with owner as the
    // other object matches on it.
    object_word_set(other_related, 4, object_id(elsewhere));
    persistent_object* owned_related = object_create(related);
    object_word_set(owned_related, 4, object_id(owner));
    persistent_object* reference = object_create(part_reference);
    // The order matters: the part reference stands second, so kind 1 has to pass over a record,
    // and the object of owner stands last, so kind 2 with owner has to pass over the first related
    // object.
    persistent_object* records[3] = {record_of(other_related), record_of(reference),
                                     record_of(owned_related)};

    persistent_object* node = new_node();
    for (persistent_object* record : records)
        nodes_inner::holder_list_append(node, MODEL_NODE_RELATIONS, record);

    struct Case {
        const char* what;
        std::int32_t kind;
        persistent_object* other;
        persistent_object* object;
        persistent_object* record;
    };
    const Case cases[] = {
        {"the part reference, though a record comes before it", 1, nullptr, reference, records[1]},
        {"the first record of another object", 2, nullptr, other_related, records[0]},
        {"the first whose object belongs to other", 2, owner, owned_related, records[2]},
        {"no object belongs to the node itself", 2, node, nullptr, nullptr},
        {"no records of another kind", 3, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both outputs start as a non-null object, so the rows that expect null prove that a
        // failed search clears them.
        persistent_object* object = reference;
        persistent_object* record = reference;
        node_relation_record_find(node, c.kind, c.other, &object, &record);
        EXPECT_EQ(object, c.object) << c.what;
        EXPECT_EQ(record, c.record) << c.what;
    }

    // A pattern node whose reference node is a reference node is searched through it.
    persistent_object* pattern = new_node();
    node_type_name_set(pattern, type_name_t11.text);
    persistent_object* referenced_node = new_node();
    node_type_name_set(referenced_node, type_name_t9.text);
    object_word_set(pattern, MODEL_NODE_REFERENCE, object_id(referenced_node));
    // The record is added to the referenced node alone. The pattern node has no relations of its
    // own, so finding the record shows that the search went through the reference.
    nodes_inner::holder_list_append(referenced_node, MODEL_NODE_RELATIONS, records[1]);
    persistent_object* object = nullptr;
    persistent_object* record = nullptr;
    node_relation_record_find(pattern, 1, nullptr, &object, &record);
    EXPECT_EQ(object, reference);
    EXPECT_EQ(record, records[1]);
}

TEST_F(EntityNodes, MembersThatStandForNoFeatureAreTheUsableOnes) {
    // The test makes no nodes for these entities, so the choice rests on the curve-member test:
    // the construction line drops out, and the other two keep their list order.
    const entity_tag first = make(CLASS_LINE.value);
    const entity_tag construction = make(CLASS_LINE.value, CURVE_CONSTRUCTION);
    const entity_tag second = make(CLASS_ARC.value);
    std::int32_t count = -1;
    entity_tag* members = nullptr;
    entity_list_members_other(list_of({first, construction, second}), &count, &members);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<entity_tag>(members, members + count),
              (std::vector<entity_tag>{first, second}));
    mem_free(members);

    // A list without usable members and an entity that is no list give the same empty answer. The
    // pointer still holds the array freed above, so the null expected on the first pass must have
    // been written by the call.
    for (const entity_tag none : {list_of({construction}), first}) {
        entity_list_members_other(none, &count, &members);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(members, nullptr);
    }
}

TEST_F(EntityNodes, TheChangeMarkKeepsLinkedDimensionsAndClearsTheRest) {
    // Puts a link from a fresh node on the entity and returns the entity, so that the setup can
    // stand inside a row of the table.
    const auto linked = [this](entity_tag entity) {
        persistent_object* link = nullptr;
        link_create_unique(new_node(), 1, 0, &link);
        node_referrers_add_entry(link, entity);
        return entity;
    };
    struct Case {
        const char* what;
        entity_tag entity;
        std::uint8_t marked, answer, mark_after;
    };
    // The dimension held by a link is the one row that starts marked and keeps its mark, with
    // answer 0. The rows around it show that both conditions are needed: a dimension without a
    // link and a line with one are each cleared and answer 1.
    const Case cases[] = {
        {"a line", make(CLASS_LINE.value), 1, 1, 0},
        {"an unmarked line", make(CLASS_LINE.value), 0, 0, 0},
        {"a dimension without links", make(CLASS_DIMENSION.value), 1, 1, 0},
        {"a dimension held by a link", linked(make(CLASS_DIMENSION.value)), 1, 0, 1},
        {"a line with a link", linked(make(CLASS_LINE.value)), 1, 1, 0},
        {"an empty attachment record", make(CLASS_NOTE.value, NOTE_ATTACHMENT), 1, 1, 0},
        {"a note of another subtype", make(CLASS_NOTE.value, NOTE_TEXT), 1, 1, 0},
    };
    for (const Case& c : cases) {
        // The mark is set explicitly for the unmarked row too, so its result does not depend on
        // the state in which a new entity is made.
        entity_set_status_bit2(c.entity, c.marked);
        EXPECT_EQ(entity_change_mark(c.entity), c.answer) << c.what;
        EXPECT_EQ(entity_status_bit2(c.entity), c.mark_after) << c.what;
    }
}

}  // namespace

// The exchange of two nodes' contents, the item records among a node's related objects and the
// removal of what a node's kind keeps outside its definition, on the real object store and
// entity database.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

// Three tests check what crosses when two nodes trade contents, how item records are picked out of
// a mixed related list, and which attachments go when a node's definition is removed. Each test
// builds its nodes through the fixture, writes raw object words, makes one call and reads the
// store back. Links between objects are held as ids or handles in words, so the checks turn them
// back into pointers before comparing.
class NodeExchange : public nodes_test::CurrentModel {
protected:
    static persistent_object* word_object(const persistent_object* object, std::int32_t word) {
        return object_at(object_word(object, word));
    }
    // The group is returned so that a test can later compare it with a node's group owner word and
    // list its members.
    persistent_object* group_with(persistent_object* node, std::int32_t number) {
        persistent_object* group = model_item_create(numbered_item_class());
        object_set_link13(group, number);
        object_group_add(group, node);
        return group;
    }
};

TEST_F(NodeExchange, TwoNodesSwapTheirContentsAndGroups) {
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    // The third node gives b a ring successor other than a, so the last two checks can tell an
    // untouched ring from a swapped one.
    persistent_object* third = new_node();
    // Words that travel with the contents, each given its own value in each node.
    const std::int32_t swapped[] = {MODEL_NODE_IDENTITY_TAG,
                                    MODEL_NODE_RESULT,
                                    MODEL_NODE_ENTITY,
                                    MODEL_NODE_SIDE_MODE,
                                    NODE_ORDER_KEY,
                                    MODEL_NODE_SECOND_REFERENCE,
                                    MODEL_NODE_OBJECT_REFERENCE,
                                    MODEL_NODE_CHILDREN,
                                    MODEL_NODE_TWO_ENDED,
                                    MODEL_NODE_OBJECT_WORD_A,
                                    MODEL_NODE_OBJECT_WORD_B,
                                    NODE_DEFINITION,
                                    MODEL_NODE_INSTANCES,
                                    MODEL_NODE_PARENTS,
                                    MODEL_NODE_REFERENCE,
                                    21,
                                    MODEL_NODE_RELATIONS,
                                    MODEL_NODE_PARTNER,
                                    MODEL_NODE_RELATED_SET,
                                    MODEL_NODE_MEMBER_SET,
                                    MODEL_NODE_REFERRERS};
    // The counter runs through both nodes, so a gets 1000, 1002 and so on, and b gets 1001, 1003
    // and so on. No value occurs twice, and a word that lands in the wrong place or stays behind
    // shows up.
    std::uint32_t value = 1000;
    for (const std::int32_t word : swapped) {
        object_word_set(a, word, value++);
        object_word_set(b, word, value++);
    }
    // Mark 1 and 2, flag byte 3 and 4, chain flag 5 and 6.
    object_word_set(a, MODEL_NODE_FLAGS, 0x050301u);
    object_word_set(b, MODEL_NODE_FLAGS, 0x060402u);
    // Only a gets a type name, so the swap must also carry the missing name over and leave a with
    // none.
    node_type_name_set(a, type_name_t5.text);
    persistent_object* group_a = group_with(a, 1);
    persistent_object* group_b = group_with(b, 2);

    node_contents_swap(a, b);
    // The same walk starts again at 1000 but reads b first: the first word must now be 1000 in b
    // and 1001 in a.
    value = 1000;
    for (const std::int32_t word : swapped) {
        EXPECT_EQ(object_word(b, word), value++) << "word " << word;
        EXPECT_EQ(object_word(a, word), value++) << "word " << word;
    }
    // Only the two upper fields cross: a keeps its low byte 01 and takes 04 and 06 from b, which
    // makes 0x060401.
    EXPECT_EQ(object_word(a, MODEL_NODE_FLAGS), 0x060401u) << "the mark stays";
    EXPECT_EQ(object_word(b, MODEL_NODE_FLAGS), 0x050302u);
    EXPECT_EQ(node_type_name_get(a), nullptr);
    EXPECT_STREQ(node_type_name_get(b), type_name_t5.text);
    EXPECT_EQ(word_object(b, NODE_GROUP_OWNER), group_a);
    EXPECT_EQ(word_object(a, NODE_GROUP_OWNER), group_b);
    // Membership is checked from the group's side too, since a correct owner word in the node does
    // not show that the group's own member list followed. The member array belongs to the caller,
    // who frees it.
    std::int32_t members = 0;
    persistent_object** array = nullptr;
    object_group_members(group_a, &members, &array);
    ASSERT_EQ(members, 1);
    EXPECT_EQ(array[0], b);
    mem_free(array);
    // The ring stays as it was.
    EXPECT_EQ(word_object(a, MODEL_NODE_NEXT), b);
    EXPECT_EQ(word_object(b, MODEL_NODE_NEXT), third);
}

// A definition class whose related objects are a null, a node and two item records.
std::int32_t mixed_related(persistent_object* node, persistent_object*** objects, char*** labels,
                           std::int32_t* count) {
    // Being static, the class is defined once, however often the callback runs.
    static const class_id item = class_define("item_record", CLASS_NONE, 2);
    persistent_object* model = object_owner(node);
    *count = 4;
    *objects = static_cast<persistent_object**>(mem_alloc(4 * sizeof(persistent_object*)));
    *labels = nullptr;
    (*objects)[0] = nullptr;
    // The new node goes into the model that owns the argument and fills slot 1. With the null in
    // slot 0, both unwanted entries come before the records, so the collector has to move the
    // records forward.
    node_create_in_model(model, &(*objects)[1]);
    (*objects)[2] = object_create(item);
    (*objects)[3] = object_create(item);
    return 0;
}

TEST_F(NodeExchange, TheItemRecordsAmongARelatedList) {
    static const class_id related = [] {
        const class_id cls = class_define("exchange_probe_related", definition_root_class(), 1);
        // The collector reaches the mixed list through this operation of the definition's class,
        // which is why the node below needs nothing but an instance of that class as its
        // definition.
        class_op_set_06(cls, mixed_related);
        return cls;
    }();
    persistent_object* node = new_node();
    object_word_set(node, NODE_DEFINITION, object_id(object_create(related)));
    persistent_object** items = nullptr;
    // Of the four entries two remain: the records move to slots 0 and 1, and the slots behind them
    // must read as null.
    ASSERT_EQ(node_related_collect(node, &items), 2);
    EXPECT_EQ(items[0]->class_id, item_record_class());
    EXPECT_EQ(items[1]->class_id, item_record_class());
    EXPECT_NE(items[0], items[1]);
    EXPECT_EQ(items[2], nullptr);
    EXPECT_EQ(items[3], nullptr);
    mem_free(items);
}

TEST_F(NodeExchange, RemovingAnEntriesNodeDetachesItsHandle) {
    persistent_object* node = new_node();
    // A definition of this class keeps the handles of its entities in an integer block in word 1,
    // which is linked below once the block is filled.
    persistent_object* definition = object_create(definition_class(58));
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    std::vector<persistent_object*> entities = {new_node(), new_node(), new_node()};
    persistent_object* block = value_block_create(int_block_class, 3);
    const std::uint32_t handle = object_to_handle(node);
    for (std::size_t k = 0; k < entities.size(); ++k) {
        value_block_elements(block)[k] = object_to_handle(entities[k]);
        // The second entity holds no attachment of the node's.
        if (k != 1) attachment_add(handle, object_to_handle(entities[k]));
    }
    // Both ends of this attachment are in the node's block, but neither is the node. It is the
    // control that removal takes away the node's own attachments and not everything its entities
    // hold.
    attachment_add(object_to_handle(entities[0]), object_to_handle(entities[2]));
    object_word_set(definition, 1, object_id(block));
    node_definition_remove(node);
    for (persistent_object* entity : entities)
        EXPECT_EQ(attachment_has(handle, object_to_handle(entity)), 0);
    EXPECT_EQ(attachment_has(object_to_handle(entities[0]), object_to_handle(entities[2])), 1)
        << "another's attachment stays";
}

}  // namespace

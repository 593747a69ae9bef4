// The release of identity attributes on real kernel identities: the identity chains of nodes
// through the numbered items of their values, each value released once, and what a selected node
// and an unselected one lose.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/upgrade/upgrade.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/identity_attributes.h"
#include "services/kernel/kernel.h"

namespace {

std::set<const persistent_object*> selected;
std::uint8_t is_selected(const persistent_object* node) {
    return selected.count(node) != 0 ? 1 : 0;
}

class IdentityRelease : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        selected.clear();
    }
    static kernel_tag body() {
        std::int32_t made = 0, error = 0;
        kernel_entry_061(&made, &error);
        EXPECT_EQ(error, 0);
        return made;
    }
    static kernel_tag tag_of(const persistent_object* node) {
        return static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    }
    static std::int32_t value_of(kernel_tag identity) {
        std::int32_t value = 0;
        EXPECT_EQ(kernel_entity_identity(identity, &value), KERNEL_OK);
        return value;
    }
    static bool alive(kernel_tag tag) {
        std::int32_t valid = 0;
        return kernel_entity_is_valid(tag, &valid) == 0 && valid != 0;
    }
    // A numbered item of the number that relates the group head.
    static void item_relating(std::int32_t number, persistent_object* head) {
        persistent_object* item = numbered_item_create_valued();
        object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(number));
        object_related_add(item, head);
    }
    static std::vector<std::int32_t> chain_of(persistent_object* node) {
        std::int32_t* values = nullptr;
        std::int32_t count = 0;
        node_identity_chain_values(node, &values, &count);
        std::vector<std::int32_t> chain(values, values + count);
        mem_free(values);
        return chain;
    }
};

// A head node H on a body, and a node N whose value's numbered item relates H: N's chain passes
// through H's value, which H's own chain starts with. A nested node's chain is its parent's; a node
// without identity has none.
TEST_F(IdentityRelease, ChainsFollowTheNumberedItemsOfTheirValues) {
    persistent_object* head = node(1, type_name_t4.text);
    node_identity_tag_create(head, body(), 1);
    persistent_object* follower = node(2);
    node_identity_tag_create(follower, body(), 2);
    item_relating(value_of(tag_of(follower)), head);
    EXPECT_EQ(chain_of(head), (std::vector<std::int32_t>{value_of(tag_of(head))}));
    EXPECT_EQ(chain_of(follower),
              (std::vector<std::int32_t>{value_of(tag_of(follower)), value_of(tag_of(head))}));
    // A nested node is superseded by its parent: its chain is the parent's.
    persistent_object* nested = node(3);
    node_identity_tag_create(nested, body(), 3);
    object_list_append(follower, &object_words(nested)[MODEL_NODE_PARENTS]);
    EXPECT_EQ(chain_of(nested), chain_of(follower));
    EXPECT_TRUE(chain_of(node(5)).empty());
    EXPECT_TRUE(chain_of(nullptr).empty());
}

// Two selected nodes whose chains share the head's value: the value is released once; the
// identities made on it that name a selected node go (the node's identity tag cleared), those of
// an unselected node outside any selected group stay.
TEST_F(IdentityRelease, EachValueIsReleasedOnceForTheSelectedNodes) {
    persistent_object* head = node(1, type_name_t4.text);
    node_identity_tag_create(head, body(), 1);
    persistent_object* follower = node(2);
    node_identity_tag_create(follower, body(), 2);
    item_relating(value_of(tag_of(follower)), head);
    persistent_object* chosen = node(3);
    persistent_object* other = node(4);
    node_identity_tag_create(chosen, tag_of(head), 3);
    node_identity_tag_create(other, tag_of(head), 4);
    const kernel_tag chosen_tag = tag_of(chosen), other_tag = tag_of(other);
    selected = {head, follower, chosen};

    identity_attributes_release(model, is_selected);
    EXPECT_FALSE(alive(chosen_tag));
    EXPECT_EQ(tag_of(chosen), 0u);
    EXPECT_TRUE(alive(other_tag));
    EXPECT_EQ(tag_of(other), other_tag);
    EXPECT_NE(tag_of(head), 0u);  // nothing was made on the follower's value
}

// The older layouts' identity attribute goes from a group head's body and from the body of a
// numbered item that relates no head; the body of an item that relates one, a body of another
// kind of node and an attribute of another definition keep theirs.
TEST_F(IdentityRelease, TheOlderIdentityAttributeIsDropped) {
    kernel_tag other = 0;
    ASSERT_EQ(kernel_attrib_def_find("identity_release_test_other", &other), KERNEL_OK);
    const kernel_tag dropped = identity_drop_kattr();
    ASSERT_NE(dropped, 0);
    auto attach = [](kernel_tag owner, kernel_tag definition) {
        kernel_tag attribute = 0;
        EXPECT_EQ(kernel_attrib_create(owner, definition, &attribute), KERNEL_OK);
    };
    auto carries = [](kernel_tag owner, kernel_tag definition) {
        kernel_tag attribute = 0;
        EXPECT_EQ(kernel_entity_attrib_find(owner, definition, &attribute), KERNEL_OK);
        return attribute != 0;
    };
    persistent_object* head = node(1, type_name_t4.text);
    persistent_object* plain = node(2);
    const kernel_tag head_body = body(), plain_body = body(), loose_body = body(),
                     held_body = body();
    object_word_set(head, MODEL_NODE_RESULT, static_cast<std::uint32_t>(head_body));
    object_word_set(plain, MODEL_NODE_RESULT, static_cast<std::uint32_t>(plain_body));
    persistent_object* loose = numbered_item_create_valued();
    object_word_set(loose, NUMBERED_NUMBER, static_cast<std::uint32_t>(loose_body));
    item_relating(static_cast<std::int32_t>(held_body), head);
    for (const kernel_tag owner : {head_body, plain_body, loose_body, held_body})
        attach(owner, dropped);
    attach(head_body, other);

    upgrade_drop_identity_attribute(model);
    EXPECT_FALSE(carries(head_body, dropped));
    EXPECT_TRUE(carries(head_body, other));
    EXPECT_TRUE(carries(plain_body, dropped));
    EXPECT_FALSE(carries(loose_body, dropped));
    EXPECT_TRUE(carries(held_body, dropped));
}

// Marked live nodes are those the release of row 38 selects.
TEST_F(IdentityRelease, MarkedLiveNodesAreSelected) {
    persistent_object* marked = node(1);
    persistent_object* unmarked = node(2);
    object_word_set(marked, MODEL_NODE_FLAGS, object_word(marked, MODEL_NODE_FLAGS) | 1u);
    EXPECT_EQ(node_marked_and_live(marked), node_is_live(marked));
    EXPECT_EQ(node_marked_and_live(unmarked), 0);
}

}  // namespace

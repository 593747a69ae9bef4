// The move of a rebuilt node behind the earlier live members of the current object's group.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/nodes/node_move.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

class NodeMove : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        part = numbered_item_create_valued();
        model_current_set(model, part);
    }
    persistent_object* member(std::int32_t key) {
        persistent_object* made = node(key);
        object_group_add(part, made);
        return made;
    }
    static std::vector<persistent_object*> listed(persistent_object* node, std::int32_t word) {
        std::vector<persistent_object*> out;
        for (std::int32_t k = 0;
             persistent_object* item = object_list_at(object_ref(node, word), k); ++k)
            out.push_back(item);
        return out;
    }
    persistent_object* part = nullptr;
};

// A node that follows nothing comes to follow each earlier member once; later members, members
// without an order key, the first node and a node that already follows one are left alone.
TEST_F(NodeMove, ANodeThatFollowsNothingFollowsTheEarlierMembers) {
    persistent_object* first = member(1);
    persistent_object* second = member(2);
    persistent_object* unordered = member(NODE_ORDER_KEY_UNSET);
    persistent_object* moved = member(5);
    persistent_object* later = member(9);
    object_list_append(moved, &object_words(second)[MODEL_NODE_SUCCESSORS]);

    node_move_to_end(moved);
    std::vector<persistent_object*> followed = listed(moved, MODEL_NODE_PREDECESSORS);
    std::sort(followed.begin(), followed.end());
    std::vector<persistent_object*> expected = {first};
    EXPECT_EQ(followed, expected) << "the second already lists it";
    EXPECT_EQ(listed(first, MODEL_NODE_SUCCESSORS), std::vector<persistent_object*>{moved});
    EXPECT_EQ(listed(second, MODEL_NODE_SUCCESSORS).size(), 1u);
    EXPECT_TRUE(listed(unordered, MODEL_NODE_SUCCESSORS).empty());
    EXPECT_TRUE(listed(later, MODEL_NODE_SUCCESSORS).empty());

    node_move_to_end(later);  // follows nothing yet
    EXPECT_EQ(listed(later, MODEL_NODE_PREDECESSORS).size(), 3u);
    const std::size_t before = listed(first, MODEL_NODE_SUCCESSORS).size();
    node_move_to_end(later);  // follows the three now: nothing changes
    EXPECT_EQ(listed(first, MODEL_NODE_SUCCESSORS).size(), before);
    node_move_to_end(first);
    EXPECT_TRUE(listed(first, MODEL_NODE_PREDECESSORS).empty()) << "the first node stays first";
}

}  // namespace

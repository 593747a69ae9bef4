#include <gtest/gtest.h>

#include <vector>

#include "motion/lists/lists.h"

namespace {

// A list of five nodes; payloads where the pattern says so (a null payload is an empty node).
struct Row {
    node_list* list;
    std::vector<node_list_node*> nodes;
};

Row row_of(const std::vector<bool>& filled) {
    static int payload = 1;
    Row row{node_list_create_default(nullptr, NODE_LIST_FLAT), {}};
    node_list_set_item_release(row.list, nullptr);
    for (const bool has_payload : filled)
        row.nodes.push_back(
            node_list_insert(row.list, row.list->last, has_payload ? &payload : nullptr));
    return row;
}

TEST(NeighbourChecks, EmptyNeighboursAreFound) {
    const struct {
        std::vector<bool> filled;
        int at;
        bool empty_neighbour;
    } cases[] = {
        {{true, true, true}, 1, false},  // both neighbours carry payloads
        {{true, true, false}, 1, true},  // the next one is empty
        {{false, true, true}, 1, true},  // the previous one is empty
        {{false, true}, 1, false},       // no next node
        {{true, true}, 0, false},        // no previous node, a full next one
        {{true, false}, 0, true},
    };
    for (const auto& c : cases) {
        Row row = row_of(c.filled);
        EXPECT_EQ(node_has_empty_neighbour(row.nodes[static_cast<std::size_t>(c.at)]),
                  c.empty_neighbour)
            << c.at;
        node_list_destroy(row.list);
    }
    EXPECT_FALSE(node_has_empty_neighbour(nullptr));
}

TEST(NeighbourChecks, EmptyNeighboursAreUnlinkedFromTheCurrentList) {
    Row row = row_of({true, false, true, false, true});
    node_list_current_set(row.list);
    EXPECT_EQ(tree_node_unlink_empty_neighbours(row.nodes[2]), 1);
    EXPECT_EQ(row.list->count, 3);
    EXPECT_EQ(row.nodes[0]->next, row.nodes[2]);
    EXPECT_EQ(row.nodes[2]->next, row.nodes[4]);
    EXPECT_EQ(row.nodes[4]->prev, row.nodes[2]);
    pool_free(row.nodes[1], __LINE__, __FILE__);  // unlinked nodes stay with the caller
    pool_free(row.nodes[3], __LINE__, __FILE__);
    node_list_current_clear();
    EXPECT_EQ(tree_node_unlink_empty_neighbours(row.nodes[2]), 0);
    EXPECT_EQ(status_get(), 1);
    node_list_destroy(row.list);
    std::int32_t out = 5;
    node_walk_keep(nullptr, nullptr, &out);
    EXPECT_EQ(out, 0);
}

}  // namespace

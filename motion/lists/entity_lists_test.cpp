// The node lists of motion entities: the start values read from the list kept for an entity (the
// first three vectors with payloads, a closed list read once round), nothing for an entity without
// one or after its list is forgotten, and the record kept in pool 1 whatever pool is current.
#include <gtest/gtest.h>

#include <vector>

#include "motion/lists/lists.h"
#include "motion/motion.h"

namespace {

void* vector_payload(node_list* list, double x, double y, double z) {
    auto* vector =
        static_cast<double*>(pool_calloc(list->pool, 3, sizeof(double), __LINE__, __FILE__));
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    return vector;
}

std::vector<double> start_of(std::uint32_t entity, std::int32_t* count) {
    double values[3][3] = {};
    motion_list_start_values(&entity, values, count);
    return std::vector<double>(&values[0][0], &values[0][0] + 9);
}

TEST(EntityLists, TheStartIsTheFirstThreeVectorsOfTheEntitysList) {
    node_pool* pool = node_pool_create(8, "entity lists", __LINE__, __FILE__);
    node_list* list = node_list_create(nullptr, NODE_LIST_FLAT, pool);
    (void)node_list_insert(list, nullptr, vector_payload(list, 1, 2, 3));
    (void)node_list_insert(list, list->last, nullptr);  // a node without payload is passed over
    (void)node_list_insert(list, list->last, vector_payload(list, 1, 0, 0));
    (void)node_list_insert(list, list->last, vector_payload(list, 0, 1, 0));
    (void)node_list_insert(list, list->last, vector_payload(list, 9, 9, 9));
    ASSERT_EQ(motion_list_nodes_set(41, list), 1);
    EXPECT_EQ(motion_list_nodes_get(41), list);

    std::int32_t count = -1;
    EXPECT_EQ(start_of(41, &count), (std::vector<double>{1, 2, 3, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(start_of(42, &count), std::vector<double>(9, 0.0));
    EXPECT_EQ(count, 0) << "an entity without list";

    // A closed list of two vectors is read once round.
    node_list* closed = node_list_create(nullptr, NODE_LIST_FLAT, pool);
    (void)node_list_insert(closed, nullptr, vector_payload(closed, 4, 5, 6));
    (void)node_list_insert(closed, closed->last, vector_payload(closed, 0, 0, 1));
    closed->last->next = closed->first;
    closed->first->prev = closed->last;
    ASSERT_EQ(motion_list_nodes_set(43, closed), 1);
    EXPECT_EQ(start_of(43, &count), (std::vector<double>{4, 5, 6, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(count, 2);
    closed->last->next = nullptr;
    closed->first->prev = nullptr;

    // Forgotten before its pool goes, the list answers nothing.
    ASSERT_EQ(motion_list_nodes_set(41, nullptr), 1);
    ASSERT_EQ(motion_list_nodes_set(43, nullptr), 1);
    EXPECT_EQ(motion_list_nodes_get(41), nullptr);
    EXPECT_EQ(start_of(41, &count), std::vector<double>(9, 0.0));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
}

// The record of which list is an entity's lies in pool 1: deleting the pool that was current when
// it was made leaves the record (and the other entities' lists) readable.
TEST(EntityLists, TheRecordOutlivesThePoolCurrentWhenItWasMade) {
    node_pool* lists_pool = node_pool_create(8, "lists", __LINE__, __FILE__);
    node_list* list = node_list_create(nullptr, NODE_LIST_FLAT, lists_pool);
    (void)node_list_insert(list, nullptr, vector_payload(list, 7, 8, 9));
    node_pool* passing = node_pool_create(8, "passing", __LINE__, __FILE__);
    ASSERT_EQ(node_pool_current_set(passing), 1);
    ASSERT_EQ(motion_list_nodes_set(7, list), 1);
    EXPECT_EQ(status_get(), 0);
    EXPECT_EQ(node_pool_current_get(), passing) << "the caller's current pool stays current";
    EXPECT_EQ(node_pool_delete(passing, __LINE__, __FILE__), 1);

    std::int32_t count = 0;
    EXPECT_EQ(start_of(7, &count), (std::vector<double>{7, 8, 9, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(count, 1);
    ASSERT_EQ(motion_list_nodes_set(7, nullptr), 1);
    EXPECT_EQ(node_pool_delete(lists_pool, __LINE__, __FILE__), 1);
}

}  // namespace

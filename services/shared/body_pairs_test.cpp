// The pair operation of kernel items on the real kernel and store: the item that replaced another
// takes over its link record unless it carries one of its own.
#include <gtest/gtest.h>

#include "model/nodes/links.h"
#include "model/nodes/nodes_test_support.h"
#include "services/shared/body_pairs.h"

namespace {

class BodyPairs : public nodes_test::CurrentModel {};

TEST_F(BodyPairs, AReplacingItemTakesTheLinkRecordOfTheItemItReplaced) {
    kernel_tag first_block = 0, second_block = 0;
    const std::vector<kernel_tag> old_faces = nodes_test::block_faces(&first_block);
    const std::vector<kernel_tag> new_faces = nodes_test::block_faces(&second_block);
    persistent_object* maker = new_node();
    persistent_object* other = new_node();
    node_link_attribute_set(old_faces[0], maker, 4, 0);
    node_link_attribute_set(new_faces[1], other, 2, 0);
    const struct {
        kernel_tag a, b;
        std::uint32_t node;
        std::int32_t slot;
    } cases[] = {
        {old_faces[0], new_faces[0], object_to_handle(maker), 4},  // taken over
        {old_faces[0], new_faces[1], object_to_handle(other), 2},  // keeps its own
        {old_faces[2], new_faces[2], 0, 0},                        // nothing to take
    };
    for (const auto& c : cases) {
        body_pair_operation(c.a, c.b);
        std::int32_t record[3] = {};
        node_link_first_get(c.b, record);
        EXPECT_EQ(static_cast<std::uint32_t>(record[0]), c.node) << c.b;
        EXPECT_EQ(record[1], c.slot) << c.b;
    }
}

}  // namespace

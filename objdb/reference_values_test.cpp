// The reference values of an identity, named by its value: the nodes whose identities were made
// on it, each with its identity, and through them the identity of a node in that context.
#include <gtest/gtest.h>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

class ReferenceValues : public nodes_test::CurrentModel {
protected:
    static std::int32_t body() {
        std::int32_t made = 0;
        std::int32_t error = 0;
        kernel_entry_061(&made, &error);
        EXPECT_EQ(error, 0);
        return made;
    }
    static std::int32_t tag_of(const persistent_object* node) {
        return static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    }
    static std::int32_t value_of(std::int32_t identity) {
        std::int32_t value = 0;
        EXPECT_EQ(kernel_entity_identity(identity, &value), KERNEL_OK);
        return value;
    }
};

TEST_F(ReferenceValues, TheNodesNamedOnAnIdentityComeWithTheirIdentities) {
    persistent_object* head = new_node();
    node_identity_tag_create(head, body(), 1);
    const std::int32_t context = value_of(tag_of(head));
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    node_identity_tag_create(first, tag_of(head), 2);
    // An identity on the context that names no node is passed over.
    std::int32_t bare = 0;
    ASSERT_EQ(kernel_attribute_create(tag_of(head), KERNEL_FACE, 0, 0, &bare), KERNEL_OK);
    node_identity_tag_create(second, tag_of(head), 3);
    persistent_object* elsewhere = new_node();
    node_identity_tag_create(elsewhere, body(), 4);

    persistent_object** nodes = nullptr;
    std::int32_t* entities = nullptr;
    std::int32_t count = -1;
    object_reference_values(context, &nodes, &entities, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(nodes[0], first);
    EXPECT_EQ(nodes[1], second);
    EXPECT_EQ(entities[0], tag_of(first));
    EXPECT_EQ(entities[1], tag_of(second));
    mem_free(nodes);
    mem_free(entities);

    // Values that name no identity, or one with nothing made on it, give nothing.
    for (const std::int32_t none : {0, 0x7fffffff, value_of(tag_of(elsewhere))}) {
        object_reference_values(none, &nodes, &entities, &count);
        EXPECT_EQ(count, 0) << none;
        EXPECT_EQ(nodes, nullptr);
        EXPECT_EQ(entities, nullptr);
    }

    // A node's identity in the context is the one paired with it; a node not among them has none.
    const struct {
        persistent_object* node;
        std::int32_t expected;
    } cases[] = {{first, tag_of(first)}, {second, tag_of(second)}, {elsewhere, 0}};
    for (const auto& c : cases) {
        std::int32_t out = -1;
        node_identity_for_context(context, c.node, &out);
        EXPECT_EQ(out, c.expected) << object_id(c.node);
    }
}

}  // namespace

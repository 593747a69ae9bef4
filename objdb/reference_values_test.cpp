// The reference values of an identity, named by its value: the nodes whose identities were made
// on it, each with its identity, and through them the identity of a node in that context.
#include <gtest/gtest.h>

#include <vector>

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

namespace {

// The identities made on one identity, by their own values: with values 2 and 0, and a bare one
// that names no node. The forms that leave out identities of a set value keep only the second.
TEST_F(ReferenceValues, TheFormsThatLeaveOutIdentitiesOfASetValue) {
    persistent_object* head = new_node();
    node_identity_tag_create(head, body(), 1);
    const std::int32_t context = tag_of(head);
    persistent_object* keyed = new_node();
    persistent_object* plain = new_node();
    node_identity_tag_create(keyed, context, 2);
    std::int32_t bare = 0;
    ASSERT_EQ(kernel_attribute_create(context, KERNEL_FACE, 0, 0, &bare), KERNEL_OK);
    node_identity_tag_create(plain, context, 0);

    struct Case {
        const char* what;
        void (*form)(std::int32_t, persistent_object***, std::int32_t**, std::int32_t*);
        std::int32_t argument;
        std::vector<persistent_object*> nodes;
    };
    const Case cases[] = {
        {"by value, every identity", object_reference_values, value_of(context), {keyed, plain}},
        {"by value, unset values only", handle_reference_values, value_of(context), {plain}},
        {"by tag, every identity", entity_reference_values, context, {keyed, plain}},
        {"by tag, unset values only", entity_reference_values_all, context, {plain}},
        {"nothing made on it", entity_reference_values, tag_of(plain), {}},
        {"no entity", entity_reference_values_all, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object** nodes = nullptr;
        std::int32_t* entities = nullptr;
        std::int32_t count = -1;
        c.form(c.argument, &nodes, &entities, &count);
        ASSERT_EQ(count, static_cast<std::int32_t>(c.nodes.size()));
        for (std::int32_t k = 0; k < count; ++k) {
            EXPECT_EQ(nodes[k], c.nodes[k]);
            EXPECT_EQ(entities[k], tag_of(c.nodes[k]));
        }
        if (count == 0) {
            EXPECT_EQ(nodes, nullptr);
            EXPECT_EQ(entities, nullptr);
        }
        mem_free(nodes);
        mem_free(entities);
        // Either array may be left out.
        c.form(c.argument, nullptr, nullptr, &count);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.nodes.size()));
    }
}

}  // namespace

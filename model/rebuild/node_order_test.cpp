// Node order, the stable sort by it, the resolution of placed instances and their transforms on
// the real store: the comparator's answers as a table (keys, identity, nested nodes both ways,
// pattern kinds, instance nodes by their definition words), a sort of many nodes that keeps the
// input order among equals, and a reference chain that comes back to a node.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

class NodeOrder : public nodes_test::CurrentModel {
protected:
    void give_parent(persistent_object* child) {
        std::uint32_t cell = object_word(child, MODEL_NODE_PARENTS);
        object_list_append(new_node(), &cell);
        object_word_set(child, MODEL_NODE_PARENTS, cell);
    }
    // A definition whose row and column words order instance nodes.
    void give_definition(persistent_object* target, std::int32_t row, std::int32_t column) {
        static const class_id cls = class_define("node_order_test_definition", CLASS_NONE, 12);
        persistent_object* definition = object_create(cls);
        object_word_set(definition, 10, static_cast<std::uint32_t>(row));
        object_word_set(definition, 11, static_cast<std::uint32_t>(column));
        object_ref_set(target, NODE_DEFINITION, definition);
    }
};

TEST_F(NodeOrder, ComparatorAnswersAsATable) {
    persistent_object* three = node(3);
    persistent_object* five = node(5);
    persistent_object* unordered = node(NODE_ORDER_KEY_UNSET);
    persistent_object* zero = node(0);
    persistent_object* nested = node(7);
    give_parent(nested);
    persistent_object* plain = node(7);
    persistent_object* nested_too = node(7);
    give_parent(nested_too);
    persistent_object* nested_instance = node(7, type_name_t8.text);
    give_parent(nested_instance);
    give_definition(nested_instance, 1, 1);
    persistent_object* plain_b = node(7);

    struct row {
        const char* what;
        persistent_object* a;
        persistent_object* b;
        std::int32_t expected;
    };
    const std::vector<row> rows = {
        {"smaller key first", three, five, -1},
        {"greater key after", five, three, 1},
        {"same object", three, three, 0},
        {"unordered before 0", unordered, zero, -1},
        {"nested first", nested, plain, -1},
        {"nested first, reversed", plain, nested, 1},
        {"both nested: each first", nested, nested_too, -1},
        {"both nested, reversed", nested_too, nested, -1},
        {"a nested instance does not win", nested_instance, plain, 0},
        {"two plain nodes", plain, plain_b, 0},
    };
    for (const row& r : rows) EXPECT_EQ(node_order_compare(r.a, r.b), r.expected) << r.what;

    for (const fixed_text& pattern : {type_name_t11, type_name_t13, type_name_t14}) {
        persistent_object* first = node(9, pattern.text);
        persistent_object* other = node(9);
        EXPECT_EQ(node_order_compare(first, other), -1) << pattern.text;
        EXPECT_EQ(node_order_compare(other, first), 1) << pattern.text;
    }
}

TEST_F(NodeOrder, InstanceNodesOrderByTheirDefinitionWords) {
    const std::array<std::array<std::int32_t, 2>, 4> words = {{{2, 1}, {1, 5}, {1, 3}, {2, 1}}};
    std::vector<persistent_object*> nodes;
    for (const auto& w : words) {
        nodes.push_back(node(4, type_name_t8.text));
        give_definition(nodes.back(), w[0], w[1]);
    }
    EXPECT_EQ(node_order_compare(nodes[1], nodes[0]), -1);  // row 1 before row 2
    EXPECT_EQ(node_order_compare(nodes[1], nodes[2]), 1);   // column 5 after column 3
    EXPECT_EQ(node_order_compare(nodes[0], nodes[3]), 0);
    node_order_sort(nodes.data(), static_cast<std::int32_t>(nodes.size()));
    EXPECT_EQ(object_word(object_ref(nodes[0], NODE_DEFINITION), 11), 3u);
    EXPECT_EQ(object_word(object_ref(nodes[1], NODE_DEFINITION), 11), 5u);
    EXPECT_EQ(object_word(object_ref(nodes[2], NODE_DEFINITION), 10), 2u);
}

TEST_F(NodeOrder, SortKeepsInputOrderAmongEquals) {
    // Fifty nodes over five keys, every fifth one nested, given in a scrambled order.
    std::vector<persistent_object*> nodes;
    for (std::int32_t k = 0; k < 50; ++k) {
        nodes.push_back(node((k * 7) % 5));
        if (k % 5 == 0) give_parent(nodes.back());
    }
    std::vector<persistent_object*> sorted = nodes;
    node_order_sort(sorted.data(), static_cast<std::int32_t>(sorted.size()));
    const auto position = [&](persistent_object* n) {
        for (std::size_t at = 0; at < nodes.size(); ++at)
            if (nodes[at] == n) return at;
        return nodes.size();
    };
    for (std::size_t at = 1; at < sorted.size(); ++at) {
        const auto key_before =
            static_cast<std::int32_t>(object_word(sorted[at - 1], NODE_ORDER_KEY));
        const auto key = static_cast<std::int32_t>(object_word(sorted[at], NODE_ORDER_KEY));
        ASSERT_LE(key_before, key) << at;
        if (key_before != key) continue;
        const bool nested_before = object_word(sorted[at - 1], MODEL_NODE_PARENTS) != 0;
        const bool nested = object_word(sorted[at], MODEL_NODE_PARENTS) != 0;
        // Within a key the nested nodes come first; among equals the input order stays.
        EXPECT_FALSE(!nested_before && nested) << at;
        if (nested_before == nested) {
            EXPECT_LT(position(sorted[at - 1]), position(sorted[at])) << at;
        }
    }
}

TEST_F(NodeOrder, BodyOrderIsBySignedHandle) {
    persistent_object* a = node(0);
    persistent_object* b = node(0);
    object_word_set(a, MODEL_NODE_RESULT, static_cast<std::uint32_t>(-4));
    object_word_set(b, MODEL_NODE_RESULT, 9);
    EXPECT_EQ(node_body_compare(a, b), -1);
    EXPECT_EQ(node_body_compare(b, a), 1);
    EXPECT_EQ(node_body_compare(a, a), 0);
}

// Placed instances: a node that is no placed instance resolves to itself with the identity
// transform; a chain resolves to its first node of another type; a chain that comes back to a
// node is reported with the generic code.
class PlacedInstances : public NodeOrder {
protected:
    // A placed instance whose definition's own node refers to the given node, with its
    // definition placed by the matrix.
    persistent_object* placed_from(persistent_object* reference, const double* matrix) {
        static const class_id cls =
            class_define("node_order_test_placed_definition", CLASS_NONE, 8);
        persistent_object* made = node(0, type_name_t9.text);
        persistent_object* definition = object_create(cls);
        persistent_object* own = node(0);
        object_ref_set(own, MODEL_NODE_REFERENCE, reference);
        object_ref_set(definition, DEFINITION_OWN_NODE, own);
        object_ref_set(definition, DEFINITION_PLACEMENT, placement_object_create(matrix));
        object_ref_set(made, NODE_DEFINITION, definition);
        return made;
    }
};

TEST_F(PlacedInstances, ResolveAndTransform) {
    persistent_object* base = node(0);
    persistent_object* resolved = nullptr;
    node_resolve_reference(base, &resolved);
    EXPECT_EQ(resolved, base);
    double m[16];
    node_transform_get(base, m);
    for (std::int32_t k = 0; k < 16; ++k) EXPECT_EQ(m[k], k % 5 == 0 ? 1.0 : 0.0) << k;

    double shift[16];
    matrix4_identity(shift);
    shift[3] = 10.0;
    shift[7] = -2.0;
    persistent_object* first = placed_from(base, shift);
    persistent_object* second = placed_from(first, nullptr);
    node_resolve_reference(second, &resolved);
    EXPECT_EQ(resolved, base);
    node_transform_get(first, m);
    EXPECT_EQ(m[3], 10.0);
    EXPECT_EQ(m[7], -2.0);
    EXPECT_EQ(m[11], 0.0);
    // Its placement is the transform, whatever its own record holds, scaled and delivered after.
    double other[16];
    matrix4_identity(other);
    other[11] = 99.0;
    persistent_object* record = nullptr;
    std::int32_t status = -1;
    relation_record_create(RELATION_ROLE_OWN, nullptr, other, &record, &status);
    EXPECT_EQ(status, 0);
    object_ref_set(first, NODE_PLACEMENT_RECORD, record);
    node_transform_get(first, m);
    EXPECT_EQ(m[11], 99.0);  // the instance's own record is its placement relative to the reference
    node_placement_matrix_get(first, 0, 0, m);
    EXPECT_EQ(m[12], 10.0);
    EXPECT_EQ(m[14], 99.0);
}

TEST_F(PlacedInstances, BakingMovesTheInstancePlacementIntoItsReference) {
    persistent_object* reference = node(0);
    double own[16];
    matrix4_identity(own);
    own[3] = 1.0;
    persistent_object* record = nullptr;
    std::int32_t status = -1;
    relation_record_create(RELATION_ROLE_OWN, nullptr, own, &record, &status);
    object_ref_set(reference, NODE_PLACEMENT_RECORD, record);
    double shift[16];
    matrix4_identity(shift);
    shift[7] = 5.0;
    persistent_object* instance = placed_from(reference, shift);

    persistent_object* old = nullptr;
    node_reference_relation_bake(instance, &old, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(old, record);
    persistent_object* baked = object_ref(reference, NODE_PLACEMENT_RECORD);
    ASSERT_NE(baked, nullptr);
    EXPECT_NE(baked, record);
    EXPECT_EQ(object_word(baked, RELATION_RECORD_ROLE), 0u);
    double m[16];
    node_placement_matrix_get(reference, 1, 0, m);
    EXPECT_EQ(m[3], 1.0);
    EXPECT_EQ(m[7], 5.0);
    EXPECT_EQ(m[11], 0.0);

    // Putting the old record back removes the baked one.
    const std::uint32_t baked_id = object_id(baked);
    node_reference_relation_replace(instance, old, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_ref(reference, NODE_PLACEMENT_RECORD), record);
    EXPECT_EQ(object_is_valid(object_at(baked_id)), 0);
    node_placement_matrix_get(reference, 1, 0, m);
    EXPECT_EQ(m[3], 1.0);
    EXPECT_EQ(m[7], 0.0);
}

TEST_F(PlacedInstances, ChainBackToANodeIsReported) {
    persistent_object* loop = node(0, type_name_t9.text);
    persistent_object* other = placed_from(loop, nullptr);
    // The loop node's definition leads back to the other instance.
    object_ref_set(loop, NODE_DEFINITION, object_ref(other, NODE_DEFINITION));
    object_ref_set(object_ref(object_ref(other, NODE_DEFINITION), DEFINITION_OWN_NODE),
                   MODEL_NODE_REFERENCE, other);
    persistent_object* resolved = nullptr;
    EXPECT_EQ(testsupport::raised([&] { node_resolve_reference(loop, &resolved); }),
              GENERIC_ERROR_CODE);
    // A placed instance whose definition names the instance itself as the node it is placed on.
    persistent_object* self_placed = placed_from(nullptr, nullptr);
    object_ref_set(object_ref(self_placed, NODE_DEFINITION), DEFINITION_OWN_NODE, self_placed);
    double m[16];
    EXPECT_EQ(testsupport::raised([&] { node_transform_get(self_placed, m); }), GENERIC_ERROR_CODE);
}

TEST_F(PlacedInstances, ParentLinksCollectParentsOfInstances) {
    persistent_object* lone = node(0);
    std::uint32_t cell = 0;
    node_parent_link_get(lone, &cell);
    EXPECT_EQ(cell, 0u);

    // child's parent is a pattern whose two instances have parents of their own.
    persistent_object* child = node(0);
    persistent_object* pattern = node(0);
    std::uint32_t parents = 0;
    object_list_append(pattern, &parents);
    object_word_set(child, MODEL_NODE_PARENTS, parents);
    std::uint32_t instances = 0;
    std::vector<persistent_object*> grand;
    for (std::int32_t k = 0; k < 2; ++k) {
        persistent_object* instance = node(0);
        grand.push_back(node(0));
        std::uint32_t own = 0;
        object_list_append(grand.back(), &own);
        object_word_set(instance, MODEL_NODE_PARENTS, own);
        object_list_append(instance, &instances);
    }
    object_word_set(pattern, MODEL_NODE_INSTANCES, instances);
    node_parent_link_get(child, &cell);
    persistent_object* head = object_at(cell);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(object_word(head, LIST_HEAD_COUNT), 3u);
    EXPECT_EQ(object_list_at(head, 0), pattern);
    EXPECT_EQ(object_list_at(head, 1), grand[0]);
    EXPECT_EQ(object_list_at(head, 2), grand[1]);
    EXPECT_NE(cell, parents);  // a new list; the node's own stays as it was
    EXPECT_EQ(object_word(object_at(parents), LIST_HEAD_COUNT), 1u);
}

}  // namespace

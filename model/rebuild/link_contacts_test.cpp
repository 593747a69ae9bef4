// The targets of links, and the pruning of node lists by the contacts of link targets, on the
// real store, entity database and kernel.
#include "model/rebuild/link_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_class.h"
#include "services/kernel/kernel.h"

namespace {

using rebuild_test::kernel_list_of;
using rebuild_test::kernel_list_words;

class LinkContacts : public nodes_test::CurrentContainer {
protected:
    // A node whose kernel body is the given one.
    persistent_object* node_of(kernel_tag body) {
        persistent_object* made = new_node();
        object_word_set(made, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        return made;
    }
    // A link of the class ending at the node (none for null) bound to the target (several links
    // may name one target here: the registry's referrer map is left alone).
    static persistent_object* link_to(class_id cls, persistent_object* end, kernel_tag target) {
        persistent_object* link = model_item_create(cls);
        if (end != nullptr) object_word_set(link, LINK_END_NODE, object_id(end));
        const bool one_ended = class_is_a(cls, link_one_ended_class()) != 0;
        object_word_set(link, one_ended ? LINK_ONE_REFERENCE : LINK_TWO_REFERENCE,
                        static_cast<std::uint32_t>(target));
        return link;
    }
    static std::int32_t h(persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    }
    static std::vector<kernel_tag> edges_of(kernel_tag face) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        EXPECT_EQ(kernel_entity_items_c(face, &count, &array), 0);
        std::vector<kernel_tag> edges(array, array + count);
        mem_free(array);
        return edges;
    }
};

// A link's target is sought in the body of its first end node; a link without an end node names
// nothing (its own bound entity is not taken on trust), nor does a link asked as the other kind.
TEST_F(LinkContacts, ALinkNamesItsTargetOnlyWithinItsFirstEndsBody) {
    const kernel_tag block = rebuild_test::unit_block();
    const kernel_tag face = rebuild_test::faces_of(block)[0];
    const kernel_tag edge = edges_of(face)[0];
    persistent_object* end = node_of(block);
    persistent_object* bodiless = node_of(0);
    const class_id one = link_one_ended_class(), two = link_two_ended_class();
    const struct {
        const char* what;
        persistent_object* link;
        kernel_tag one_ended, two_ended;
    } cases[] = {
        {"one-ended, ended", link_to(one, end, face), face, 0},
        {"one-ended, no end node", link_to(one, nullptr, face), 0, 0},
        {"one-ended, end node without body", link_to(one, bodiless, face), 0, 0},
        {"two-ended, ended", link_to(two, end, edge), 0, edge},
        {"two-ended, no end node", link_to(two, nullptr, edge), 0, 0},
        {"two-ended, another body", link_to(two, node_of(rebuild_test::unit_block()), edge), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link_target_get(c.link), c.one_ended) << c.what;
        EXPECT_EQ(link2_target_get(c.link), c.two_ended) << c.what;
    }
    EXPECT_EQ(link_target_get(nullptr), 0);
    EXPECT_EQ(link2_target_get(nullptr), 0);
}

// Two faces of a block that share an edge take the link of that edge out of the node list (every
// copy of it, the rest kept once each); opposite faces share nothing and do not touch.
TEST_F(LinkContacts, SharedItemsOfTargetsPruneTheirLinksFromTheNodeList) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(block);
    // Adjacent faces share an edge; the face opposite the first shares none with it.
    kernel_tag adjacent = 0, opposite = 0, shared = 0;
    const std::vector<kernel_tag> first_edges = edges_of(faces[0]);
    for (std::size_t k = 1; k < faces.size(); ++k) {
        const std::vector<kernel_tag> edges = edges_of(faces[k]);
        const auto common =
            std::find_first_of(edges.begin(), edges.end(), first_edges.begin(), first_edges.end());
        if (common == edges.end()) {
            opposite = faces[k];
        } else if (adjacent == 0) {
            adjacent = faces[k];
            shared = *common;
        }
    }
    ASSERT_NE(adjacent, 0);
    ASSERT_NE(opposite, 0);
    persistent_object* end = node_of(block);
    persistent_object* owner = new_node();
    const class_id one = link_one_ended_class();
    persistent_object* on_first = link_to(one, end, faces[0]);
    persistent_object* on_adjacent = link_to(one, end, adjacent);
    persistent_object* on_opposite = link_to(one, end, opposite);
    // The shared edge's link is its registered referrer: the edge's first child.
    persistent_object* edge_link = link_to(link_two_ended_class(), end, 0);
    node_reference2_set(edge_link, shared);
    ASSERT_EQ(entity_first_child_get(shared), edge_link);
    persistent_object* other = new_node();

    const struct {
        const char* what;
        std::vector<std::int32_t> entities;
        std::vector<std::int32_t> kept;
    } cases[] = {
        {"adjacent faces", {h(on_first), h(on_adjacent)}, {h(other)}},
        {"opposite faces", {h(on_first), h(on_opposite)}, {h(edge_link), h(other)}},
    };
    for (const auto& c : cases) {
        std::int32_t nodes =
            kernel_list_of(KERNEL_LIST_INTS, {h(edge_link), h(other), h(edge_link), h(other)});
        const std::int32_t list = kernel_list_of(KERNEL_LIST_INTS, c.entities);
        std::int32_t status = -1;
        link_target_contacts_prune(0.001, 0, owner, list, &nodes, &status);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(kernel_list_words(nodes), c.kept) << c.what;
        kernel_wrapper_086(nodes);
        kernel_wrapper_086(list);
    }

    // One entity without the bodies flag leaves the node list as it was, the same list.
    const std::int32_t single = kernel_list_of(KERNEL_LIST_INTS, {h(on_first)});
    const std::int32_t untouched = kernel_list_of(KERNEL_LIST_INTS, {h(edge_link), h(edge_link)});
    std::int32_t nodes = untouched;
    std::int32_t status = -1;
    link_target_contacts_prune(0.001, 0, owner, single, &nodes, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(nodes, untouched);
    EXPECT_EQ(kernel_list_words(nodes), (std::vector<std::int32_t>{h(edge_link), h(edge_link)}));

    // With the bodies flag a target on a solid is refused and the node list is left.
    link_target_contacts_prune(0.001, 1, owner, single, &nodes, &status);
    EXPECT_EQ(status, LINK_TARGET_NOT_SHEET);
    EXPECT_EQ(nodes, untouched);
    kernel_wrapper_086(single);
    kernel_wrapper_086(untouched);
}

// Entities reach a node only when attached to its handle and known to the main node table
// themselves or through what is attached to them; entity lists answer the model services' check.
TEST_F(LinkContacts, OnlyAttachedEntitiesWithNodesReachTheNode) {
    persistent_object* node = new_node();
    const entity_tag attached = entitydb_test::make(container_, CLASS_LINE.value);
    const entity_tag loose = entitydb_test::make(container_, CLASS_LINE.value);
    attachment_add(object_to_handle(node), attached);
    const std::int32_t list = kernel_list_of(
        KERNEL_LIST_INTS, {static_cast<std::int32_t>(attached), static_cast<std::int32_t>(loose)});
    std::int32_t result = -1;
    entities_reach_node(0, node, list, &result);
    EXPECT_EQ(result, 0) << "no entity has a node";
    EXPECT_FALSE(entity_or_attachment_has_node(loose));
    kernel_wrapper_086(list);
}

}  // namespace

// The mapping of kernel lists of entities to the bodies they stand for, and the link targets
// behind a feature's body entities, on the real store, entity database and kernel lists.
#include "model/features/body_entity_maps.h"

#include <gtest/gtest.h>

#include <vector>

#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_kinds.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

class BodyEntityMaps : public nodes_test::CurrentContainer {
protected:
    entity_tag entity() { return entitydb_test::make(container_, CLASS_LINE.value); }
    static std::int32_t list_of(const std::vector<std::uint32_t>& items) {
        std::int32_t list = 0;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &list), 0);
        for (const std::uint32_t item : items) {
            const auto value = static_cast<std::int32_t>(item);
            EXPECT_EQ(kernel_list_ints_add_checked(list, 0, 1, &value), 0);
        }
        return list;
    }
    struct mapped {
        std::vector<std::uint32_t> items;
        bool array = false;
        std::int32_t status = 0;
    };
    static mapped map(std::int32_t list, persistent_object* node) {
        std::int32_t count = -1, status = -1;
        entity_tag* array = nullptr;
        EXPECT_EQ(
            testsupport::raised([&] { body_entities_map(list, node, &count, &array, &status); }),
            0);
        mapped result{{}, array != nullptr, status};
        if (array != nullptr) result.items.assign(array, array + count);
        mem_free(array);
        return result;
    }
    // A two-ended link whose first end is a node carrying the entity: the link stands for that
    // entity.
    persistent_object* ended_link(entity_tag carried) {
        persistent_object* end = new_node();
        object_word_set(end, MODEL_NODE_ENTITY, carried);
        persistent_object* link = model_item_create(link_two_ended_class());
        object_word_set(link, LINK_END_NODE, object_id(end));
        return link;
    }
    persistent_object* solid_feature() {
        return rebuild_test::solid_feature_of(node(1, type_name_t7.text), 101);
    }
};

// Loose entities stand for themselves and a link with an end node for that node's entity, in the
// list's order; an item that stands for nothing fails the whole list, leaving no array.
TEST_F(BodyEntityMaps, EachItemBecomesItsBodyOrTheListFails) {
    const entity_tag a = entity(), b = entity(), carried = entity();
    const std::uint32_t by_link = object_to_handle(ended_link(carried));
    const std::uint32_t unresolved = object_to_handle(new_node());
    persistent_object* feature = solid_feature();
    const struct {
        const char* what;
        std::vector<std::uint32_t> items;
        persistent_object* node;
        mapped expected;
    } cases[] = {
        {"loose entities", {b, a, b}, feature, {{b, a, b}, true, 0}},
        {"a link with an end", {a, by_link}, feature, {{a, carried}, true, 0}},
        {"a link with an end, no node", {by_link, a}, nullptr, {{carried, a}, true, 0}},
        {"an owner without a body", {a, unresolved}, nullptr, {{}, false, ENTITY_OWNER_NOT_FOUND}},
        {"an owner without a body first",
         {unresolved, a},
         feature,
         {{}, false, ENTITY_OWNER_NOT_FOUND}},
        {"a zero item", {a, 0}, feature, {{}, false, ENTITY_OWNER_NOT_FOUND}},
    };
    for (const auto& c : cases) {
        const std::int32_t list = list_of(c.items);
        const mapped got = map(list, c.node);
        EXPECT_EQ(got.items, c.expected.items) << c.what;
        EXPECT_EQ(got.array, c.expected.array) << c.what;
        EXPECT_EQ(got.status, c.expected.status) << c.what;
        kernel_wrapper_086(list);
    }
}

// No list, a deleted one and an empty one map to nothing, and that is no failure.
TEST_F(BodyEntityMaps, NoLiveItemsMapToNothing) {
    const std::int32_t empty = list_of({});
    const std::int32_t deleted = list_of({entity()});
    kernel_wrapper_086(deleted);
    for (const std::int32_t list : {0, deleted, empty}) {
        const mapped got = map(list, new_node());
        EXPECT_TRUE(got.items.empty()) << list;
        EXPECT_FALSE(got.array) << list;
        EXPECT_EQ(got.status, 0) << list;
    }
    kernel_wrapper_086(empty);
}

// A solid feature's principal entities owned by links whose end nodes carry no entity give those
// links' targets in order (each link's edge, sought in the body of its first end node); loose
// entities and links with an end give none, while the array holds the whole list.
TEST_F(BodyEntityMaps, AFeaturesLinkTargetsFollowItsUnendedLinkOwners) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    std::int32_t edge_count = 0;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_a(block, &edge_count, &edges), 0);
    ASSERT_GE(edge_count, 2);
    const kernel_tag first_edge = edges[0], second_edge = edges[1];
    mem_free(edges);
    persistent_object* body_node = new_node();
    object_word_set(body_node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    const auto unended = [&](kernel_tag edge) {
        persistent_object* link = model_item_create(link_two_ended_class());
        object_word_set(link, LINK_END_NODE, object_id(body_node));
        object_word_set(link, LINK_TWO_REFERENCE, static_cast<std::uint32_t>(edge));
        return link;
    };
    persistent_object* first = unended(first_edge);
    persistent_object* second = unended(second_edge);
    persistent_object* ended = ended_link(entity());
    object_word_set(ended, LINK_TWO_REFERENCE, 43);
    persistent_object* solid = solid_feature();
    persistent_object* body = object_create(body_record_class());
    object_ref_set(body, BODY_RECORD_PRINCIPAL,
                   block_of({object_to_handle(second), entity(), object_to_handle(ended),
                             object_to_handle(first)}));
    object_ref_set(object_ref(solid, NODE_DEFINITION), SOLID_FIRST_BODY, body);

    std::int32_t count = -1;
    kernel_tag* targets = nullptr;
    node_body_link_targets(solid, &count, &targets);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(std::vector<kernel_tag>(targets, targets + count),
              (std::vector<kernel_tag>{second_edge, first_edge}));
    mem_free(targets);

    // Other nodes, and none, have no targets.
    for (persistent_object* node : {new_node(), static_cast<persistent_object*>(nullptr)}) {
        count = -1;
        targets = nullptr;
        node_body_link_targets(node, &count, &targets);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(targets, nullptr);
    }
}

}  // namespace

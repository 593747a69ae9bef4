// Link-node resolution: a handle that names no model object stands for itself; a link stands for
// its entity slot (one-ended) or definition (two-ended), a lookup end taking the slot of its
// family's link; what is not live or has no class data is refused with its code.
#include <gtest/gtest.h>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/link_node_resolve.h"
#include "objdb/objdb.h"

namespace {

class LinkNodeResolve : public nodes_test::CurrentContainer {
protected:
    persistent_object* one_ended(persistent_object* owner, std::int32_t slot, std::int32_t index) {
        persistent_object* made = nullptr;
        link_lookup_or_create(owner, slot, index, &made);
        return made;
    }
    entity_tag line() { return entitydb_test::make(container_, CLASS_LINE.value); }
};

TEST_F(LinkNodeResolve, AHandleThatNamesNoModelObjectStandsForItself) {
    const entity_tag entity = line();
    std::uint32_t out = 0;
    EXPECT_EQ(link_node_entity_resolve(entity, &out), LINK_NODE_NOT_MODEL_OBJECT);
    EXPECT_EQ(out, entity);
    EXPECT_EQ(reference_resolve(entity), entity);
    EXPECT_EQ(reference_resolve(0), 0u);
}

TEST_F(LinkNodeResolve, ALinkStandsForItsSlotOrDefinitionAndIsRefusedWhenThatIsUnusable) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    const entity_tag plain = line();
    std::uint32_t out = 99;

    // A one-ended link without a slot, and a two-ended one without a definition: nothing live.
    persistent_object* one = one_ended(a, 3, 0);
    EXPECT_EQ(link_node_entity_resolve(object_to_handle(one), &out), LINK_NODE_NOT_LIVE);
    EXPECT_EQ(out, 0u);
    persistent_object* two = nullptr;
    edge_link_create(a, b, 1, 2, 0, &two);
    EXPECT_EQ(link_node_entity_resolve(object_to_handle(two), &out), LINK_NODE_NOT_LIVE);
    EXPECT_EQ(reference_resolve(object_to_handle(two)), 0u);

    // Each takes its own word: a live entity without class data is refused with code 2, and the
    // entity stays in out.
    node_entity_slot_set(one, plain);
    EXPECT_EQ(link_node_entity_resolve(object_to_handle(one), &out), LINK_NODE_NO_DATA);
    EXPECT_EQ(out, plain);
    node_definition_set(two, plain);
    EXPECT_EQ(link_node_entity_resolve(object_to_handle(two), &out), LINK_NODE_NO_DATA);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(reference_resolve(object_to_handle(two)), 0u);
}

TEST_F(LinkNodeResolve, ALookupEndTakesTheWordOfItsFamilysLink) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    const entity_tag first = line();
    const entity_tag second = line();

    // The two-ended family's link of index 0 answers for a link of index -1 that the registry's
    // set does not hold.
    persistent_object* family = nullptr;
    edge_link_create(a, b, 1, 2, 0, &family);
    node_definition_set(family, first);
    persistent_object* asking = nullptr;
    edge_link_create(a, b, 1, 2, -1, &asking);
    link_set_b_remove(asking);
    std::uint32_t out = 0;
    link_node_definition_resolve(asking, &out);
    EXPECT_EQ(out, first);
    // A word of its own wins over the lookup.
    node_definition_set(asking, second);
    link_node_definition_resolve(asking, &out);
    EXPECT_EQ(out, second);

    // A one-ended link whose end slot asks for a lookup takes the slot of its node's link at slot 0.
    persistent_object* holder = one_ended(a, 0, 0);
    node_entity_slot_set(holder, second);
    persistent_object* looking = one_ended(a, -1, 0);
    link_node_slot_resolve(looking, &out);
    EXPECT_EQ(out, second);
    persistent_object* plain_end = one_ended(a, 4, 0);
    link_node_slot_resolve(plain_end, &out);
    EXPECT_EQ(out, 0u);
}

}  // namespace

// The check and repair of the entities a model's links name, on the real store and entity
// database: links of a model with none pass; an entity of the wrong kind is found and taken away;
// of two untagged links on one entity the later keeps it unless the earlier ends in a marked
// chain.
#include "model/rebuild/link_repairs.h"

#include <gtest/gtest.h>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/model_records.h"

namespace {

class LinkRepairs : public nodes_test::CurrentContainer {
protected:
    static entity_tag entity_of(model_class cls, std::int32_t subtype) {
        entity_tag made = 0;
        entity_create_in_context(&cls.value, &subtype, &made);
        EXPECT_NE(made, 0u);
        return made;
    }
    persistent_object* face_link(persistent_object* node, std::int32_t slot, entity_tag entity) {
        persistent_object* link = nullptr;
        one_ended_link_create(node, slot, 0, &link);
        node_entity_slot_set(link, entity);
        return link;
    }
};

TEST_F(LinkRepairs, AModelWithoutLinksPassesTheCheck) {
    EXPECT_FALSE(link_entities_check());
    link_entities_repair();
    EXPECT_FALSE(link_entities_check());
}

TEST_F(LinkRepairs, AnEntityOfTheWrongKindIsFoundAndTakenAway) {
    persistent_object* node = new_node();
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    entity_tag line = 0;
    line_entity_create(a, b, &line);
    persistent_object* wrong = face_link(node, 1, line);
    persistent_object* drawn = face_link(node, 2, entity_of(CLASS_CORNER_OUTLINE, 0));
    persistent_object* right = face_link(node, 3, entity_of(CLASS_COMPOUND, COMPOUND_CLASS_MEMBER));
    EXPECT_TRUE(link_entities_check());
    link_entities_repair();
    EXPECT_FALSE(link_entities_check());
    EXPECT_EQ(node_entity_slot_get(wrong), 0u);
    EXPECT_EQ(node_entity_slot_get(drawn), 0u) << "the repair keeps compound entities alone";
    EXPECT_NE(node_entity_slot_get(right), 0u);
}

// Two untagged one-ended links on one face entity: the second keeps it and the first loses it,
// unless the first ends in a marked chain, which then keeps it.
TEST_F(LinkRepairs, OfTwoLinksOnOneEntityOneKeepsIt) {
    for (const bool first_marked : {false, true}) {
        const entity_tag face = entity_of(CLASS_COMPOUND, COMPOUND_CLASS_MEMBER);
        persistent_object* first_node = new_node();
        persistent_object* second_node = new_node();
        if (first_marked)
            object_word_set(first_node, MODEL_NODE_FLAGS,
                            object_word(first_node, MODEL_NODE_FLAGS) | 1u);  // the mark byte
        persistent_object* first = face_link(first_node, 1, face);
        persistent_object* second = face_link(second_node, 1, face);
        link_entities_repair();
        EXPECT_EQ(node_entity_slot_get(first), first_marked ? face : 0u) << first_marked;
        EXPECT_EQ(node_entity_slot_get(second), first_marked ? 0u : face) << first_marked;
    }
}

}  // namespace

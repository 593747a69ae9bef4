// The node of an entity on the real store and entity database: by the entity's class as a table
// (a point has none; a compound entity through the model's node chain; an entity list, a corner
// outline and a silhouette pair each through the model's node list of its own kind only), and the
// lookups that find nothing (an entity of a container no model stands for, an unknown kind).
#include <gtest/gtest.h>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "services/objstore/objstore_container.h"

namespace {

class EntityNodeLookups : public nodes_test::CurrentModel {
protected:
    // A node of the model standing for the entity, appended to the model's list in the word (0
    // for none: the node is in the model's chain only).
    persistent_object* node_for(entity_tag entity, std::int32_t list_word) {
        persistent_object* node = new_node();
        object_word_set(node, MODEL_NODE_ENTITY, entity);
        if (list_word != 0) {
            object_barrier(model);
            object_list_append(node, &object_words(model)[list_word]);
        }
        return node;
    }
};

TEST_F(EntityNodeLookups, TheNodeOfAnEntityByItsClass) {
    const entitydb_test::Model container = entitydb_test::model("entity_node_lookups");
    container_aux_handle_set(container.id, object_to_handle(model));
    struct Case {
        const char* name;
        model_class entity_class;
        std::int32_t list_word;  // where the entity's node is kept
        bool found;
    };
    const Case cases[] = {
        {"a point has none", CLASS_POINT, MODEL_RECORD_OBJECTS_C, false},
        {"a compound entity: the chain", CLASS_COMPOUND, 0, true},
        {"an entity list: list 1", CLASS_ENTITY_LIST, MODEL_RECORD_OBJECTS_C, true},
        {"an entity list not in list 1", CLASS_ENTITY_LIST, MODEL_RECORD_OBJECTS_E, false},
        {"a corner outline: list 2", CLASS_CORNER_OUTLINE, MODEL_RECORD_OBJECTS_E, true},
        {"a silhouette pair: list 3", CLASS_SILHOUETTE_PAIR, MODEL_RECORD_OBJECTS_F, true},
        {"a silhouette pair in list 1 only", CLASS_SILHOUETTE_PAIR, MODEL_RECORD_OBJECTS_C, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const entity_tag entity = entitydb_test::make(container, c.entity_class.value);
        (void)node_for(entitydb_test::make(container, c.entity_class.value), c.list_word);
        persistent_object* node = node_for(entity, c.list_word);
        EXPECT_EQ(node_from_entity(entity), c.found ? node : nullptr);
    }
    EXPECT_EQ(node_from_entity(0), nullptr);
}

TEST_F(EntityNodeLookups, TheLookupByKindFindsOnlyInItsOwnListOrChain) {
    const entitydb_test::Model container = entitydb_test::model("entity_node_kinds");
    container_aux_handle_set(container.id, object_to_handle(model));
    const entity_tag entity = entitydb_test::make(container, CLASS_ENTITY_LIST.value);
    persistent_object* node = node_for(entity, MODEL_RECORD_OBJECTS_E);
    const struct {
        std::int32_t kind;
        persistent_object* expected;
    } cases[] = {{ENTITY_NODE_LIST_1, nullptr},
                 {ENTITY_NODE_LIST_2, node},
                 {ENTITY_NODE_LIST_3, nullptr},
                 {ENTITY_NODE_CHAIN, node},
                 {ENTITY_NODE_CHAIN + 1, nullptr}};
    for (const auto& c : cases) {
        persistent_object* found = model;  // overwritten
        node_from_entity_kind(c.kind, entity, &found);
        EXPECT_EQ(found, c.expected) << c.kind;
    }
    // The entity of a container that no model stands for has no node.
    const entitydb_test::Model other = entitydb_test::model("entity_node_no_model");
    const entity_tag stray = entitydb_test::make(other, CLASS_ENTITY_LIST.value);
    (void)node_for(stray, MODEL_RECORD_OBJECTS_C);
    EXPECT_EQ(node_from_entity(stray), nullptr);
}

}  // namespace

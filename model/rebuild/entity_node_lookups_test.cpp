// The node of an entity on the real store and entity database: by the entity's class as a table
// (a point has none; a compound entity through the model's node chain; an entity list, a corner
// outline and a silhouette pair each through the model's node list of its own kind only), and the
// lookups that find nothing (an entity of a container no model stands for, an unknown kind); the
// owner of a handle chain and of an entity list's items; node attributes naming objects.
#include <gtest/gtest.h>

#include <cmath>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/six_lists.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/model_records.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "services/objstore/objstore_container.h"
#include "testsupport/raised.h"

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

TEST_F(EntityNodeLookups, TheOwnerOfAHandleChainIsTheFirstLocalHandlesNodeOrItem) {
    const entitydb_test::Model container = entitydb_test::model("entity_node_chain");
    const entity_tag entity = entitydb_test::make(container, CLASS_LINE.value);
    persistent_object* node = new_node();
    const struct {
        const char* name;
        std::uint32_t handle;
        persistent_object* owner;
    } cases[] = {
        {"no handle", 0, nullptr},
        {"a node", object_to_handle(node), node},
        {"a local object that is no node or item ends the chain", object_to_handle(model), nullptr},
        {"an entity that stands for no other", entity, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(node_from_entity_chain(c.handle), c.owner) << c.name;

    // An entity list has owned items when one of its items is owned, from the first on.
    const auto list_of = [](std::vector<std::int32_t> items) {
        std::int32_t list = 0;
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
        const std::int32_t at_end = 0;
        if (!items.empty())
            (void)kernel_list_ints_add_checked(
                list, at_end, static_cast<std::int32_t>(items.size()), items.data());
        return list;
    };
    const auto node_handle = static_cast<std::int32_t>(object_to_handle(node));
    const auto plain = static_cast<std::int32_t>(entity);
    EXPECT_TRUE(entity_list_has_owned(list_of({plain, node_handle})));
    EXPECT_FALSE(entity_list_has_owned(list_of({plain, 0})));
    EXPECT_FALSE(entity_list_has_owned(list_of({})));
    EXPECT_FALSE(entity_list_has_owned(0));
}

TEST_F(EntityNodeLookups, ANodeAttributeNamesAtMostTenObjects) {
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(rebuild_test::unit_block());
    const std::int32_t key = node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE);
    persistent_object* node = new_node();
    for (std::size_t k = 0; k < 2; ++k) {
        const kernel_tag face = faces[k];
        persistent_object* written = k == 0 ? node : nullptr;  // null is written as handle 0
        std::int32_t status = -1, count = 0;
        node_attr_objects_set(face, key, &written, 1, &status);
        EXPECT_EQ(status, 0);
        persistent_object* read[NODE_ATTR_OBJECTS_MAX] = {};
        read[0] = model;  // overwritten
        node_attr_objects_get(face, key, read, &count, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(read[0], written);
    }
    // Ten handles are read, eleven are refused before any is.
    std::int32_t handles[NODE_ATTR_OBJECTS_MAX + 1] = {};
    handles[0] = static_cast<std::int32_t>(object_to_handle(node));
    persistent_object* objects[NODE_ATTR_OBJECTS_MAX] = {};
    EXPECT_EQ(testsupport::raised([&] {
                  node_attr_handles_to_objects(handles, NODE_ATTR_OBJECTS_MAX, key, objects);
              }),
              0);
    EXPECT_EQ(objects[0], node);
    objects[0] = nullptr;
    EXPECT_NE(testsupport::raised([&] {
                  node_attr_handles_to_objects(handles, NODE_ATTR_OBJECTS_MAX + 1, key, objects);
              }),
              0);
    EXPECT_EQ(objects[0], nullptr);
}

TEST_F(EntityNodeLookups, TheSecondLookupOfAnEntityWithoutReferencesIsTheObjectOfItsHandle) {
    persistent_object* node = new_node();
    EXPECT_EQ(node_from_entity2(object_to_handle(node)), node);
    EXPECT_EQ(node_from_entity2(0), nullptr);
}

TEST_F(EntityNodeLookups, TheRelatedBodyIsTheEntityItselfUnlessAModelObjectOwnsIt) {
    const entitydb_test::Model container = entitydb_test::model("entity_related_body");
    const entity_tag entity = entitydb_test::make(container, CLASS_LINE.value);
    EXPECT_EQ(node_related_body(entity, nullptr), entity);
    EXPECT_EQ(node_related_body(0, nullptr), 0u);
    // A node owning the entity has no facets for another node: no body stands for it, and the
    // failed computation goes no further.
    persistent_object* owner = new_node();
    EXPECT_EQ(testsupport::raised(
                  [&] { EXPECT_EQ(node_related_body(object_to_handle(owner), nullptr), 0u); }),
              0);
}

TEST_F(EntityNodeLookups, ANodesLengthToleranceComesFromItsFeature) {
    (void)tolerance_table_set();
    // No node: the global length tolerance, no more than the default.
    node_length_check(nullptr);
    EXPECT_DOUBLE_EQ(cache_facet_tolerance_get(),
                     std::fmin(std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND)),
                               NODE_LENGTH_TOLERANCE_DEFAULT));
    // An entity-list feature whose rule slot does not hold 1: its tolerance parameter.
    persistent_object* parameter = object_create(param_value_class());
    object_double_set(parameter, NUMBERED_VALUE, 0.25);
    persistent_object* definition = object_create(definition_class(DEFINITION_ROW_ENTITY_LIST));
    object_word_set(definition, DEFINITION_PARAMETER_A, object_id(parameter));
    persistent_object* feature = new_node();
    object_word_set(feature, NODE_DEFINITION, object_id(definition));
    node_length_check(feature);
    EXPECT_DOUBLE_EQ(cache_facet_tolerance_get(), 0.25);
    // A node that is no feature has no length tolerance, and the last one stays.
    EXPECT_NE(testsupport::raised([&] { node_length_check(new_node()); }), 0);
    EXPECT_DOUBLE_EQ(cache_facet_tolerance_get(), 0.25);
}

}  // namespace

// The body entities of solid features on the real store, entity database and kernel lists:
// selection by code over both body records, each entity once, none for other nodes; the entities
// without owner attached to the feature's node and detached again.
#include "model/rebuild/solid_body_entities.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_kinds.h"
#include "objdb/objdb.h"

namespace {

using ints = std::vector<std::int32_t>;

class SolidBodyEntities : public nodes_test::CurrentContainer {
protected:
    persistent_object* feature() {
        return rebuild_test::solid_feature_of(node(1, type_name_t7.text), 101);
    }
    // Only the principal block of the new record is filled, so the boundary route stays empty in
    // tests built with this. The word picks the first or second body of the definition and takes
    // the place of whatever it referred to.
    static void body_set(persistent_object* feature, std::int32_t word,
                         const std::vector<std::uint32_t>& principal) {
        persistent_object* body = object_create(body_record_class());
        object_ref_set(body, BODY_RECORD_PRINCIPAL, block_of(principal));
        object_ref_set(object_ref(feature, NODE_DEFINITION), word, body);
    }
    // The handle starts at 0 and the selection call puts its list there. The result is copied out
    // in list order, so a test can compare order as well as content.
    static ints selected(std::int32_t code, persistent_object* node) {
        std::int32_t list = 0, count = 0;
        solid_feature_body_entities(code, node, &list);
        EXPECT_EQ(kernel_list_length_checked(list, &count), 0);
        ints found(static_cast<std::size_t>(count));
        // Kernel list positions count from 1, and an empty list has no position 1 to read from.
        if (count > 0) {
            EXPECT_EQ(kernel_list_ints_get_checked(list, 1, count, found.data()), 0);
        }
        (void)kernel_wrapper_088(list);
        return found;
    }
    // New lines start without an owner, which is the state the attach step looks for.
    entity_tag entity() { return entitydb_test::make(container_, CLASS_LINE.value); }
};

// The entity b stands in both records but must come once, at its first place: {a, owned, b} and
// {b, c} give a, owned, b, c.
TEST_F(SolidBodyEntities, BothBodiesGiveTheirEntitiesOnceAndTheLooseOnesJoinTheNode) {
    const entity_tag a = entity(), b = entity(), c = entity();
    persistent_object* owner = new_node();
    // This is the handle of a node, not the tag of a loose entity, so it is selected with the
    // others but must be passed over when attaching.
    const std::uint32_t owned = object_to_handle(owner);
    persistent_object* solid = feature();
    body_set(solid, SOLID_FIRST_BODY, {a, owned, b});
    body_set(solid, SOLID_SECOND_BODY, {b, c});
    const auto as_int = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    EXPECT_EQ(selected(BODY_CODE_ALL, solid),
              (ints{as_int(a), as_int(owned), as_int(b), as_int(c)}));
    EXPECT_TRUE(selected(BODY_CODE_ALL, new_node()).empty());

    const std::uint32_t handle = object_to_handle(solid);
    // Attaching twice must be harmless: the one detach below has to leave nothing attached, so the
    // repeated call may not leave a second attachment behind.
    solid_feature_entities_attach(solid);
    solid_feature_entities_attach(solid);
    for (const entity_tag loose : {a, b, c}) EXPECT_NE(attachment_has(loose, handle), 0);
    EXPECT_EQ(attachment_has(owned, handle), 0);
    definition_body_entities_apply(ATTACHMENT_DETACH, solid, handle);
    for (const entity_tag loose : {a, b, c}) EXPECT_EQ(attachment_has(loose, handle), 0);
}

// The feature joins the dependent lists of the links owning its boundary entities, its reference
// links and the links owning its principal entities, and leaves them all again.
TEST_F(SolidBodyEntities, AFeatureDependsOnTheLinksOfItsBodiesAndReferences) {
    persistent_object* end = new_node();
    std::vector<persistent_object*> links(3);
    for (persistent_object*& link : links) {
        one_ended_link_create(end, 1, 0, &link);
        ASSERT_NE(link, nullptr);
    }
    persistent_object* solid = feature();
    persistent_object* body = object_create(body_record_class());
    // Each link is reached by a different route: links[0] as boundary entity, links[1] as
    // reference and links[2] as principal entity. A route that is skipped therefore fails for
    // exactly one link.
    object_ref_set(body, BODY_RECORD_PRINCIPAL, block_of({object_to_handle(links[2])}));
    object_ref_set(body, BODY_RECORD_BOUNDARY, block_of({object_to_handle(links[0])}));
    persistent_object* definition = object_ref(solid, NODE_DEFINITION);
    object_ref_set(definition, SOLID_FIRST_BODY, body);
    object_ref_set(definition, SOLID_REFERENCES, block_of({object_to_handle(links[1])}));
    const auto depends = [&](persistent_object* link) {
        // The link's word holds the handle of its user list; the walk goes from position 0 to the
        // first null entry and compares object identity.
        persistent_object* head = object_at(object_word(link, LINK_ONE_SLOT_USERS));
        for (std::int32_t k = 0; object_list_at(head, k) != nullptr; ++k)
            if (object_list_at(head, k) == solid) return true;
        return false;
    };
    feature_entities_update(LINK_DEPENDENT_ADD, solid);
    for (persistent_object* link : links) EXPECT_TRUE(depends(link));
    // Removal has to follow the same three routes as the addition, or the feature would stay
    // listed on one of the links.
    feature_entities_update(LINK_DEPENDENT_REMOVE, solid);
    for (persistent_object* link : links) EXPECT_FALSE(depends(link));
    feature_entities_update(LINK_DEPENDENT_ADD, end);  // no solid feature: nothing
    for (persistent_object* link : links) EXPECT_FALSE(depends(link));
}

}  // namespace

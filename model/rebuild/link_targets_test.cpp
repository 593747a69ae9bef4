// The kernel entities that links name and the live relation records of a node, on the real store,
// entity database and kernel.
#include <gtest/gtest.h>

#include <vector>

#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/link_targets.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "entitydb/handles.h"
#include "services/kernel/kernel.h"

namespace {

class LinkTargets : public nodes_test::CurrentModel {};

TEST_F(LinkTargets, ALinkIsDefinedInTheIdentityOfItsFirstEndNodeAlone) {
    // The count starts at 5 so that the expected 0 proves the call wrote it, even for a null link.
    std::int32_t count = 5;
    std::int32_t* identities = nullptr;
    node_definition_links(nullptr, &count, &identities);
    EXPECT_EQ(count, 0) << "no link";
    EXPECT_EQ(identities, nullptr);

    // A node of a plain model, with no occurrence above it, carries no identity.
    persistent_object* node = new_node();
    persistent_object* link = nullptr;
    one_ended_link_create(node, 1, 0, &link);
    ASSERT_NE(link, nullptr);
    // Set to 5 again because the call above left 0, which would let the next check pass without a
    // write.
    count = 5;
    node_definition_links(link, &count, &identities);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(identities, nullptr);
}

TEST_F(LinkTargets, OnlyRecordsOfObjectsWhoseOwnersAreStillLiveAreCounted) {
    // The tests keep the owner's id in word 4 of this class; being static, the class is defined
    // once however often the body runs.
    static const class_id related = class_define("live_count_probe_related", CLASS_NONE, 5);
    const auto record_of = [](persistent_object* referenced) {
        persistent_object* record = model_item_create(relation_record_class());
        object_word_set(record, RELATION_RECORD_REFERENCE, object_id(referenced));
        return record;
    };
    // A null owner leaves word 4 as object_create made it, which gives the object of no owner.
    const auto owned_by = [](persistent_object* owner) {
        persistent_object* made = object_create(related);
        if (owner != nullptr) object_word_set(made, 4, object_id(owner));
        return made;
    };
    persistent_object* live_owner = new_node();
    persistent_object* other_owner = new_node();
    persistent_object* dead_owner = new_node();
    // The tags are taken while all three owners exist. The one called dead is still live here and
    // is deleted only after the first count.
    const entity_tag live_entity = object_to_handle(live_owner);
    const entity_tag other_entity = object_to_handle(other_owner);
    const entity_tag dead_entity = object_to_handle(dead_owner);
    ASSERT_NE(handle_is_live(dead_entity), 0);

    // This object names a live owner in the same word 4, so if it is left out of the count, its
    // class is the cause and not a lost owner.
    persistent_object* part_reference = object_create(relation_target_class(RELATION_TARGET_C));
    object_word_set(part_reference, 4, object_id(live_owner));
    persistent_object* last_referenced = owned_by(dead_owner);
    // The order matters: the record that leads to dead_owner is last, so the first count reports
    // its entity, and after the deletion the reported entity falls back to that of other_owner,
    // one record earlier.
    const std::vector<persistent_object*> records = {
        record_of(owned_by(live_owner)), record_of(part_reference), record_of(owned_by(nullptr)),
        record_of(owned_by(other_owner)), record_of(last_referenced)};
    persistent_object* node = new_node();
    for (persistent_object* record : records)
        nodes_inner::holder_list_append(node, MODEL_NODE_RELATIONS, record);

    // A nonzero start value shows that the entity is really written.
    std::uint32_t entity = 7;
    persistent_object* record = nullptr;
    persistent_object* object = nullptr;
    // Of five records two drop out, which leaves those owned by live_owner, other_owner and
    // dead_owner: 3.
    EXPECT_EQ(node_relations_live_count(node, &entity, &record, &object), 3)
        << "all but the part reference and the object of no owner";
    EXPECT_EQ(entity, dead_entity);
    EXPECT_EQ(record, records.back());
    EXPECT_EQ(object, last_referenced);

    // The owner's entity no longer stands for anything in the entity database.
    object_delete(dead_owner);
    // One owner fewer gives 2. The entity output follows the last live record, while the record
    // and object outputs follow the last one examined, live or not.
    EXPECT_EQ(node_relations_live_count(node, &entity, &record, &object), 2);
    EXPECT_EQ(entity, other_entity) << "the last live one";
    EXPECT_EQ(record, records.back()) << "the last record examined";
    EXPECT_EQ(object, last_referenced);
    EXPECT_NE(live_entity, 0u);

    // The outputs still hold values from the previous call, so the checks below show that a node
    // without relations resets them.
    persistent_object* empty = new_node();
    EXPECT_EQ(node_relations_live_count(empty, &entity, &record, &object), 0);
    EXPECT_EQ(entity, 0u);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(object, nullptr);
}

}  // namespace

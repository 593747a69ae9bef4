// The relation records that the removal of nodes settles (removal_records.h).
#include "model/nodes/removal_records.h"

#include <vector>

#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/relation_objects.h"
#include "objdb/object_lists.h"

namespace {

// Settles relation records when nodes are removed. node_records_touching_set_process picks the
// records of a node that name a member of the set and passes each to records_process_list, which
// has record_entities_release free the entities and then removes the record. That order matters,
// because the entities are reached through the record. Lists are copied into vectors before they
// are walked, so removing a record cannot shift the walk.
persistent_object* removal_word_object(const persistent_object* holder, std::int32_t word) {
    // The unsigned cast turns a negative index into a huge one, so a single comparison rejects it
    // along with indexes past the end: -1 becomes 4294967295.
    if (holder == nullptr || static_cast<std::uint32_t>(word) >= holder->word_count)
        return nullptr;
    return object_at(object_word(holder, word));
}

std::vector<persistent_object*> removal_list_members(const std::uint32_t* cell) {
    std::vector<persistent_object*> members;
    persistent_object* head = object_at(*cell);
    if (head == nullptr) return members;
    const auto count = static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) members.push_back(object_list_at(head, k));
    return members;
}

}  // namespace

void record_entities_release(persistent_object* record) {
    const persistent_object* reference =
        removal_word_object(record, RELATION_RECORD_REFERENCE);
    if (reference == nullptr ||
        reference->class_id != relation_target_class(RELATION_TARGET_F))
        return;
    // The entities are the handles of the int block in the reference's entity word.
    const persistent_object* array = removal_word_object(reference, SINGLE_REFERENCE_ENTITIES);
    const std::int32_t count = value_block_count(array);
    for (std::int32_t k = 0; k < count; ++k) {
        const entity_tag entity = value_block_elements(array)[k];
        if (entity == 0) continue;
        entity_set_status_bit2(entity, 0);
        set_member_add_wrap(&entity);
    }
}

void records_process_list(const std::uint32_t* list_cell, std::int32_t* status_out) {
    *status_out = 0;
    for (persistent_object* record : removal_list_members(list_cell)) {
        if (record == nullptr) continue;
        record_entities_release(record);
        // The address is that of the loop's own copy, so a write through it leaves the vector
        // unchanged.
        relation_record_remove(&record, status_out);
        if (*status_out != 0) return;
    }
}

std::int32_t node_records_touching_set_process(persistent_object* node, persistent_object* set) {
    const std::uint32_t relations = object_word(node, MODEL_NODE_RELATIONS);
    for (persistent_object* record : removal_list_members(&relations)) {
        if (record == nullptr) continue;
        std::uint32_t named = 0;
        node_refs_by_reference_class(record, &named);
        bool touches = false;
        for (persistent_object* object : removal_list_members(&named))
            touches = touches || (object != nullptr && objset_contains(set, object) != 0);
        // Freed before the test, so that records which are skipped do not leak their list.
        object_list_delete_all(&named);
        if (!touches) continue;
        std::uint32_t alone = 0;
        object_list_append(record, &alone);
        std::int32_t status = 0;
        records_process_list(&alone, &status);
        // The list is deleted before the status is tested, so a failure does not leak it either.
        object_list_delete_all(&alone);
        if (status != 0) return status;
    }
    return 0;
}

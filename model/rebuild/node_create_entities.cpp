// The entities of a feature node seen from the rebuild: the entity node a node's data entity takes
// for change notices, the relation records that name a node's part references and a snapshot of
// them that notices changes, and the dispatch of a node's body or list entities by its kind. The
// feature lists themselves are kept by the entity-list and solid-feature rebuilds.
#include "model/rebuild/node_entities.h"

#include <vector>

#include "app/nodes.h"
#include "entitydb/handles.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"

namespace {

// The word of a referenced object that names the object it belongs to.
constexpr std::int32_t REFERENCED_OWNER_WORD = 4;

bool is_part_reference(const persistent_object* object) {
    return object != nullptr && object->class_id == relation_target_class(RELATION_TARGET_C);
}

// A pattern node whose reference node is a reference node keeps its records with that node.
persistent_object* record_holder(persistent_object* node) {
    if (!node_type_contains(node, type_text_pattern)) return node;
    persistent_object* reference = object_ref(node, MODEL_NODE_REFERENCE);
    return node_type_is(reference, type_name_t9) ? reference : node;
}

bool record_matches(const persistent_object* referenced, std::int32_t kind,
                    const persistent_object* other) {
    if (kind == RELATION_RECORDS_OF_PART_REFERENCES) return is_part_reference(referenced);
    if (kind != RELATION_RECORDS_OF_OTHER_OBJECTS || referenced == nullptr ||
        is_part_reference(referenced))
        return false;
    return other == nullptr || object_ref(referenced, REFERENCED_OWNER_WORD) == other;
}

// The records of the node's relation list in order.
std::vector<std::uint32_t> relation_record_ids(persistent_object* node) {
    std::vector<std::uint32_t> ids;
    persistent_object* records = object_ref(record_holder(node), MODEL_NODE_RELATIONS);
    const std::int32_t count =
        records == nullptr ? 0 : static_cast<std::int32_t>(object_word(records, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) ids.push_back(object_id(object_list_at(records, k)));
    return ids;
}

struct RelationSnapshotState {
    std::vector<std::uint32_t>* records = nullptr;  // the snapshot taken, null when none
};
constinit RelationSnapshotState relation_snapshot_state;

}  // namespace

void node_relations_snapshot_compare(std::int32_t mode, persistent_object* node,
                                     std::int32_t* changed) {
    RelationSnapshotState& s = relation_snapshot_state;
    std::vector<std::uint32_t> now =
        node == nullptr ? std::vector<std::uint32_t>{} : relation_record_ids(node);
    if (mode == RELATIONS_SNAPSHOT_TAKE) {
        delete s.records;
        s.records = new std::vector<std::uint32_t>(std::move(now));
        return;
    }
    if (mode != RELATIONS_SNAPSHOT_COMPARE) return;
    // No snapshot taken counts as one of no records.
    const std::vector<std::uint32_t> none;
    if ((s.records == nullptr ? none : *s.records) != now) *changed = 1;
    delete s.records;
    s.records = nullptr;
}

void node_data_entity_attach(persistent_object* node) {
    if (node == nullptr) return;
    (void)entity_node_attach(object_to_handle(node), nullptr);
}

void node_relation_record_find(persistent_object* node, std::int32_t kind, persistent_object* other,
                               persistent_object** object_out, persistent_object** record_out) {
    *object_out = nullptr;
    *record_out = nullptr;
    if (node == nullptr) return;
    persistent_object* records = object_ref(record_holder(node), MODEL_NODE_RELATIONS);
    const std::int32_t count =
        records == nullptr ? 0 : static_cast<std::int32_t>(object_word(records, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* record = object_list_at(records, k);
        if (record == nullptr) continue;
        persistent_object* referenced = object_ref(record, RELATION_RECORD_REFERENCE);
        if (!record_matches(referenced, kind, other)) continue;
        *object_out = referenced;
        *record_out = record;
        return;
    }
}

std::int32_t node_relations_live_count(persistent_object* node, std::uint32_t* entity_out,
                                       persistent_object** record_out,
                                       persistent_object** object_out) {
    *entity_out = 0;
    *record_out = nullptr;
    *object_out = nullptr;
    if (node == nullptr) return 0;
    std::int32_t live = 0;
    for (const std::uint32_t id : relation_record_ids(node)) {
        persistent_object* record = object_at(id);
        if (record == nullptr) continue;
        persistent_object* referenced = object_ref(record, RELATION_RECORD_REFERENCE);
        *record_out = record;
        *object_out = referenced;
        if (referenced == nullptr || is_part_reference(referenced)) continue;
        const persistent_object* owner = object_ref(referenced, REFERENCED_OWNER_WORD);
        const entity_tag entity = owner == nullptr ? 0 : object_handle_peek(owner);
        if (entity == 0 || handle_is_live(entity) == 0) continue;
        *entity_out = entity;
        ++live;
    }
    return live;
}

void node_body_entities_dispatch(std::int32_t code, persistent_object* node, std::int32_t* list) {
    if (node == nullptr) return;
    if (node_is_entity_list_feature(node) != 0)
        node_entities_by_kind(code, node, list);
    else if (node_is_solid_feature(node) != 0)
        solid_feature_body_entities(code, node, list);
}

std::uint8_t link_first_end_group2_unset(const persistent_object* link) {
    std::int32_t first_end[3] = {};
    link_first_end_get(link, first_end);
    const persistent_object* node = object_at(static_cast<std::uint32_t>(first_end[0]));
    if (node == nullptr || node_is_solid_feature(node) == 0 || first_end[1] != 0) return 0;
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    return sub_kind >= SOLID_SUB_KIND_GROUP2_FIRST && sub_kind <= SOLID_SUB_KIND_GROUP2_LAST ? 1
                                                                                             : 0;
}

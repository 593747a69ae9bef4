// The object-database services until they are built.
#include "objdb/objdb.h"
#include "objdb/group_items.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"

#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "model/nodes/nodes.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/objstore/unit_kinds.h"

// ---- A save: no owner groups exist yet, so no group refers to another model, and there are no
// member names or references to change.
std::vector<std::uint32_t> owner_group_models(std::uint32_t) {
    return {};
}
void owner_members_names_refresh(std::uint32_t) {}
void references_rename(std::uint32_t, const char*, const char*) {}

// ---- Owner records keep no attachments yet, and every member of a group is its owner's.
std::vector<std::uint32_t> owner_attachments_sorted(std::uint32_t) {
    return {};
}
char* attachment_name(std::uint32_t) {
    return nullptr;
}
std::uint32_t attachment_parent(std::uint32_t) {
    return 0;
}
std::vector<std::uint32_t> attachment_members(std::uint32_t) {
    return {};
}
std::uint8_t attachment_resolves(std::uint32_t, std::uint32_t) {
    return 1;
}
void owner_attachments_refresh(std::uint32_t) {}
std::uint8_t owner_lists_member(std::uint32_t, std::uint32_t) {
    return 1;
}

// ---- For the occurrence model: handles have one form here, so connection items need no
// conversion; no model object answers the queries of driven patterns yet, a group entity is its
// own counterpart, and a variant has no related entities.
void connection_handles_convert(std::uint32_t) {}
std::vector<std::uint32_t> model_objects_of_node(std::uint32_t node) {
    return {node};
}
std::vector<std::uint32_t> model_object_references(std::uint32_t) {
    return {};
}
bool model_object_refers_to(std::uint32_t, std::uint32_t) {
    return false;
}
void model_object_grid_index(std::uint32_t, std::uint32_t, std::int32_t* index_out) {
    index_out[0] = index_out[1] = 0;
}
std::uint32_t group_counterpart(std::uint32_t entity, std::uint32_t) {
    return entity;
}
void variant_created_notify(std::uint32_t) {}
std::vector<std::uint32_t> variant_related_pairs(std::uint32_t) {
    return {};
}

// ---- For the kernel interface: no node names input records yet.
void node_input_pair_get(std::uint32_t, node_input_record* record_out) {
    *record_out = {};
}

// A copied body's items need no preparation for the instances of a group node.
void group_items_prepare(persistent_object*, kernel_tag, std::uint8_t) {}

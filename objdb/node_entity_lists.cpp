// A node's handle attached to, or detached from, the entities of the kernel entity lists the
// feature layer keeps for it: after a read the node is attached again to what it made.
#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "model/rebuild/node_entities.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t LISTS_ATTACH = 1;
constexpr std::int32_t NODE_LIST_FIRST = 1, NODE_LIST_SECOND = 2;

void list_attach(std::int32_t flag, persistent_object* node, std::uint32_t handle,
                 std::int32_t kind) {
    std::int32_t count = 0, status = 0;
    std::uint32_t* entities = nullptr;
    node_kernel_lists_get(node, kind, &count, &status, &entities);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t entity = entities[k];
        if (entity == 0 || node_entity_list_passes_over(kind, entity)) continue;
        if (flag == LISTS_ATTACH)
            attachment_add(handle, entity);
        else
            while (attachment_has(handle, entity) != 0) attachment_remove(handle, entity);
    }
    mem_free(entities);
}

}  // namespace

bool node_entity_list_passes_over(std::int32_t list, std::uint32_t entity) {
    if (list != NODE_LIST_SECOND) return false;
    const std::int32_t code = entity_class_code(&entity);
    return code == CLASS_SILHOUETTE_PAIR.value || code == CLASS_COMPOUND.value;
}

void node_entity_lists_attach(std::int32_t flag, persistent_object* node, std::uint32_t handle) {
    list_attach(flag, node, handle, NODE_LIST_FIRST);
    list_attach(flag, node, handle, NODE_LIST_SECOND);
}

void node_entity_list_attach(std::int32_t flag, persistent_object* node, std::uint32_t handle) {
    list_attach(flag, node, handle, NODE_LIST_FIRST);
}

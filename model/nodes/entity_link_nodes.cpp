// The nodes behind entities' sub-links and attachments (entity_link_nodes.h).
#include "model/nodes/entity_link_nodes.h"

#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "services/shared/model_links.h"

namespace {

// The sub-links of one kind an entity's handle has: their count and the item of a row (from 1).
struct sub_link_kind {
    void (*count)(const std::uint32_t* handle, std::int32_t* count_out);
    void (*item)(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out);
};
constexpr sub_link_kind row_sub_links[] = {{link_count_d, link_item_d},
                                           {link_count_c, link_item_c}};

// Walks depth first: each sub-link's node is added, then the sub-link's own sub-links are walked
// with one level fewer. With levels 2 the rows' sub-links and theirs are visited, and the third
// call returns at once.
void sub_link_nodes_add(std::uint32_t handle, const entity_row_link_request& request,
                        std::int32_t levels_left) {
    // The level count is what ends the recursion; no visited set is kept, so links that lead back
    // to an earlier entity are followed until it runs out.
    if (levels_left <= 0) return;
    for (const sub_link_kind& kind : row_sub_links) {
        std::int32_t count = 0;
        kind.count(&handle, &count);
        for (std::int32_t row = 1; row <= count; ++row) {
            std::uint32_t item = 0;
            kind.item(&handle, &row, &item);
            if (item == 0) continue;
            persistent_object* node = nullptr;
            node_from_entity_kind(request.kind, item, &node);
            // A sub-link without a node of the wanted kind adds nothing, but its own sub-links are
            // still walked.
            if (node != nullptr) object_list_find_or_append(node, request.objects);
            sub_link_nodes_add(item, request, levels_left - 1);
        }
    }
}

struct owner_walk {
    std::int32_t flag;
    std::uint32_t* objects;
};

// Callback for attachment_each_holder, run for a holder's address with the owner_walk as user
// data; holders with no node in their chain are passed over.
void owner_node_add(std::uint32_t address, std::int32_t, void* user) {
    const owner_walk& walk = *static_cast<const owner_walk*>(user);
    persistent_object* node = nullptr;
    node_from_entity_kind(ENTITY_NODE_CHAIN, address, &node);
    if (node == nullptr) return;
    object_list_find_or_append(node, walk.objects);
    if (walk.flag != 0) node_identity_objects_add(node, walk.objects);
}

}  // namespace

void entity_row_link_nodes_add(const entity_row_link_request* request) {
    const entity_tag entity = request->entity;
    std::int32_t rows = 0;
    (void)entity_list_count_f(&entity, &rows);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag member = 0;
        (void)entity_list_get_b(&entity, &row, &member);
        if (member == 0 || !entity_is_profile_curve(member)) continue;
        sub_link_nodes_add(member, *request, request->levels);
    }
}

void entity_owner_objects_add(std::int32_t flag, std::uint32_t entity, std::uint32_t* objects) {
    if (entity == 0 || attachment_table() == nullptr) return;
    // The walk lives on this stack frame, so it serves only callbacks made before
    // attachment_each_holder returns.
    owner_walk walk{flag, objects};
    attachment_each_holder(entity, owner_node_add, &walk);
}

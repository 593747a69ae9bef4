// Sheets of entity-list features joined in the model: how many of a sheet's items are linked to
// nodes and how many of those are entity-list nodes, the sheets sewn into one body that the
// session then knows as an entity with its node, and the bodies of a pair node's two links reset.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "model/features/body_records.h"
#include "model/features/body_nodes.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/body_lists.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/solid_op.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "objdb/startup.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// The group status of a body's entity once sewn: closed (a solid) or open (a sheet).
constexpr std::int32_t PUBLISH_STATUS_CLOSED = 1;
constexpr std::int32_t PUBLISH_STATUS_OPEN = 2;
// The session mode the update pass after a publication runs in: no trace, no display.
constexpr std::int32_t PUBLISH_UPDATE_MODE = 0;
// Definition words of a pair node: its two link objects.
constexpr std::int32_t PAIR_NODE_FIRST_LINK = 5;
constexpr std::int32_t PAIR_NODE_SECOND_LINK = 6;

// The entity that stands for the kernel body: the one indexed under its tag, or a new group.
std::uint32_t publish_entity_of(kernel_tag tag) {
    std::uint32_t entity = entity_of_kernel_tag_or_0(tag);
    if (entity == 0) {
        entity_tag made = 0;
        class70_create_default(tag, COMPOUND_GROUP, &made);
        entity = made;
    }
    return entity;
}

}  // namespace

void sheet_items_named_count(std::int32_t sheet, std::int32_t* count, std::int32_t* named,
                             std::int32_t* error) {
    *count = 0;
    *named = 0;
    std::int32_t items_count = 0;
    kernel_tag* items = nullptr;
    *error = kernel_entity_items_b(sheet, &items_count, &items);
    if (*error != 0) return;
    for (std::int32_t k = 0; k < items_count; ++k) {
        std::int32_t first[3] = {};
        node_link_first_get(items[k], first);
        if (first[0] == 0) continue;
        ++*count;
        const persistent_object* node = handle_lookup_or_null(static_cast<std::uint32_t>(first[0]));
        if (node_type_is(node, type_name_t5)) ++*named;
    }
    if (items != nullptr) mem_free(items);
}

void sheets_sew_and_publish(std::int32_t sheets, double gap, std::int32_t* body,
                            message_code* code, std::int32_t* error) {
    *body = 0;
    *code = 0;
    *error = 0;
    const std::vector<std::int32_t> listed = kernel_list_entries(sheets);
    std::vector<std::uint32_t> entities;
    entities.reserve(listed.size());
    for (const kernel_tag tag : listed) entities.push_back(publish_entity_of(tag));
    entity_tags_regenerate(sheets, code);
    if (*code != 0) return;
    // The nodes may have given their entities other bodies: the list takes the current ones.
    std::vector<std::int32_t> current;
    for (const std::uint32_t entity : entities) current.push_back(entity_data_word_or_0(entity));
    const std::int32_t first = 1, count = static_cast<std::int32_t>(current.size());
    if (count > 0) {
        kernel_entry_089(&sheets, &first, &count, error);
        if (*error == 0) kernel_list_tags_add(&sheets, &first, &count, current.data(), error);
    }
    if (*error != 0) return;
    std::int32_t problems = 0, problem_count = 0;
    std::uint8_t closed = 0;
    sheet_list_sew(sheets, gap, 1, 1, body, &problems, &problem_count, &closed, error);
    solid_op_tag_delete(&problems);
    if (*error != 0) return;
    const entity_tag entity = publish_entity_of(*body);
    const std::int32_t status = closed != 0 ? PUBLISH_STATUS_CLOSED : PUBLISH_STATUS_OPEN;
    class70_status_set(&entity, &status);
    (void)set_select(1);
    session_entity_list_add(*body);
    session_entity_lists_recompute(0);
    std::int32_t node_status = 0;
    node_ensure_exists(body, &node_status);
    if (node_status != 0) {
        *code = node_status;
        return;
    }
    (void)update_run_guarded(PUBLISH_UPDATE_MODE, 0, 1, 1);
}

std::uint8_t pair_node_bodies_reset(persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return 0;
    std::vector<std::int32_t> bodies;
    for (const std::int32_t word : {PAIR_NODE_FIRST_LINK, PAIR_NODE_SECOND_LINK}) {
        persistent_object* link = object_ref(definition, word);
        persistent_object* end = link == nullptr ? nullptr : object_ref(link, LINK_END_NODE);
        // The feature identity a rebuild gave the link's first end node.
        if (end == nullptr || object_word(end, MODEL_NODE_IDENTITY_TAG) == 0) return 0;
        kernel_tag target = link_target_get(link);
        if (target == 0) target = link2_target_get(link);
        const std::int32_t target_body = kernel_value_5006(target);
        if (target_body != 0 &&
            std::find(bodies.begin(), bodies.end(), target_body) == bodies.end())
            bodies.push_back(target_body);
    }
    std::int32_t list = 0, error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &list, &error);
    const std::int32_t append = 0, count = static_cast<std::int32_t>(bodies.size());
    if (error == 0 && count > 0) kernel_list_tags_add(&list, &append, &count, bodies.data(), &error);
    if (error == 0) bodies_reset(list, &error);
    solid_op_tag_delete(&list);
    return 1;
}

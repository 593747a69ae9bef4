// Copies of groups: each named group gets a new head node that stands for the group's body, and
// the model's current object becomes the new numbered item of that body (holding the density
// recorded for the body, when one is), so that the next steps of the command work on the copy.
// Without a transfer the old group and its links stay as they were; with one, the group's links are
// gathered for the move onto the new node (group_links.cpp).
#include "model/nodes/nodes.h"

#include <cstring>

#include "model/nodes/group_inner.h"
#include "model/nodes/group_selection.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/shared/entity_properties.h"

void node_definition_prepare(persistent_object* node, std::int32_t* status) {
    node_init_created(0, 0, object_create(definition_root_class()), node, status);
}

void nodes_inner::numbered_item_value_from_entity(persistent_object* item, std::uint32_t entity,
                                                  bool positive_only) {
    double value = 0.0;
    entprop_read(&entity, &value);
    if (positive_only && !(value > 0.0)) return;
    std::uint32_t halves[2];
    static_assert(sizeof halves == sizeof value);
    std::memcpy(halves, &value, sizeof value);
    object_barrier(item);
    numbered_item_value_set(item, halves[0], halves[1]);
}

void group_copy_create(const group_copy_request& request) {
    *request.node_out = nullptr;
    *request.status = 0;
    persistent_object* group = nullptr;
    model_find_numbered_item(request.number, &group);
    if (group == nullptr)
        report_error(__FILE__, __LINE__, "no group has the number %d", request.number);
    const std::int32_t key = object_get_link13(group);
    persistent_object* item = numbered_item_create_valued();
    persistent_object* node = nullptr;
    node_create_named(NODE_KIND_GROUP_COPY, /*mode=*/1, item, &node, request.status);
    if (*request.status != 0) return;
    node_definition_prepare(node, request.status);
    if (*request.status != 0) return;
    if (request.transfer != 0) {
        group_links_gather({group, node, request.record, request.status});
        if (*request.status != 0) return;
    }
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(key));
    model_current_set(session_current_model_get(), item);
    object_set_link13(item, key);
    std::uint32_t entity = 0;
    if (key != 0 && entity_of_kernel_tag(&key, &entity) != 0) {
        (void)object_set_link12(item, entity);
        nodes_inner::numbered_item_value_from_entity(item, entity, /*positive_only=*/true);
    }
    *request.node_out = node;
}

void groups_copy(std::int32_t count, const std::int32_t* numbers, std::int32_t* status) {
    *status = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* group = nullptr;
        model_find_numbered_item(numbers[k], &group);
        if (group == nullptr)
            report_error(__FILE__, __LINE__, "no group has the number %d", numbers[k]);
    }
    for (std::int32_t k = 0; k < count && *status == 0; ++k) {
        persistent_object* node = nullptr;
        group_copy_create({numbers[k], /*transfer=*/0, &node, nullptr, status});
    }
}

void model_group_select_or_copy(const group_select_request& request) {
    *request.status = 0;
    persistent_object* model = session_current_model_get();
    std::int32_t current = 0;
    if (model != nullptr) model_current_number(model, &current);
    if (model != nullptr && current == request.number) return;
    if (model != nullptr && model_numbered_item_lookup(model, request.number) != nullptr) {
        model_current_select(model, request.number);
        return;
    }
    object_release(&request.number);
    persistent_object* group = nullptr;
    model_find_numbered_item(request.number, &group);
    const std::uint32_t saved = nodes_inner::start_list_take();
    if (group != nullptr) object_list_append(group, nodes_inner::start_list_cell());
    const bool finished = guard_jump([&] { groups_copy(1, &request.number, request.status); });
    nodes_inner::start_list_restore(saved);
    if (!finished) error_reraise();
}

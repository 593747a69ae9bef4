// Copies of groups: each named group gets a new head node that stands for the group's body, and
// the model's current object becomes the new numbered item of that body, so that the next steps of
// the command work on the copy. Without a transfer the old group and its links stay as they were;
// with one, the group's links are gathered for the move onto the new node (group_links.cpp).
#include "model/nodes/nodes.h"

#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"

void node_definition_prepare(persistent_object* node, std::int32_t* status) {
    node_init_created(0, 0, object_create(definition_root_class()), node, status);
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
    if (key != 0 && entity_of_kernel_tag(&key, &entity) != 0) (void)object_set_link12(item, entity);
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

// The numbered item that a rebuild's inputs belong to: the inputs of one feature must all name
// entities of one part, and the rebuild works on that part's body.
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

// The node a link of the inputs ends at: the first end of a one-ended link, else word 7 of the
// link's ends.
persistent_object* inputs_end_node(persistent_object* object) {
    std::int32_t ends[5] = {};
    if (class_is_a(object->class_id, link_one_ended_class()) != 0) {
        link_first_end_get(object, ends);
    } else {
        object_get_links(object, ends);
    }
    return object_at(static_cast<std::uint32_t>(ends[0]));
}

bool inputs_node_marked(const persistent_object* node) {
    return node != nullptr && (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}

}  // namespace

void rebuild_inputs_number(persistent_object* inputs, std::int32_t* number,
                           std::int32_t* has_related, std::int32_t* status) {
    *number = 0;
    *status = 0;
    for (std::int32_t k = 0; object_list_at(inputs, k) != nullptr; ++k) {
        persistent_object* end = inputs_end_node(object_list_at(inputs, k));
        if (end == nullptr) continue;
        std::int32_t id = 0;
        node_identity_resolve(end, &id);
        if (id == 0) continue;
        persistent_object* item = nullptr;
        persistent_object* head = nullptr;
        model_find_numbered_item(id, &item);
        if (item != nullptr) object_find_related_of_kind(item, &head);
        if (inputs_node_marked(head)) continue;
        if (*number == 0) {
            *number = id;
        } else if (id != *number) {
            *status = REBUILD_INPUTS_OF_SEVERAL_ITEMS;
            return;
        }
    }
    if (*number == 0) {
        persistent_object* current = nullptr;
        model_current_get(session_current_model_get(), &current);
        *number = current == nullptr ? 0 : object_get_link13(current);
        return;
    }
    persistent_object* item = nullptr;
    model_find_numbered_item(*number, &item);
    *has_related = item != nullptr && object_has_related_of_kind(item) ? 1 : 0;
}

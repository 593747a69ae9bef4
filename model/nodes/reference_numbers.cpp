// The numbering of reference links in the parallel link and index lists of a definition
// (reference_numbers.h). The target and the owner of the lists are chosen once for a run of
// numbering and kept in the module's state.
#include "model/nodes/reference_numbers.h"

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

namespace {

struct NumberState {
    persistent_object* target = nullptr;  // the node the numbered links relate items to
    persistent_object* owner = nullptr;   // the node whose definition keeps the lists
};
constinit NumberState number_state;

bool is_node(const persistent_object* object) {
    return object != nullptr && class_is_a(object->class_id, model_node_class()) != 0;
}

// The definition that keeps the lists of the owner, null when it has none.
persistent_object* lists_of(persistent_object* owner) {
    return is_node(owner) ? object_ref(owner, NODE_DEFINITION) : nullptr;
}

}  // namespace

void parallel_lists_find(persistent_object* link, persistent_object* object,
                         persistent_object** element_a, persistent_object** element_b) {
    *element_a = *element_b = nullptr;
    persistent_object* lists = lists_of(object);
    if (lists == nullptr) return;
    persistent_object* head_a = object_at(object_word(lists, PARALLEL_LINKS_WORD));
    persistent_object* head_b = object_at(object_word(lists, PARALLEL_INDICES_WORD));
    persistent_object* a = head_a == nullptr ? nullptr : object_ref(head_a, LIST_HEAD_FIRST);
    persistent_object* b = head_b == nullptr ? nullptr : object_ref(head_b, LIST_HEAD_FIRST);
    // The two lists are walked in step; the shorter one ends the walk.
    for (; a != nullptr && b != nullptr;
         a = object_ref(a, LIST_ELEMENT_NEXT), b = object_ref(b, LIST_ELEMENT_NEXT)) {
        if (object_word(a, LIST_ELEMENT_PAYLOAD) != object_id(link)) continue;
        *element_a = a;
        *element_b = b;
        return;
    }
}

void reference_lists_select(persistent_object* node) {
    number_state = {};
    persistent_object* target = nullptr;
    node_resolve_reference(node, &target);
    persistent_object* definition =
        target == nullptr ? nullptr : object_ref(target, NODE_DEFINITION);
    persistent_object* owner = definition == nullptr
                                   ? nullptr
                                   : object_at(object_word(definition, REFERENCE_LISTS_OWNER_WORD));
    // A definition that names no node there keeps no lists to number in.
    if (!is_node(owner)) return;
    number_state.target = target;
    number_state.owner = owner;
}

std::int32_t reference_link_number(kernel_tag item) {
    persistent_object* lists = lists_of(number_state.owner);
    if (lists == nullptr || number_state.target == nullptr) return 1;
    std::int32_t record[3] = {};
    node_link_first_get(item, record);
    if (record[0] == 0) return 1;  // the item carries no link record
    persistent_object* link = nullptr;
    node_owner_get(item, &link);
    if (link == nullptr) return 1;
    persistent_object* element_a = nullptr;
    persistent_object* element_b = nullptr;
    parallel_lists_find(link, number_state.owner, &element_a, &element_b);
    std::int32_t index = 0;
    if (element_b != nullptr) {
        index = static_cast<std::int32_t>(object_word(element_b, LIST_ELEMENT_PAYLOAD));
    } else {
        const persistent_object* indices = object_at(object_word(lists, PARALLEL_INDICES_WORD));
        const persistent_object* last =
            indices == nullptr ? nullptr : object_ref(indices, LIST_HEAD_LAST);
        index = last == nullptr
                    ? 1
                    : static_cast<std::int32_t>(object_word(last, LIST_ELEMENT_PAYLOAD)) + 1;
        object_barrier(lists);
        object_list_append(link, &object_words(lists)[PARALLEL_LINKS_WORD]);
        int_list_append(index, &object_words(lists)[PARALLEL_INDICES_WORD]);
    }
    node_link_attribute_drop(item);
    node_link_attribute_set(item, number_state.target, index, 0);
    return 0;
}

void reference_links_number(persistent_object* node, kernel_tag entity) {
    reference_lists_select(node);
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    if (kernel_entity_items_b(entity, &count, &items) != 0) count = 0;
    for (std::int32_t k = 0; k < count; ++k) (void)reference_link_number(items[k]);
    if (items != nullptr) mem_free(items);
}

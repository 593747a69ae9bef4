// The pair operation of kernel items: the link records of a replaced item handed to the item that
// replaced it.
#include "services/shared/body_pairs.h"

#include "entitydb/handles.h"
#include "model/nodes/links.h"
#include "runtime/heap.h"

void body_pair_operation(kernel_tag a, kernel_tag b) {
    std::int32_t live_a = 0, live_b = 0;
    if (a == 0 || b == 0 || a == b) return;
    if (kernel_entity_is_valid(a, &live_a) != 0 || kernel_entity_is_valid(b, &live_b) != 0 ||
        live_a == 0 || live_b == 0)
        return;
    std::int32_t own[3] = {};
    node_link_first_get(b, own);
    if (own[0] != 0) return;
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    handle_links_list(a, false, &records, &count);
    // One link attribute per item: b takes the first record of each node's slot.
    if (count > 0) {
        persistent_object* node = handle_to_object(static_cast<entity_tag>(records[0]));
        if (node != nullptr) node_link_attribute_set(b, node, records[1], 0);
    }
    if (records != nullptr) mem_free(records);
}

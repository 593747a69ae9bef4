// Every node of a restored model converted by its class (objdb/model_nodes_convert.h).
#include "objdb/model_nodes_convert.h"

#include <algorithm>
#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Converts a model's nodes in three passes: the chain is copied into a vector and sorted, each
// node goes through its class operation, and the model's next order key is corrected from the keys
// seen. An unknown handle ends it before anything is touched.
void model_nodes_convert_all(std::uint32_t model_handle, kernel_tag) {
    persistent_object* model = model_record_of_handle(model_handle);
    if (model == nullptr) return;
    std::vector<persistent_object*> nodes;
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        nodes.push_back(node);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto* a, const auto* b) { return node_order_compare(a, b) < 0; });
    const std::uint32_t number = model_number_of_handle(model_handle);
    // Version 0 stands in when the model has no number or its container no name.
    const std::int32_t version =
        number != 0 && container_name_peek(number) != nullptr ? container_version(number) : 0;
    std::int32_t largest = -1;
    for (persistent_object* node : nodes) {
        // A nonzero answer is only reported; the remaining nodes are still converted.
        if (const std::int32_t answer = class_op_call_12(node, version))
            report_warning(__FILE__, __LINE__, "node %u did not convert from version %d: %d",
                           object_id(node), version, answer);
        // Read after the conversion, so a key changed by it counts; NODE_ORDER_KEY_UNSET (-77)
        // stays below the starting -1.
        largest = std::max(largest, static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)));
    }
    // Only ever raises the key: with largest 9, a next key of 7 becomes 10, while 12 stays.
    if (!nodes.empty() &&
        static_cast<std::int32_t>(object_word(model, MODEL_RECORD_NEXT_KEY)) <= largest)
        object_word_set(model, MODEL_RECORD_NEXT_KEY, static_cast<std::uint32_t>(largest + 1));
    model_links_register(model_handle);
}

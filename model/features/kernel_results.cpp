// The kernel bodies that kernel work made for nodes, stored as the nodes' results.
#include "model/features/kernel_results.h"

#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"

void kernel_list_store_results(std::int32_t list) {
    std::int32_t count = 0;
    std::int32_t error = 0;
    kernel_list_length(&list, &count, &error);
    if (error != 0) (void)check_kernel_status(&error);
    // Integer division drops an unpaired last entry: 5 integers make 2 pairs, and 4 are read.
    const std::int32_t pairs = count / 2;
    if (pairs == 0) return;
    std::vector<std::int32_t> values(static_cast<std::size_t>(2 * pairs));
    // List positions count from 1, while the vector filled from them counts from 0.
    const std::int32_t first = 1;
    const std::int32_t wanted = 2 * pairs;
    kernel_list_ints_get(&list, &first, &wanted, values.data(), &error);
    if (error != 0) (void)check_kernel_status(&error);
    for (std::int32_t k = 0; k < pairs; ++k) {
        // Pair k has its handle at 2k and its body at 2k + 1, so pair 1 uses entries 2 and 3.
        persistent_object* node = handle_lookup_or_null(
            static_cast<std::uint32_t>(values[2 * static_cast<std::size_t>(k)]));
        if (node == nullptr) continue;
        // Runs before the write, because the result word has its meaning only on a model node.
        object_assert_class(node, model_node_class());
        object_word_set(node, MODEL_NODE_RESULT,
                        static_cast<std::uint32_t>(values[2 * static_cast<std::size_t>(k) + 1]));
    }
}

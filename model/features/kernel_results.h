// Results of kernel work handed back to the nodes in an integer kernel list: pairs of (node
// handle, kernel body), the body becoming the node's result.
#pragma once

#include <cstdint>

// Stores each pair's body as the kernel body of its node (with the write barrier); a handle that
// names no object is skipped. An empty list changes nothing.
void kernel_list_store_results(std::int32_t list);

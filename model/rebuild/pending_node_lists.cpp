// The kernel entity lists of a node until the datum rebuild keeps them: no node has any.
#include "model/rebuild/node_entities.h"

void node_kernel_lists_get(persistent_object*, std::int32_t, std::int32_t* count_out,
                           std::int32_t* status, std::uint32_t** array_out) {
    *count_out = 0;
    *status = 0;
    *array_out = nullptr;
}

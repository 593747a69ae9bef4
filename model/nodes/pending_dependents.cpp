// The collection of dependents until it is built: the list is left as it is and the status is 0.
#include "model/nodes/node_inputs.h"

void collect_dependents_into_set(std::uint32_t*, std::int32_t* status) {
    *status = 0;
}

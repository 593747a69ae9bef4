// The reordering of feature nodes until it is built: no node is moved and nothing is refused.
#include "model/features/reorder.h"

void node_reorder(persistent_object*, std::uint32_t*, std::int32_t, std::int32_t,
                  std::int32_t* status) {
    *status = 0;
}

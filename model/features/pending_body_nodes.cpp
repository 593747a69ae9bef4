// The nodes of bodies until the feature nodes make them: a body is taken to have its node.
#include "model/features/body_nodes.h"

void node_ensure_exists(std::int32_t, std::int32_t* status) {
    *status = 0;
}

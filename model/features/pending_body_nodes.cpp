// The nodes of bodies until the feature nodes make them: a body is taken to have its node.
#include "model/features/body_nodes.h"

void node_ensure_exists(const std::int32_t*, std::int32_t* out) {
    *out = 0;
}

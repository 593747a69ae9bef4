// The session's last created node, kept for the callers of creation commands that ask which node
// a command made.
#include "model/nodes/nodes.h"

namespace {

persistent_object* last_created_node = nullptr;

}  // namespace

persistent_object* node_last_created_get() {
    return last_created_node;
}

void node_last_created_set(persistent_object* node) {
    last_created_node = node;
}

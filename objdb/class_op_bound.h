// Whether a node's class module installs an operation itself.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// 1 when the operation's body for the node's definition comes from the definition's own class
// chain below the definition root; the root's bodies are the defaults every definition inherits.
// 0 for a node without a definition.
std::int32_t class_op_bound(persistent_object* node, std::int32_t operation);

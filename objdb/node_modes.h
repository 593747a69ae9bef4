// The placement mode of a node, read from its type name.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The mode of the node: the row (from 1) of its type name in the table of placement-mode types
// (model/nodes/fixed_texts.h), 0 for any other node and for none.
void object_kind_code7(persistent_object* const* node, std::int32_t* out);

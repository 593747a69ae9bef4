// The conversion of a restored model node by the class of its definition, and the release of the
// objects left attached to the node's handle by the older forms.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Converts the node's definition to its current form (first matching class), then detaches from
// the node's handle every object attached to it except model records and container records.
// Returns 1.
std::int32_t node_definition_convert(persistent_object* node);

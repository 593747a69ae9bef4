// The placement of a link family's end node as the link candidates are ordered in it.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The 16-double placement matrix (delivered order: the axes as columns, the translation in 12..14)
// of the end node of the link family (node, slot, index), placed from the source object.
void node_references_for_pair(persistent_object* node, std::int32_t slot, std::int32_t index,
                              persistent_object* source, double* matrix_out);

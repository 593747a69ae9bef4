// The first object a model node relates to. Included through objdb/objdb.h.
#pragma once

#include <cstdint>

// The first object that a relation record of the handle's model node names, other than a part
// reference, as a store handle in *out (0 when none). The model node is the handle's own when it
// names one, else the node its entity belongs to (an occurrence stands for its target); a
// handle that stands for no model node is an internal error (generic code 65, unwinds).
void table_node_reference_first(const std::uint32_t* handle, std::uint32_t* out);

// The entity tag: the 32-bit handle of an object of the entity database, shared by every layer
// that names entities (page = tag / 64, slot = tag % 64, see entitydb/handles.h); 0 means none.
#pragma once

#include <cstdint>

using entity_tag = std::uint32_t;

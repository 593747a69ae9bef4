// The entities of a kernel list mapped to the bodies they stand for in a node.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct persistent_object;

// Each item of the list replaced by its related body for the node: *count and *array (mem_free)
// on success, 0, null and status 670178 when an item cannot be mapped; 0 and null for a list that
// is no live list or is empty.
void body_entities_map(std::int32_t list, persistent_object* node, std::int32_t* count,
                       entity_tag** array, std::int32_t* status);

// The entities of a kernel list mapped to the bodies they stand for in a node, and the link
// targets behind a feature's body entities.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

struct persistent_object;

// Each item of the list replaced by its related body for the node: *count and *array (mem_free)
// on success, 0, null and status 670178 when an item cannot be mapped; 0 and null for a list that
// is no live list or is empty.
void body_entities_map(std::int32_t list, persistent_object* node, std::int32_t* count,
                       entity_tag** array, std::int32_t* status);

// For an entity-list or solid feature: the targets of the two-ended links that own the node's
// body entities bound to no end object, in list order, entities without owner skipped. The array
// (mem_free) is sized for the whole list; 0 and null for any other node.
void node_body_link_targets(persistent_object* node, std::int32_t* count, kernel_tag** array);

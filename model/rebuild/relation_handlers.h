// The creation handlers of the relation definitions (model/nodes/relation_definitions.h): each
// gives its new node one relation record of a fixed role that refers to a copy of a reference
// built from the links and values named in the source record, appends the record to the relation
// lists of those links and the node to one of the current model's node lists. Included through
// model/rebuild/rebuild.h.
#pragma once

#include <cstdint>

#include "model/features/feature_handlers.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The creation handler of a relation definition class (null for any other class).
node_create_fn relation_creation_handler_get(class_id cls);

// The two handlers with steps of their own; the others are one table-driven handler per class.
// Arguments: side code, source record, node cell, pending flag (0 once the node is complete and
// in its model list), status.
void relation_def_17_handler(std::int32_t side, persistent_object* source,
                             persistent_object** node_cell, std::int32_t* pending,
                             std::int32_t* status);
void relation_def_14_handler(std::int32_t side, persistent_object* source,
                             persistent_object** node_cell, std::int32_t* pending,
                             std::int32_t* status);
// The node the relation_def_17 handler was given last (null before its first call).
void relation_def_17_last_node_get(persistent_object** out);

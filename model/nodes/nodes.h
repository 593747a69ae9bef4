// Model nodes, relations and expressions as the entity database compares against them: the
// classes of the model-node and expression-node records.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The classes of model-node and expression-node records; CLASS_NONE until the model-node module
// defines them.
class_id model_node_class();
class_id expression_node_class();

// Whether the model layer takes an attachment of a changed entity into its own queue of feature
// nodes (then the entity nodes do not attach it): 1 when it took it.
std::uint8_t feature_node_queue_take(std::uint32_t tag);

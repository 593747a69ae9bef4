// Model nodes, relations and expressions as the entity database compares against them: the
// classes of the model-node and expression-node records.
#pragma once

#include "services/objstore/objstore.h"

// The classes of model-node and expression-node records; CLASS_NONE until the model-node module
// defines them.
class_id model_node_class();
class_id expression_node_class();

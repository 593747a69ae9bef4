// Model nodes, relations and expressions as the entity database compares against them: the
// classes of the model-node and expression-node records.
#pragma once

#include "services/objstore/objstore.h"

// CLASS_NONE until the model-node module defines them.
extern class_id model_node;
extern class_id expression_node;

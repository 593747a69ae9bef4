// Test hook of the model nodes: until the module defines its classes itself, a test binds a
// class of its own as the model-node class.
#pragma once

#include "services/objstore/objstore.h"

void model_node_class_bind(class_id cls);

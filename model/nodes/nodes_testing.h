// Test hook of the model nodes: until the module defines its classes itself, a test binds a
// class of its own as the model-node class.
#pragma once

#include "services/objstore/objstore.h"

void model_node_class_bind(class_id cls);
// Until node types and relation records are defined: nodes of the bound class have the
// group-head type, and a record of a bound relation-record or parameter-node class (a model
// item) holds the objects of the NODE_HELD_OBJECTS words after its chain words.
void node_group_head_class_bind(class_id cls);
void relation_record_class_bind(class_id cls);
void parameter_node_class_bind(class_id cls);

// Test hooks of the model nodes: until relation records and parameter nodes are defined, a test
// binds classes of its own for them; a record of such a class (a model item) holds the objects of
// the NODE_HELD_OBJECTS words after its chain words.
#pragma once

#include "services/objstore/objstore.h"

void relation_record_class_bind(class_id cls);
void parameter_node_class_bind(class_id cls);

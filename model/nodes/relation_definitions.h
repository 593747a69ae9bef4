// The relation definitions: the definition classes whose creation handler gives the node one
// relation record (relation_def_14 to relation_def_39, with relation_def_31b and without 33).
// They are classes of the definition schema, defined after all of its other classes. Included
// through model/nodes/nodes.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

constexpr std::int32_t RELATION_DEFINITION_CLASSES = 26;
// Defines the classes (once; the last classes of the schema and its forms).
void relation_definitions_define();
// The class of the name (CLASS_NONE for a name that is no relation definition).
class_id relation_definition_class(const char* name);
bool class_is_relation_definition(class_id cls);

// The definitions of solid features and entity lists are written by this system in their current
// form only, so a restored one needs no conversion: both leave the node as it is.
#include "services/features/definition_conversions.h"

void definition_convert_solid(persistent_object*) {}
void definition_convert_entity_list(persistent_object*) {}

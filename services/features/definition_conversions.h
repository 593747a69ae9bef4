// The feature services' conversions of a restored node's definition to the current form, which
// the object-database services run after a read for solid-feature and entity-list definitions.
#pragma once

#include "services/objstore/objstore.h"

void definition_convert_solid(persistent_object* node);
void definition_convert_entity_list(persistent_object* node);

// Releasing the references that a model node, a relation record or a parameter node holds on
// other objects, before the object goes.
#pragma once

#include "services/objstore/objstore.h"

void object_purge_refs(persistent_object* object);

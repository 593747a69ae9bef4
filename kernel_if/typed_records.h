// The typed records of an entity's key list as the modelling-kernel interface answers them
// (typed_records.cpp).
#pragma once

#include "entitydb/entity_tag.h"

// The scale kept by a typed record of the entity's key list; 1.0 when it keeps none.
double typed_record_scale(const entity_tag* key_list);

// The feature layer's steps that the conversion of a restored node's definition runs: the
// reference-record step of the versioned definitions, the check of an item linked to a definition,
// and the conversion of the definitions that keep a block of attached values.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

void reference_record_step(persistent_object* node);
void linked_item_check(std::uint32_t item);
void definition_convert_attached_values(persistent_object* node);

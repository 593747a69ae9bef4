// The class modules' conversion of a status-checked definition after a read.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Checks and converts the node's definition; a nonzero status names what is wrong with it.
void definition_class_convert(persistent_object* node, std::int32_t unused, std::int32_t* status);

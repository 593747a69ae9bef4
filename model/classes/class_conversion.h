// The class modules' conversion of a status-checked definition after a read.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Checks and converts the node's definition; a nonzero status names what is wrong with it.
void definition_class_convert(persistent_object* node, std::int32_t unused, std::int32_t* status);
// The last step of the model upgrade, run on the current model when a refresh after kernel
// operations ends.
void model_upgrade_final_step(persistent_object* model);

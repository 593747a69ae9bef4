// The engine's register of feature definitions: a definition made by a feature's creation is
// handed to the engine with three values of its module (the kind of feature, the first slot that
// names a result, its options), and the engine keeps the one it works on.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Makes the definition the engine's current one with the three values; answers 0, or the generic
// error code for a null definition (nothing kept).
std::int32_t engine_definition_register(persistent_object* definition, std::int32_t feature,
                                        std::int32_t first_slot, std::int32_t options);
// The current definition (null before any) and its three values.
persistent_object* engine_definition_current(std::int32_t values[3]);

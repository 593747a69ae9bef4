// What the creation of features shares beside the handlers themselves: the test the feature
// services make of an object against the session's working node.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// *out = 1 when the object differs from the working node of the session (session word 5), else
// 0. Without a session record every object differs from it.
void node_is_not_working_node(persistent_object* const* object, std::int32_t* out);

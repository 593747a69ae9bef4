// Test hook of the model files: until they define the classes that a container restores itself,
// a test binds a class of its own to one of the two (which: 0 or 1).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

void container_restored_class_bind(std::int32_t which, class_id cls);

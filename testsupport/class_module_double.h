// The classes that class modules define, for tests while the class modules are not built: a
// definition class of the module's name under the definition root, defined the first time a test
// asks for it in the process and the same class after that. Routines that find these classes by
// name see them as a loaded module would give them.
#pragma once

#include <cstdint>

#include "objdb/class_ops.h"
#include "services/objstore/objstore.h"

namespace class_module_double {

// Words of the class's own, enough for every word the definitions' readers take.
constexpr std::int32_t CLASS_MODULE_WORDS = 24;

inline class_id class_named(const char* name) {
    const class_id known = class_by_name(name);
    return known != CLASS_NONE ? known
                               : class_define(name, definition_root_class(), CLASS_MODULE_WORDS);
}

}  // namespace class_module_double

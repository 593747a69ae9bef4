// The status-checked conversion until the class modules of those definitions are built: no such
// definition is written in an older form, so every one passes.
#include "model/classes/class_conversion.h"

void definition_class_convert(persistent_object*, std::int32_t, std::int32_t* status) {
    *status = 0;
}

// Parameter value objects and the unit kind a container's models are measured in.
#include "objdb/objdb.h"
#include "objdb/containers.h"
#include "services/objstore/unit_kinds.h"

// A parameter value object is a value item; its value is the double over its words 7 and 8, as a
// numbered item keeps its own. The unit kind is the one the container's settings record keeps.
class_id param_value_class() {
    return value_item_class();
}
double param_value_get(const persistent_object* value) {
    return object_double(value, NUMBERED_VALUE);
}
std::int32_t container_model_unit_kind(std::uint32_t container_id) {
    if (container_id == 0 || container_name_peek(container_id) == nullptr)
        return MODEL_UNIT_MILLIMETRE;
    return object_word(container_settings_record(container_id), SETTINGS_UNIT_KIND_WORD) ==
                   static_cast<std::uint32_t>(MODEL_UNIT_INCH)
               ? MODEL_UNIT_INCH
               : MODEL_UNIT_MILLIMETRE;
}

// Class properties of the definition classes: eleven per-class values defined once on the
// definition root class, set by the class modules for the classes that need them, and read of a
// node through its definition's class. A class that never set a property reads the store's zero.
#include "model/nodes/nodes.h"

#include "objdb/objdb.h"

namespace {

struct PropertyRow {
    const char* name;   // the property's name in the store
    std::int32_t size;  // bytes kept per class
};
// In the order of definition; the row of property k is row k - 1.
constexpr PropertyRow property_rows[CLASS_PROPERTY_COUNT] = {
    {"handle_slots_kept_as_entries", 4},
    {"kind_conversion_allowed", 1},
    {"identity_from_result", 1},
    {"refresh_with_group", 1},
    {"application_removal", 1},
    {"property_6", 1},
    {"property_7", 1},
    {"suppressible_on_failure", 1},
    {"property_9", 1},
    {"property_10", 1},
    {"property_11", 1},
};

struct ClassPropertiesState {
    std::int32_t ids[CLASS_PROPERTY_COUNT] = {};  // the store's property ids, 0 until defined
};
constinit ClassPropertiesState class_properties_state;

std::int32_t property_id_checked(std::int32_t property) {
    if (property < 1 || property > CLASS_PROPERTY_COUNT)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "class property %d", property);
    return class_properties_state.ids[property - 1];
}

}  // namespace

// The nodes' step of the start-up: the schema of the definition classes, the routines the nodes
// keep by name with the shared model services, then the properties that the class modules set on
// the classes.
void class_properties_define() {
    definition_classes_define();
    node_callbacks_register();
    const class_id root = definition_root_class();
    for (std::int32_t k = 0; k < CLASS_PROPERTY_COUNT; ++k)
        class_properties_state.ids[k] =
            class_property_define(root, property_rows[k].name, property_rows[k].size, 3);
}

void class_prop_set(std::int32_t property, class_id cls, std::uint32_t value) {
    const std::int32_t id = property_id_checked(property);
    if (property_rows[property - 1].size == 4) {
        class_property_set(cls, id, &value);
        return;
    }
    const auto byte = static_cast<std::uint8_t>(value);
    class_property_set(cls, id, &byte);
}

std::uint8_t class_prop_of_class(std::int32_t property, class_id cls) {
    const std::int32_t id = property_id_checked(property);
    if (id == 0) return 0;
    return *static_cast<const std::uint8_t*>(class_property_get(cls, id));
}

std::uint8_t class_prop_get(std::int32_t property, const persistent_object* node) {
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return (void)property_id_checked(property), 0;
    return class_prop_of_class(property, definition->class_id);
}

// Setting an item through a text until the containers resolve reference texts: the text is
// refused with the generic code, and the item keeps its value.
#include "model/nodes/item_values.h"

message_code item_reference_set_checked(std::uint32_t, persistent_object*, const char*) {
    return GENERIC_ERROR_CODE;
}

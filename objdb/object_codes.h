// Message codes of the checked object access of the object-database services (module 67): an
// object that is not a live stored object, an item that is not registered, an object of the
// wrong class, an object list whose elements are of another class. Raised through
// report_error_code; their texts are registered with the list classes (object_lists.cpp).
#pragma once

#include "runtime/report.h"

constexpr message_code OBJECT_CODES_FACILITY = 670000;
constexpr message_code OBJECT_NOT_VALID = 670001;  // or already registered, or of another context
constexpr message_code ITEM_NOT_REGISTERED = 670003;
constexpr message_code OBJECT_WRONG_CLASS = 670004;
constexpr message_code LIST_WRONG_ELEMENTS = 670005;

// Registers the texts of the module's codes; any further call does nothing.
void object_codes_register();

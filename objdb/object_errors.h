// The message codes of the object-database services' checked access: module 67 for stored
// objects, model items and object lists, module 68 for the old-format parameter records of the
// container layer, which repeat the model-item rules with the same numbers. Each is raised
// through report_error_code and unwinds to the innermost jump guard; the texts are registered by
// startup_object_services.
// Included through objdb/objdb.h.
#pragma once

#include "runtime/report.h"

constexpr message_code OBJECT_ERROR_FACILITY = 670000;
constexpr message_code OBJECT_NOT_VALID = 670001;           // no valid stored object, already
                                                            // registered, or of another context
constexpr message_code OBJECT_NOT_REGISTERED = 670003;      // the item is not registered
constexpr message_code OBJECT_WRONG_CLASS = 670004;         // the object is of the wrong class
constexpr message_code OBJECT_LIST_WRONG_ELEMENT = 670005;  // a list holds another class

constexpr message_code OLD_PARAMETER_ERROR_FACILITY = 680000;
constexpr message_code OLD_PARAMETER_NOT_VALID = 680001;
constexpr message_code OLD_PARAMETER_NOT_REGISTERED = 680003;
constexpr message_code OLD_PARAMETER_WRONG_CLASS = 680004;

// Registers the texts of both modules (once).
void object_error_messages_register();

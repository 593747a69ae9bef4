// The message codes of the object-database services' checked access: module 67 for stored
// objects, model items and object lists, module 68 for the old-format parameter records of the
// container layer, which repeat the model-item rules with the same numbers. Each is raised
// through report_error_code and unwinds to the innermost jump guard; the texts are registered by
// startup_object_services. The codes are named with all others in runtime/message_codes.h.
// Included through objdb/objdb.h.
#pragma once

#include "runtime/message_codes.h"
#include "runtime/report.h"

// The codes of the module lie below this.
constexpr std::int32_t OBJECT_ERROR_RANGE = 360;

// Registers the texts of both modules (once).
void object_error_messages_register();

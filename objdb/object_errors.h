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
constexpr message_code OBJECT_CHAIN_BROKEN = 670006;        // a stored chain runs in a circle
// Stored data that do not fit their format (the same code: a broken chain is such data), and a
// failed read of stored data.
constexpr message_code OBJECT_DATA_MISFIT = OBJECT_CHAIN_BROKEN;
constexpr message_code OBJECT_READ_FAILED = 670007;
constexpr message_code OBJECT_NODE_KIND_UNKNOWN = 670357;  // a node of no kind the classifier knows
// The codes of the module lie below this.
constexpr message_code OBJECT_ERROR_RANGE = 360;

constexpr message_code OLD_PARAMETER_ERROR_FACILITY = 680000;
constexpr message_code OLD_PARAMETER_NOT_VALID = 680001;
constexpr message_code OLD_PARAMETER_NOT_REGISTERED = 680003;
constexpr message_code OLD_PARAMETER_WRONG_CLASS = 680004;
// The expressions share the facility (texts registered by the expression nodes' module).
constexpr message_code EXPRESSION_NOT_VALID = 680005;      // operator above 22, or a node being
                                                           // computed, at relating or rebinding
constexpr message_code EXPRESSION_INVALID = 680006;        // operator above 22, a missing operand,
                                                           // a built-in's argument count
constexpr message_code EXPRESSION_RENAME_REFUSED = 680011;  // the new name makes no valid text
constexpr message_code EXPRESSION_DIVISION = 680012;       // divisor below the threshold; remainder
                                                           // by 0 or of the least integer by -1
constexpr message_code EXPRESSION_NEGATIVE_ROOT = 680013;  // square root of a negative argument
constexpr message_code EXPRESSION_CIRCULAR = 680014;       // refers back to itself, or too deep
constexpr message_code EXPRESSION_NOT_INTEGRAL = 680015;   // truncation of NaN or past 32 bits
constexpr message_code EXPRESSION_NAME_TOO_LONG = 680016;  // a renamed name over 31 characters

// Registers the texts of both modules (once).
void object_error_messages_register();

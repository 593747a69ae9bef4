// The converters' operation-name table: the operations of the model-to-drawing converters that
// parameter items of the defaults file name (option setters and loaders). The defaults-file
// reader looks names up here after the run loop's own tables.
#pragma once

#include <cstdint>

#include "export/params/params.h"

// The table: pairs of name and operation, ended by an entry whose name is null.
const param_op_entry* converter_op_table();

// Sets *operation to the operation of the entry whose name equals name exactly (empty when there
// is none) and returns 0.
std::int32_t converter_op_name_lookup(const char* name, param_operation* operation);

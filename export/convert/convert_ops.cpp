// The converters' operation-name table. The converters add their option operations here as they
// are built; until then the table holds only its end entry and every name falls through to
// "no operation".
#include "export/convert/convert_ops.h"

#include <cstring>

static constexpr param_op_entry converter_operations[] = {
    {nullptr, {}},
};

const param_op_entry* converter_op_table() {
    return converter_operations;
}

std::int32_t converter_op_name_lookup(const char* name, param_operation* operation) {
    *operation = {};
    for (const param_op_entry* entry = converter_operations; name && entry->name; ++entry)
        if (std::strcmp(entry->name, name) == 0) {
            *operation = entry->op;
            break;
        }
    return 0;
}

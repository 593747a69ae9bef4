// The placement mode of a node (node_modes.h).
#include "objdb/node_modes.h"

#include "model/nodes/nodes.h"

void object_kind_code7(persistent_object* const* node, std::int32_t* out) {
    *out = 0;
    if (*node == nullptr) return;
    const char* type = node_type_name_get(*node);
    // The rows are tried in order and the first match wins: row 0 answers 1, row 6 answers 7, no
    // match keeps 0.
    for (std::int32_t row = 0; row < 7; ++row)
        if (fixed_text_is(type, type_names_placement_mode[row])) {
            *out = row + 1;
            return;
        }
}

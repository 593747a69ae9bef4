// The converters' operation-name table: the setters and readers of the conversion options, each
// called with the item's code and answering it.
#include "export/convert/convert_ops.h"

#include <cstring>

#include "export/convert/options.h"

namespace {

// Wraps option routines of differing shapes as operations that take an item's code and return it,
// and lists them by name in a constant table. Each template instantiation is a separate plain
// function with its routine fixed at compile time, so the table needs no set-up at run time.
// Callers get the whole table from converter_op_table or search it with converter_op_name_lookup.
template <void (*Operation)()>
std::int32_t option_operation(std::int32_t code) {
    Operation();
    return code;
}
// Accepts a reader of any return type and drops its value: the item gets its own code back, not
// the mode read.
template <auto Reader>
std::int32_t option_reader(std::int32_t code) {
    (void)Reader();
    return code;
}
// facet_extra_set takes an argument, which option_operation cannot pass, so this wrapper and the
// next fix it at 1 and 0.
void facet_extra_on() {
    facet_extra_set(1);
}
void facet_extra_off() {
    facet_extra_set(0);
}

constexpr param_op_entry converter_operations[] = {
    {"solid_mode_read", option_operation<solid_mode_read>},
    {"solid_mode_facets_set", option_operation<solid_mode_facets_set>},
    {"solid_mode_facets_clear", option_operation<solid_mode_facets_clear>},
    {"solid_mode_second_set", option_operation<solid_mode_second_set>},
    {"solid_mode_second_clear", option_operation<solid_mode_second_clear>},
    {"solid_mode_third_set", option_operation<solid_mode_third_set>},
    {"solid_mode_third_clear", option_operation<solid_mode_third_clear>},
    {"surface_mode_read", option_reader<surface_mode_read>},
    {"surface_split_flag_set", option_operation<surface_split_flag_set>},
    {"surface_split_flag_clear", option_operation<surface_split_flag_clear>},
    {"facet_mode_read", option_reader<facet_mode_read>},
    {"facet_mode_set", option_operation<facet_mode_set>},
    {"facet_mode_clear", option_operation<facet_mode_clear>},
    {"facet_extra_set", option_operation<facet_extra_on>},
    {"facet_extra_clear", option_operation<facet_extra_off>},
    {"int_params_read", option_operation<int_params_read>},
    {nullptr, {}},
};

}  // namespace

const param_op_entry* converter_op_table() {
    return converter_operations;
}

std::int32_t converter_op_name_lookup(const char* name, param_operation* operation) {
    *operation = {};
    // The null-named entry is the only stop, so new entries must go before it; a null name skips
    // the loop and leaves the operation empty.
    for (const param_op_entry* entry = converter_operations; name && entry->name; ++entry)
        if (std::strcmp(entry->name, name) == 0) {
            *operation = entry->op;
            break;
        }
    // A miss also returns 0; only an empty *operation tells it from a hit.
    return 0;
}

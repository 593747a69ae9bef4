// The reference values of an identity: the identities made on it that name a node, each given as
// the node with the identity beside it.
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/identities_of.h"
#include "services/kernel/identity_lookup.h"

namespace {

// Two new arrays of count words (null for none) with the nodes the entities name and the
// entities, in the entities' order; an entity that names no node is passed over.
void reference_values_collect(const kernel_tag* entities, std::int32_t n,
                              persistent_object*** values_out, std::int32_t** objects_out,
                              std::int32_t* count_out) {
    std::vector<persistent_object*> values;
    std::vector<std::int32_t> objects;
    const std::int32_t node_entry = node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE);
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t handle[4] = {};
        std::int32_t read = 0;
        std::int32_t error = 0;
        node_attr_get_int(entities[k], node_entry, handle, &read, &error);
        if (error == NODE_ATTRIBUTE_MISSING) continue;
        if (error != 0)
            report_error(__FILE__, __LINE__, "node attribute of entity %d not read (%d)",
                         entities[k], error);
        values.push_back(handle_lookup_or_null(static_cast<std::uint32_t>(handle[0])));
        objects.push_back(entities[k]);
    }
    *count_out = static_cast<std::int32_t>(values.size());
    *values_out = nullptr;
    *objects_out = nullptr;
    if (values.empty()) return;
    const auto words = static_cast<std::int32_t>(values.size());
    *values_out = static_cast<persistent_object**>(
        mem_alloc(words * static_cast<std::int32_t>(sizeof(persistent_object*))));
    *objects_out = static_cast<std::int32_t*>(
        mem_alloc(words * static_cast<std::int32_t>(sizeof(std::int32_t))));
    for (std::size_t k = 0; k < values.size(); ++k) {
        (*values_out)[k] = values[k];
        (*objects_out)[k] = objects[k];
    }
}

}  // namespace

void object_reference_values(std::int32_t entity, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out) {
    *nodes_out = nullptr;
    *entities_out = nullptr;
    *count_out = 0;
    kernel_tag identity = 0;
    std::int32_t status = kernel_identity_by_value(entity, &identity);
    if (status != 0) (void)check_kernel_status(&status);
    if (identity == 0) return;
    std::int32_t n = 0;
    kernel_tag* made = nullptr;
    status = kernel_entity_identities(identity, &n, &made);
    if (status != 0) (void)check_kernel_status(&status);
    reference_values_collect(made, n, nodes_out, entities_out, count_out);
    mem_free(made);
}

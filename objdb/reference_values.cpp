// The reference values of an identity, named by its value or by its tag: the identities made on
// it that name a node, each given as the node with the identity beside it; the forms that leave
// out identities whose own value is set.
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/identities_of.h"
#include "services/kernel/identity_lookup.h"

namespace {

// Which attribute entities the collection keeps.
enum class collect_flag : std::int32_t {
    unset_only = 0,  // only those whose identity value is 0 or absent
    every = 1,
};

// The integer of an attribute entity's node attribute (0 when it has no instance); a read error
// is the generic error with the entity.
std::int32_t identity_value_of(kernel_tag entity) {
    std::int32_t value[4] = {};
    std::int32_t read = 0;
    std::int32_t error = 0;
    node_attr_get_int(entity, node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_VALUE), value,
                      &read, &error);
    if (error == NODE_ATTRIBUTE_MISSING) return 0;
    if (error != 0)
        report_error(__FILE__, __LINE__, "identity value of entity %d not read (%d)", entity,
                     error);
    return value[0];
}

// A new array of the words, null for none.
template <typename T>
T* words_copy(const std::vector<T>& words) {
    if (words.empty()) return nullptr;
    auto* copy = static_cast<T*>(
        mem_alloc(static_cast<std::int32_t>(words.size()) * static_cast<std::int32_t>(sizeof(T))));
    for (std::size_t k = 0; k < words.size(); ++k) copy[k] = words[k];
    return copy;
}

// Two new arrays of count words (null for none, or not made when their cell is null) with the
// nodes the entities name and the entities, in the entities' order; an entity that names no node
// is passed over.
void reference_values_collect(collect_flag flag, const kernel_tag* entities, std::int32_t n,
                              persistent_object*** values_out, std::int32_t** objects_out,
                              std::int32_t* count_out) {
    std::vector<persistent_object*> values;
    std::vector<std::int32_t> objects;
    const std::int32_t node_entry = node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE);
    for (std::int32_t k = 0; k < n; ++k) {
        if (flag == collect_flag::unset_only && identity_value_of(entities[k]) != 0) continue;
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
    if (values_out != nullptr) *values_out = words_copy(values);
    if (objects_out != nullptr) *objects_out = words_copy(objects);
}

void results_clear(persistent_object*** values_out, std::int32_t** objects_out,
                   std::int32_t* count_out) {
    if (values_out != nullptr) *values_out = nullptr;
    if (objects_out != nullptr) *objects_out = nullptr;
    *count_out = 0;
}

// The identities made on the identity, collected.
void identities_collect(collect_flag flag, kernel_tag identity, persistent_object*** nodes_out,
                        std::int32_t** entities_out, std::int32_t* count_out) {
    results_clear(nodes_out, entities_out, count_out);
    if (identity == 0) return;
    std::int32_t n = 0;
    kernel_tag* made = nullptr;
    std::int32_t status = kernel_entity_identities(identity, &n, &made);
    if (status != 0) (void)check_kernel_status(&status);
    reference_values_collect(flag, made, n, nodes_out, entities_out, count_out);
    mem_free(made);
}

}  // namespace

// The identity named by the value, then the identities made on it.
static void by_value_collect(collect_flag flag, std::int32_t value, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out) {
    results_clear(nodes_out, entities_out, count_out);
    kernel_tag identity = 0;
    std::int32_t status = kernel_identity_by_value(value, &identity);
    if (status != 0) (void)check_kernel_status(&status);
    identities_collect(flag, identity, nodes_out, entities_out, count_out);
}

void object_reference_values(std::int32_t entity, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out) {
    by_value_collect(collect_flag::every, entity, nodes_out, entities_out, count_out);
}

void handle_reference_values(std::int32_t value, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out) {
    by_value_collect(collect_flag::unset_only, value, nodes_out, entities_out, count_out);
}

void entity_reference_values(std::int32_t entity, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out) {
    identities_collect(collect_flag::every, entity, nodes_out, entities_out, count_out);
}

void entity_reference_values_all(std::int32_t entity, persistent_object*** nodes_out,
                                 std::int32_t** entities_out, std::int32_t* count_out) {
    identities_collect(collect_flag::unset_only, entity, nodes_out, entities_out, count_out);
}

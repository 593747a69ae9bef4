// The owner test of the occurrence tree: whether two objects (usually the owner handles of two
// loaded models, or a model's owner handle and an instance of a tree) belong to one owner record.
// The drives between models and the owner check of a newly placed tree rest on it.
#include "occurrence/same_owner.h"

#include "entitydb/occurrence_identity.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "services/objstore/objstore.h"

namespace {

// The owner record of a handle: the definition itself, or the definition whose tree holds an
// instance or proxy; 0 for a handle outside the occurrence tree.
std::uint32_t owner_record_of(std::uint32_t handle) {
    if (handle == 0 || store_handle_is_live(handle) == 0) return 0;
    if (is_container_definition_handle(handle) != 0) return handle;
    if (is_instance_handle(handle) == 0 && is_proxy_handle(handle) == 0) return 0;
    return outermost_owner_target(handle);
}

// Whether an instance of the owner's tree places the definition (at any depth of that tree).
bool placed_in_tree_of(std::uint32_t definition, std::uint32_t owner) {
    if (is_container_definition_handle(definition) == 0) return false;
    for (const std::uint32_t tag : occurrence_engine::attached_handles(definition))
        if (is_instance_handle(tag) != 0 && proxy_target(tag) == definition &&
            outermost_owner_target(tag) == owner)
            return true;
    return false;
}

}  // namespace

std::uint8_t same_owner(std::uint32_t handle_a, std::uint32_t handle_b) {
    const std::uint32_t owner_a = owner_record_of(handle_a);
    const std::uint32_t owner_b = owner_record_of(handle_b);
    if (owner_a == 0 || owner_b == 0 || owner_a == owner_b) return 1;
    return placed_in_tree_of(handle_a, owner_b) || placed_in_tree_of(handle_b, owner_a) ? 1 : 0;
}

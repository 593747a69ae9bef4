// The models a solid feature's lists reach: the identities of the models that own the nodes
// behind the entities of its profile and path lists, each once.
#include <algorithm>
#include <vector>

#include "model/features/six_lists.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"

namespace {

// The model identity of an owner of a node: its resolved identity when the owner is itself a
// node (the instance of a model in an assembly), else 0.
std::int32_t models_owner_identity(persistent_object* owner) {
    if (owner == nullptr || class_is_a(owner->class_id, model_node_class()) == 0) return 0;
    std::int32_t identity = 0;
    node_identity_resolve(owner, &identity);
    return identity;
}

}  // namespace

void body_list_model_identities(std::uint8_t flag, const solid_op_state* state,
                                std::int32_t* count, std::int32_t** identities) {
    *count = 0;
    *identities = nullptr;
    if (flag == 0 || session_current_model_get() == nullptr) return;
    std::vector<std::int32_t> found;
    const auto add = [&found](std::int32_t identity) {
        if (identity != 0 && std::find(found.begin(), found.end(), identity) == found.end())
            found.push_back(identity);
    };
    for (const body_list_mirror* mirror : {state->first_lists, state->second_lists}) {
        if (mirror == nullptr) continue;
        for (const std::int32_t list : solid_op_list_words(mirror->lists[SIX_LIST_PRINCIPAL]))
            for (const std::int32_t handle : solid_op_list_words(list)) {
                persistent_object* node =
                    node_from_entity_chain(static_cast<std::uint32_t>(handle));
                if (node == nullptr) continue;
                // The store's owner of the node record and the group it is a member of.
                persistent_object* first = object_owner(node);
                persistent_object* second = object_ref(node, NODE_GROUP_OWNER);
                add(models_owner_identity(first));
                if (second != first) add(models_owner_identity(second));
            }
    }
    if (found.empty()) return;
    *count = static_cast<std::int32_t>(found.size());
    *identities = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(found.size() * sizeof(std::int32_t))));
    std::copy(found.begin(), found.end(), *identities);
}

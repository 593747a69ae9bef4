// The models a solid feature's lists reach: the models that own the nodes behind the entities of
// its profile and path lists, each once, named by their model identities.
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

std::int32_t model_identity_of(persistent_object* object) {
    persistent_object* owner = object == nullptr ? nullptr : object_owner(object);
    if (owner == nullptr || class_is_a(owner->class_id, model_record_class()) == 0) return 0;
    return static_cast<std::int32_t>(object_to_handle(owner));
}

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
                // The model of the node record and the model of the group it is a member of.
                const std::int32_t first = model_identity_of(node);
                const persistent_object* group = object_ref(node, NODE_GROUP_OWNER);
                const std::int32_t second =
                    group == nullptr ? 0 : model_identity_of(const_cast<persistent_object*>(group));
                add(first);
                if (second != first) add(second);
            }
    }
    if (found.empty()) return;
    *count = static_cast<std::int32_t>(found.size());
    *identities = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(found.size() * sizeof(std::int32_t))));
    std::copy(found.begin(), found.end(), *identities);
}

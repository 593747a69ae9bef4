// The identities of a repeating node's instances and the way they are combined
// (model/rebuild/instance_identities.h); the rebuild that uses them is instance_body_rebuild.cpp.
#include "model/rebuild/instance_identities.h"

#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/kernel_words.h"
#include "objdb/object_lists.h"
#include "services/kernel/kernel.h"

void node_identity_check(persistent_object** node, std::int32_t* ids, std::int32_t* result,
                         std::int32_t* status) {
    *status = 0;
    *result = 0;
    std::vector<std::int32_t> identities;
    persistent_object* members =
        *node == nullptr ? nullptr : object_ref(*node, MODEL_NODE_INSTANCES);
    for (std::int32_t k = 0; persistent_object* instance = object_list_at(members, k); ++k) {
        if ((object_word(instance, MODEL_NODE_FLAGS) & 0xFFu) != 0) continue;  // marked
        const auto identity =
            static_cast<kernel_tag>(object_word(instance, MODEL_NODE_IDENTITY_TAG));
        std::int32_t valid = 0;
        if (identity == 0 || kernel_entity_is_valid(identity, &valid) != KERNEL_OK || valid == 0)
            *result = 1;
        else
            identities.push_back(identity);
    }
    *ids = kernel_words_list(KERNEL_LIST_TAGS, identities);
}

// A node would combine its instances at once when its record asked for it; none of the node
// records kept here has a word for that, so the instances are combined one by one, each with
// its own retry.
std::uint8_t node_direct_combine(const persistent_object*) {
    return 0;
}

// The entities' related nodes until they are built: no entity has related nodes, unless a test
// gives answers.
#include "model/rebuild/entity_list_entities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/link_contacts.h"

#include "kernel_if/kernel_wrappers.h"
#include "services/kernel/kernel.h"

namespace {
constinit const rebuild_pending_answers* answers = nullptr;
}  // namespace

void rebuild_pending_answers_set(const rebuild_pending_answers* to) {
    answers = to;
}

// Without answers the list stays as it was.
void entity_related_nodes_collect(std::int32_t mode, std::uint32_t entity, std::int32_t flag,
                                  std::int32_t* list) {
    if (answers != nullptr && answers->related_nodes != nullptr)
        answers->related_nodes(mode, entity, flag, list);
}

// No entity list reaches a context until the model services check them.
std::int32_t class134_entity_check(std::int32_t, std::uint32_t) {
    return 0;
}

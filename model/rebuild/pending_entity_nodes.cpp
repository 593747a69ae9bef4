// The entity lists of the features until they are built: no feature lists entities, so a list
// asked for is made empty.
#include "model/rebuild/rebuild.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/link_contacts.h"

#include "kernel_if/kernel_wrappers.h"
#include "services/kernel/kernel.h"

void node_entities_by_kind(std::int32_t, persistent_object*, std::int32_t* list) {
    if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
}

// No entity has related nodes yet: the list stays as it was.
void entity_related_nodes_collect(std::int32_t, std::uint32_t, std::int32_t, std::int32_t*) {}

// The entity-list definitions until their records are built: no type keeps a rule slot.
bool entity_list_rule_slot_get(persistent_object*, std::int32_t* value) {
    *value = -1;
    return false;
}

// No entity list reaches a context until the model services check them.
std::int32_t class134_entity_check(std::int32_t, std::uint32_t) {
    return 0;
}

// No entity-list feature keeps section records until their definitions are built.
void entity_list_identities_transfer(persistent_object*, std::uint32_t) {}

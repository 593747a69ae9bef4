// The start-up of entity data access until its modules are built: the entity-access modules fill
// the flag word of every type that the bound entity type table describes, and the rule-text
// module has nothing to set up.
#include "access/entity_services.h"

#include "entitydb/init.h"

static constinit struct {
    bool modules_done = false;  // modules_init_once has run
} access_init_pending;

void modules_init_once() {
    if (access_init_pending.modules_done) return;
    access_init_pending.modules_done = true;
    if (entity_type_table == nullptr) return;
    for (std::int32_t type = 1; type < ENTITY_TYPES; ++type)
        entity_type_flags[type - 1] |= entity_type_table[type].flags;
}

void rule_module_init() {}

// The store's part of the model upgrade (services/objstore/owner_upgrade.h).
#include "services/objstore/owner_upgrade.h"

void owner_upgrade_prepare(persistent_object* owner) {
    if (owner == nullptr || object_is_stub(owner) == 0) return;
    (void)object_refresh(owner);
}

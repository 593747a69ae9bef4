// The feature services' start-up. The feature system keeps no state of its own for occurrences in
// a batch run; what it sets up is the solid features' callback, registered by name with the shared
// model services (the class modules that will register it are not built: this is the first step of
// the start-up that is theirs), the copy callbacks of definitions, model records and links, and the
// routines of the owners' member sets.
#include "model/features/definition_copies.h"
#include "model/features/link_identities.h"
#include "model/rebuild/solid_definitions.h"
#include "services/features/features.h"

void feature_services_init() {
    solid_feature_callback_register();
    copy_callbacks_register();
    copy_callbacks_register_b();
    member_set_callbacks_register();
}

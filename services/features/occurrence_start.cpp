// The feature services' start-up. The feature system keeps no state of its own for occurrences in
// a batch run; what it sets up is the solid features' callback, registered by name with the shared
// model services (the class modules that will register it are not built: this is the first step of
// the start-up that is theirs).
#include "model/rebuild/solid_definitions.h"
#include "services/features/features.h"

void feature_services_init() {
    solid_feature_callback_register();
}

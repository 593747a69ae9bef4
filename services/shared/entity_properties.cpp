// Whether new entities of a class are bound to the view they are made in, as the entity-access
// modules ask when they finish creating an entity.
#include "services/shared/model_services.h"

// A batch run draws every entity in every view: no class binds its new entities to the view
// that is current when they are made.
std::int32_t class_display_query(const std::int32_t*) {
    return 0;
}

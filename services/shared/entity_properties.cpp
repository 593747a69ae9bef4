// Whether new entities of a class are bound to the view they are made in, as the entity-access
// modules ask when they finish creating an entity; the read of an entity's properties by its
// kernel number that a model's items ask for.
#include "services/shared/entity_properties.h"

#include "services/shared/model_services.h"
#include "access/compound.h"

// A batch run draws every entity in every view: no class binds its new entities to the view
// that is current when they are made.
std::int32_t class_display_query(const std::int32_t*) {
    return 0;
}

// A batch run keeps no properties of its own for the entities of a kernel number: there is
// nothing to bring in.
void entity_properties_read_by_number(std::int32_t) {}

void entprop_read(const std::uint32_t* entity, double* out) {
    *out = -1.0;
    if (*entity == 0) return;
    std::int32_t kernel_tag = 0;
    entity_first_data_word(entity, &kernel_tag);
    *out = kernel_density_recorded(kernel_tag);
}

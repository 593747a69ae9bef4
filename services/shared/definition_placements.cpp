// Placing a placed-definition entity for drawing: the insertion point, the 3x3 matrix and the
// size of its placement record. An entity that is not a placed definition with a placement
// record (a whole model, say, or none) is left as it is.
#include "services/shared/definition_placements.h"

#include <algorithm>

#include "services/model_data/model_definitions.h"

void definition_placement_set(const entity_tag* entity, const double frame[9],
                              const double origin[3]) {
    placed_definition_record record;
    if (*entity == 0 || placed_definition_get(entity, &record) != 0) return;
    std::copy_n(frame, 9, record.matrix);
    std::copy_n(origin, 3, record.point);
    placed_definition_set(*entity, record);
}

void definition_scale_set(const entity_tag* entity, const double* value) {
    placed_definition_record record;
    if (*entity == 0 || placed_definition_get(entity, &record) != 0) return;
    record.scale = *value;
    placed_definition_set(*entity, record);
}

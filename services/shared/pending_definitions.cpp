// The placement of placed-definition entities is not built: the entity keeps its own placement
// and size.
#include "services/shared/definition_placements.h"

void definition_placement_set(const entity_tag*, const double*, const double*) {}
void definition_scale_set(const entity_tag*, const double*) {}

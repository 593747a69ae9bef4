// A point entity's position until the point entities of the shared services follow what they
// hang on: it is not made again.
#include "app/member_runs.h"

void point_entity_refresh(entity_tag) {}

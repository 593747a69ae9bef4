// The instance refresh until the occurrence model's refresh is built: no instance has a refresh
// callback yet, so the walk refreshes nothing.
#include "occurrence/occurrence.h"

void instance_refresh_walk(std::uint32_t, std::int32_t) {}

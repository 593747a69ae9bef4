// The model files' services whose own services are not built yet: the model's extents (the merge
// and store of the extents record and the entities' own extents).
#include "archive/archive.h"
#include "archive/restore.h"

// ---- A save: models keep no stored extents yet.
void model_extents_update(std::uint32_t, std::int32_t, std::int32_t) {}

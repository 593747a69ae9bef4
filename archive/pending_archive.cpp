// The model files' services whose own services are not built yet: the model's extents (the merge
// and store of the extents record and the entities' own extents) and the version histories.
#include "archive/archive.h"
#include "archive/restore.h"

// ---- A save: models keep no stored extents yet.
void model_extents_update(std::uint32_t, std::int32_t, std::int32_t) {}

// The model files keep no histories of versions yet: both values are 0.
void entity_version_max(std::uint32_t, std::int32_t* value_out, std::int32_t* maximum_out) {
    *value_out = 0;
    *maximum_out = 0;
}

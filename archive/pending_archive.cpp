// The services of other rooms that the model files call and that are not built yet: whether an
// entity carries extents of its own (the kernel interface).
#include "archive/version_fixups.h"

// ---- No entity carries extents of its own yet: the facet sets' extents are their sources'.
std::int32_t entity_has_own_extents(std::uint32_t) {
    return 0;
}

// The annotation blocks' scales, kept by block tag for the session.
#include "services/features/annotation_scales.h"

#include <unordered_map>

#include "access/compound.h"

namespace {
// Built on first use, so a call from another file's static initialisation still finds a
// constructed map.
std::unordered_map<entity_tag, double>& annotation_block_scales() {
    static std::unordered_map<entity_tag, double> scales;
    return scales;
}
}  // namespace

double annotation_block_scale_get(entity_tag block) {
    const auto& scales = annotation_block_scales();
    const auto found = scales.find(block);
    return found != scales.end() ? found->second : 0.0;
}

void annotation_block_scale_set(entity_tag block, double scale) {
    // A missing entry already reads as 0, so storing 0 erases the entry and the map holds nonzero
    // scales only.
    if (scale == 0.0)
        annotation_block_scales().erase(block);
    else
        annotation_block_scales()[block] = scale;
}

std::int32_t annotation_block_scales_with_view(entity_tag block) {
    return annotation_block_state(block) ? 1 : 0;
}

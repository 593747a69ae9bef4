// The recorded start of the first section of a feature being built.
#include "services/shared/section_starts.h"

namespace {
constinit section_start recorded_start{};  // the last start recorded
}  // namespace

void section_start_record(const entity_tag* entity, const std::int32_t* sense,
                          const std::int32_t* given) {
    recorded_start = {*entity, *sense, *given};
}

section_start section_start_get() {
    return recorded_start;
}

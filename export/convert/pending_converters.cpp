// The least behaviour of the resolution handlers not built yet: each resolves its entity into
// nothing (status 0, no output), so that the entity has no drawing output.
#include "export/convert/resolve.h"

namespace {

std::int32_t resolves_to_nothing(neutral_entity** out) {
    *out = nullptr;
    return 0;
}

}  // namespace

std::int32_t resolve_kernel_face(neutral_entity*, std::int32_t, std::int32_t, const double*,
                                 std::int32_t, neutral_entity** out) {
    return resolves_to_nothing(out);
}

// The face codes of a solid feature's side faces: from the profile and path identifiers of the
// face on its first making, from the codes stored for those identifiers when it is made again.
#include <algorithm>
#include <vector>

#include "model/rebuild/node_utilities.h"
#include "model/rebuild/solid_op_steps.h"

namespace {

// Where a value stands last among values, -1 when nowhere.
std::int32_t last_position(std::int32_t count, const std::int32_t* values, std::int32_t value) {
    for (std::int32_t k = count - 1; k >= 0; --k)
        if (values[k] == value) return k;
    return -1;
}

// Whether the face's identifiers are among those made fresh by this regeneration (list position
// 3).
bool fresh(const face_code_inputs& in, std::int32_t i, std::int32_t j) {
    if (in.lists == nullptr) return true;
    const std::vector<std::int32_t> made = kernel_list_entries(in.lists[2]);
    const auto holds = [&](std::int32_t value) {
        return std::find(made.begin(), made.end(), value) != made.end();
    };
    return (in.profile_count > 0 && holds(in.profile[i])) ||
           (in.path_count > 0 && holds(in.path[j]));
}

}  // namespace

std::int32_t face_code_compute(const face_code_inputs& in, std::int32_t i, std::int32_t j) {
    const std::int32_t c1 = in.profile_count > 0 ? in.profile[i] : i + 1;
    if (fresh(in, i, j)) {
        const std::int32_t c2 = in.path_count > 0 ? in.path[j] : 0;
        if (c2 == 0) return c1;
        return in.hundreds != 0 ? c1 + 100 * c2 : c1 + c2;
    }
    const std::int32_t k1 =
        in.profile_count > 0
            ? last_position(in.previous_profile_count, in.previous_profile, in.profile[i])
            : 0;
    const std::int32_t k2 =
        in.path_count > 0 ? last_position(in.previous_path_count, in.previous_path, in.path[j])
                          : 0;
    const std::int32_t m = std::max(in.previous_profile_count, 1);
    const std::int32_t index = m * k2 + k1;
    if (k1 < 0 || k2 < 0 || index < 0 || index > in.stored_count - 1)
        return SOLID_OP_PLAIN_FACE_CODE;
    return in.stored[index] != 0 ? in.stored[index] : c1;
}

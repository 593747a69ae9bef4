/*
 * Gives a solid feature's input code by position from the table of its kind, or 0.
 */
#include "model/rebuild/solid_definitions.h"

#include <cstddef>

namespace {
template <std::size_t N>
std::int32_t code_at(const std::int32_t (&codes)[N], std::int32_t index) {
    // N is the table's own length: with three codes, index 2 reads the last, 3 or -1 gives 0.
    if (index < 0 || static_cast<std::size_t>(index) >= N) return 0;
    return codes[index];
}
}  // namespace

std::int32_t solid_feature_input_code_get(const persistent_object* node, std::int32_t index) {
    // The first kind that matches decides; an index outside its table gives 0, with no later table
    // tried.
    if (solid_feature_is_group1(node)) return code_at(SOLID_INPUT_CODES_GROUP1, index);
    if (solid_feature_is_group2(node)) return code_at(SOLID_INPUT_CODES_GROUP2, index);
    if (solid_feature_is_300(node)) return code_at(SOLID_INPUT_CODES_300, index);
    if (solid_feature_is_400(node)) return code_at(SOLID_INPUT_CODES_400, index);
    return 0;
}

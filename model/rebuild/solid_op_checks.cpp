// The checks a path feature and a tube pass before their bodies are made: a profile swept along a
// path in its own plane sweeps nothing, and a tube needs a ring of two sound radii along a path
// flagged for it.
#include <cmath>
#include <vector>

#include "model/rebuild/curve_chains.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"

namespace {

// Bits of a path feature's list flags: a path to be expanded into its pieces, a profile taken
// across the path as it stands.
constexpr std::uint32_t PATH_CHECK_EXPANDED = 0x1000;
constexpr std::uint32_t PATH_CHECK_ACROSS = 0x800;
// A profile flagged to be swept in its path's plane all the same.
constexpr std::uint32_t PATH_CHECK_PROFILE_FLAGGED = 0x4;
// A tube whose path is flagged ready for it; a tube made without that flag all the same.
constexpr std::uint32_t TUBE_CHECK_PATH_FLAGGED = 0x10;
constexpr std::uint32_t TUBE_CHECK_UNFLAGGED_PATH = 0x800;

}  // namespace

void sweep_path_check(solid_op_state* state, std::uint8_t* skip_cap_split, message_code* status) {
    *skip_cap_split = 0;
    *status = 0;
    if (((state->first_flags | state->second_flags) & PATH_CHECK_EXPANDED) != 0) return;
    if ((state->first_flags & PATH_CHECK_ACROSS) != 0 &&
        (state->second_flags & PATH_CHECK_ACROSS) != 0)
        return;
    std::vector<entity_tag> handles;
    for (std::int32_t k = 0; k < state->first_count; ++k)
        handles.push_back(static_cast<entity_tag>(state->first_handles[k]));
    for (std::int32_t k = 0; k < state->second_count; ++k)
        handles.push_back(static_cast<entity_tag>(state->second_handles[k]));
    if (handles.empty() ||
        !curve_chain_is_planar(static_cast<std::int32_t>(handles.size()), handles.data()))
        return;
    *skip_cap_split = 1;
    if ((state->first_flags & PATH_CHECK_PROFILE_FLAGGED) == 0)
        *status = SOLID_OP_PATH_IN_PROFILE_PLANE;
}

void tube_check(solid_op_state* state, message_code* status) {
    *status = 0;
    const double outer = state->extent[0], inner = state->extent[1];
    if ((std::fabs(outer) < SOLID_OP_LENGTH_TOLERANCE &&
         std::fabs(inner) < SOLID_OP_LENGTH_TOLERANCE) ||
        outer < 0 || inner < 0)
        *status = SOLID_OP_TUBE_NO_RADIUS;
    else if (outer < inner)
        *status = SOLID_OP_TUBE_INNER_LARGER;
    if (*status == 0 && (state->second_flags & TUBE_CHECK_PATH_FLAGGED) == 0 &&
        (state->flags & TUBE_CHECK_UNFLAGGED_PATH) == 0)
        *status = SOLID_OP_TUBE_PATH_OPEN;
}

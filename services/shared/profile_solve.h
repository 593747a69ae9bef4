// The profile-solving service of the shared model services: the model curves of a profile made
// one kernel body, their edges joined end to end, and a closed profile bound to the face it
// bounds in its own plane.
#pragma once

#include <cstdint>

// How the profile is made: a closed profile becomes the face it bounds (a body that sweeps into a
// solid), or the profile stays a chain of edges (one that sweeps into a sheet).
constexpr std::int32_t PROFILE_SOLVE_FACE = 0;
constexpr std::int32_t PROFILE_SOLVE_CHAIN = 1;

// Makes a new kernel body of the count model curves (entity tags, lines and arcs, in order): each
// becomes a kernel edge of the body, the edges joined at their ends. Mode PROFILE_SOLVE_FACE binds
// a closed profile to its plane; *entity_out is then the face it bounds (the profile's entity,
// whose plane and box stand for the profile), 0 otherwise. *edges_out is a new tag list of the
// body's edges, one per curve in the given order. The caller deletes the body and the list.
// *status 0, or the kernel's code when a curve could not be made an edge or the profile could not
// be bound to its plane; nothing is left made then. No curves make nothing (status 0).
void profile_solve(std::int32_t mode, std::int32_t count, const std::int32_t* items,
                   std::int32_t* entity_out, std::int32_t* body_out, std::int32_t* edges_out,
                   std::int32_t* status);

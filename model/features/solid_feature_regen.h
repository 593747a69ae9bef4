// The regeneration of solid features: a feature's kernel body made again from its definition
// (after a value it depends on changed), the state it is made from taken over from the definition
// or set up afresh, and always released at the end.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Positions of the four kernel lists of one regeneration: the principal entities of the profile
// and of the path body records as they were, then the entities that appeared and those that
// disappeared.
constexpr std::int32_t REGEN_PROFILE_LIST = 0;
constexpr std::int32_t REGEN_PATH_LIST = 1;
constexpr std::int32_t REGEN_ADDED_LIST = 2;
constexpr std::int32_t REGEN_REMOVED_LIST = 3;
constexpr std::int32_t REGEN_LISTS = 4;
// Modes of solid_body_lists.
constexpr std::int32_t REGEN_LISTS_MAKE = 1;
constexpr std::int32_t REGEN_LISTS_DELETE = 2;

// Recomputes the node's kernel body; a node whose chain is marked is left alone (status 0).
// The body's kind is checked against the state's expectation (SOLID_OP_BODY_NOT_SOLID, read as
// SOLID_OP_CAPS_NOT_SOLID for a feature of split caps, or SOLID_OP_BODY_SOLID); on success the
// state is written back into the definition. The lists and the state are released on every path.
void solid_feature_regenerate(persistent_object* node, message_code* status);
// 1 when the node, or (for a node with a link word 19 that is not of the t8 type) one of the
// nodes of its kind-2 entities, carries a chain mark.
std::uint8_t solid_regenerate_blocked(persistent_object* node);
// Mode REGEN_LISTS_MAKE: four new integer kernel lists, the first two holding the principal
// handles of the profile and the path body records; REGEN_LISTS_DELETE: the live ones deleted
// and the entries cleared.
void solid_body_lists(std::int32_t mode, persistent_object* definition,
                      std::int32_t lists[REGEN_LISTS]);
// The kept state's two body records made again from its mirrors (the identities of the old ones
// given back to the node first); the entities that appeared are added to the added list and those
// that disappeared to the removed list.
void solid_bodies_reuse(persistent_object* node, std::int32_t added, std::int32_t removed,
                        message_code* status);
// The working frame and extent of the kept state by sub-kind before the engine runs (none for
// 400): the feature's frame, turned when the sub-kind's decision says so; sub-kind 105 extends to
// the point its reference is met, 106 between its two references.
void solid_frame_orient(persistent_object* node, std::int32_t reuse,
                        std::int32_t lists[REGEN_LISTS], message_code* status);
// The state's results stored in the definition: a changed number of references passed on to the
// links and stored, a rotational feature's axis checked, then the frame, lists, flags and
// tolerances written back.
void solid_state_write_back(persistent_object* node, message_code* status);
// The definition keeps no state for reuse any more (the state itself is not freed).
void solid_state_detach(persistent_object* node);
// The ties of the entities that appeared in (the integer kernel list `added`) and disappeared from
// (`removed`) the feature's body records while it was made again: an entity without owner is
// attached to the node or detached from it; one owned by a link has the node added to or taken
// from the link's referrers. Handles that name no object any more and lists 0 are passed over.
void solid_body_identities_update(persistent_object* node, std::int32_t added,
                                  std::int32_t removed);

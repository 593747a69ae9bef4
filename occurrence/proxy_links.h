// The follow-ups of occurrence-model objects that the object store places under an owner again.
#pragma once

#include <cstdint>

struct persistent_object;

// The full proxy takes its target's current type and subtype (moving between its instance's slot
// sets when the type changed); a target missing or only a stub leaves it as it stands.
void proxy_link_update(std::uint32_t proxy, std::uint32_t owner);

// The entity an entity-holder object keeps for an owner, 0 when it keeps none there. The occurrence
// model's holders keep placements (the placement holder: five words and a matrix) or are entity
// objects themselves (instances and proxies, which take the entity update directly); none keeps an
// entity on behalf of an owner, so every holder answers 0.
std::uint32_t holder_entity_for_owner(persistent_object* holder, std::uint32_t owner);

// The identities that a solid feature's body records hold for an entity, handed back to it.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The entity leaves the second and then the first body record of the solid feature, untied from
// the node (body_entity_untie). Nothing for a node that is no solid feature or keeps no records.
void body_identities_transfer(persistent_object* node, std::uint32_t entity);

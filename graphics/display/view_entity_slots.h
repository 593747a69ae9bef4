// The view slot that shows an entity (view_entity_slots.cpp).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The first view slot from 1 bound to the entity (its binding word is the entity's handle); 0
// when none shows it.
std::int32_t view_slot_of_entity(const entity_tag* entity);

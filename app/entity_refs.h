// Whether an entity can be brought up to date: the objects it refers to must be loaded and, unless
// only loading is asked about, not held open by an edit.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// An entity of the entity database held open by an edit (its first hold); 0 for other objects.
std::uint8_t entity_blocked(entity_tag entity);

// 1 when the entity (an occurrence: its target) is not loaded or blocked, or when one of its
// references of the given mode (as the reference iterator answers it: 1 the entity's own
// references, 2 those seen from the inverse side) and of kinds 2, 6, 7 and 8 names such an object:
// an occurrence is tested itself, any other entity through its own references one level down.
// The excluded entity and empty rows are passed over; depth above 1 answers 0 at once. With
// stub_only set, blocked objects count as resolved.
std::uint8_t entity_refs_unresolved(entity_tag entity, std::int32_t mode, entity_tag excluded,
                                    std::int32_t depth, std::uint8_t stub_only);
// The negation for the entity's own references.
std::uint8_t entity_refs_resolved(entity_tag entity, entity_tag excluded, std::int32_t depth,
                                  std::uint8_t stub_only);

// Inside entity data access: what the display attributes read of a compound entity's record.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The subtype of a compound entity (an occurrence's target), -1 for another entity or tag 0.
std::int32_t compound_subtype(entity_tag tag);
// The kind of the kernel body of a compound entity's group (1 solid, 2 sheet, else 0): the key
// kind of its display defaults.
std::int32_t compound_body_kind(entity_tag tag);
// The display word of a member's own record (not through an occurrence); false for an entity that
// keeps none.
bool compound_display_word_get(entity_tag tag, std::int32_t* word_out);
void compound_display_word_put(entity_tag tag, std::int32_t word);

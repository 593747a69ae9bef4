// Reference rows as a repair of restored entities reads them: the rows of a reference attribute as
// they are stored (a stub of an object of another model included, nothing loaded), clearing one,
// and removing one row of a list attribute.
#pragma once

#include <cstdint>

#include "entitydb/records.h"

// Rows of the entity's reference attribute (plain reference, or the reference field of a list):
// 0 when the entity has no such attribute.
std::int32_t attr_ref_row_count(entity_tag tag, attribute_key key);
// The object stored at the zero-based row, as stored: a stub stays a stub; null for none.
persistent_object* attr_ref_row_object(entity_tag tag, attribute_key key, std::int32_t row);
// Clears the zero-based row (no inverse work: the caller keeps the targets in step).
void attr_ref_row_clear(entity_tag tag, attribute_key key, std::int32_t row);
// Removes row `row` (from 1) of a list attribute: later rows shift down, the count shrinks by
// one; the targets of the row's references are left alone.
void list_row_remove(entity_tag tag, attribute_key key, std::int32_t row);

// ---- Both sides of a reference pair, for the pair fix-ups of restored containers ----------------
// Records the source on the target under the inverse key (mode 2 keys: one count more).
void inverse_ref_add(entity_tag source, attribute_key key, attribute_key inverse_key,
                     entity_tag target);
// Takes one entry naming the source off the target (mode 2 keys: one count less); a target left
// unreferenced goes into the current working set.
void inverse_ref_remove(entity_tag source, attribute_key key, entity_tag target);
// Sets the counted references of an entity (write barrier).
void entity_ref_count_set(entity_tag tag, std::int32_t count);
// Calls the callback for every entity of the container that is not in the current working set;
// true when the callback stopped the walk (a nonzero answer).
using entity_walk_fn = std::int32_t (*)(entity_tag tag, void* user);
bool container_entities_walk(std::uint32_t container_id, entity_walk_fn walk, void* user);
// Appends a row naming the target to the reference attribute (a plain reference or a reference
// list) with no inverse work: the caller keeps the target's side in step. Target 0 appends a row
// that names nothing, as a row whose target was not restored is stored.
void attr_ref_row_append_raw(entity_tag tag, attribute_key key, entity_tag target);

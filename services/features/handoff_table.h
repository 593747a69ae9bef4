// The feature services' table of annotation entities that take part in a hand-off: an entity is
// entered under a key with the table entry the feature passes gave it, and looked up by key.
#pragma once

#include <cstdint>

// Enters (or re-enters) the entity under the key with its entry (above 0).
void handoff_table_add(std::int32_t key, std::uint32_t tag, std::int32_t entry);
// The entry of the entity under the key; 0 when it is not there.
std::int32_t handoff_table_find(std::int32_t key, std::uint32_t tag);
// Empties the table.
void handoff_table_clear();

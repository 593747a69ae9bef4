// Test hooks of the entity database: states that the tests set up directly because no sequence
// of public calls reaches them (a store without its root, a placeholder count already at zero).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Makes the root the store's root record (null: none) and answers the one it replaces.
persistent_object* store_root_swap_for_testing(persistent_object* root);
// Sets the count of placeholders not replaced yet.
void placeholder_count_set_for_testing(std::int32_t count);

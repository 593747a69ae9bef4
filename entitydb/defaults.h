// Container defaults table, registrations and reference iteration.
#pragma once

#include "entitydb/records.h"

// Fills the container record's defaults table from the registered templates when it is empty.
void defaults_table_fill(entity_tag container);
// Deletes every entry object of the container record's defaults table and sizes it to 0.
void defaults_table_free(entity_tag container);
// Closes every reference iterator open on the entity.
void ref_iters_close_entity(persistent_object* entity);

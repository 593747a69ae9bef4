// Container statistics.
#pragma once

#include "entitydb/records.h"

// Counts the container's entities by type and state with histograms of how their attribute
// values are stored, on the standard output.
void container_stats_print(entity_tag container);
// Lists, per entity type, every attribute key in use with its entities and rows.
void container_key_stats_print(entity_tag container);

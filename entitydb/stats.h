// Container statistics: two listings on the standard output that describe what a container
// holds, read from its rings, its listed chain, the entity records and their attribute nodes;
// they change nothing.
#pragma once

#include <cstdint>

#include "entitydb/records.h"

// The container's entities by type and state, and histograms of how many rows their attributes
// hold and how many elements are stored, by storage kind.
void container_stats_print(entity_tag container);
// Per entity type, every attribute key in use with the entities that carry it and their rows.
void container_key_stats_print(entity_tag container);

// The storage kinds of the histograms, decided from the key in this order: list, text, plain
// reference, managed reference, then the value type of a plain attribute.
enum storage_kind : std::int32_t {
    STORAGE_LIST = 0,
    STORAGE_TEXT,
    STORAGE_REFERENCE,
    STORAGE_TYPE1,
    STORAGE_INT32,
    STORAGE_FLOAT64,
    STORAGE_MANAGED,
    STORAGE_KINDS
};
constexpr std::int32_t STATS_ROW_CELLS = 21;  // 1 to 20 rows, then 21 or more

// The counts of one listing of container_stats_print.
struct container_stats {
    std::int64_t row_histogram[STORAGE_KINDS][STATS_ROW_CELLS];
    std::int64_t element_totals[STORAGE_KINDS];
    std::int64_t type_counts[ENTITY_TYPES];
    std::int64_t type_open_counts[ENTITY_TYPES];   // status state 2
    std::int64_t type_bit16_counts[ENTITY_TYPES];  // status bit value 16
    std::int64_t entity_total;
    std::int64_t derived_entity_total;   // of a class derived from the entity records' own
    std::int64_t property_entity_total;  // of the property records' class or one derived
};
// Adds one entity record to the counts.
void entity_stats_count(container_stats* stats, const persistent_object* entity);

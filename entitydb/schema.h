// The attribute schema of the entity kinds, kept for the entity database's schema check: per
// entity type and subtype range, a chain of schema records, each a labelled array of attribute
// descriptors that say how many values an attribute may hold and which kinds of entity its
// references may name. The tables themselves are registered by the modules that define the
// kinds; a kind without a registered chain has no schema.
#pragma once

#include <cstdint>

// Inclusive bounds of a value count.
struct schema_count_range {
    std::uint32_t low;
    std::uint32_t high;
};
// Inclusive bounds of a subtype.
struct schema_subtype_range {
    std::int32_t low;
    std::int32_t high;
};
// An entity type with the subtypes allowed for it.
struct schema_target_kind {
    std::int32_t type;
    std::int32_t subtype_range_count;
    const schema_subtype_range* subtype_ranges;
};
// One attribute. It is required when its first count range has a nonzero low bound.
struct schema_descriptor {
    const schema_count_range* ranges;
    std::uint32_t key;  // the attribute key word
    std::int32_t range_count;
    std::int32_t target_kind_count;
    const schema_target_kind* target_kinds;
    std::uint8_t allow_null;   // a null reference is allowed
    std::uint8_t allow_proxy;  // an occurrence proxy may be a target
};
struct schema_record {
    const char* label;
    std::int32_t count;
    const schema_descriptor* descriptors;
    const schema_record* next;
};

// The chain of the kind, or null when the kind has no schema. The newest registration whose type
// and subtype range cover the kind answers.
const schema_record* entity_schema_lookup(std::int32_t type, std::int32_t subtype);
// Registers a chain for a type and subtype range; the chain stays the caller's and must live for
// the run.
void entity_schema_register(std::int32_t type, std::int32_t lowest_subtype,
                            std::int32_t highest_subtype, const schema_record* chain);

// The reference-pair fix-ups of containers restored from older format versions: a forward
// reference list on one entity and its inverse list (or counted-reference count) on the entity it
// refers to may disagree in such a container. Each pair named in the table of reference
// descriptors is counted on both sides, the count it should have is decided, and both sides are
// rewritten to it; every finding is printed on the message stream.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/records.h"

// A pair of reference attributes and how to repair it.
struct reference_descriptor {
    std::int32_t class_key;      // -2 any entity, -1 any of the listed types, else one type
    std::int32_t strict;         // rows naming an entity of another type are deleted
    attribute_key forward_key;   // a reference list
    attribute_key inverse_key;   // its inverse (0: none)
    std::int32_t null_delete;    // rows whose reference does not resolve are deleted
    std::int32_t mode;           // 0 many-to-many, 1 one back reference, 2 counts >= 2 repaired
    std::int32_t rule;           // target count: 0 forward, 1 back, 2 the larger, 3 the smaller
    std::uint8_t checks[4];      // set: an error when the source / target is a non-instance
                                 // occurrence, the source / target is in the working set
    std::int32_t version_from;   // applies to stored versions from ...
    std::int32_t version_below;  // ... below this one
};
constexpr std::int32_t PAIR_RULE_FORWARD = 0;
constexpr std::int32_t PAIR_RULE_BACK = 1;
constexpr std::int32_t PAIR_RULE_LARGER = 2;
constexpr std::int32_t PAIR_RULE_SMALLER = 3;
constexpr std::int32_t PAIR_MODE_MANY = 0;
constexpr std::int32_t PAIR_MODE_SINGLE_BACK = 1;
constexpr std::int32_t PAIR_MODE_COUNTS = 2;
constexpr std::int32_t PAIR_CHECK_SOURCE_OCCURRENCE = 0;  // index into checks
constexpr std::int32_t PAIR_CHECK_TARGET_OCCURRENCE = 1;
constexpr std::int32_t PAIR_CHECK_SOURCE_IN_SET = 2;
constexpr std::int32_t PAIR_CHECK_TARGET_IN_SET = 3;

// The fixed table and its count (16).
const reference_descriptor* reference_descriptors_get(std::int32_t* count);
// Whether a descriptor's class key takes an entity of the type.
bool ref_class_matches(std::int32_t class_key, std::int32_t type);
// Brings one pair in step: the source's forward rows naming the target (f of them) and the
// target's inverse rows naming the source (b) to the count the descriptor's rule and mode choose.
// A check byte of the descriptor whose condition holds (a side an occurrence, a side in the
// working set) raises an error with its line instead.
void ref_pair_repair(const reference_descriptor& d, entity_tag source, entity_tag target,
                     std::int32_t f, std::int32_t b);
// The pair fix-ups of one descriptor over the container.
void ref_pair_fixups_run(std::uint32_t container_id, const reference_descriptor& descriptor);
// Recomputes every counted-reference count of the container; answers how many differed (also
// printed).
std::int32_t reference_recount(std::uint32_t container_id);

// The held entities that lost their owners take the properties of a marking entity made for them
// (a list entity named ORPHANS_MARK_NAME, framed by the identity); their number is printed.
constexpr const char* ORPHANS_MARK_NAME = "ORPHAN_ENTITIES";
constexpr std::int32_t ORPHANS_MARK_NAME_LENGTH = 15;
void reference_orphans_mark(const std::vector<entity_tag>& orphans);

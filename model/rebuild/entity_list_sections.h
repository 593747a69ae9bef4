// Sections of entity-list features (and, through the same code, of solid features): the chains of
// a section's curves, the section store (kernel lists of the sections, their sub-lists and their
// flag words), the adding of a section with its flag word, and the checks whose codes tell why a
// set of sections is refused. Chains come from model/rebuild/curve_chains.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "model/rebuild/curve_chains.h"
#include "runtime/message_codes.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore.h"

// ---- Roles and flags --------------------------------------------------------------------------
// Roles of the entity-list features' sections and of the solid features'.
constexpr std::int32_t SECTION_ROLE_LIST_FIRST = 1;
constexpr std::int32_t SECTION_ROLE_LIST_SECOND = 2;
constexpr std::int32_t SECTION_ROLE_SOLID_FIRST = 21;
constexpr std::int32_t SECTION_ROLE_SOLID_SECOND = 22;
// The feature kind of solid features (entity-list features give their type, 1 to 5).
constexpr std::int32_t SECTION_SOLID_FEATURE = 5;

// Bits of a section's flag word.
constexpr std::uint32_t SECTION_AGAINST = 0x2;  // runs against its reference direction
constexpr std::uint32_t SECTION_REVERSED = 0x4;
constexpr std::uint32_t SECTION_PLANAR = 0x8;
constexpr std::uint32_t SECTION_TANGENT = 0x10;
constexpr std::uint32_t SECTION_SUBLIST = 0x20;      // taken unchanged, with a sub-list
constexpr std::uint32_t SECTION_FIRST_ROLE = 0x40;   // role 1 or 21
constexpr std::uint32_t SECTION_LINES_ARCS = 0x100;  // every curve a line or a circular arc
constexpr std::uint32_t SECTION_EXTRA = 0x200;       // the caller's extra flag
constexpr std::uint32_t SECTION_WHOLE = 0x400;       // a whole role-21 section taken unchanged
constexpr std::uint32_t SECTION_LINEAR = 0x800;      // the curves lie on a line
constexpr std::uint32_t SECTION_SPACE = 0x1000;      // the curves lie in no plane

// The value every sub-list begins with (before the caller's sub-list value).
constexpr std::int32_t SECTION_SUBLIST_MARK = 1;

// ---- Records ----------------------------------------------------------------------------------
// The store: three kernel lists made by the caller (KERNEL_LIST_TAGS, KERNEL_LIST_TAGS,
// KERNEL_LIST_INTS).
struct section_store {
    std::int32_t sections = 0;  // one KERNEL_LIST_INTS list of curves per section
    std::int32_t sublists = 0;  // two-entry KERNEL_LIST_INTS lists (bit SECTION_SUBLIST)
    std::int32_t flags = 0;     // one flag word per section
};
// The closure a caller asks of a section: the request byte and its kind.
struct section_closure {
    std::uint8_t request = 0;
    std::int32_t kind = 0;
};
// The chains of a section; the caller frees the array (and each chain's curves) with mem_free.
struct section_chains {
    std::int32_t count = 0;
    chain_record* chains = nullptr;
};

// ---- Chains of a section ----------------------------------------------------------------------
// The chains of the section's entities (a kernel list of entity handles), each entity mapped to its
// current body entity for the node. Status 0, SOLID_OP_NO_PROFILE_ENTITIES for an empty section or
// chain, ENTITY_OWNER_NOT_FOUND for an entity of no body, SECTION_CLOSURE_ONE_CHAIN,
// SECTION_CHAINS_SEVERAL, or a chain check's code.
void section_chains_build(std::int32_t role, std::int32_t kind, std::int32_t entities,
                          persistent_object* node, const tolerance_pair& tolerances,
                          section_closure* closure, section_chains* chains, std::int32_t* status);
void section_chains_free(section_chains* chains);

// ---- Adding a section -------------------------------------------------------------------------
struct section_description {
    std::int32_t mode;  // the rebuild passes 2
    std::int32_t role;
    std::int32_t kind;
    entity_tag start;          // 0: none
    std::int32_t start_sense;  // 1 or -1
    std::int32_t* temporary;   // the caller's temporary list, deleted and cleared
    std::int32_t count;
    const entity_tag* curves;
    bool reverse;
    bool extra;
    tolerance_pair tolerances;
    bool unchanged;
    std::int32_t sublist_value;
    std::int32_t closing_count;
    section_store* store;
};
void section_add(const section_description& description);
// The flag word of section index (from 0) of the store.
std::uint32_t section_flags_get(const section_store& store, std::int32_t index);

// ---- Items of a single entity ----------------------------------------------------------------
// The entities a section of role 21 or 22 takes from one entity, whose first data word is its
// kernel tag: role 21 the entity standing for that tag; role 22 the entities standing for the
// items of the kernel body (its faces) or face (its edges) the tag names, 0 where none stands. A
// new array of count entries (mem_free), sized from the kernel's item count, however many there
// are. Other roles take nothing. A stale tag or a kernel entity of another class is an error.
struct section_items_args {
    entity_tag entity;
    std::int32_t role;
    std::int32_t count;  // out
    entity_tag* array;   // out
};
void section_items_list(section_items_args* args);

// ---- Checks -----------------------------------------------------------------------------------
// Roles 1 and 21 pass; any other needs tangent continuity (SECTION_NOT_TANGENT), role 22 then
// passing in any case.
void section_chain_check(std::int32_t role, std::int32_t count, const entity_tag* curves,
                         const tolerance_pair& tolerances, std::int32_t* status);
// The first section's flags: not planar, or reversed, are refused.
message_code first_section_flags_check(const section_store& store);
message_code section_count_check(const section_store& store);
// Whether the first and the last section are planar or have a sub-list.
bool sections_end_flags_check(const section_store& store);
bool section_count_test(std::int32_t a, std::int32_t b, std::int32_t c);
// The tolerance above which a closure value asks for an open end.
constexpr double SECTION_CLOSURE_TOLERANCE = 1.0e-6;
std::int32_t section_closure_kind(double value, std::int32_t kind);
// Kinds whose unchanged sections keep a sub-list: the types whose definitions keep end
// conditions in references (3 and 4).
bool section_kind_uses_sublist(std::int32_t kind);
// Roles 1 and 2 belong to the entity-list types 1 to 5, roles 21 and 22 to solid features.
bool section_role_matches_kind(std::int32_t role, std::int32_t kind);
// Whether the path (a kernel list of curve entities; 0 or empty: true) leaves the first and the
// last section (those with a sub-list passed over) across their planes: each must be planar with
// a best plane of its curves mapped for the node, and the path's first (for the first section) or
// last (for the last) curve, at its end nearer the plane, must run so that |tangent x normal|^2
// stays within the limit.
bool sections_path_alignment_check(const section_store& store, persistent_object* node,
                                   std::int32_t path, double limit);
// The step codes of a rebuild over the sections: 1, 2, then 3, 4, 5 unless a or b is 1, then 6
// unless some section has exactly one entry; answers how many were written (at most 6).
std::int32_t section_step_codes(std::int32_t a, std::int32_t b, const section_store& store,
                                std::int32_t codes[6]);

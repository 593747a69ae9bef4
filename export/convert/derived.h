// The derived-entity pass: after an input was converted and before its DXF file is written,
// every entity of list 1 of the neutral store is given its derived form (its drawing output in
// list 2) through a table of operations indexed by the entity's class number and one of four
// variants. The converters register the operations (converters.h) and ask for derived entities
// themselves through derived_entity_get, which gives the one already made when there is one.
// Each derived entity's link word names the entity it was made from.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

constexpr std::int32_t DERIVED_CLASS_MAX = 4650;  // class numbers 0 .. 4650
constexpr std::int32_t DERIVED_VARIANTS = 4;      // variants 0 .. 3
constexpr std::int32_t DERIVED_NO_OPERATION = -22;

// A derived-entity operation: (entity, variant, first argument, transform, target list, result
// out) -> status, 0 for success. Variant 0 makes the entity's own derived form (remembered in
// its auxiliary word); variant 1 makes it again under another transform. The first argument is
// 0 unless a caller passes one (a registration may supply a default). The transform is a record
// of twelve doubles (a 3x3 matrix by rows, then a translation) that the operation never changes;
// the target list is the store list that receives the output (2 for the pass's own walk).
using derived_op = std::int32_t (*)(neutral_entity* entity, std::int32_t variant,
                                    std::int32_t first, const double* transform,
                                    std::int32_t target_list, neutral_entity** result);

// What the converters register per class: one record per variant (null for none) whose second
// word is the operation.
struct derived_registration {
    std::intptr_t first_word;  // not used by the pass
    derived_op operation;
};
struct derived_registration_set {
    const derived_registration* variants[DERIVED_VARIANTS];
};

// The registration array: one pointer per class number 0 .. DERIVED_CLASS_MAX, cleared and
// filled by derived_registrations_fill at the start of every pass.
const derived_registration_set** derived_registration_table();

#ifdef MDDXF_TEST_HOOKS
// For tests: a routine run right after the converters' registrations when the table is rebuilt,
// so that a test can register operations of its own (null: none).
void derived_registrations_extra_set(void (*extra)());
#endif

// The pass's fixed transform: the identity, so that list-1 geometry stays where the converters
// put it.
const double* derived_pass_transform();

// A group of the neutral store that lives as long as one pass: every member is a block from
// std::malloc that the pass frees at its end (from the last member to the first). Null outside
// a pass.
neutral_group* derived_scratch_group();

std::int32_t derived_pass_run(const char* name);  // the status of the release step
std::int32_t derived_entity_get(neutral_entity* entity, std::int32_t variant, std::int32_t first,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** result);
std::int32_t derived_entity_make(neutral_entity* entity, std::int32_t variant, std::int32_t first,
                                 const double* transform, std::int32_t target_list,
                                 neutral_entity** result);
// 0; -1 for a class number outside 0 .. DERIVED_CLASS_MAX, -2 for a variant outside 0 .. 3. A
// *first of 0 becomes the entry's default argument.
std::int32_t derived_op_get(std::int32_t class_number, std::int32_t variant, derived_op* operation,
                            std::int32_t* first);

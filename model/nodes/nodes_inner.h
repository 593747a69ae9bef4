// Inside the model nodes: what the dispatch tables chose for a definition, by row of the schema of
// definition classes, so that the choice can be seen apart from the routine it names (several
// choices name the same least routine until their feature modules are built).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

namespace nodes_inner {

// The row of the schema whose own routine was chosen, or one of these.
constexpr std::int32_t CHOSE_DEFAULT = 0;
constexpr std::int32_t CHOSE_WITHOUT_DEFINITION = -1;  // the creation of a node without one
struct dispatch_choice {
    std::int32_t row;  // a schema row (DEFINITION_ROW_SOLID_FEATURE for the family) or the above
    char variant;      // the variant character that chose among a row's routines, else 0
};
dispatch_choice definition_create_choice(const persistent_object* definition, char variant);
dispatch_choice definition_evaluator_choice(const persistent_object* node);

}  // namespace nodes_inner

namespace nodes_inner {

// An object list whose cell is a word of the holder: the payload appended, or removed when the
// list holds it (the holder's write barrier taken first).
void holder_list_append(persistent_object* holder, std::int32_t word, persistent_object* payload);
void holder_list_remove(persistent_object* holder, std::int32_t word, persistent_object* payload);

}  // namespace nodes_inner

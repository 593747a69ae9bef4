// The queries of the application modules on the current motion item: one kind of row read into
// the shared query result, and the report of a query that failed. Every argument by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/system/counted_string.h"

// What the last query read.
struct item_query_result {
    std::int32_t ints[8];  // kind 4: the row's integers, then its further integer at 4
    entity_tag refs[4];
    double reals[12];
    char text[COUNTED_STRING_CAPACITY + 1];  // kinds 4 and 10: the statement of the row
};
item_query_result* item_query_result_get();

// The number of doubles of the default record of kind 16, and the unset value it holds.
constexpr std::int32_t ITEM_QUERY_RECORD = 12;
constexpr double ITEM_QUERY_UNSET = -939.0;

// Reads the row of the kind from the current motion item (from the motion entity it refers to,
// except for kinds 9 and 16): status 0, or 1 when there is no current item or the row is not
// there. A failed kind-4 query is reported (item_query_failure) and its status returned.
void item_query(const std::int32_t* kind, const std::int32_t* row, std::int32_t* status);
// Reports a failed query: the value (999 outside 0 to 999) and, for a code of 0 or more, the
// code's place ((|code| - 1) x 16). The report goes to the message stream (the interactive error
// service in an interactive session) and the caller goes on.
void item_query_failure(const std::int32_t* code, const std::int32_t* value);

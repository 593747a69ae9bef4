// The batch display of a sheet: the members of a sheet are brought up in one update run, with the
// host asked about members lying off the sheet and told when the sheet shows something; and the
// set-up of the views bound to an entity.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Modes of a batch display: 1 (the first display), 2 (a later one, deferred while a graphics
// display mode is set), 3 to 5 (5 redisplays every member).
constexpr std::int32_t BATCH_MODE_FIRST = 1, BATCH_MODE_LATER = 2, BATCH_MODE_LAST = 5;
// The source line a batch display reports a mode outside 1 to 5 at.
constexpr std::int32_t BATCH_MODE_REPORT_LINE = 734;
// The texts of the batch display: the status prefix, the question about a member off the sheet
// and the notice that the sheet shows something.
inline constexpr char BATCH_STATUS_PREFIX[] = "Sheet";
inline constexpr char BATCH_QUESTION[] = "A view lies off the sheet. Centre it on the sheet?";
inline constexpr char BATCH_NOTICE[] = "The sheet is displayed.";
constexpr std::int32_t BATCH_QUERY_NOTICE = 2, BATCH_QUERY_QUESTION = 3;

struct batch_sheet_request {
    entity_tag sheet;
    std::int32_t mode;
    std::int32_t* result;  // the update callback's answer
    std::int32_t* flag;    // 1 when the display was a first one (state 1)
};
// Does nothing while a batch display runs. An error inside clears the batch flags and frees what
// the display took before it is raised again.
void batch_sheet_display(const batch_sheet_request& request);
void batch_sheet_display_ref(const entity_tag* sheet, const std::int32_t* mode,
                             std::int32_t* result, std::int32_t* flag);

// Kernel sheet bodies joined into one body for the rebuild: their free edges, whether a sewing's
// matched edges close them, the gap an edge can be treated within, and the sorted-array helpers
// the trial sewings compare their edge identities with.
#pragma once

#include <cstdint>

#include "runtime/report.h"

constexpr message_code BODY_LISTS_SEWING_OPEN = 670360;   // the sewing answered 1041 after treatment
constexpr message_code BODY_LISTS_NOT_CONNECTED = 670361; // a sheet joins none of the others
constexpr message_code BODY_LISTS_TOO_FEW = 670369;       // fewer than two sheets
constexpr message_code BODY_LISTS_SEWING_TANGLED = 670430; // the sewing answered 1042 after treatment

// An edge's box diagonal is scaled by this to bound the gap it can be treated within.
constexpr double BODY_LISTS_EDGE_SIZE_FACTOR = 0.5;

// Appends the free edges of a body to a kernel tag list and counts them: an edge one face uses,
// or one between two faces of which exactly one carries geometry. Kernel errors in *error.
void body_free_edges(std::int32_t body, std::int32_t list, std::int32_t* count,
                     std::int32_t* error);
// The smaller of the gap and the edge's box diagonal times BODY_LISTS_EDGE_SIZE_FACTOR.
void edge_gap_limit(std::int32_t edge, double gap, double* limit);
// Whether an edge is to be treated before a sewing: never a line, circle or ellipse; otherwise
// when its limit (edge_gap_limit) exceeds the edge's own length value.
std::uint8_t edge_needs_treatment(std::int32_t edge, double gap, double* limit);
// Whether the edges a sewing matched (kernel tag lists a and b) close the sheets (a kernel tag
// list): *answer 15201 when every free edge of every sheet is among them, else 15202; a sheet
// with free edges none of which is among them gives *code BODY_LISTS_NOT_CONNECTED.
void sheets_closed_test(std::int32_t sheets, std::int32_t list_a, std::int32_t list_b,
                        std::int32_t* answer, message_code* code, std::int32_t* error);
// The values of the sorted array a missing from the sorted array b (equal values taken pair by
// pair), in a new array (null when none) the caller frees with mem_free.
void sorted_difference(std::int32_t count_a, const std::int32_t* a, std::int32_t count_b,
                       const std::int32_t* b, std::int32_t* count, std::int32_t** out);
// -1, 0 or 1 as a is below, equal to or above b.
std::int32_t int_compare(std::int32_t a, std::int32_t b);
// 1 when the key is among the values, else 0.
std::int32_t int_array_contains(const std::int32_t* values, std::int32_t count,
                                std::int32_t key);

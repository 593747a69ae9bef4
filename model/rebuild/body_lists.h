// Kernel sheet bodies joined into one body for the rebuild: their free edges, whether a sewing's
// matched edges close them, the gap an edge can be treated within, and the sorted-array helpers
// the trial sewings compare their edge identities with.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/report.h"

struct persistent_object;

// An edge's box diagonal is scaled by this to bound the gap it can be treated within: above 1,
// so that a straight edge shorter than the gap is within its own limit and can be taken out,
// while a tiny closed or curled edge (whose box is small beside its length) is not.
constexpr double BODY_LISTS_EDGE_SIZE_FACTOR = 2.0;
// The least own tolerance (entry 194) of an edge that the chain ordering treats: every edge the
// kernel keeps reaches it, so only edges that answer no tolerance are left alone.
constexpr double BODY_LISTS_SMALL_EDGE_TOLERANCE = 1e-8;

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
// The same answer from the free edges each sheet had before the sewing (the sheets joined are
// gone after it): *code BODY_LISTS_NOT_CONNECTED for a sheet none of whose free edges is matched.
void sewing_answer(const std::vector<std::vector<std::int32_t>>& free_by_sheet,
                   std::int32_t list_a, std::int32_t list_b, std::int32_t* answer,
                   message_code* code);

// ---- Sewing a list of sheets
// The kernel attribute definition whose one integer is an edge's identity: its own tag, written
// on the free edges before a trial sewing.
inline constexpr char EDGE_IDENTITY_ATTRIBUTE[] = "edge_identity";
// A gap that asks for no short-edge treatment before the sewing.
constexpr double SHEET_SEWING_UNSET_GAP = -1.0;
// The free edges of the sheets each marked with its identity, as a new array (mem_free) and
// their count; none gives 1041 in *error.
void free_edges_mark(std::int32_t sheets, std::int32_t* count, std::int32_t** edges,
                     std::int32_t* error);
// The free edges that carry an identity, their identities dropped; a new array (null for none).
void free_edges_marked(std::int32_t sheets, std::int32_t** edges, std::int32_t* count);
// Keeps, from the sorted values, those whose run of equal values is as long among the identities
// of the sheets' current free edges; *count becomes the number kept.
void free_edge_identities_common(std::int32_t sheets, std::int32_t* count, std::int32_t* values,
                                 std::int32_t* error);
// The free edges a trial sewing leaves unmatched that a second trial joins once the short ones
// among them are taken out (limit from the local gap, else the gap): a new array and its count.
// The second trial answering 1041 or 1042 gives *code 670360 or 670430. Every change is rolled
// back before the answer.
void sheet_list_unmatched_edges(std::int32_t sheets, double gap, double local_gap,
                                std::int32_t** edges, std::int32_t* count, message_code* code,
                                std::int32_t* error);
// Sews the sheets of the tag list into the first one (*body): unless the gap (model units) is
// unset, the edges a trial shows would join once shortened (trial first) or the marked free edges
// are treated first; the sewn body is finished closed when every free edge found a partner, or
// when nothing is left open, else open; a closed body is brought into final form when close is
// set. The sheets left out come back in *problem_list (0 when none).
void sheet_list_sew(std::int32_t sheets, double gap, std::uint8_t trial_first, std::uint8_t close,
                    std::int32_t* body, std::int32_t* problem_list, std::int32_t* problem_count,
                    std::uint8_t* closed, std::int32_t* error);
// The sheets of the list (other bodies dropped) ordered into a chain that joins, from the first
// sheet on, as a trial sewing pairs them; the list is replaced by the chain, the sheets left out
// go to *out_list and are counted. Fewer than two sheets give 670369, a chain of fewer than two
// 670361, a trial that joins nothing or tangles 670360 or 670430. Edges hardly longer than their
// own tolerance are taken out first, and those a trial shows would join once shortened. When the
// sheets carry linked items and every one belongs to an entity-list node (*all_named), the chain
// is sewn and published (sheets_sew_and_publish); otherwise nothing is sewn.
void sheet_list_order_and_sew(std::int32_t* sheets, std::uint8_t* all_named,
                              std::int32_t* out_list, std::int32_t* left_out, message_code* code,
                              std::int32_t* error);

// The items of the sheet linked to nodes (*count) and how many of those nodes are entity-list
// nodes (*named). Kernel errors in *error.
void sheet_items_named_count(std::int32_t sheet, std::int32_t* count, std::int32_t* named,
                             std::int32_t* error);
// The sheets of the list sewn in the model: each gets its entity (made when missing), their nodes
// are regenerated (a failing regeneration's code in *code), the list takes the bodies their
// entities hold now, and these are sewn (trial first, a closed body brought into final form).
// The sewn body's entity is marked closed or open, the body joins the session's entity list in
// working set 1, its node is ensured (its failure in *code) and one update pass runs.
void sheets_sew_and_publish(std::int32_t sheets, double gap, std::int32_t* body,
                            message_code* code, std::int32_t* error);
// The bodies that the two links of a pair node's definition name reset (bodies_reset): 1, or 0
// with nothing reset when the first end of either link has no feature identity.
std::uint8_t pair_node_bodies_reset(persistent_object* node);

// The two sheets sewn into a, closed when they close: *out_list a new list holding a, *changed 1.
// Kernel errors in *error (nothing changed then).
void body_pair_sew(std::int32_t a, std::int32_t b, double gap, std::uint8_t trial_first,
                   std::int32_t* out_list, std::uint8_t* changed, std::int32_t* error);
// The tolerances of every body of the list reset (kind 13304, all of them), under one mark and
// with the kernel's tolerance option on (put back afterwards); a failure rolls every body back.
void bodies_reset(std::int32_t list, std::int32_t* error);

// The values of the sorted array a missing from the sorted array b (equal values taken pair by
// pair), in a new array (null when none) the caller frees with mem_free.
void sorted_difference(std::int32_t count_a, const std::int32_t* a, std::int32_t count_b,
                       const std::int32_t* b, std::int32_t* count, std::int32_t** out);
// -1, 0 or 1 as a is below, equal to or above b.
std::int32_t int_compare(std::int32_t a, std::int32_t b);
// 1 when the key is among the values, else 0.
std::int32_t int_array_contains(const std::int32_t* values, std::int32_t count,
                                std::int32_t key);

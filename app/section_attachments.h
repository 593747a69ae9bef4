// Carrying other annotations' attachments from the section items of an old cut to the new ones:
// the (attaching annotation, old item) pairs kept in two scratch units of one-word records with
// the pairs of one annotation together, the curve end an annotation's end touches, and the new
// items two candidate sets have in common. Every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Inserts the pair (annotation, item) into the units of *count pairs (record k of each unit is
// pair k): right after the first pair of the same annotation unless that pair is the last one,
// else after the last pair. *count grows by one.
void attachment_pair_insert(const std::int32_t* annotation_unit, const std::int32_t* item_unit,
                            std::int32_t* count, const entity_tag* annotation,
                            const entity_tag* item);

// Which end of a curve whose end points are ends (start, then end) the point touches: 1 the
// start, 2 the end, 0 neither. A point touches an end when its squared distance to it is below
// the squared length tolerance; where it touches both (a closed curve), the start.
void attachment_end_find(const double point[3], const double ends[6], std::int32_t* end_out);

// The entries of the first array that the second array holds too, in the first array's order,
// into out (room for *first_count entries); their number into *out_count.
void candidate_intersection(const entity_tag* first, const std::int32_t* first_count,
                            const entity_tag* second, const std::int32_t* second_count,
                            entity_tag* out, std::int32_t* out_count);

// Candidates grow by this many entries at a time.
constexpr std::int32_t CANDIDATE_STEP = 100;
// The new section items of the item unit (record k: item k of *count) whose record in the link
// unit is *link (the model entity they came from), in item order, appended to *array (of room
// *capacity, grown by CANDIDATE_STEP entries; the caller frees it with mem_free) after *found
// entries. When it cannot grow, the array is freed and emptied (null, room 0, none found) and the
// failure is reported.
void attachment_candidates_scan(const std::int32_t* item_unit, const std::int32_t* link_unit,
                                const std::int32_t* count, const std::int32_t* link,
                                entity_tag** array, std::int32_t* capacity, std::int32_t* found);

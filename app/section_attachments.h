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

// ---- The carry-over of a recut
// ------------------------------------------------------------------- The scratch units of the
// pairs.
constexpr const char* ATTACHMENT_ANNOTATION_UNIT = "CUTATA";
constexpr const char* ATTACHMENT_ITEM_UNIT = "CUTATI";

// The pairs (attaching annotation, old item) of every annotation attached to a section item of
// the old cut item, into two new units (the caller closes them); their number into *count.
void attachment_pairs_collect(const entity_tag* cut_item, std::int32_t* annotation_unit,
                              std::int32_t* item_unit, std::int32_t* count);
// How an annotation's end sits: *kind_out 1 or 2 at the start or end of its item's curve, 0
// elsewhere; the end's point into point_out.
void attachment_end_kind(const entity_tag* annotation, const std::int32_t* end,
                         std::int32_t* kind_out, double point_out[3]);
// The replacement of an end's item among the candidates: those with a curve end at the point
// when the end sits at one (all of them when none has, or the end sits elsewhere), then the pick.
void attachment_target_choose(const entity_tag* annotation, const double point[3],
                              const std::int32_t* end_kind, const entity_tag* candidates,
                              const std::int32_t* count, entity_tag* out);
// Among candidates, the first whose kind code (the class of the entity drawing it) is the
// annotation's (the class that drew the item it was attached to), else the first; 0 for none.
void attachment_candidate_pick(const std::int32_t* kind_code, const entity_tag* candidates,
                               const std::int32_t* count, entity_tag* out);
// The end of the annotation is attached to the item, at the same point.
void attachment_rebind(const entity_tag* annotation, const std::int32_t* end,
                       const entity_tag* item);
// Moves the attachments of the pairs' annotations from the old cut item's items to the new items
// of the units (record k: item k of *new_count, and its link), in the view.
void attachments_transfer(const std::int32_t* annotation_unit, const std::int32_t* item_unit,
                          const std::int32_t* pair_count, const entity_tag* old_cut_item,
                          const std::int32_t* new_item_unit, const std::int32_t* new_link_unit,
                          const std::int32_t* new_count, const entity_tag* view);

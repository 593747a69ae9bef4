// Annotations placed into views: after the conversion walk, an annotation block (class 250 or
// 260) whose owned members all name one view (class 600) is moved into that view's coordinates:
// re-linked to the view, shifted by the view's sheet position and placement point, scaled by the
// view's scale, turned into the view's orientation, and the view's extent is grown to hold it.
// Every routine returns the OR of the neutral store's statuses and reports nothing; a missing
// attribute makes its step do nothing.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

// The post-pass over list 1: places every class-260, then class-250 annotation that has owned
// members which do not differ; when it placed any, promotes the grown extent of every view of
// list 1 that has more than one extent box.
std::int32_t placement_members_check();

std::int32_t annotation_view_place(neutral_entity* annotation);
// Element 1 of the view's extent boxes := element 2 (the z values only where element 2 has them).
std::int32_t extent_box_promote(neutral_entity* view);
// Adds t (three doubles) to the origin, and t.x, t.y to every drawn item of the annotation.
std::int32_t annotation_translate(neutral_entity* annotation, const double* t);
// Multiplies the annotation's lengths (and its length-like real settings) by f; nothing for 1.
std::int32_t annotation_scale(neutral_entity* annotation, double f);
// The box of the annotation: max x, min x, max y, min y, max z, min z.
std::int32_t annotation_box_get(neutral_entity* annotation, double* box);
// A frame entity (class 550) holding the matrix, filed in the list with the owned mark, stored
// in *slot.
std::int32_t frame_entity_new(const double* matrix, std::int32_t list_index, neutral_entity** slot);
// The member's position (x, y, 0) in the placed model (class 620) of its list that owns it;
// (0, 0, 0) when none does.
std::int32_t member_offset_get(neutral_entity* member, double* out);
// How the unit codes of the annotation's drawing (its list's first placed model, class 620) and
// of the input model (the class-1 entity of list 1) relate: 2 when both are 2, 3 when both are 1,
// 1 for a drawing of 2 over a model of 1, else (or when either cannot be read) 0.
std::int32_t unit_relation_get(neutral_entity* annotation);
// Sets every real setting element with that number, or appends one.
std::int32_t main_setting_real_put(neutral_entity* entity, std::int32_t number, double value);
// 1 when the annotation has two or more owned members and one after the first names another
// entity than the first; else (and on a store error) 0.
std::int32_t owned_members_differ(neutral_entity* annotation);

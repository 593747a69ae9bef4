// How a member stands to the entity whose member list it is in: whether the entity lists it
// (link A) and whether the member is attached under a root (link B), the attachment itself, and
// the member list kept with its parallel flag list. Also the walk over the items of one kind in
// the current context, by which the display finds the items that list an entity.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The two link states of the member: a_out 1 when the entity's member list holds it, b_out 1
// when the member has a root.
void member_link_states_get(const entity_tag* entity, const entity_tag* member, std::int32_t* a_out,
                            std::int32_t* b_out);
// The member (a view) is re-rooted under the owner, under its binding mode (VIEW_BINDING_FIXED
// for a fixed view).
void member_attach(const entity_tag* member, const entity_tag* owner);
// The member goes into the entity's member list when it is not there yet (placed at the origin),
// and the parallel flag list is grown to the member list's length. Answers the member's row.
std::int32_t member_list_update(const entity_tag* entity, const entity_tag* member);
// The next item of the class kind after item (0 starts) in the current container; 0 at the end.
// Without a current container ACCESS_NO_CONTAINER is raised.
void context_item_next(const entity_tag* item, const std::int32_t* kind, entity_tag* next_out);

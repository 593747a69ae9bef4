// Render sessions of compound entities (render_session.cpp). render_session_run itself is declared
// with the class dispatch that calls it (graphics/pick/class_dispatch.h): it renders a class-70
// entity given (the current entity), or with entity 0 the group entities a view walk collected,
// and answers 1 when a pass ran, 0 when the request was refused (a compound entity of subtype 1
// is not rendered on its own: a warning). An error inside a session frees its sets and own list
// and is raised again.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// result = 1 when render_session_run gave 1, else 0.
void render_session_run_ref(const entity_tag* tag, std::int32_t* result);
// The collected flag: set when the view walk collected group entities for a session, cleared by
// a session for a compound entity of subtype 2 or 3.
void collected_flag_set(std::uint8_t on);
std::uint8_t collected_flag_get();
// Adds the entities (n, with their owners) to the render batch: every one when filter is 0, else
// those whose owner is the key. While the display list is kept and no device is open, an entity
// whose owner the current list does not accept has its owner's record dropped and is not added,
// and each entity added has its record dropped first (by the drop kind: 0 a plain entity, 2 and 3
// of sets A and B, 12 a set-A entity whose kernel items' segments go too), inside one batch of
// record changes. Answers 1 when something was added.
std::int32_t render_batch_fill(const entity_tag* entities, const entity_tag* owners,
                               std::int32_t n, entity_tag key, std::int32_t filter,
                               std::int32_t kind);
// 1 when the entity belongs to the list being drawn and its display level is in the view's
// filter set.
std::int32_t display_entity_accepted(entity_tag entity);

// Steps of the display start-up of a model: the second container made current for a while, the
// test of the display owner's name, and the set-up of the named lists.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The owner-name test: a stretch of OWNER_NAME_STRETCH characters from character
// OWNER_NAME_FROM (1-based) of the owner's name against the same stretch of either pattern.
inline constexpr const char* OWNER_NAME_PATTERNS[2] = {"SHEET", "FRAME"};
constexpr std::int32_t OWNER_NAME_FROM = 1, OWNER_NAME_STRETCH = 5;

// Remembers the current container and makes the second one current; the leave restores it. The
// pairs nest.
void second_container_enter();
void second_container_leave();
// 1 when the display owner has a name whose stretch equals a pattern's; a name too short for the
// stretch never matches. 0 otherwise.
std::int32_t display_owner_name_check();
// With the container held: list C becomes the display owner; an owner listing fewer than two
// entities becomes list B too, otherwise a named list is made list B and the current view's
// binding is appended to it.
void display_lists_setup(const std::uint32_t* container);
// The title of the display: the first class-62 entity of the second container has its title
// refreshed (view_title_refresh); without one the stored title is set (view_title_set).
void display_title_refresh();
// The point where a host takes part after the display list was handed to the update callback and
// at the end of the start-up; the batch converter does nothing there.
void display_empty_hook();
// While an active view object exists and the display owner is the display list's first entity,
// the owner's reference list becomes the list's other entities, in order (the owner never lists
// itself).
void display_owner_list_sync();

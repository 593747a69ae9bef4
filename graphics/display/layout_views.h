// The member views of layouts: showing a layout gives each of its member views shown on the sheet
// a view slot (at most the maximum at once), and redisplaying a layout walks its members again,
// setting up slots for new members, rebuilding the slots shown and settling them afterwards.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/report.h"

// The error with which a member's display stops a layout redisplay quietly.
constexpr message_code LAYOUT_MEMBER_INTERRUPTED = 1010001;
// The display value that marks an entity shown.
constexpr std::int32_t DISPLAY_VALUE_SHOWN = 3;

// Replaceable hooks of the layout display, all empty (continue: go on) at start.
struct layout_view_hooks {
    // Asked with the first slot of a notified layout display: 0 stops the walk.
    std::int32_t (*layout_continue)(std::int32_t slot);
    // Told each further slot while the walk is stopping.
    void (*slot_while_stopping)(std::int32_t slot);
    // Told each slot set up for a member, after its set-up (the view hooks).
    void (*member_view)(std::int32_t slot, entity_tag member);
};
void layout_view_hooks_set(const layout_view_hooks& hooks);

// Shows the layout's member views on the sheet slot: every member marked shown whose window meets
// the sheet gets a slot (the slot showing it or a new one with the device mode set, else the first
// unbound slot), flagged in layout and set up from the member, until the maximum is reached.
void layout_views_show(const entity_tag* layout, const std::int32_t* sheet_slot,
                       const std::int32_t* notify, const std::int32_t* device_mode);
void layout_stop_request();
std::int32_t layout_members_shown_max();
// Binds the slot to the member and sets it up from it.
void layout_member_view_setup(const std::int32_t* slot, const entity_tag* member,
                              const double sheet_viewport[4], const std::int32_t* device_mode);
// Rebuilds a shown slot: it goes to state 5, its change count is raised and it is refreshed.
void layout_member_rebuild_slot(std::int32_t slot);
// Before a redisplay: kept slots come back into their windows (state 4 to 2, state 5 with a bound
// entity to 3; freed instead in session mode 1); a state-5 slot without one is freed.
void layout_slot_prepare_pending();
// States 2 and 3 become 1 and the slot's recorded entities are redrawn.
void layout_slots_settle();
// Redraws the entities recorded for the slot (mode 1 or 2). Answers how many were redrawn.
std::int32_t view_slot_redraw_entities(std::int32_t slot, std::int32_t mode);
// Redisplays the layout's members (at most 50), each under its own cleanup guard: a member
// without a slot gets one, a slot in state 1 is rebuilt and redrawn, one in state 2 is left, one
// in state 3 rebuilt. The last layout bound is then shown on its slot and the slots are settled.
// LAYOUT_MEMBER_INTERRUPTED from a member ends the redisplay quietly with the slots settled; any
// other error is raised again after the slots are settled.
void layout_redisplay(const entity_tag* layout, const entity_tag* shown,
                      const std::int32_t* options);

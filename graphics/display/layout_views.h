// The member views of layouts: showing a layout gives each of its member views shown on the sheet
// a view slot (at most the maximum at once), and redisplaying a layout walks its members again,
// setting up slots for new members, rebuilding the slots shown and settling them afterwards.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/display_messages.h"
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
// The view module's side of the member views, replaceable; at start nothing is told, no slot's
// view waits for a refit and the shared services know no device window.
struct layout_view_module_hooks {
    void (*slot_told)(std::int32_t slot);  // a slot was taken, rebuilt or changed its state
    std::int32_t (*view_state)(std::int32_t slot);     // LAYOUT_VIEW_REFIT_PENDING: refit the view
    void (*refit_finish)(std::int32_t slot);           // ends a refit of the slot's view
    void (*current_view)(std::int32_t slot);           // a member's slot became the current view
    std::int32_t (*device_window)(std::int32_t slot);  // the slot's device window, 0 for none
};
void layout_view_module_hooks_set(const layout_view_module_hooks& hooks);
// Tells the view module of the slot (taken, rebuilt, handed over or freed).
void layout_view_module_tell(std::int32_t slot);
// The slot's device window, when the shared services know one, is noted through the entity
// status hook.
void layout_slot_device_window_note(std::int32_t slot);
// The view module's state of a slot whose view, in the mode that takes its depth limits from
// its contents, must be fitted again.
constexpr std::int32_t LAYOUT_VIEW_REFIT_PENDING = 3;
// The view mode that takes its depth limits from the slot's contents.
constexpr std::int32_t VIEW_MODE_FROM_CONTENTS = 2;

// Redisplay kinds of a member's slot.
constexpr std::int32_t MEMBER_REFIT = 1;      // only the refit a waiting view needs
constexpr std::int32_t MEMBER_SHOW = 2;       // shown and its view mapped again
constexpr std::int32_t MEMBER_SHOW_AT = 3;    // shown with its window centred on the point
constexpr std::int32_t MEMBER_SHOW_FROM = 4;  // shown from the point as its translation
// What the set-up or rebuild of a member's slot is given. State word 1 makes the slot current.
struct layout_member_request {
    std::int32_t state_word;
    std::int32_t* slot;  // the member's slot (taken by the fresh set-up; 0 for none)
    entity_tag member;
    const double* sheet_viewport;  // 4 doubles
    const double* point;           // 3 doubles: the point of kinds 3 and 4
    std::int32_t kind;             // redisplay kind 1 to 4
};
// Applies the redisplay kind to the slot: a view in the mode that takes its depth limits from its
// contents and that the view module reports waiting is refitted (its depth limits settled first,
// finished by the view module). Kinds 2 to 4 make the slot the displayed one: kind 2 maps its
// view again, kind 4 from the point as its translation, kind 3 centres its window on the point.
void layout_member_apply_mode(std::int32_t slot, const double point[3], std::int32_t kind);
// Takes a slot for a member seen for the first time and sets it up from the member.
void layout_member_fresh(const layout_member_request& request);
// Sets the member's slot up again and rebuilds it.
void layout_member_rebuild(const layout_member_request& request);
// The same, then with graphics live the slot and its recorded entities are redrawn.
void layout_member_rebuild_redraw(const layout_member_request& request);
// Rebuilds a slot that shows an entity, tells the view module and, unless the kind is 4, redraws
// its recorded entities.
void layout_member_rebuild_by_key(const std::int32_t* slot, const std::int32_t* kind,
                                  const layout_member_request& member);
// Every slot open in the view module is closed and opened again; the current slot stays current.
void layout_views_refresh_list();
// Releases the slot (for the active slot also the slots of its layout's members) and clears the
// sheet. done: 1 when a slot was released.
void layout_slot_release(const std::int32_t* slot, std::int32_t* done);
// The entities redrawn first by view_slot_redraw_entities (at most ten; more are refused with a
// report); an empty list at start.
constexpr std::int32_t REDRAW_PRIORITY_MAX = 10;
void view_slot_priority_set(const entity_tag* entities, std::int32_t count);

// Shows the layout's member views on the sheet slot: every member marked shown whose window meets
// the sheet gets a slot (the slot showing it or a new one with the device mode set, else the first
// unbound slot), flagged in layout and set up from the member, until the maximum is reached.
void layout_views_show(const entity_tag* layout, const std::int32_t* sheet_slot,
                       const std::int32_t* notify, const std::int32_t* device_mode);
void layout_stop_request();
std::int32_t layout_members_shown_max();
// Binds the slot to the member and sets it up from it. A member marked for set-up (a view the
// active layout listed while no slot showed it) taken up by a slot in the layout is then fitted
// to the active layout's sheet (layout_view_fit) and its mark cleared; a slot outside the layout
// leaves the mark.
void layout_member_view_setup(const std::int32_t* slot, const entity_tag* member,
                              const double sheet_viewport[4], const std::int32_t* device_mode);
// Rebuilds a shown slot: the redisplay kind is applied, it goes to state 5, the shared services
// are told, its change count is raised and it is refreshed; in a notified layout display that is
// not stopping, a slot with a device window is told to the entity status hook.
void layout_member_rebuild_slot(std::int32_t slot, const double point[3], std::int32_t kind);
// Before a redisplay: kept slots come back into their windows (state 4 to 2, state 5 with a bound
// entity to 3; freed instead in session mode 1); a state-5 slot without one is freed.
void layout_slot_prepare_pending();
// States 2 and 3 become 1 and the slot's recorded entities are redrawn.
void layout_slots_settle();
// Redraws the entities recorded for the slot (mode 1 or 2): the priority list first, then the rest
// of the slot's records; members of class-coded kernel objects go through the point buffer.
// Answers how many were redrawn.
std::int32_t view_slot_redraw_entities(std::int32_t slot, std::int32_t mode);
// Redisplays the layout's members (at most 50), each under its own cleanup guard: a member
// without a slot gets one, a slot in state 1 is rebuilt and redrawn, one in state 2 is left, one
// in state 3 rebuilt. The last layout bound is then shown on its slot, the slots are settled, the
// priority list emptied and the graphics switch stored again.
// The options word is the redisplay kind. DISPLAY_INTERRUPTED from a member ends the redisplay
// quietly with the slots settled; any other error is raised again after the slots are settled.
void layout_redisplay(const entity_tag* layout, const entity_tag* shown,
                      const std::int32_t* options);

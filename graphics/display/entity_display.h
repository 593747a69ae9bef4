// Entity display control: when the drawing views of a sheet are drawn, erased and redrawn. A
// redisplay is an update pass of the entity nodes, each scheduled view carrying a display payload
// {mode, 1}; placing one view on its sheet runs under a checkpoint, and a failure there is rolled
// back and recorded against the view instead of being raised. Also the display-suspension switch
// and the empty activity hooks that bracket this work.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Display modes of entity_display and the payload modes of the update runs.
constexpr std::int32_t ENTITY_DISPLAY_NOTHING = 1, ENTITY_DISPLAY_ERASE = 2,
                       ENTITY_DISPLAY_DRAW = 4;
constexpr std::int32_t ENTITY_UPDATE_CHANGED = 5;  // attributes changed against the defaults
constexpr std::int32_t ENTITY_UPDATE_MOVED = 7;    // display state moved to another entity
// The display attribute that says an entity is shown.
constexpr std::int32_t DISPLAY_ATTR_SHOWN = 3;

// Mode 1 does nothing, 2 erases (the shown flag cleared), 4 draws; any other mode is an error.
void entity_display(entity_tag entity, std::int32_t mode);
// The class-62 sheet whose member list holds the entity; 0 when none does.
std::uint32_t class62_owner_of_ref(const std::uint32_t* entity);
// Redisplays those of the entities whose display attributes differ from the defaults (the
// attributes are reset to the defaults), through one update run.
void display_attrs_changed_update(std::int32_t count, const entity_tag* entities);
// An update run over the entities of the owner (0: the active view object) with display payloads
// of the mode: count > 0 takes the list as given, 0 the owner's visible members, < 0 its visible
// members that are shown. Only members flagged shown on the owner are scheduled. The run's result.
struct entity_update_request {
    entity_tag owner;
    std::int32_t count;
    const entity_tag* list;
    std::int32_t mode;
};
std::int32_t entity_update_display(const entity_update_request& request);
// Places or refreshes one view on its sheet inside an update run, under a checkpoint.
struct sheet_entity_request {
    entity_tag entity;
    std::int32_t mode;
};
void sheet_entity_update(sheet_entity_request request);
// Moves an entity's display state to another entity.
struct sheet_move_request {
    entity_tag entity;
    entity_tag other;
};
void sheet_entity_move(sheet_move_request request);
void sheet_entity_move_ref(const entity_tag* entity, const entity_tag* other);

// ---- Suspension ---------------------------------------------------------------------------------
// Loads the suspension switch from its named byte setting; the lookup's answer.
std::int32_t display_suspend_setting_load();
std::int32_t display_suspend_set(std::int32_t value);  // suspended = value != 0; answers value
std::uint8_t display_suspended();
// The name of the suspension setting.
inline constexpr const char* DISPLAY_SUSPEND_SETTING = "display_suspended";

// The prefix, a separator and the entity's name (at most 29 characters of it, when it has one)
// on the status output.
void sheet_status_text(const char* prefix, entity_tag entity);
constexpr std::int32_t STATUS_NAME_LIMIT = 29;

// ---- Activity hooks (empty in this system) ------------------------------------------------------
void activity_hook_pair(std::int32_t a, std::int32_t b);
void activity_hook_one(std::int32_t code);
void activity_hook_none();
void activity_hook_ptr_a(const void* pointer);
void activity_hook_ptr_b(const void* pointer);
void activity_hook_ptr_c(const void* pointer);
void activity_hook_end();

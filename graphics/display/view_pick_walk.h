// The pick walk over a view (view_pick_walk.cpp): picking names a view slot and an entity (whose
// parameter ranges leave entities out), and the walk offers every entity of that entity's
// container to picking's test of the current entity, compound objects set aside in the deferred
// list for a second pass. Included through graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The words picking sets before a walk: the view slot, the entity (the range key) and its
// subtype.
struct view_pick_words {
    std::int32_t slot;
    entity_tag entity;
    std::int32_t subtype;
    std::int32_t option;     // the pick option word: 1 defers the other compound kind
    std::int32_t count;      // the pick count
    std::int32_t range_hit;  // set when an entity passed the range count test
    std::int32_t group;      // the group a mode-3 view of the group pairs picks in
};
const view_pick_words& view_pick_words_get();
// The option word and count that choose the walk's pass mode.
void view_pick_options_set(std::int32_t option, std::int32_t count);

// Names the slot and the entity of the next walk and sets the slot's view up for picking: the
// direct mapping while picking captures points, else (after a mode-3 view whose binding pair is
// (6, 0) or ends in 2 has taken the session's current group as its pick group) the pick
// aperture; the entity's display flags are loaded.
void view_pick_setup(const std::int32_t* slot, const entity_tag* entity);

// The walk's record: the range key and its remaining count, the pass mode (1 defers compound
// faces, 2 compound edges), the skip-test word, the window of the view inside its layout, and
// the finish and nested flags read after the walk.
struct view_pick_record {
    entity_tag range_key;
    std::int32_t range_count;
    std::int32_t pass_mode;
    std::int32_t skip_test;
    std::int32_t window_flag;
    double window[4];  // x min, x max, y min, y max, relative to the member's placement
    std::int32_t finish;
    std::int32_t nested;
    std::int32_t tested;  // entities handed to picking's test
};
constexpr std::int32_t PICK_PASS_FACES = 1;
constexpr std::int32_t PICK_PASS_EDGES = 2;
// The graphics display mode under which the other compound kind is never deferred.
constexpr std::int32_t PICK_PLAIN_DISPLAY_MODE = 8;
void view_pick_record_init(view_pick_record* record);

// The walk (guarded: on an error the view layer finishes, the deferred and identifier lists are
// freed and the error is raised again).
void view_pick_walk();
// The walk's callback for one entity of class c and subtype s: 0 (the walk goes on).
std::int32_t view_pick_callback(entity_tag tag, std::int32_t c, std::int32_t s,
                                view_pick_record* record);

// The three capability words of the loaded device that the pick walk's callers read: the device's
// option words (graphics/display/device.h).
std::int32_t device_capability_a_get();
std::int32_t device_capability_b_get();
std::int32_t device_capability_c_get();

// The host's hook tables and the deferred entities (host_hooks.cpp): the display pipeline runs
// embedded in a host application that registers routines to be told of view changes and to answer
// questions itself; an empty slot gives a fixed answer. Compound objects met while a view's
// display list is built are set aside in the deferred list for a second pass. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include <vector>

#include "entitydb/entity_tag.h"

// ---- Hook tables -----------------------------------------------------------------------------
// Seven display hooks, three view hooks and six pick hooks, each table set whole (an empty entry
// leaves its slot empty).
struct display_hook_table {
    void (*slot_changed)(std::int32_t slot, std::int32_t word);                      // 0
    std::int32_t (*hook_1)(std::int32_t a, std::int32_t b);                          // 1
    std::int32_t (*hook_2)(std::int32_t slot);                                       // 2
    std::int32_t (*hook_3)(std::int32_t a, std::int32_t b);                          // 3
    void (*hook_4)(std::int32_t a, std::int32_t b);                                  // 4
    void (*hook_5)(std::int32_t a, std::int32_t b, std::int32_t c);                  // 5
    void (*hook_6)(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);  // 6
};
struct view_hook_table {
    std::int32_t (*hook_0)(const std::int32_t* word);
    std::int32_t (*hook_1)();
    std::int32_t (*hook_2)(const std::int32_t* word);
};
struct pick_hook_table {
    void (*hook_0)(std::int32_t a);
    void (*hook_1)(std::int32_t a);
    void (*hook_2)(std::int32_t a);
    void (*hook_3)(std::int32_t a, std::int32_t b);
    void (*hook_4)(std::int32_t a, std::int32_t b);
    void (*hook_5)(const std::int32_t* a, std::int32_t b);
};
void display_hooks_set(const display_hook_table& hooks);
void view_hooks_set(const view_hook_table& hooks);
void pick_hooks_set(const pick_hook_table& hooks);
// The answers of empty slots: display slot 3 answers -2, display slots 1 and 2 and every view slot
// 0.
constexpr std::int32_t DISPLAY_HOOK_3_EMPTY = -2;
void display_hook_call_0(std::int32_t slot, std::int32_t word);
std::int32_t display_hook_call_1(std::int32_t a, std::int32_t b);
std::int32_t display_hook_call_2(std::int32_t slot);
std::int32_t display_hook_call_3(std::int32_t a, std::int32_t b);
void display_hook_call_4(std::int32_t a, std::int32_t b);
void display_hook_call_5(std::int32_t a, std::int32_t b, std::int32_t c);
void display_hook_call_6(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
std::int32_t view_hook_call_0(const std::int32_t* word);
std::int32_t view_hook_call_1();
std::int32_t view_hook_call_1_b();
std::int32_t view_hook_call_2(const std::int32_t* word);
void pick_hook_call_0(std::int32_t a);
void pick_hook_call_1(std::int32_t a);
void pick_hook_call_2(std::int32_t a);
void pick_hook_call_3(std::int32_t a, std::int32_t b);
void pick_hook_call_4(std::int32_t a, std::int32_t b);
void pick_hook_call_5(std::int32_t a, std::int32_t b);
// The switch that holds view redraws back (the view layer reports it among a slot's state bits).
void view_redraw_hold_set();
void view_redraw_hold_clear();
std::int32_t view_redraw_hold_get();

// ---- Deferred entities -------------------------------------------------------------------------
// The list exists only during a display-list build or a pick walk; while picking captures points
// pushing, resetting and freeing it do nothing.
void deferred_list_get(std::vector<entity_tag>* out);
void deferred_list_push(entity_tag tag);
void deferred_list_reset();
void deferred_list_free();
// 1 while a deferred list exists.
std::int32_t deferred_list_exists();
// Defers every visible compound face (class 70, subtype 2) of the entity's container whose record
// flag is clear.
void deferred_collect_members(entity_tag tag);
// Writes the entities of the container (0: the current one) that the slot displays into the
// display-list file: compound objects with flag A (faces deferred, edges skipped), facet sets and
// unplaced definitions with flag B, each when the slot keeps a display record of it (a compound
// object also when the kernel gives it no items). Both flags 0 write nothing.
void display_list_build(std::int32_t slot, std::uint32_t container, std::int32_t flag_a,
                        std::int32_t flag_b);

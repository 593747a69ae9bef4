// Action lists: entities of class CLASS_ACTION_LIST that hold ordered items, each a rule (its
// name, or the argument of a fixed rule text) and an action text. Running a list evaluates each
// item's rule over a group and performs the action its text selects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/report.h"

// Action kinds (action_kind_of); -1 for a text that names none.
constexpr std::int32_t ACTION_RESTORE = 0;    // restore the models the result refers to
constexpr std::int32_t ACTION_GROUP_ADD = 1;  // the result joins the current group
constexpr std::int32_t ACTION_WALK_IN = 2;    // count the current group's members in the result
constexpr std::int32_t ACTION_WALK_OUT = 3;   // count those not in it
constexpr std::int32_t ACTION_CALL_A = 4;     // the first installed callback
constexpr std::int32_t ACTION_CALL_B = 5;     // the second installed callback
constexpr std::int32_t ACTION_VALUE = 6;      // set the text's argument on the result
constexpr std::int32_t ACTION_NOTHING = 7;
constexpr std::int32_t ACTION_NOTHING_B = 8;
constexpr std::int32_t ACTION_GROUP_REMOVE = 9;  // the result leaves the current group

struct action_item {
    std::string name;
    std::uint8_t flag;  // nonzero: the name is the argument of the fixed rule text
    std::string action;
};

// The run record: continue flag, items run, the items and one result group per item.
struct action_run_record {
    std::int32_t continue_flag;
    std::int32_t count;
    std::vector<action_item> items;
    std::vector<std::uint32_t> results;
};

std::int32_t action_kind_of(const char* action_text);
// Creates the list in the model (container id) with its items, named when a name is given.
// Every action text is classified first: one that names no action reports ACTION_KIND_UNKNOWN
// and nothing is made.
std::int32_t action_list_create(std::uint32_t model, const char* name, std::int32_t count,
                                const action_item* items, std::uint32_t* handle_out);
std::int32_t action_list_items_set(std::uint32_t handle, std::int32_t count,
                                   const action_item* items);
std::int32_t action_list_items_get(std::uint32_t handle, std::vector<action_item>* items_out);
// Runs the list over the group (value); a failed rule stops the run, an error in an action
// takes back the item's group change and rule and is raised again.
std::int32_t action_list_run(std::uint32_t handle, std::uint32_t value, action_run_record* record);
std::int32_t action_lists_of(std::uint32_t model, std::vector<std::uint32_t>* handles_out);
std::int32_t action_list_find(std::uint32_t model, const char* name, std::uint32_t* handle_out);
std::int32_t action_list_name(std::uint32_t handle, std::string* name_out);  // 1: no name
std::int32_t action_list_rename(std::uint32_t handle, const char* name);
std::int32_t action_list_touch(std::uint32_t handle);
// The fixed action text of a kind 0 to 9 (kind ACTION_VALUE with the number as its argument).
std::string action_text_of_kind(std::int32_t kind, std::int32_t number);
// The argument of a value action text.
std::string action_argument(const char* action_text);
// The callbacks of ACTION_CALL_A and ACTION_CALL_B: called with 1 and the result group.
using action_callback_fn = void (*)(std::int32_t one, std::uint32_t* result);
void action_callback_a_set(action_callback_fn callback);
void action_callback_b_set(action_callback_fn callback);
// The text a value action set on an entity ("" when none).
std::string entity_value_get(std::uint32_t entity);

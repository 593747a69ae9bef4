// Entity nodes, change notification, failure records and update runs (module 600000).
//
// Every change that needs follow-up work attaches the entity to an entity node of the main node
// table; the nodes are kept in a processing order that respects their links (a node attached
// while another is pre-processed comes after it). An update run processes the nodes in that order
// through the handler of each entity's handle segment, refreshes instances and views, and
// delivers the failure records collected on the way. The registry, the nodes, their payloads and
// the failure records are objects of the store, so a checkpoint rollback returns them to the mark.
//
// Errors are reported with the codes of facility 600000 and unwind to the innermost guard.
// Included through app/app.h.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

constexpr std::int32_t NODE_SEGMENTS = 16;
// Node types: pre-processed only, pre-processed and processed, a frozen copy (neither).
constexpr std::uint8_t NODE_PREPROCESS_ONLY = 0;
constexpr std::uint8_t NODE_PROCESS = 3;
constexpr std::uint8_t NODE_FROZEN = 6;
constexpr std::int32_t NODE_STAMP_STEP = 128;

// ---- Handlers and listeners -------------------------------------------------------------------
// A segment handler's callbacks get its user word. Pre-process and process get the entity and the
// node's payloads; merge decides what a further payload does to them: kind 0 keeps the list,
// 1 appends the payload, 2 replaces the list by the count and array it gives.
using node_pass_fn = void (*)(void* user);
using node_work_fn = void (*)(void* user, std::uint32_t entity, std::int32_t count,
                              persistent_object* const* payloads);
using node_merge_fn = void (*)(void* user, std::uint32_t entity, std::int32_t count,
                               persistent_object* const* payloads, persistent_object* payload,
                               std::int32_t* kind, std::int32_t* count_out,
                               persistent_object*** array_out);
// Failure callbacks of a segment (failure records): delivery with the chosen response, a
// notification, and a query.
using failure_delivery_fn = void (*)(std::uint32_t handle, std::int32_t response, message_code code,
                                     void* payload);
using failure_notify_fn = void (*)(std::uint32_t handle, message_code code, void* payload,
                                   std::int32_t value);
using failure_query_fn = std::int32_t (*)(std::uint32_t handle, std::int32_t value);

// Registers the handler of a handle segment (before the first change); the two unsupported
// callbacks must be null.
void segment_handler_register(std::int32_t index, void* user, node_pass_fn notify,
                              node_pass_fn pass_begin, node_pass_fn pass_end,
                              node_work_fn preprocess, node_work_fn process, void* unsupported_a,
                              void* unsupported_b, node_merge_fn merge);
// A change listener is told of the first change of a journal period and of every pass.
void change_listener_register(void* user, node_pass_fn notify, node_pass_fn pass_begin,
                              node_pass_fn pass_end);
// An entity-event listener: a callback per event (0 attach-plain, 1 placed into a container,
// 2 dropped, 4, 5 occurrence), each told (user, entity, has value, value or null).
using entity_event_fn = void (*)(void* user, std::uint32_t entity, std::uint8_t has_value,
                                 const std::int32_t* value);
void entity_event_listener_add(void* user, std::int32_t value, entity_event_fn event0,
                               entity_event_fn event1, entity_event_fn event2,
                               entity_event_fn event4, entity_event_fn event5);

// ---- Modules of their own objects ---------------------------------------------------------------
// A module whose store objects follow their own paths (the relation module's items) registers
// the test of its objects with its callbacks: pre-change while a change of one of its objects is
// propagated, change when the object is brought up to date, refresh at the end of every pass. A
// later registration with the same test replaces the earlier one.
using module_owns_fn = bool (*)(const persistent_object* object);
using module_node_fn = void (*)(std::uint32_t entity);
using module_refresh_fn = void (*)();
void entity_node_callbacks_register(module_owns_fn owns, module_refresh_fn refresh,
                                    module_node_fn pre_change, module_node_fn change);
// The callbacks of the module that owns the object, told of the entity; false when no module
// owns it.
bool module_node_pre_change(std::uint32_t entity, const persistent_object* object);
bool module_node_change(std::uint32_t entity, const persistent_object* object);
void module_nodes_refresh();

// ---- Start-up ---------------------------------------------------------------------------------
void init_module_600000_once();
// Registers the handler of segment 0 with its failure delivery and makes the shared payload.
void init_module_600000();
// The payload that stands for every change; never deleted.
persistent_object* node_payload_all();
// A pair payload of two ints.
persistent_object* node_payload_pair(std::int32_t first, std::int32_t second);
void node_payload_pair_get(const persistent_object* payload, std::int32_t* first,
                           std::int32_t* second);

// ---- Attaching ----------------------------------------------------------------------------------
persistent_object* entity_node_attach(std::uint32_t entity, persistent_object* payload);
std::int32_t entity_node_attach_plain(std::uint32_t entity, std::int32_t value);
void entity_node_attach_pair(const std::uint32_t* entity, const std::int32_t* pair);
void entity_node_link_pair(std::uint32_t a, std::uint32_t b);  // b's node behind a's

// ---- Events -------------------------------------------------------------------------------------
void notify_change_listeners();
void entity_event1_notify(std::uint32_t entity, std::int32_t value);
void entity_event4_notify(std::uint32_t entity, std::int32_t value);
void entity_event5_notify(std::uint32_t entity, std::int32_t value);
void drop_entity_node(std::uint32_t entity, std::int32_t value);
void entity_event_dispatch(std::uint32_t entity, std::int32_t value, std::int32_t event);

// ---- Queries and edits --------------------------------------------------------------------------
void entity_has_node(std::uint32_t entity, std::uint8_t* has_out);
void entity_has_node_ref(const std::uint32_t* entity, std::int32_t* has_out);
std::int32_t node_table_empty(std::uint8_t* empty_out);  // answers the member count
// The payloads of the main node as a new array (mem_free; null when none).
void entity_node_payloads_get(std::uint32_t entity, std::int32_t* count,
                              persistent_object*** array_out);
void entity_node_payloads_set(std::uint32_t entity, std::int32_t count,
                              persistent_object* const* array);
// The node's type and the entities of its targets as a new array (mem_free).
void entity_node_targets_get(std::uint32_t entity, std::int32_t* type, std::int32_t* count,
                             std::uint32_t** array_out);
void entity_nodes_remove(std::uint32_t entity, std::int32_t recursive);
void entity_node_tables_remove(std::uint32_t entity, std::int32_t recursive);
void entity_node_release(const std::uint32_t* entity);
void entity_defer(std::uint32_t entity);
void deferred_entities_attach();
std::uint8_t deferred_entity_contains(std::uint32_t handle);
void deferred_entity_remove(std::uint32_t handle);
void node_propagation_suppress_set(std::uint8_t suppress);
void node_propagation_suppress_get(std::uint8_t* suppress);
void node_trace_enable(std::uint8_t on);
void node_trace_append(std::uint32_t entity, std::int32_t type);
void node_trace_clear();
struct node_trace_pair {
    std::uint32_t entity;
    std::int32_t type;  // 7 once the entity was deferred
};
std::int32_t node_trace_get(const node_trace_pair** array_out);
void node_table_reset();
void nodes_discard();
void node_table_push();
void node_table_pop();
void node_table_copy_to_secondary();
void node_tables_check();
void node_lists_dump();
std::uint8_t node_pass_active();
const char* node_type_name(std::int32_t type);
// The entities of the main list in processing order, with their stamps (for checks and tests).
std::int32_t node_list_get(std::uint32_t* entities, std::int32_t* stamps, std::int32_t room);

// ---- Processing ---------------------------------------------------------------------------------
// Processes the attached entities; a call from inside a pass or a pre-processing does nothing.
void process_pending_nodes();

// ---- Failure records ----------------------------------------------------------------------------
// Allowed responses: flags 1, 2 and 4, each allowing the response of that value.
void failure_record_add(std::uint32_t handle, message_code code, std::int32_t flags,
                        const char* description, const char* message, std::uint8_t byte,
                        void* payload);
// On the error branch of an entity's update inside a pass: records the last error and removes the
// entity's nodes; outside a pass, or for no entity of the entity database, re-raises the error.
void failure_record_add_for_entity(std::uint32_t entity, const char* text, std::int32_t flags,
                                   std::uint8_t byte, void* payload);
// The description of an entity's failure: its type's name, its name when it has one, and the
// fixed ending.
std::string entity_failure_description(std::uint32_t entity);
persistent_object* failure_record_find(std::uint32_t handle);
void failure_record_release(std::uint32_t handle);
struct failure_record_row {
    std::uint32_t handle;
    std::int32_t flags;
    message_code code;
    const char* description;  // the record's texts, valid while it lives
    const char* message;
    std::int32_t byte;
    void* payload;
};
// A new array (mem_free) of one row per record; the count.
std::int32_t failure_records_get(failure_record_row** array_out, std::uint8_t* attention_out);
void failure_records_print();
void failure_record_answer(std::uint32_t handle, std::int32_t response);
void failure_record_answer_1(std::uint32_t handle);
void failure_record_answer_2(std::uint32_t handle);
void failure_record_answer_4(std::uint32_t handle);
void failure_record_notify(std::uint32_t handle, std::int32_t value);
std::int32_t failure_record_query(std::uint32_t handle, std::int32_t value);
void failure_delivery_register(std::int32_t index, failure_delivery_fn routine);
void failure_notify_register(std::int32_t index, failure_notify_fn routine);
void failure_query_register(std::int32_t index, failure_query_fn routine);
using failure_hook_fn = void (*)();
using failure_response_fn = std::int32_t (*)(std::uint32_t handle, std::int32_t flags,
                                             const void* context, const char* const* lines,
                                             std::int32_t count);
void failure_delivery_hook_set(failure_hook_fn routine);
void failure_response_hook_set(failure_response_fn routine);
std::int32_t failure_response_choose(std::uint32_t handle, std::int32_t flags, const void* context,
                                     const char* const* lines, std::int32_t count);
// Delivers every record to its segment's delivery callback (the last step of an update run).
void failure_records_deliver();

// ---- Update runs --------------------------------------------------------------------------------
// Closes an operation that changed entities. mode 1 traces; display 1 asks for the displayed form
// (0 when graphics output is off); finish chooses the full or quick final update; sets starts
// working set 1. A call from inside a pass does nothing.
std::int32_t update_run_guarded(std::int32_t mode, std::int32_t display, std::int32_t finish,
                                std::int32_t sets);
void update_run_ref(const std::int32_t* mode, const std::int32_t* display);
void update_run_ref_quiet(const std::int32_t* mode, const std::int32_t* display);
void instance_refresh_add(std::uint32_t id);
void instance_refresh_add_ref(const std::uint32_t* id);
void instance_refresh_remove(std::uint32_t id);
void instance_refresh_run();
void instance_refresh_drop();
// The extra-finish word: set by the entity database's process callback, cleared at pass begin.
void update_extra_finish_set(std::int32_t value);

// ---- What the occurrence model's patterns and stamps ask of the application modules ----------
// Takes an instance out of the modules' tracking set.
void tracked_handle_remove(std::uint32_t handle);
// A change listener on an entity that tells the user the text once the changes are shown.
void change_listener_add(std::uint32_t entity, std::int32_t value, std::int32_t flags,
                         const char* text);
// Switches the search path's cache of listings on or off (search_path.h): the state before.
std::uint8_t module850_active_set(std::int32_t on);

// ---- The handler of segment 0 (the entity database's segment) ----------------------------------
void segment0_pass_begin(void* user);
void segment0_pass_end(void* user);
void segment0_preprocess(void* user, std::uint32_t entity, std::int32_t count,
                         persistent_object* const* payloads);
void segment0_process(void* user, std::uint32_t entity, std::int32_t count,
                      persistent_object* const* payloads);
void segment0_payload_merge(void* user, std::uint32_t entity, std::int32_t count,
                            persistent_object* const* payloads, persistent_object* payload,
                            std::int32_t* kind, std::int32_t* count_out,
                            persistent_object*** array_out);
void segment0_failure_deliver(std::uint32_t handle, std::int32_t response, message_code code,
                              void* payload);

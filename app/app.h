// The application modules as the entity database calls them: the entity-node tables that hear
// of entities entering, re-entering and leaving containers, and the trace line of the retargeting
// of counted references.
#pragma once

#include <cstdint>

// Notifies the entity-node listeners of the tag and processes its entity node in mode 1; called
// when an entity enters or re-enters a container and when containers are merged.
void process_entity_node_mode1(std::uint32_t tag, std::int32_t zero);
// Lets the entity-node tables forget or visit the nodes of an entity before it is unloaded.
void entity_nodes_visit(std::uint32_t tag, std::int32_t zero);
// Writes a trace line.
void trace_message_63(const char* text);

// An entity-node listener: told the tag and the mode (1) of every processed entity node. One
// listener; a new one replaces the old, null removes it. Answers the one replaced.
using entity_node_listener_fn = void (*)(std::uint32_t tag, std::int32_t mode);
entity_node_listener_fn entity_node_listener_set(entity_node_listener_fn listener);

// Forwards to the object store's runtime_module_init.
void app_init_forward();
// Sets *empty_out to 1 when the module's node table has no members, else 0; answers the count.
std::int32_t node_table_empty(std::uint8_t* empty_out);
// Calls the application's registered hook when the current container equals the requested one.
void call_hook_when_current();
// Calls the application's second registered hook when one is installed.
void app_hook_call_b();

// The module's copy of the general defaults that older models keep in rows 1 to 4 of their entity
// of type 53 and subtype 20: four words, rows 1 to 4 in order.
std::int32_t* app_general_defaults_copy();

// ---- Drawing session settings ------------------------------------------------------------------
// The session's length setting that fixed annotation lengths are measured in (model units before
// the unit factor); 1.0 until the drawing session is set up from a model.
double session_length_setting();
// The session's current display group (layer), 0 to 255; 1 until a drawing session is set up.
std::int32_t session_current_group();

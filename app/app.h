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

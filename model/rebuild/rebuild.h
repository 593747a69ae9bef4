// Feature rebuild and solid operations as the other rooms call them: the resolution of reference
// nodes, the refresh of a node, and the removal and the application of a node's handle to the
// entities of its bodies and entity lists.
#pragma once

#include <cstdint>

#include "model/features/feature_handlers.h"
#include "services/objstore/objstore.h"

// The node at the end of the node's chain of references (the node itself when it refers through
// none).
void node_resolve_reference(persistent_object* node, persistent_object** out);
// Attaches (kind 1) or detaches (kind 2) the handle to or from the entities of the bodies of the
// node's definition (the second argument is 0).
void definition_body_entities_apply(std::int32_t kind, std::int32_t unused, persistent_object* node,
                                    std::uint32_t handle);
// The refresh of a node of any kind (the routine the refresh dispatch answers for every class).
void node_refresh(persistent_object** node, std::int32_t* error_out);
// What a node's kind keeps outside its definition for the kinds whose removal the rebuild keeps:
// the removal of such a node, and the detaching (kind 2) or attaching (kind 1) of a handle from
// or to the entities of the entity lists of an entity-list feature.
void node_kind_removal(persistent_object* node);
void entity_list_entities_apply(std::int32_t kind, persistent_object* node, std::uint32_t handle);

// ---- Message output: the feature system's diagnostic and trace lines. While output is enabled a
// line goes to the standard output and to the message stream as switched, and a copy in which
// every character other than a letter, digit, punctuation or blank is '_' goes to the kernel's
// journal (a journal that refuses it is no error). Set-up: enabled as given, the standard output
// off, the message stream and the journal on.
void message_output_init(std::int32_t enabled);
void message_output_get(std::int32_t* enabled, std::int32_t* to_stdout, std::int32_t* to_log,
                        std::int32_t* to_kernel);
void message_output_set(std::int32_t enabled, std::int32_t to_stdout, std::int32_t to_log,
                        std::int32_t to_kernel);
void message_format_emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line of a text, and of two texts with a blank between them.
void message_emit_text(const char* text);
void message_emit_two(const char* a, const char* b);

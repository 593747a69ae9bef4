// Context-change hooks and trace lines: an embedding application follows changes of the session
// context through two hooks of its own (the entity database calls them), and reads the model
// layer's trace lines once it turns the trace switch on.
#pragma once

#include <cstdint>

#include "services/system/counted_string.h"

// Routines without arguments; both hooks are null at start.
using context_hook_fn = void (*)();
void context_hooks_set(context_hook_fn hook_a, context_hook_fn hook_b);
void context_hooks_get(context_hook_fn* hook_a_out, context_hook_fn* hook_b_out);
// Calls hook A when it is set and the current container is the one last requested as current.
// The entity database calls it when the requested container changes, and when a container
// change is told while its display switch is on.
void call_hook_when_current();
void call_hook_when_current_ref();
// Calls hook B when it is set; the entity database calls it when the third current value changes.
void context_hook_b_call();
void context_hook_b_call_ref();
// The trace switch (off at start): only an embedding application sets it.
void model_trace_switch_set(bool on);
bool model_trace_switch();
// A trace line (a warning naming the model layer) with the text, only while the switch is on.
void trace_message_63(const char* text);
void trace_message_85(const counted_string* text);
// Refuses an occurrence where an entity of the model itself is needed: an error naming the tag and
// the text (what was asked of it); any other tag passes.
void proxy_handle_refuse(const std::uint32_t* tag, const counted_string* text);
// The tag, or for an occurrence its target, when it lies in the current container; else 0.
void entity_in_current_container(const std::uint32_t* tag, std::uint32_t* out);

// Context-change hooks and trace lines of the model layer. The hooks belong to an embedding
// application; a batch run installs none, and the trace switch stays off.
#include "app/context_hooks.h"

#include <algorithm>

#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "runtime/report.h"

namespace {

// The module text that trace lines begin with.
constexpr const char* TRACE_MODULE_TEXT = "model layer trace";

struct ContextHookState {
    context_hook_fn hook_a = nullptr;  // called when the current container is the requested one
    context_hook_fn hook_b = nullptr;  // called when the third current value changes
    bool trace = false;                // the trace switch
};
constinit ContextHookState context_hooks;

// The characters of a counted text, its length bounded by what the text can hold.
std::int32_t counted_length(const counted_string* text) {
    return text == nullptr ? 0 : std::clamp(text->length, 0, COUNTED_STRING_CAPACITY);
}

}  // namespace

void context_hooks_set(context_hook_fn hook_a, context_hook_fn hook_b) {
    context_hooks.hook_a = hook_a;
    context_hooks.hook_b = hook_b;
}

void context_hooks_get(context_hook_fn* hook_a_out, context_hook_fn* hook_b_out) {
    *hook_a_out = context_hooks.hook_a;
    *hook_b_out = context_hooks.hook_b;
}

void call_hook_when_current() {
    if (context_hooks.hook_a != nullptr && current_container() == requested_container())
        context_hooks.hook_a();
}

void call_hook_when_current_ref() {
    call_hook_when_current();
}

void context_hook_b_call() {
    if (context_hooks.hook_b != nullptr) context_hooks.hook_b();
}

void context_hook_b_call_ref() {
    context_hook_b_call();
}

void model_trace_switch_set(bool on) {
    context_hooks.trace = on;
}

bool model_trace_switch() {
    return context_hooks.trace;
}

void trace_message_63(const char* text) {
    if (!context_hooks.trace) return;
    report_warning(__FILE__, __LINE__, "%s: %s", TRACE_MODULE_TEXT, text != nullptr ? text : "");
}

void trace_message_85(const counted_string* text) {
    if (!context_hooks.trace) return;
    const std::int32_t length = counted_length(text);
    report_warning(__FILE__, __LINE__, "%s: %.*s", TRACE_MODULE_TEXT, length,
                   length > 0 ? text->text : "");
}

void proxy_handle_refuse(const std::uint32_t* tag, const counted_string* text) {
    if (is_proxy_handle(*tag) == 0) return;
    const std::int32_t length = counted_length(text);
    report_error(__FILE__, __LINE__, "occurrence %u refused: %.*s", *tag, length,
                 length > 0 ? text->text : "");
}

void entity_in_current_container(const std::uint32_t* tag, std::uint32_t* out) {
    const std::uint32_t entity = is_proxy_handle(*tag) != 0 ? proxy_target(*tag) : *tag;
    *out = entity != 0 && entity_container_id(entity) == current_container() ? entity : 0;
}

// The application modules until they are built: no entity-node tables, so processing an entity
// node only tells the listener, and the trace line goes to the log; the node table is empty and
// no hook is registered; the module's copy of the general defaults is four words of its own, 0 at
// start.
#include "app/app.h"

#include "runtime/log.h"
#include "services/objstore/objstore.h"

static constinit struct {
    entity_node_listener_fn listener = nullptr;       // told of every processed entity node
    std::int32_t general_defaults[4] = {0, 0, 0, 0};  // rows 1 to 4
} app_pending;

void process_entity_node_mode1(std::uint32_t tag, std::int32_t) {
    if (app_pending.listener != nullptr) app_pending.listener(tag, 1);
}

void entity_nodes_visit(std::uint32_t, std::int32_t) {}

void trace_message_63(const char* text) {
    msg_printf("%s\n", text);
}

entity_node_listener_fn entity_node_listener_set(entity_node_listener_fn listener) {
    const entity_node_listener_fn previous = app_pending.listener;
    app_pending.listener = listener;
    return previous;
}

void app_init_forward() {
    runtime_module_init();
}

std::int32_t node_table_empty(std::uint8_t* empty_out) {
    *empty_out = 1;
    return 0;
}

void call_hook_when_current() {}

void app_hook_call_b() {}

std::int32_t* app_general_defaults_copy() {
    return app_pending.general_defaults;
}

// ---- Drawing session settings ------------------------------------------------------------------
// No drawing session is set up yet: the length setting has the value a setting not above 0 gets.
double session_length_setting() {
    return 1.0;
}
std::int32_t session_current_group() {
    return 1;
}

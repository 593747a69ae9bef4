// The application modules until they are built: no entity-node tables, so processing an entity
// node only tells the listener, and the trace line goes to the log.
#include "app/app.h"

#include "runtime/log.h"

static constinit struct {
    entity_node_listener_fn listener = nullptr;  // told of every processed entity node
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

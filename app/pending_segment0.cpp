// The steps of the segment-0 handler until the node handlers of the entity database are built: a
// change propagates to nothing; processing an entity only gives back its payloads (the shared
// payload excepted) and empties its payload list; a further payload is appended; a delivered
// failure goes to no owner.
#include "app/app.h"
#include "app/nodes_inner.h"
#include "app/segment0_guard.h"

void entity_change_propagate(void*, std::uint32_t, std::uint32_t, std::int32_t,
                             persistent_object* const*) {}

void entity_change_process(void*, std::uint32_t, std::uint32_t entity, std::int32_t count,
                           persistent_object* const* payloads) {
    for (std::int32_t i = 0; i < count; ++i)
        if (payloads[i] != nullptr && payloads[i] != node_payload_all() &&
            object_is_valid(payloads[i]))
            object_delete(payloads[i]);
    std::uint8_t has = 0;
    entity_has_node(entity, &has);
    if (has) entity_node_payloads_set(entity, 0, nullptr);
}

void segment0_failure_deliver(std::uint32_t, std::int32_t, message_code, void*) {}

void segment0_handler_register() {
    segment_handler_register(0, nullptr, nullptr, segment0_pass_begin, segment0_pass_end,
                             segment0_preprocess, segment0_process, nullptr, nullptr,
                             segment0_payload_merge);
    failure_delivery_register(0, segment0_failure_deliver);
}

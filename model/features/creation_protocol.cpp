/*
 * Compares an object's address with the node the session record names, taking null as the working
 * node without a record.
 */
#include "model/features/creation_protocol.h"

#include "objdb/model_records.h"
#include "objdb/startup.h"

void node_is_not_working_node(persistent_object* const* object, std::int32_t* out) {
    const persistent_object* session = session_record_get();
    const persistent_object* working =
        session == nullptr ? nullptr : object_ref(session, SESSION_CURRENT_NODE);
    *out = *object != working ? 1 : 0;
}

/*
 * Answers each call afresh from the session, keeping no copy.
 */
#include "services/shared/context_ids.h"

#include "entitydb/session.h"

std::uint32_t context_id_current() {
    return current_container();
}

// Entity data access for the entity database until the access modules are built: no side
// records, class-60 references or frame handles exist yet, and without the entity type table
// every type is named by the fixed texts.
#include "access/entity_services.h"

void class70_side_record_clear(persistent_object*) {}

std::uint32_t class60_ref_get(std::uint32_t) {
    return 0;
}

void entity_frame_handle_get(entity_frame_request request) {
    *request.handle_out = 0;
}
void entity_frame_handle_set(std::uint32_t, std::uint32_t) {}

static const char* fixed_type_text(std::int32_t type) {
    return type < 0 || type > 255 ? "(type out of range)" : "(no description)";
}
const char* handler_chain_last(std::int32_t type) {
    return fixed_type_text(type);
}
const char* handler_chain_lookup(std::int32_t type, std::int32_t) {
    return fixed_type_text(type);
}

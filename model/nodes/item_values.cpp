// Values set into items through a value text, as the parameter front end does (item_values.h).
#include "model/nodes/item_values.h"

#include "app/entity_nodes_visit.h"
#include "objdb/container_references.h"

message_code item_reference_set_checked(std::uint32_t container_id, persistent_object* item,
                                        const char* text) {
    const message_code code = item_set_reference(container_id, item, text);
    if (code == 0) entity_nodes_visit(object_to_handle(item), 0);
    return code;
}

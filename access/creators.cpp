// Entities made by entity access for the other subsystems.
#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"

entity_tag entity_creation_context() {
    persistent_object* container = container_object_of_id(current_container());
    return container != nullptr ? container_record_tag(container) : current_store_container();
}

// The unowned compound members of a container (access/unused_compounds.h).
#include "access/unused_compounds.h"

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"
#include "runtime/log.h"
#include "services/objstore/objstore_container.h"

std::int32_t container_unused_compounds_collect(std::uint32_t container_id) {
    // A model record whose number names no loaded container has no entities to gather.
    if (container_name_peek(container_id) == nullptr) return 0;
    const std::int32_t compound = CLASS_COMPOUND.value;
    for (entity_tag tag = 0;;) {
        class_iter_next(&container_id, &compound, &tag);
        if (tag == 0) return 0;
        if (!entity_is_child_holder(tag) || entity_child_first(tag) != 0) continue;
        msg_printf("compound entity %u belongs to no group\n", tag);
        // Gathered where a working set is open to take it; a restore that opened none has the
        // printed line.
        if (set_current_active() != 0) set_member_add(tag);
    }
}

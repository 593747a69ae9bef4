// Selection by code over both body records of a solid-feature definition.
#include "services/features/engine_bodies.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/rebuild/solid_definitions.h"
#include "services/objstore/objstore.h"

// The list is made ready before the definition is looked at, so a null definition still leaves the
// caller with a usable list.
void body_entities_by_kind_pair(std::int32_t code, persistent_object* definition,
                                std::int32_t* list) {
    std::int32_t live = 0;
    // The caller may pass 0: a zero tag, one the kernel rejects and a dead one are replaced by a
    // new list.
    if (*list == 0 || kernel_entity_is_valid(*list, &live) != 0 || live == 0)
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    if (definition == nullptr) return;
    for (const std::int32_t word : {SOLID_FIRST_BODY, SOLID_SECOND_BODY})
        body_entities_by_kind(code, object_ref(definition, word), list);
}

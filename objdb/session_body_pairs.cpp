// A body linked with the entity handle it stands for, for the session's derived kernel lists
// (session_entities.h).
#include "objdb/session_entities.h"
#include "occurrence/occurrence.h"

void session_body_pair_add(std::int32_t tag, std::uint32_t entity) {
    if (tag == 0 || entity == 0) return;
    std::uint32_t carrier = 0;
    (void)entity_of_kernel_tag(&tag, &carrier);
    if (carrier == 0)
        kernel_tag_index_insert(&tag, &entity);
    else if (carrier != entity)
        kernel_tag_index_rebind(&tag, &entity);
    session_entity_register(tag);
}

// By-address services for annotation blocks and one-line entity readers.
#include "objdb/annotation_blocks.h"

#include "access/accessors.h"
#include "entitydb/resolve.h"
#include "objdb/objdb.h"
#include "services/features/annotation_scales.h"

// Both arguments are read through their addresses. *value is an input for a store and is
// overwritten for any other mode.
void annotation_scale_access(const entity_tag* block, const std::int32_t* mode, double* value) {
    if (*mode == ANNOTATION_SCALE_STORE)
        annotation_block_scale_set(*block, *value);
    else
        *value = annotation_block_scale_get(*block);
}

void view_scale_hook_ref(const std::int32_t*, double* out) {
    *out = 1.0;
}

std::int32_t entity_type_wrap(entity_tag tag) {
    return entity_type(tag);
}

std::int32_t entity_subtype_wrap(std::uint32_t tag) {
    return entity_subtype(tag);
}

// The accessor wants an address, so it gets that of the local copy, which is valid only during
// this call.
std::int32_t entity_property_a_wrap(entity_tag tag) {
    return entity_property_get_a(&tag);
}

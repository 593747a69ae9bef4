// The nodes an entity belongs to, kept on the entity in one reference-list attribute of the
// entity database (the slot KEY_SLOT_ENTITY_NODES of its key table): handles of the object store,
// the newest in row 1. The node lookups of model/nodes read row 1; a node that lets go of the
// entity takes its row off again, and the prune drops the rows whose node is gone.
#include "objdb/objdb.h"

#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"

namespace {

attribute_key entity_nodes_key() {
    return attribute_key_of_slot(KEY_SLOT_ENTITY_NODES);
}

// Whether the handle names something live; 0 and handles the tables never gave do not.
bool entity_nodes_live(std::uint32_t handle) {
    return handle != 0 && handle_valid(handle) != 0 && handle_is_live(handle) != 0;
}

}  // namespace

std::int32_t entity_fixed_attr_count(std::uint32_t tag) {
    if (!entity_nodes_live(tag) || is_entity(tag) == 0) return 0;  // only entities hold rows
    const attribute_key key = entity_nodes_key();
    return attr_value_count(&tag, &key);
}

void entity_fixed_attr_rows(std::uint32_t tag, std::uint32_t* row_out) {
    *row_out = 0;
    if (entity_fixed_attr_count(tag) == 0) return;
    const attribute_key key = entity_nodes_key();
    const std::int32_t first = 1, one = 1;
    attr_get_ref_rows(&tag, &key, &first, &one, row_out);
}

void entity_fixed_attr_insert(std::uint32_t tag, std::uint32_t reference) {
    const attribute_key key = entity_nodes_key();
    const attribute_key no_inverse = 0;
    const std::int32_t first = 1, one = 1;
    attr_insert_refs(&tag, &key, &no_inverse, &first, &one, &reference);
}

void entity_fixed_attr_collect(std::uint32_t tag) {
    if (entity_fixed_attr_count(tag) == 0) return;
    const attribute_key key = entity_nodes_key();
    const std::int32_t first = 1;
    attr_delete_ref_row_guarded(&tag, &key, &first);
}

void container_fixed_attr_prune() {
    persistent_object* container = container_object_of_id(current_container());
    if (container == nullptr) return;
    // The entities first: the walk must not see the rows change under it.
    std::vector<entity_tag> holders;
    entity_tag tag = 0;
    std::uint16_t status = 0;
    for (std::uint8_t found = container_bucket_first(container_tag_checked(container),
                                                     CLASS_SPLINE.value, &tag, &status);
         found != 0; found = bucket_next(&tag, &status))
        holders.push_back(tag);
    const attribute_key key = entity_nodes_key();
    for (const entity_tag holder : holders) {
        for (std::int32_t row = entity_fixed_attr_count(holder); row >= 1; --row) {
            const std::int32_t one = 1;
            entity_tag node = 0;
            attr_get_ref_rows(&holder, &key, &row, &one, &node);
            if (entity_nodes_live(node)) continue;
            attr_delete_ref_row_keep(&holder, &key, &row);
        }
    }
}

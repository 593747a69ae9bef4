// Entity data access until the access modules beyond the accessor layer are built.
//
// For the accessors: an entity made in the current context goes into the current container (the
// store's open container when none is current).
//
// For the entity database: a group reaches the targets of its forward reference attributes. At
// start-up nothing more is set up.
#include "access/access.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "access/rules.h"
#include "access/compound.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/init.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "runtime/report.h"

// ---- For the accessors ------------------------------------------------------------------------

void entity_create_in_context(const std::int32_t* class_code, const std::int32_t* subtype,
                              entity_tag* out) {
    *out = entity_create_in_container(entity_creation_context(), *class_code, *subtype, 0);
}

// ---- For the entity database ------------------------------------------------------------------

// Every target of the group's plain forward references, in node order, row by row.
static void walk_forward_references(const ref_tree_walk_request& request) {
    const persistent_object* group = handle_to_object(request.tag);
    if (group == nullptr || !class_is_a(group->class_id, entity_record_class())) return;
    for (const persistent_object* node = entity_record_first_node(group); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        if (!attribute_key_is_plain_reference(key) ||
            attribute_key_inverse_mode(key) != INVERSE_MODE_FORWARD)
            continue;
        const std::int32_t rows = attr_value_count(&request.tag, &key);
        for (std::int32_t row = 1; row <= rows; ++row) {
            const std::int32_t one = 1;
            entity_tag member = 0;
            attr_get_ref_rows(&request.tag, &key, &row, &one, &member);
            if (member != 0) request.callback(member, request.user);
        }
    }
}

void ref_tree_walk(ref_tree_walk_request request) {
    walk_forward_references(request);
}
void ref_tree_walk_b(ref_tree_walk_request request) {
    walk_forward_references(request);
}

// ---- Start-up ---------------------------------------------------------------------------------


// ---- Annotation records for the display pipeline -----------------------------------------------
// No pen blocks or parameter records yet: no rows; every value 0. The content test only knows
// that tag 0 names nothing.

void annotation_pen_block_read(const entity_tag*, std::int32_t out[18]) {
    for (int k = 0; k < 18; ++k) out[k] = 0;
}
void annotation_pen3_block_read(const entity_tag*, std::int32_t out[9]) {
    for (int k = 0; k < 9; ++k) out[k] = 0;
}
std::int32_t annotation_pen_block_rows(const entity_tag*) {
    return 0;
}
std::int32_t annotation_pen3_block_rows(const entity_tag*) {
    return 0;
}
void annotation_subtype_read(annotation_reader, const entity_tag*, std::int32_t*, double*) {}
std::int32_t entity_content_test(const entity_tag* entity) {
    return *entity != 0 ? 1 : 0;
}

// ---- For the occurrence model: no annotation stands for itself in instances yet -----------------
std::uint8_t type26_entity_test(entity_tag) {
    return 0;
}

// ---- For the occurrence model's variants and stamps: compound groups list no members here yet,
// and the accessors keep nothing of an instance's contents.
std::vector<std::uint32_t> class70_group_members(std::uint32_t) {
    return {};
}
void instance_contents_update(std::uint32_t) {}

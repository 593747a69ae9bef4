// Container defaults, orphan processing and group walks of entity data access until the access
// modules are built: no defaults table is read yet, so every container answers the built-in
// defaults; processing the orphans of a working set only clears the set; a group reaches the
// targets of its forward reference attributes.
#include "access/entity_services.h"

#include "entitydb/handles.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"

// The built-in defaults of the key (0, -1, 0).
static constexpr std::int32_t BUILT_IN_DEFAULTS[3] = {7, 1, 1};

void keyed_triple_lookup(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t* first_out, std::int32_t* second_out,
                         std::int32_t* third_out) {
    *first_out = BUILT_IN_DEFAULTS[0];
    *second_out = BUILT_IN_DEFAULTS[1];
    *third_out = BUILT_IN_DEFAULTS[2];
}

void pending_entities_process(std::int32_t, std::int32_t) {
    if (set_current_active()) set_clear();
}

// Every target of the group's plain forward references, in node order, row by row.
static void walk_forward_references(const ref_tree_walk_request& request) {
    const persistent_object* group = handle_to_object(request.tag);
    if (group == nullptr || !class_is_a(group->class_id, entity_record_class)) return;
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

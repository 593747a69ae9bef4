// Reference rows as stored, for the repair of restored entities (repair_rows.h).
#include "entitydb/repair_rows.h"

#include "entitydb/attr_values_inner.h"
#include "entitydb/containers.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"

namespace {

// Reads and changes reference rows as stored, and the inverse entries on their targets, through
// separate calls, so a repair can fix either side alone. Tags pass through handle_object with
// read_only 0, which loads a stub, refuses a light occurrence proxy and marks the container
// modified, even when rows are only counted or read. The object in a row is handed back
// unresolved, which is why a stub there stays one. The container walk wraps the caller's callback
// in a filter on the working set.
persistent_object* node_of(entity_tag tag, attribute_key key) {
    persistent_object* entity = handle_object(tag, 0);
    return entity != nullptr ? attr_node_find(entity, key) : nullptr;
}

}  // namespace

std::int32_t attr_ref_row_count(entity_tag tag, attribute_key key) {
    const persistent_object* node = node_of(tag, key);
    return node != nullptr ? attr_values_detail::reference_rows(node) : 0;
}

persistent_object* attr_ref_row_object(entity_tag tag, attribute_key key, std::int32_t row) {
    const persistent_object* node = attr_node_get(handle_object(tag, 0), key);
    return attr_values_detail::reference_at(node, row);
}

void attr_ref_row_clear(entity_tag tag, attribute_key key, std::int32_t row) {
    persistent_object* node = attr_node_get(handle_object(tag, 0), key);
    attr_values_detail::reference_set(node, row, nullptr);
}

void list_row_remove(entity_tag tag, attribute_key key, std::int32_t row) {
    attr_delete_rows_raw(tag, key, row, 1);
}

void inverse_ref_add(entity_tag source, attribute_key key, attribute_key inverse_key,
                     entity_tag target) {
    inverse_link_add(handle_object(source, 0), key, inverse_key, handle_object(target, 0));
}

void inverse_ref_remove(entity_tag source, attribute_key key, entity_tag target) {
    persistent_object* referrer = handle_object(source, 0);
    persistent_object* held = handle_object(target, 0);
    // Both ends are resolved before the delete operation opens; it supplies the list that
    // inverse_link_remove receives as `deleted`.
    attr_values_detail::delete_operation([&](persistent_object** deleted) {
        inverse_link_remove(referrer, key, held, DELETE_TO_WORKING_SET, CASCADE_NONE, deleted);
    });
}

void entity_ref_count_set(entity_tag tag, std::int32_t count) {
    persistent_object* record = handle_object(tag, 0);
    // The count is stored as a signed 16-bit value, so the caller must keep it within 32767.
    entity_record_counted_refs_set(record, static_cast<std::int16_t>(count));
}

namespace {
struct WalkState {
    entity_walk_fn walk;
    void* user;
};
std::int32_t walk_unless_member(entity_tag tag, void* user) {
    const auto* state = static_cast<const WalkState*>(user);
    // Answering 0 lets the walk go on, so a member is skipped without ending it; with no active
    // set nothing is filtered.
    if (set_current_active() != 0 && set_member_find(tag) != 0) return 0;
    return state->walk(tag, state->user);
}
}  // namespace

bool container_entities_walk(std::uint32_t container_id, entity_walk_fn walk, void* user) {
    // Lives on this stack frame, so it is valid only during the visit.
    WalkState state{walk, user};
    return container_visit_all(container_id, walk_unless_member, &state) != 0;
}

void attr_ref_row_append_raw(entity_tag tag, attribute_key key, entity_tag target) {
    // Target 0 must bypass handle_object, which reports tag 0 as an error.
    persistent_object* held = target != 0 ? handle_object(target, 0) : nullptr;
    persistent_object* entity = handle_object(tag, 0);
    std::int32_t first = 0;
    // Asks for one row; `first` receives the index at which the reference is then stored.
    persistent_object* node = attr_find_or_create(entity, key, 1, &first);
    attr_values_detail::reference_set(node, first, held);
}

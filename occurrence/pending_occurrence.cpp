// The occurrence model's answers until the rest of the model is built: no cache exists and
// nothing is derived from entities.
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"

void occurrence_cache_clear() {}

// ---- Refresh: nothing derived from entities is kept yet ---------------------------------------
void rebuild_if_not_proxy(std::uint32_t) {}
void occurrence_groups_prepare(const std::uint32_t*, std::int32_t) {}

// ==== Resolution for the accessor layers ========================================================
// Least forms: a compound member has no related entity seen through a proxy; a handle's class
// index is that of its own record; nothing is placed under a view's root, and no change or
// addition of an entity is followed.

void occurrence_under_root_a(std::uint32_t, std::uint32_t) {}
void occurrence_under_root_b(std::uint32_t, std::uint32_t) {}
void occurrence_entity_changed(std::uint32_t) {}
std::int32_t entity_class_index_get(std::uint32_t tag) {
    return entity_type(tag) + 1;
}

// ---- Class-64 membership: nothing is inserted by kind or registered yet ----------------------
bool typed_handle_test(std::uint32_t) {
    return true;
}
std::uint8_t insert_by_kind(std::uint32_t, std::uint32_t) {
    return 0;
}
void class64_register(const std::uint32_t*) {}

// ---- For the model files: no model keeps a default list or an owner list; a placement read from a
// file stays as read.
std::uint32_t collect_default(std::uint32_t) {
    return 0;
}
void default_list_create(std::uint32_t) {}
std::uint32_t owner_list_of(std::uint32_t) {
    return 0;
}
std::uint8_t occurrence_placement_valid(persistent_object*, std::uint32_t) {
    return 1;
}
void occurrence_placement_compute(persistent_object*, std::uint32_t, std::uint32_t, std::int32_t) {}
void occurrence_placement_store(persistent_object*) {}
void occurrence_refresh(persistent_object*) {}
std::int32_t occurrence_target_word(const persistent_object*) {
    return -1;
}

// ---- Orderings of attachments, links after a restore and the parent's marker word: no ordering
// holds an attachment, nothing is linked to a restored model's entities and no marker is set.
std::uint8_t ordering_find(std::uint32_t, std::uint32_t, std::uint32_t* position_out) {
    *position_out = 0;
    return 0;
}
void entity_relink(std::uint32_t, std::int32_t) {}
std::int32_t occurrence_marker_word(const persistent_object*) {
    return 0;
}

// Services of the occurrence model that its callers name (the accessor layers, deferred
// processing, the model files) and that have no effect of their own in this model: it keeps no
// cache, no derived state to rebuild, no orderings, no default or owner lists and no stored
// placements of occurrences beside the instance placements, so each answers from that state.
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"

// ---- Deferred processing and the session ------------------------------------------------------

// The model keeps no cached lists of occurrences (every lookup reads the slot sets), so a session
// change has nothing to free.
void occurrence_cache_clear() {}

// Nothing that the occurrence model derives from an entity outlives the entity's own record: light
// proxies read their target, and full proxies are re-decided by the group and instance walks. So no
// entity needs a rebuild, and the rebuild has nothing to do.
void rebuild_if_not_proxy(std::uint32_t) {}
bool typed_handle_test(std::uint32_t) {
    return true;
}
// The groups a deferred pass collected are brought up to date by the insertion and removal
// brackets themselves; nothing is prepared ahead of them.
void occurrence_groups_prepare(const std::uint32_t*, std::int32_t) {}

// ---- Resolution for the accessor layers -------------------------------------------------------

// A view's root occurrence shows the proxies of its instance tree as the tree already holds them;
// the model keeps no separate list of proxies placed under a root.
void occurrence_under_root_a(std::uint32_t, std::uint32_t) {}
void occurrence_under_root_b(std::uint32_t, std::uint32_t) {}
// An entity's occurrences read its references through their target whenever they are asked, so a
// change of references leaves nothing stale to be told of.
void occurrence_entity_changed(std::uint32_t) {}
// The class index of an entity is its record's type: handles of occurrences carry their target's.
std::int32_t entity_class_index_get(std::uint32_t tag) {
    return entity_type(tag) + 1;
}

// ---- Class-64 members --------------------------------------------------------------------------

// No ordering keeps its members by kind in this model: an insertion by kind places nothing, and
// the caller inserts the member as any other.
std::uint8_t insert_by_kind(std::uint32_t, std::uint32_t) {
    return 0;
}
// Class-64 entities are found through their containers' buckets; the model keeps no register of
// its own to add a new one to.
void class64_register(const std::uint32_t*) {}

// ---- For the model files -------------------------------------------------------------------------

// A model keeps no default list of collected entities and no owner list (a list of the older
// model format): none is found, and making the default list keeps nothing.
std::uint32_t collect_default(std::uint32_t) {
    return 0;
}
void default_list_create(std::uint32_t) {}
std::uint32_t owner_list_of(std::uint32_t) {
    return 0;
}
// Occurrences keep no placement of their own in their records (the placement is their instance's,
// read when asked), so no stored word is the target word, a placement read from a file is valid as
// read, and there is nothing to recompute, store or mark for refresh.
std::uint8_t occurrence_placement_valid(persistent_object*, std::uint32_t) {
    return 1;
}
void occurrence_placement_compute(persistent_object*, std::uint32_t, std::uint32_t, std::int32_t) {}
void occurrence_placement_store(persistent_object*) {}
void occurrence_refresh(persistent_object*) {}
std::int32_t occurrence_target_word(const persistent_object*) {
    return -1;
}

// No ordering holds attachments in order, no link is kept to a restored model's entities, and a
// parent occurrence carries no marker word: an attachment is found nowhere, nothing is relinked,
// and the marker is 0.
std::uint8_t ordering_find(std::uint32_t, std::uint32_t, std::uint32_t* position_out) {
    *position_out = 0;
    return 0;
}
void entity_relink(std::uint32_t, std::int32_t) {}
std::int32_t occurrence_marker_word(const persistent_object*) {
    return 0;
}

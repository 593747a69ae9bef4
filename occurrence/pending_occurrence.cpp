// The occurrence model's answers until the rest of the model is built: a proxy's own copy is a
// plain copy of the proxy object, no cache exists and nothing is derived from entities.
#include <initializer_list>

#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {
// Occurrence chains are followed at most this far, so that a damaged chain cannot loop.
constexpr std::int32_t CHAIN_LIMIT = 64;
}  // namespace

static bool of_any(const persistent_object* object, std::initializer_list<class_id> classes) {
    if (object == nullptr) return false;
    for (class_id cls : classes)
        if (cls != CLASS_NONE && class_is_a(object->class_id, cls)) return true;
    return false;
}

static bool is_occurrence(const persistent_object* object) {
    return is_proxy_object(object) != 0;
}

// The tag of the entity an occurrence stands for.
static std::uint32_t target_word(const persistent_object* object) {
    return proxy_target_of_object(object);
}

persistent_object* definition_of_instance_object(persistent_object* object) {
    if (!of_any(object, {instance_class_b(), full_copy_proxy_class(), light_copy_proxy_class()}))
        return object;
    persistent_object* definition = handle_to_object(target_word(object));
    if (definition == nullptr) {
        msg_printf("occurrence %u of class %s stands for no object\n", object_id(object),
                   class_name(object->class_id));
        report_error(__FILE__, __LINE__, "occurrence %u stands for no object", object_id(object));
    }
    return definition;
}

persistent_object* copy_proxy_structure(persistent_object* object) {
    if (!of_any(object, {light_proxy_class(), light_copy_proxy_class()})) return object;
    return object_copy(object);
}

std::uint32_t proxy_container_id(const persistent_object* proxy) {
    const persistent_object* last = proxy;
    for (std::int32_t step = 0; step < CHAIN_LIMIT && is_occurrence(last); ++step) {
        const persistent_object* next = handle_to_object(target_word(last));
        if (next == nullptr) break;
        last = next;
    }
    return last == nullptr ? 0 : object_container(last);
}

std::uint32_t owner_id_of_owner(std::uint32_t tag) {
    const persistent_object* object = handle_to_object(tag);
    return object == nullptr ? 0 : object_container(object);
}

void occurrence_cache_clear() {}

void context_occurrences_update(std::uint8_t, std::int32_t, std::int32_t) {}

std::uint32_t group_property_source(std::uint32_t) {
    return 0;
}

std::uint32_t held_entity_substitute(std::uint32_t tag) {
    return tag;
}

// ---- Refresh: nothing derived from entities is kept yet ---------------------------------------
std::int32_t occurrences_refresh(std::uint32_t, std::uint32_t) {
    return 0;
}
void rebuild_if_not_proxy(std::uint32_t) {}
void occurrence_groups_prepare(const std::uint32_t*, std::int32_t) {}

// ---- Instances and their proxies ------------------------------------------------------------
// A proxy belongs to the instance that owns it; an instance keeps its inherit mask in the high
// half of its property word's word (instance records are property entities); its proxies and
// parts are the occurrence objects it owns.
static constexpr std::int32_t INHERIT_MASK_WORD = 9;

persistent_object* proxy_instance_object(const persistent_object* proxy) {
    persistent_object* owner = proxy == nullptr ? nullptr : object_owner(proxy);
    return of_any(owner, {instance_class(), instance_class_b()}) ? owner : nullptr;
}

std::uint16_t instance_inherit_mask(const persistent_object* instance) {
    if (instance == nullptr || instance->word_count <= INHERIT_MASK_WORD) return 0;
    return static_cast<std::uint16_t>(object_words(instance)[INHERIT_MASK_WORD] >> 16);
}

void instance_inherit_mask_add(persistent_object* instance, std::uint16_t bits) {
    if (instance == nullptr || instance->word_count <= INHERIT_MASK_WORD) return;
    const std::uint32_t word = object_words(instance)[INHERIT_MASK_WORD];
    if (((word >> 16) & bits) == bits) return;
    object_word_set(instance, INHERIT_MASK_WORD, word | (static_cast<std::uint32_t>(bits) << 16));
}

namespace {
struct OwnedVisit {
    class_id classes[4];  // CLASS_NONE entries match nothing
    occurrence_tag_visit_fn visit;
    void* user;
};
}  // namespace

static void visit_owned_of(persistent_object* object, void* user) {
    const auto* owned = static_cast<const OwnedVisit*>(user);
    const auto& c = owned->classes;
    if (!of_any(object, {c[0], c[1], c[2], c[3]})) return;
    const std::uint32_t tag = object_handle_peek(object);
    if (tag != 0) owned->visit(tag, owned->user);
}

void instance_proxies_visit(persistent_object* instance, occurrence_tag_visit_fn visit,
                            void* user) {
    if (instance == nullptr) return;
    OwnedVisit owned{{light_proxy_class(), light_copy_proxy_class(), full_proxy_class(),
                      full_copy_proxy_class()},
                     visit,
                     user};
    owned_objects_for_each(instance, visit_owned_of, &owned);
}

void instance_parts_visit(persistent_object* instance, occurrence_tag_visit_fn visit, void* user) {
    if (instance == nullptr) return;
    OwnedVisit owned{{instance_class(), instance_class_b(), CLASS_NONE, CLASS_NONE}, visit, user};
    owned_objects_for_each(instance, visit_owned_of, &owned);
}

// ==== Resolution for the accessor layers ========================================================
// Least forms: instances have no names, references or copies; the occurrence layer holds no
// occurrence, so nothing is resolved under a context or a root.

std::uint32_t proxy_root_get(std::uint32_t) {
    return 0;
}
void proxy_related_entity_get(const std::uint32_t*, std::uint32_t* related_out) {
    *related_out = 0;
}
std::uint32_t instance_definition(std::uint32_t tag) {
    return tag;
}
std::uint32_t instance_definition_resolve(std::uint32_t tag) {
    return is_instance_handle(tag) ? proxy_target(tag) : 0;
}
std::uint32_t attribute_target_checked(std::uint32_t tag) {
    if (!is_instance_handle(tag))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", tag);
    return proxy_target(tag);
}
std::int32_t type_of_handle(std::uint32_t tag) {
    return entity_type(tag);
}
void occurrence_under_root_a(std::uint32_t, std::uint32_t) {}
void occurrence_under_root_b(std::uint32_t, std::uint32_t) {}
void occurrence_entity_changed(std::uint32_t) {}
void occurrence_entity_added(std::uint32_t) {}
std::int32_t entity_class_index_get(std::uint32_t tag) {
    return entity_type(tag) + 1;
}

// ---- Members changing group: nothing derived from them is kept yet -----------------------
void kernel_tag_index_move(kernel_tag_move) {}

// ---- Class-64 membership: nothing is inserted by kind or kept per container yet --------------
bool typed_handle_test(std::uint32_t) {
    return true;
}
std::uint8_t insert_by_kind(std::uint32_t, std::uint32_t) {
    return 0;
}
bool entity_insertable(std::uint32_t) {
    return false;
}
void class64_member_remove(std::uint32_t, std::uint32_t) {}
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

// Instance and occurrence objects as objects of the store: the definition an instance object
// places, a proxy's own copy of its chain, the container at the end of a proxy chain, the
// instance that owns a proxy, an instance's inherit mask, and the walks over the proxies and the
// part instances that an instance owns.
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

// An instance's names and labels are those of the definition it places.
std::uint32_t instance_definition(std::uint32_t tag) {
    return is_instance_handle(tag) != 0 ? proxy_target(tag) : tag;
}
std::uint32_t attribute_target_checked(std::uint32_t tag) {
    if (is_instance_handle(tag) == 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", tag);
    return instance_definition(tag);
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

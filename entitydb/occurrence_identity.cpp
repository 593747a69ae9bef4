// The identity of occurrence objects: the occurrence classes by role, the class tests, the
// targets, the definition an instance object places, a proxy's own copy of its chain, the
// container at the end of a proxy chain, the instance that owns a proxy, an instance's inherit
// mask, the walks over the proxies and the part instances that an instance owns, and the model an
// instance or definition stands for. The class tests and proxy_target run on nearly every entity
// access of the accessor and kernel layers: they take the object from the handle table and
// compare its class id with the roles' class ids, without calls into the store's class tree.
#include "entitydb/occurrence_identity.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {
struct ClassesState {
    // The classes by role; CLASS_NONE until defined or bound.
    class_id classes[static_cast<int>(occurrence_role::count)] = {};
    // By class id: the roles whose class the class is or derives from (occurrence_role_bit),
    // with ROLES_KNOWN once worked out; emptied by every binding.
    std::vector<std::uint32_t> roles_by_class;
};
constexpr std::uint32_t ROLES_KNOWN = 1u << 31;
static_assert(static_cast<int>(occurrence_role::count) < 31, "a bit for each role and one more");
}  // namespace
static constinit ClassesState classes_state;

class_id occurrence_role_class(occurrence_role role) {
    return classes_state.classes[static_cast<int>(role)];
}
void occurrence_class_bind(occurrence_role role, class_id cls) {
    classes_state.classes[static_cast<int>(role)] = cls;
    classes_state.roles_by_class.clear();
    resolve_class_answers_forget();
}
std::uint32_t occurrence_roles_of(const persistent_object* object) {
    if (object == nullptr || object->class_id <= 0) return 0;
    std::vector<std::uint32_t>& known = classes_state.roles_by_class;
    const auto cls = static_cast<std::size_t>(object->class_id);
    if (cls >= known.size()) known.resize(std::max<std::size_t>(cls + 1, 64), 0);
    if (known[cls] & ROLES_KNOWN) return known[cls] & ~ROLES_KNOWN;
    std::uint32_t roles = 0;
    for (int role = 0; role < static_cast<int>(occurrence_role::count); ++role) {
        const class_id base = classes_state.classes[role];
        if (base != CLASS_NONE && class_is_a(object->class_id, base)) roles |= 1u << role;
    }
    known[cls] = roles | ROLES_KNOWN;
    return roles;
}
class_id light_proxy_class() {
    return occurrence_role_class(occurrence_role::light_proxy);
}
class_id light_copy_proxy_class() {
    return occurrence_role_class(occurrence_role::light_copy_proxy);
}
class_id full_proxy_class() {
    return occurrence_role_class(occurrence_role::full_proxy);
}
class_id full_copy_proxy_class() {
    return occurrence_role_class(occurrence_role::full_copy_proxy);
}
class_id instance_class() {
    return occurrence_role_class(occurrence_role::instance);
}
class_id instance_class_b() {
    return occurrence_role_class(occurrence_role::instance_b);
}
class_id occurrence_member_class() {
    return occurrence_role_class(occurrence_role::member);
}
class_id occurrence_unlinked_class_a() {
    return occurrence_role_class(occurrence_role::unlinked_a);
}
class_id occurrence_unlinked_class_b() {
    return occurrence_role_class(occurrence_role::unlinked_b);
}
class_id owner_id_root_class() {
    return occurrence_role_class(occurrence_role::owner_id_root);
}
class_id placement_holder_class() {
    return occurrence_role_class(occurrence_role::placement_holder);
}
class_id placement_record_class() {
    return occurrence_role_class(occurrence_role::placement_record);
}
class_id definition_use_class() {
    return occurrence_role_class(occurrence_role::definition_use);
}

// ---- Class tests -------------------------------------------------------------------------------

persistent_object* occurrence_object(std::uint32_t tag) {
    persistent_object* object = handle_to_object(tag);
    return object != nullptr || tag == 0 ? object : store_handle_object(tag);
}

bool occurrence_class_among(const persistent_object* object,
                            std::initializer_list<class_id> classes) {
    if (object == nullptr) return false;
    for (class_id cls : classes)
        if (cls != CLASS_NONE && object->class_id == cls) return true;
    return false;
}
bool is_instance_object(const persistent_object* object) {
    return occurrence_class_among(object, {instance_class(), instance_class_b()});
}
static bool is_proxy_record(const persistent_object* object) {
    return occurrence_class_among(object, {light_proxy_class(), light_copy_proxy_class(),
                                           full_proxy_class(), full_copy_proxy_class()});
}
static bool is_occurrence_object(const persistent_object* object) {
    return is_proxy_record(object) || is_instance_object(object);
}

std::uint8_t is_proxy_handle(std::uint32_t tag) {
    return is_occurrence_object(occurrence_object(tag)) ? 1 : 0;
}
std::int32_t is_proxy_handle_ref(const std::uint32_t* tag) {
    return is_proxy_handle(*tag);
}
std::uint8_t is_proxy_object(const persistent_object* object) {
    return is_occurrence_object(object) ? 1 : 0;
}
std::uint8_t is_non_instance_proxy_handle(std::uint32_t tag) {
    return is_proxy_record(occurrence_object(tag)) ? 1 : 0;
}
std::int32_t is_non_instance_proxy_handle_ref(const std::uint32_t* tag) {
    return is_non_instance_proxy_handle(*tag);
}
std::uint8_t is_proxy_a_handle(std::uint32_t tag) {
    return occurrence_class_among(occurrence_object(tag),
                                  {light_proxy_class(), light_copy_proxy_class()})
               ? 1
               : 0;
}
std::uint8_t is_proxy_b_handle(std::uint32_t tag) {
    return occurrence_class_among(occurrence_object(tag),
                                  {full_proxy_class(), full_copy_proxy_class()})
               ? 1
               : 0;
}
std::uint8_t is_instance_handle(std::uint32_t tag) {
    return is_instance_object(occurrence_object(tag)) ? 1 : 0;
}
std::int32_t is_instance_handle_ref(const std::uint32_t* tag) {
    return is_instance_handle(*tag);
}
std::uint8_t is_copy_instance_handle(std::uint32_t tag) {
    return occurrence_class_among(occurrence_object(tag), {instance_class_b()}) ? 1 : 0;
}
std::uint8_t is_copy_occurrence_handle(std::uint32_t tag) {
    if (tag == 0) return 0;
    return occurrence_class_among(
               occurrence_object(tag),
               {instance_class_b(), light_copy_proxy_class(), full_copy_proxy_class()})
               ? 1
               : 0;
}
std::uint8_t is_container_definition_handle(std::uint32_t tag) {
    return occurrence_class_among(occurrence_object(tag), {owner_id_root_class()}) ? 1 : 0;
}

// ---- Targets ------------------------------------------------------------------------------------

std::uint32_t occurrence_word(const persistent_object* object, std::int32_t word) {
    return static_cast<std::uint32_t>(word) < object->word_count ? object_words(object)[word] : 0;
}

std::uint32_t proxy_target_of_object(const persistent_object* object) {
    if (object == nullptr || object->word_count <= static_cast<std::uint32_t>(ENTITY_WORD_TAG))
        return 0;
    // The target field of the own-tree classes and the target attribute of the copy classes are
    // both the record's tag word; an ordinary entity has no target attribute.
    return is_occurrence_object(object) ? entity_record_tag(object) : 0;
}
std::uint32_t proxy_target(std::uint32_t tag) {
    return proxy_target_of_object(occurrence_object(tag));
}
std::uint32_t proxy_target_ref(const std::uint32_t* tag) {
    return proxy_target(*tag);
}

// ---- Instance objects --------------------------------------------------------------------------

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
    if (!(occurrence_roles_of(object) & (occurrence_role_bit(occurrence_role::instance_b) |
                                         occurrence_role_bit(occurrence_role::full_copy_proxy) |
                                         occurrence_role_bit(occurrence_role::light_copy_proxy))))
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

// ---- Instances and their proxies -------------------------------------------------------------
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

// ---- The model an occurrence stands for --------------------------------------------------------

std::uint32_t owner_id_of(std::uint32_t tag) {
    const persistent_object* object = occurrence_object(tag);
    if (object == nullptr || object->class_id != owner_id_root_class()) return 0;
    return object_word(object, DEFINITION_WORD_CONTAINER);
}

std::uint32_t owner_id_of_owner(std::uint32_t tag) {
    if (is_instance_handle(tag)) return owner_id_of(proxy_target(tag));
    const std::uint32_t held = owner_id_of(tag);  // a definition: the model it stands for
    if (held != 0) return held;
    const persistent_object* object = handle_to_object(tag);
    return object == nullptr ? 0 : object_container(object);
}

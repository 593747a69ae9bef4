// The occurrence model's answers to the entity database until the model is built: an
// occurrence's target is the tag in its own-tag word, a proxy's own copy is a plain copy of the
// proxy object, no occurrence layer, set or cache exists, nothing is derived from entities, and
// no instance has a kernel counterpart. For the accessor layers an occurrence is placed only
// where a test has installed a placement source; no kernel object is indexed and no group keeps
// members.
#include <initializer_list>
#include <utility>
#include <vector>

#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"
#include "occurrence/occurrence_testing.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {
struct ProxiesState {
    bool started = false;  // proxy_module_init has run
    // The occurrence classes by role; CLASS_NONE until bound.
    class_id classes[static_cast<int>(occurrence_role::count)] = {};
    placement_source_fn placement_source = nullptr;  // where placement_of looks (null: nowhere)
};
// Occurrence chains are followed at most this far, so that a damaged chain cannot loop.
constexpr std::int32_t CHAIN_LIMIT = 64;
}  // namespace
static constinit ProxiesState proxies_state;

// The option word list as option_words_store last kept it.
static constinit struct {
    std::int32_t count = 0;
    char** words = nullptr;
} pending_option_words;

static class_id role_class(occurrence_role role) {
    return proxies_state.classes[static_cast<int>(role)];
}
void occurrence_class_bind(occurrence_role role, class_id cls) {
    proxies_state.classes[static_cast<int>(role)] = cls;
}
class_id light_proxy_class() {
    return role_class(occurrence_role::light_proxy);
}
class_id light_copy_proxy_class() {
    return role_class(occurrence_role::light_copy_proxy);
}
class_id full_proxy_class() {
    return role_class(occurrence_role::full_proxy);
}
class_id full_copy_proxy_class() {
    return role_class(occurrence_role::full_copy_proxy);
}
class_id instance_class() {
    return role_class(occurrence_role::instance);
}
class_id instance_class_b() {
    return role_class(occurrence_role::instance_b);
}
class_id occurrence_member_class() {
    return role_class(occurrence_role::member);
}
class_id occurrence_unlinked_class_a() {
    return role_class(occurrence_role::unlinked_a);
}
class_id occurrence_unlinked_class_b() {
    return role_class(occurrence_role::unlinked_b);
}
class_id owner_id_root_class() {
    return role_class(occurrence_role::owner_id_root);
}

static bool of_any(const persistent_object* object, std::initializer_list<class_id> classes) {
    if (object == nullptr) return false;
    for (class_id cls : classes)
        if (cls != CLASS_NONE && class_is_a(object->class_id, cls)) return true;
    return false;
}

static bool is_occurrence(const persistent_object* object) {
    return of_any(object, {light_proxy_class(), light_copy_proxy_class(), full_proxy_class(),
                           full_copy_proxy_class(), instance_class(), instance_class_b()});
}

// The tag an occurrence keeps in its own-tag word (word 1), 0 when it has none.
static std::uint32_t target_word(const persistent_object* object) {
    return object->word_count > 1 ? object_words(object)[1] : 0;
}

std::uint8_t is_proxy_handle(std::uint32_t tag) {
    return is_occurrence(store_handle_object(tag)) ? 1 : 0;
}

void proxy_module_init() {
    if (proxies_state.started) return;
    handle_tables_init();
    proxies_state.started = true;
}

std::uint8_t is_proxy_b_handle(std::uint32_t tag) {
    return of_any(handle_to_object(tag), {full_proxy_class(), full_copy_proxy_class()}) ? 1 : 0;
}

std::uint8_t is_non_instance_proxy_handle(std::uint32_t tag) {
    return of_any(handle_to_object(tag), {light_proxy_class(), light_copy_proxy_class(),
                                          full_proxy_class(), full_copy_proxy_class()})
               ? 1
               : 0;
}

std::uint32_t proxy_target(std::uint32_t tag) {
    const persistent_object* object = handle_to_object(tag);
    return is_occurrence(object) ? target_word(object) : 0;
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

void occurrence_visit(std::uint32_t tag, occurrence_tag_visit_fn visit, void* user) {
    visit(tag, user);
    const persistent_object* object = handle_to_object(tag);
    for (std::int32_t step = 0; step < CHAIN_LIMIT && is_occurrence(object); ++step) {
        const std::uint32_t target = target_word(object);
        if (target == 0) return;
        visit(target, user);
        object = handle_to_object(target);
    }
}

void occurrence_cache_clear() {}

void context_occurrences_update(std::uint8_t, std::int32_t, std::int32_t) {}

std::uint32_t group_property_source(std::uint32_t) {
    return 0;
}

std::uint32_t held_entity_substitute(std::uint32_t tag) {
    return tag;
}

void instance_property_notify(persistent_object* instance, std::int32_t code, std::int32_t) {
    if (instance == nullptr) report_error(__FILE__, __LINE__, "no instance to notify");
    switch (code) {
        case 1:
        case 2:
        case 8:
        case 31:
            return;
        default:
            report_error(__FILE__, __LINE__, "instance %u: no property code %d to pass on",
                         object_id(instance), code);
    }
}

std::uint8_t is_proxy_object(const persistent_object* record) {
    return of_any(record, {light_proxy_class(), light_copy_proxy_class(), full_proxy_class(),
                           full_copy_proxy_class()})
               ? 1
               : 0;
}

// No object of the owner-id class exists yet: every owner-id word is 0.
std::uint32_t owner_id_of(std::uint32_t) {
    return 0;
}

void proxy_unlink(persistent_object*) {}

// ---- Occurrence layers: none exists yet --------------------------------------------------------
void member_by_kind(std::uint32_t, std::int32_t, std::uint32_t* tag_out) {
    *tag_out = 0;
}
void occurrence_first(std::uint32_t, std::uint32_t* tag_out) {
    *tag_out = 0;
}
void occurrence_next(std::uint32_t* tag) {
    *tag = 0;
}
void occurrence_next_of_type(std::uint32_t* tag) {
    *tag = 0;
}

std::uint8_t occurrence_visit_all(std::uint32_t, occurrence_visit_fn, void*, std::uint32_t) {
    return 0;
}
std::uint8_t occurrence_visit_type(std::uint32_t, occurrence_visit_fn, void*, std::int32_t type,
                                   std::uint32_t) {
    if (type == OCCURRENCE_ANY_TYPE)
        report_error(__FILE__, __LINE__, "occurrences of every type cannot be visited by type");
    return 0;
}

void occurrences_retype(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
std::int32_t occurrences_refresh(std::uint32_t, std::uint32_t) {
    return 0;
}
void rebuild_if_not_proxy(std::uint32_t) {}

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

void option_words_store(std::int32_t count, char** words) {
    pending_option_words.count = count;
    pending_option_words.words = words;
}

void get_pending_pair(std::int32_t* count_out, char*** words_out) {
    *count_out = pending_option_words.count;
    *words_out = pending_option_words.words;
}

// ==== Tests, targets and placements for the accessor layers ====================================
// Least forms: an occurrence's target is its own-tag word; instances place nothing by
// themselves, have no names, references or copies; the occurrence layer holds no occurrence, so
// nothing is resolved under a context or a root; placements come only from an installed source.

std::uint8_t is_proxy_handle_ref(const std::uint32_t* tag) {
    return is_proxy_handle(*tag);
}
std::uint8_t is_proxy_a_handle(std::uint32_t tag) {
    return of_any(handle_to_object(tag), {light_proxy_class(), light_copy_proxy_class()}) ? 1 : 0;
}
std::uint8_t is_instance_handle(std::uint32_t tag) {
    return of_any(handle_to_object(tag), {instance_class(), instance_class_b()}) ? 1 : 0;
}
std::uint32_t proxy_target_ref(const std::uint32_t* tag) {
    return proxy_target(*tag);
}
std::uint32_t proxy_target_of_object(const persistent_object* object) {
    return is_occurrence(object) ? target_word(object) : 0;
}
std::uint32_t proxy_resolve_ptr(std::uint32_t, std::uint32_t) {
    return 0;
}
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
std::uint32_t owner_handle(std::uint32_t tag) {
    const persistent_object* object = handle_to_object(tag);
    if (!is_occurrence(object)) return 0;
    const persistent_object* instance = proxy_instance_object(object);
    return instance == nullptr ? 0 : object_handle_peek(const_cast<persistent_object*>(instance));
}
std::uint32_t path_key_of(std::uint32_t) {
    return 0;
}
const char* name_of_checked(std::uint32_t tag) {
    if (!is_instance_handle(tag))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u has no name", tag);
    return "";
}
std::int32_t type_of_handle(std::uint32_t tag) {
    return entity_type(tag);
}
void entity_occurrences(std::uint32_t, std::int32_t* count_out, std::uint32_t** tags_out) {
    *count_out = 0;
    *tags_out = nullptr;
}
void occurrence_under_root_a(std::uint32_t, std::uint32_t) {}
void occurrence_under_root_b(std::uint32_t, std::uint32_t) {}
void occurrence_entity_changed(std::uint32_t) {}
void occurrence_entity_added(std::uint32_t) {}
std::int32_t entity_class_index_get(std::uint32_t tag) {
    return entity_type(tag) + 1;
}

// ---- Placements -----------------------------------------------------------------------------

const placement_matrix* placement_of(std::uint32_t tag) {
    const placement_source_fn source = proxies_state.placement_source;
    return source == nullptr ? nullptr : source(tag);
}
placement_source_fn placement_source_install(placement_source_fn source) {
    const placement_source_fn previous = proxies_state.placement_source;
    proxies_state.placement_source = source;
    return previous;
}

// The three forward forms of a placement: a point (R p + t) / s, a vector R v times a factor.
static void placed_point(const placement_matrix& p, const double* point, double* out) {
    const double* m = p.element;
    const double x = point[0], y = point[1], z = point[2];
    out[0] = (m[0] * x + m[1] * y + m[2] * z + m[3]) / m[15];
    out[1] = (m[4] * x + m[5] * y + m[6] * z + m[7]) / m[15];
    out[2] = (m[8] * x + m[9] * y + m[10] * z + m[11]) / m[15];
}
static void placed_vector(const placement_matrix& p, const double* vector, double factor,
                          double* out) {
    const double* m = p.element;
    const double x = vector[0], y = vector[1], z = vector[2];
    out[0] = (m[0] * x + m[1] * y + m[2] * z) * factor;
    out[1] = (m[4] * x + m[5] * y + m[6] * z) * factor;
    out[2] = (m[8] * x + m[9] * y + m[10] * z) * factor;
}
static void copy3(const double* from, double* to) {
    for (std::int32_t k = 0; k < 3; ++k) to[k] = from[k];
}

void transform_point_by_placement(const double* point, std::uint32_t tag, double* out) {
    const placement_matrix* placement = placement_of(tag);
    if (placement == nullptr)
        copy3(point, out);
    else
        placed_point(*placement, point, out);
}
void transform_point_by_placement_ref(const double* point, const std::uint32_t* tag, double* out) {
    transform_point_by_placement(point, *tag, out);
}
void transform_point_by_attribute_placement(const double* point, const persistent_object* object,
                                            double* out) {
    transform_point_by_placement(point, object == nullptr ? 0 : target_word(object), out);
}
void transform_vector_by_placement(const double* vector, std::uint32_t tag, double* out) {
    const placement_matrix* placement = placement_of(tag);
    if (placement == nullptr)
        copy3(vector, out);
    else
        placed_vector(*placement, vector, 1.0, out);
}
void transform_vector_by_placement_b(const double* vector, std::uint32_t tag, double* out) {
    const placement_matrix* placement = placement_of(tag);
    if (placement == nullptr)
        copy3(vector, out);
    else
        placed_vector(*placement, vector, placement->element[15], out);
}
void transform_vector_by_placement_b_ref(const double* vector, const std::uint32_t* tag,
                                         double* out) {
    transform_vector_by_placement_b(vector, *tag, out);
}
void transform_vector_by_placement_copy(const double* vector, std::uint32_t tag, double* out) {
    transform_vector_by_placement(vector, tag, out);
}
void scale_length_by_placement(double length, std::uint32_t tag, double* out) {
    const placement_matrix* placement = placement_of(tag);
    *out = placement == nullptr ? length : length / placement->element[15];
}
void scale_length_by_placement_ref(const double* length, const std::uint32_t* tag, double* out) {
    scale_length_by_placement(*length, *tag, out);
}
void scale_length_by_attribute_placement(double length, const persistent_object* object,
                                         double* out) {
    scale_length_by_placement(length, object == nullptr ? 0 : target_word(object), out);
}
void homogeneous_point_transform_placed(const double* point, std::uint32_t instance, double* out) {
    const double w = point[3];
    const double plain[3] = {point[0] / w, point[1] / w, point[2] / w};
    double placed[3];
    transform_point_by_placement(plain, instance, placed);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = placed[k] * w;
    out[3] = w;
}
void definition_to_instance_transform(const double* point, std::uint32_t tag, double* out) {
    transform_point_by_placement(point, tag, out);
}
void instance_transform_apply(const double* point, std::uint32_t tag, double* out) {
    transform_point_by_placement(point, tag, out);
}
void frame_axes_by_placement(const double* vector, std::uint32_t tag, double* out) {
    transform_vector_by_placement(vector, tag, out);
}
void third_tag_transform(const double* vector, std::uint32_t tag, double* out) {
    transform_vector_by_placement(vector, tag, out);
}
void instance_placement_matrix_of(std::uint32_t tag, placement_matrix* out) {
    const placement_matrix* placement = placement_of(tag);
    if (placement == nullptr) report_error(__FILE__, __LINE__, "%u has no placement", tag);
    *out = *placement;
    const double s = out->element[15];
    for (std::int32_t row = 0; row < 3; ++row) out->element[4 * row + 3] /= s;
    out->element[15] = 1.0;
}

// ---- The kernel tag index: no kernel object is indexed yet ---------------------------------
void entity_of_kernel_tag(const std::int32_t*, std::uint32_t* tag_out) {
    *tag_out = 0;
}
void entity_of_kernel_tag_or_warn(std::int32_t kernel_tag, std::uint32_t* tag_out) {
    *tag_out = 0;
    report_error(__FILE__, __LINE__, "kernel tag %d names no entity", kernel_tag);
}
void kernel_tag_index_insert(const std::int32_t*, const std::uint32_t*) {}
void kernel_tag_index_remove(std::int32_t kernel_tag) {
    report_error(__FILE__, __LINE__, "kernel tag %d names no entity", kernel_tag);
}
void kernel_tag_index_move(kernel_tag_move) {}

// ---- Insertion and class-64 membership: no group keeps members yet -------------------------
bool typed_handle_test(std::uint32_t) {
    return true;
}
void insert_with_recovery(std::uint32_t, std::uint32_t, std::int32_t) {}
std::uint8_t insert_by_kind(std::uint32_t, std::uint32_t) {
    return 0;
}
bool entity_insertable(std::uint32_t) {
    return false;
}
bool is_complete(std::uint32_t) {
    return true;
}
void class64_member_remove(std::uint32_t, std::uint32_t) {}
void class64_group_insert(std::uint32_t, std::uint32_t, std::int32_t) {}
void class64_register(const std::uint32_t*) {}
bool class64_member_allowed(std::int32_t) {
    return false;
}
void collect_named_attributes(named_attributes_request request) {
    *request.count_out = 0;
    *request.tags_out = nullptr;
}
void kernel_related_entities(std::uint32_t, std::int32_t, std::uint32_t** tags_out,
                             std::int32_t* count_out) {
    *tags_out = nullptr;
    *count_out = 0;
}

// ---- Instances as the model files read them -------------------------------------------------
// Flag words are kept per tag as they are written; no kernel tag has an entity in any context.
static constinit struct {
    std::vector<std::pair<std::uint32_t, std::int32_t>> flag_words;  // tag, word
} instance_pending;

std::int32_t instance_flag_word(std::uint32_t tag) {
    for (const auto& [held, word] : instance_pending.flag_words)
        if (held == tag) return word;
    return 0;
}
void instance_flag_word_set(std::uint32_t tag, std::int32_t word) {
    for (auto& [held, kept] : instance_pending.flag_words)
        if (held == tag) {
            kept = word;
            return;
        }
    instance_pending.flag_words.emplace_back(tag, word);
}
void entity_of_kernel_tag_in_context(const std::int32_t*, const std::int32_t*,
                                     std::uint32_t* entity_out) {
    *entity_out = 0;
}

// Entity-level answers that involve the kernel: the related kernel entities of an entity as an
// array or a visit, the entity of the item one step up, the end points and circle record of a
// kernel edge, the test that an entity's items are all distinct, the texts of message codes for the
// graphic definitions, the density factors, the module's values and marker attributes, and the
// release of a definition name.
#include <algorithm>
#include <cstdio>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "archive/entries.h"
#include "archive/listings.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "graphics/display/display_list_file.h"
#include "graphics/text_views/graphic_definitions.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "objdb/objdb.h"
#include "occurrence/instance_display.h"
#include "occurrence/occurrence.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/message_codes.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t CIRCLE_RECORD = 5;
constexpr std::int32_t CURVE_FRAME_OPERATION = 7;  // the kernel status operation of a frame record
constexpr std::int32_t VISIT_BLOCK = 100;          // kernel list items read at a time
constexpr std::int32_t CENTRE_MODE_MIDDLE = 2;
constexpr std::int32_t CENTRE_MODE_CENTRE = 3;
constexpr double WHOLE_TURN = 2.0 * std::numbers::pi;

bool is_kernel_edge(std::uint32_t entity) {
    const entity_tag tag = entity;
    return entity_class_code(&tag) == CLASS_COMPOUND.value &&
           entity_subtype_code(&tag) == COMPOUND_KIND_MEMBER;
}

// The entity's kernel items (both kinds) in a new integer list, and its length.
std::int32_t items_list(std::uint32_t entity, kernel_object_holder& list) {
    kernel_list_create_checked(KERNEL_LIST_INTS, &list.tag);
    put_entity_items_in_list(entity, list.tag);
    put_entity_items_in_list_b(entity, list.tag);
    std::int32_t count = 0;
    kernel_list_length_checked(list.tag, &count);
    return count;
}

template <typename Visit>
void visit_items(std::uint32_t entity, Visit&& visit) {
    kernel_object_holder list;
    const std::int32_t count = items_list(entity, list);
    std::int32_t block[VISIT_BLOCK];
    for (std::int32_t first = 1; first <= count; first += VISIT_BLOCK) {
        const std::int32_t n = std::min(VISIT_BLOCK, count - first + 1);
        kernel_list_ints_get_checked(list.tag, first, n, block);
        for (std::int32_t k = 0; k < n; ++k) visit(static_cast<std::uint32_t>(block[k]));
    }
}
}  // namespace

void kernel_entity_list_to_array(std::int32_t tag, std::int32_t kind, std::int32_t** array_out,
                                 std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    kernel_object_holder list;
    std::int32_t count = 0;
    kernel_entity_list_of_kind_checked(tag, kind, &list.tag, &count);
    if (count <= 0) return;
    auto* array = static_cast<std::int32_t*>(mem_alloc(4 * count));
    kernel_list_tags_get_checked(list.tag, 1, count, array);
    *array_out = array;
    *count_out = count;
}

void visit_entity_list(const std::uint32_t* entity, kernel_item_visit_fn visit,
                       std::int32_t* record) {
    visit_items(*entity, [&](std::uint32_t item) { visit(&item); });
    record[0] = 0;
}

void visit_entity_list_with_data(std::uint32_t entity, kernel_item_data_fn visit,
                                 std::int32_t data) {
    visit_items(entity, [&](std::uint32_t item) { visit(item, data); });
}

std::uint32_t entity_related_entity(std::uint32_t entity) {
    const std::int32_t tag = entity_kernel_tag(entity);
    if (tag == 0 || tag == -1) return 0;
    std::int32_t related = 0;
    if (kernel_entity_ref_a(tag, &related) != 0 || related == 0) return 0;
    const std::int32_t context = static_cast<std::int32_t>(entity);
    std::uint32_t found = 0;
    entity_of_kernel_tag_in_context(&related, &context, &found);
    return found;
}

std::int32_t collect_entity_item_tags(const std::uint32_t* kernel_tag) {
    const std::int32_t tag = static_cast<std::int32_t>(*kernel_tag);
    std::int32_t counts[2] = {0, 0};
    std::int32_t* arrays[2] = {nullptr, nullptr};
    if (kernel_entity_items_a(tag, &counts[0], &arrays[0]) != 0) counts[0] = 0;
    if (kernel_entity_items_b(tag, &counts[1], &arrays[1]) != 0) counts[1] = 0;
    std::vector<std::int32_t> items;
    for (int k = 0; k < 2; ++k) {
        if (arrays[k] == nullptr) continue;
        items.insert(items.end(), arrays[k], arrays[k] + counts[k]);
        mem_free(arrays[k]);
    }
    std::unordered_set<std::int32_t> keys;
    for (const std::int32_t item : items) {
        std::int32_t key = 0;
        if (kernel_entity_key_get(item, &key) != 0) continue;
        if (!keys.insert(key).second) return 0;
    }
    return 1;
}

void get_entity_centre(std::uint32_t entity, const std::int32_t* mode, double* start_out,
                       double* end_out, double* reference_out) {
    if (!is_kernel_edge(entity)) return;
    const std::uint32_t tag = entity;
    std::int32_t closed = 0;
    get_entity_edge_code_flag_p(&tag, &closed);
    const std::int32_t kind = get_entity_kind_code_p(&tag);
    if (*mode == CENTRE_MODE_CENTRE || closed != 0) {
        double end[3];
        if (kind == KERNEL_CIRCLE || kind == KERNEL_ELLIPSE)
            get_entity_geometry_part_a_p(&tag, start_out);
        else
            get_entity_end_points_p(&tag, start_out, end);
        std::copy(start_out, start_out + 3, end_out);
    } else {
        get_entity_end_points_p(&tag, start_out, end_out);
    }
    for (int k = 0; k < 3; ++k)
        reference_out[k] = *mode == CENTRE_MODE_MIDDLE && kind == KERNEL_LINE
                               ? 0.5 * (start_out[k] + end_out[k])
                               : end_out[k];
}

void get_entity_frame_record(std::uint32_t entity, std::int32_t* kind_out, double* geometry_out) {
    kind_out[0] = CIRCLE_RECORD;
    const std::uint32_t tag = entity;
    std::int32_t kind = 0;
    double centre[3], axis[3], direction[3], radius = 0.0, second = 0.0;
    get_entity_geometry(&tag, &kind, centre, axis, direction, &radius, &second);
    double axes[9];
    frame_from_normal(axis, axes);
    double local_centre[3];
    for (int a = 0; a < 3; ++a)
        local_centre[a] =
            axes[3 * a] * centre[0] + axes[3 * a + 1] * centre[1] + axes[3 * a + 2] * centre[2];
    std::int32_t closed = 0;
    get_entity_edge_code_flag_p(&tag, &closed);
    double t0 = 0.0, t1 = WHOLE_TURN;
    if (closed == 0) {
        // The angles of the two end points about the centre, in the circle's frame.
        double ends[6];
        get_entity_end_points_p(&tag, ends, ends + 3);
        double angles[2];
        for (int e = 0; e < 2; ++e) {
            double local[2];
            for (int a = 0; a < 2; ++a) {
                const double* p = ends + 3 * e;
                local[a] = axes[3 * a] * p[0] + axes[3 * a + 1] * p[1] + axes[3 * a + 2] * p[2] -
                           local_centre[a];
            }
            angle_of_vector_2d(&local[1], &local[0], &angles[e]);
        }
        t0 = angles[0];
        t1 = angles[1] < angles[0] ? angles[1] + WHOLE_TURN : angles[1];
    }
    geometry_out[0] = t0;
    geometry_out[1] = t1;
    std::copy(local_centre, local_centre + 3, geometry_out + 2);
    geometry_out[5] = radius;
    // The frame stored transposed: its rows hold the x, y and z components of the three axes.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) geometry_out[6 + 3 * r + c] = axes[3 * c + r];
}

void compound_curve_geometry_load(std::uint32_t entity, std::int32_t*, double* geometry_out,
                                  std::int32_t* status_out) {
    *status_out = 0;
    switch (get_entity_kind_code(entity)) {
        case KERNEL_LINE:
            // The line layout: the parameter runs from 0 at the start to 1 at the end.
            geometry_out[0] = 0.0;
            geometry_out[1] = 1.0;
            get_entity_end_points(entity, geometry_out + 2, geometry_out + 5);
            return;
        case KERNEL_CIRCLE: {
            std::int32_t record_kind = 0;
            get_entity_frame_record(entity, &record_kind, geometry_out);
            return;
        }
        default:
            // A record of a member answers as an arc or a line; an ellipse or a free-form curve
            // is evaluated from the kernel instead.
            *status_out = COMPOUND_CURVE_OTHER_KIND;
            return;
    }
}

std::int32_t entity_curve_frame_record(std::uint32_t entity, curve_kind_record* kind_out,
                                       curve_data_record* geometry_out, std::int32_t* status_out) {
    kernel_status_operation_set(CURVE_FRAME_OPERATION);
    const std::int32_t kind = get_entity_kind_code(entity);
    kernel_curve_record edge{};
    edge.entity = entity_kernel_tag(entity);
    kernel_curve_data_load(&edge);
    *status_out = 0;
    switch (kind) {
        case KERNEL_LINE:
            line_segment_data(&entity, kind_out, geometry_out);
            return 0;
        case KERNEL_CIRCLE: {
            *kind_out = {};
            *geometry_out = {};
            double circle[15];
            get_entity_frame_record(entity, kind_out->words, circle);
            geometry_out->t0 = circle[0];
            geometry_out->t1 = circle[1];
            std::copy(circle + 2, circle + 5, geometry_out->centre);
            geometry_out->radii[0] = geometry_out->radii[1] = circle[5];
            std::copy(circle + 6, circle + 15, geometry_out->frame);
            return 0;
        }
        case KERNEL_ELLIPSE:
            conic_arc_data(&entity, kind_out, geometry_out);
            return 0;
        default:
            *status_out = CURVE_FRAME_OTHER_KIND;
            return 0;
    }
}

void message_code_text(const std::int32_t* code, counted_string* text_out) {
    char text[COUNTED_STRING_CAPACITY + 1];
    const char* registered = message_text_for_code(*code);
    if (*code == DEFINITION_FILE_MISSING)
        std::snprintf(text, sizeof text, "%s", "The facet file of the definition is missing");
    else if (*code == ARCHIVE_VERSION_15)
        std::snprintf(text, sizeof text, "%s", "The definition library is of an older version");
    else if (registered != nullptr)
        std::snprintf(text, sizeof text, "%s", registered);
    else
        std::snprintf(text, sizeof text, "Message code %d", static_cast<int>(*code));
    // At most the string's characters: the terminator stays inside the string's own room.
    counted_set(*text_out, text);
}

std::int32_t code_equals_641061(const std::int32_t* code) {
    return *code == DEFINITION_NOT_LOADED ? 1 : 0;
}

std::int32_t density_unit_factors_get(double* per_cubic_inch, double* per_cubic_foot,
                                      double* per_cubic_centimetre) {
    *per_cubic_inch = 27679.899962366486;
    *per_cubic_foot = 16.01846062636949;
    *per_cubic_centimetre = 1000.0;
    return 0;
}

void kernel_unit_factors(double* factors_out) {
    density_unit_factors_get(&factors_out[0], &factors_out[1], &factors_out[2]);
}

// The default density is the session's choice of unit kind and value for bodies that carry no
// density of their own (attribute 8004). No setting of this system chooses one, so the pair stays
// as the module starts it, no unit and 0, and a body without a density reads that value.
namespace {
struct DefaultDensity {
    std::int32_t kind = 0;
    double value = 0.0;
};
constinit DefaultDensity default_density;
}  // namespace

void default_density_get(std::int32_t* kind_out, double* value_out) {
    *kind_out = default_density.kind;
    *value_out = default_density.value;
}
void kernel_default_density_value(double* value_out) {
    *value_out = default_density.value;
}

// The display index a kernel object gets when its entity names none: the first, the index of the
// plain display that every drawing has.
void kernel_display_index_default(std::int32_t* index_out) {
    *index_out = 1;
}

// ---- Listing settings and member numbers
// ---------------------------------------------------------

void occurrence_settings_apply(const std::uint32_t* container_id) {
    entity_tag listing = 0;
    current_settings_load(&listing);
    const std::uint32_t container = *container_id != 0 ? *container_id : current_container();
    const std::uint32_t owner = container_owner_handle(container);
    if (owner != 0) occurrence_tree_update(owner);
}

std::int32_t container_numbers_compare(const entity_tag* first, const entity_tag* second,
                                       std::int32_t* result_out) {
    entity_tag listing = 0;
    current_settings_load(&listing);
    std::int32_t a = 0, b = 0;
    (void)listing_number_get(*first, &a);
    (void)listing_number_get(*second, &b);
    if (a == 0 || b == 0)
        *result_out = a == 0 && b == 0 ? NUMBERS_NONE
                      : a == 0         ? NUMBERS_FIRST_LATER
                                       : NUMBERS_FIRST_EARLIER;
    else
        *result_out = b < a ? NUMBERS_FIRST_LATER : a < b ? NUMBERS_FIRST_EARLIER : NUMBERS_EQUAL;
    return a != 0 && b != 0 ? a : 0;
}

// ---- Module values ------------------------------------------------------------------------------

namespace {
struct ModuleValues {
    std::int32_t error_code = 0;  // a density unit code: 1 to 3 name a factor
    double error_value = 0.0;     // the value that goes with it
    double value = 0.0;           // the module's double
    std::int32_t word = 0;        // the module's word
};
constinit ModuleValues module_values;
}  // namespace

void get_error_state_values(std::int32_t* code_out, double* value_out) {
    *code_out = module_values.error_code;
    *value_out = module_values.error_value;
}
void module_double_get(double* value_out) {
    *value_out = module_values.value;
}
void module_word_get(std::int32_t* word_out) {
    *word_out = module_values.word;
}
void error_state_values_set(std::int32_t code, double value) {
    module_values.error_code = code;
    module_values.error_value = value;
}
void module_double_set(double value) {
    module_values.value = value;
}
void module_word_set(std::int32_t word) {
    module_values.word = word;
}

// ---- Marker attributes and definition names -----------------------------------------------------

namespace {
constexpr attribute_key MARKER_A = attribute_key_make_plain(910, 1, VALUE_TYPE_INT32);
constexpr attribute_key MARKER_B = attribute_key_make_plain(911, 1, VALUE_TYPE_INT32);
constexpr attribute_key HOOK = attribute_key_make_plain(912, 1, VALUE_TYPE_INT32);
constexpr std::int32_t PLACED_DEFINITION_TEMPLATE = 1;  // subtype that keeps no use of its own
constexpr std::int32_t USE_TAKE_ONE_OFF = 2;

bool has_value(std::uint32_t entity, attribute_key key) {
    const entity_tag tag = entity;
    return attr_value_count(&tag, &key) > 0;
}

// The definition name of a placed definition (its first definition key) as a key; false when it
// has none or it is longer than a definition's name can be.
bool definition_name_of(entity_tag entity, definition_key* key_out) {
    char name[DEFINITION_NAME_CAPACITY];
    std::int32_t length = 0;
    entity_bytes_get_resolved(&entity, &length, name);
    if (length <= 0 || length > DEFINITION_NAME_SIZE) return false;
    *key_out = {};
    key_out->length = length;
    std::copy(name, name + length, key_out->name);
    return true;
}

// A name text names the key's definition when the stored lengths and the bytes agree; a text
// longer than a definition's name names none.
bool names_key(const char* name, std::int32_t length, const definition_key& key) {
    return length > 0 && length == key.length && length <= DEFINITION_NAME_SIZE &&
           std::equal(name, name + length, key.name);
}
bool same_name(const definition_key& a, const definition_key& b) {
    return names_key(a.name, a.length, b);
}

// The placement's property word: 0 for placed definitions of a model whose placements carry no
// display properties.
std::int32_t property_word(entity_tag placement) {
    if ((entity_type_flag_word(CLASS_PLACED_DEFINITION.value) & TYPE_FLAG_PROPERTY_CLASS) == 0)
        return 0;
    return entity_property_get_d(&placement);
}
}  // namespace

void definition_placements_mark(const definition_key* key, const std::uint32_t* reference) {
    const std::int32_t class_code = CLASS_PLACED_DEFINITION.value;
    const attribute_key owner = attribute_key_table[KEY_SLOT_OWNER];
    const attribute_key inverse = attribute_key_inverse(owner);
    const std::int32_t one = 1;
    entity_tag cursor = 0;
    for (class_iter_next_current_model(&class_code, &cursor); cursor != 0;
         class_iter_next_current_model(&class_code, &cursor)) {
        definition_key first{};
        if (property_word(cursor) != 0 || !definition_name_of(cursor, &first) ||
            !same_name(first, *key))
            continue;
        attr_append_refs_wrap(&cursor, &owner, &inverse, &one, reference);
        const auto word = static_cast<std::int32_t>(cursor);
        display_file_put_word(&word);
    }
}

std::int32_t entity_has_definition_key(const std::uint32_t* entity, const definition_key* key) {
    char name[DEFINITION_NAME_CAPACITY];
    std::int32_t length = 0;
    for (std::int32_t position = 1; definition_key_at(entity, &position, &length, name) != 0;
         ++position)
        if (names_key(name, length, *key)) return 1;
    return 0;
}

std::uint32_t kernel_marker_key_a() {
    return MARKER_A;
}
std::uint32_t kernel_marker_key_b() {
    return MARKER_B;
}
std::uint32_t kernel_hook_key() {
    return HOOK;
}

std::int32_t entity_has_either_attribute(std::uint32_t entity) {
    return has_value(entity, MARKER_A) || has_value(entity, MARKER_B) ? 1 : 0;
}

std::int32_t entity_attribute_hook(std::uint32_t entity) {
    if (!has_value(entity, HOOK)) return 0;
    std::uint32_t related = 0;
    table_node_reference_first(&entity, &related);
    return 0;
}

std::int32_t definition_name_release(std::uint32_t entity) {
    definition_key key{};
    if (!definition_name_of(entity, &key)) return 0;
    const std::int32_t class_code = CLASS_PLACED_DEFINITION.value;
    bool named_elsewhere = false;
    entity_tag cursor = 0;
    for (class_iter_next_current_model(&class_code, &cursor); cursor != 0 && !named_elsewhere;
         class_iter_next_current_model(&class_code, &cursor)) {
        definition_key other{};
        named_elsewhere = cursor != entity &&
                          entity_subtype_code(&cursor) != PLACED_DEFINITION_TEMPLATE &&
                          definition_name_of(cursor, &other) && same_name(other, key);
    }
    const std::int32_t operation = USE_TAKE_ONE_OFF;
    const std::int32_t uses = graphic_definition_reference(&key, &operation);
    if (!named_elsewhere && uses == 0) remove_graphic_definition(&key);
    return 0;
}

// A group given a new kernel object gets a member, in the group's colour, for each face (relation
// 5004) and then each edge (relation 5002) of that object that has no entity yet; members the
// object already has keep theirs. The status is the kernel's code of an item query that failed, 0
// otherwise.
void group_members_rebuild(const std::uint32_t* group, const std::int32_t* kernel_object,
                           std::int32_t* status_out) {
    *status_out = 0;
    entity_tag group_tag = *group;
    const std::int32_t colour = entity_property_get_d(&group_tag);
    using items_fn = std::int32_t (*)(kernel_tag, std::int32_t*, std::int32_t**);
    const std::pair<items_fn, std::int32_t> relations[] = {
        {kernel_entity_items_b, COMPOUND_CLASS_MEMBER},
        {kernel_entity_items_a, COMPOUND_KIND_MEMBER}};
    for (const auto& [items, subtype] : relations) {
        std::int32_t count = 0;
        std::int32_t* related = nullptr;
        if (const std::int32_t error = items(*kernel_object, &count, &related); error != 0) {
            *status_out = error;
            return;
        }
        for (std::int32_t k = 0; k < count; ++k) {
            std::uint32_t known = 0;
            (void)entity_of_kernel_tag(&related[k], &known);
            entity_tag member = 0;
            if (known == 0) class70_create_coloured(subtype, colour, related[k], &member);
        }
        if (related != nullptr) mem_free(related);
    }
}

// ---- Kernel bodies to compound entities ---------------------------------------------------------

namespace {
using item_maker = void (*)(std::int32_t subtype, std::int32_t colour, std::int32_t kernel_tag,
                            entity_tag* tag_out);
constexpr std::int32_t FACE_MEMBER = 2;
constexpr std::int32_t EDGE_MEMBER = 3;
constexpr std::int32_t BODY_ENTITY = 0;

// What the new entities take from the entity their body came from.
struct SourceValues {
    std::int32_t first_property;
    std::int32_t property_a;
    std::int32_t property_b;
    std::int32_t display_word_a;
    std::int32_t display_word_b;
};

std::int32_t body_items_transfer(std::uint32_t entity, std::int32_t body, item_maker make) {
    const entity_tag source = entity;
    const SourceValues saved = {entity_property_get_d(&source), entity_property_get_a(&source),
                                entity_property_get_b(&source), entity_display_word_a_get(entity),
                                entity_display_word_b_get(entity)};
    kernel_object_holder faces, edges;
    std::vector<std::int32_t> items;
    const bool finished = guard_section(GUARD_JUMP, [&] {
        std::int32_t face_count = 0, edge_count = 0;
        kernel_entity_list_of_kind_checked(body, KERNEL_FACE, &faces.tag, &face_count);
        kernel_entity_list_of_kind_checked(body, KERNEL_EDGE, &edges.tag, &edge_count);
        items.resize(static_cast<std::size_t>(face_count + edge_count));
        if (face_count > 0) kernel_list_tags_get_checked(faces.tag, 1, face_count, items.data());
        if (edge_count > 0)
            kernel_list_tags_get_checked(edges.tag, 1, edge_count, items.data() + face_count);
        for (std::int32_t k = 0; k < face_count + edge_count; ++k) {
            entity_tag made = 0;
            make(k < face_count ? FACE_MEMBER : EDGE_MEMBER, saved.first_property, items[k], &made);
            entity_aux_property_get(made, &saved.property_a);
            entity_property8_set_ref(&made, &saved.property_b);
            entity_property3_set_ref(&made, &saved.display_word_a);
            entity_property4_set_ref(&made, &saved.display_word_b);
        }
    });
    return finished ? 0 : last_error_code() - KERNEL_ERROR_FACILITY;
}
}  // namespace

std::int32_t body_items_to_entities(std::uint32_t entity, const std::int32_t* body,
                                    std::int32_t* status_out) {
    *status_out = body_items_transfer(entity, *body, class70_create_coloured);
    return *status_out;
}

std::int32_t body_items_to_entities_b(std::uint32_t entity, std::int32_t body) {
    return body_items_transfer(entity, body, class70_create_restored);
}

std::int32_t body_entity_with_items(const std::int32_t* body, std::uint32_t* entity_out) {
    entity_tag made = 0;
    class70_create_restored(BODY_ENTITY, 0, *body, &made);
    *entity_out = made;
    const std::int32_t status = body_items_to_entities_b(made, *body);
    return check_kernel_status(&status);
}

// Small routines of the solid-feature engine for its callers: the parameter slots of a feature's
// definition and the references of their items, and kernel lists of lists (lists whose entries
// are further lists) read flat or deleted with what they hold, the stored mode object, and the
// circles the engine draws with the marking of what they bring.
#include <cmath>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"

#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "objdb/container_references.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace {

// Serves callers of the solid engine with small independent jobs: one stored mode object, the
// parameter slots of a definition, kernel lists of lists, and circles. The mode operations share
// one static state, so a create has to come before a set or a get. The slot table is the common
// ground of the two parameter routines, where a slot of 0 means that the feature has no such
// parameter. The flattening routines return mem_alloc arrays that the caller owns, null when there
// is nothing to return.
std::int32_t* helpers_array(const std::vector<std::int32_t>& values) {
    if (values.empty()) return nullptr;
    auto* array = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(values.size() * sizeof(std::int32_t))));
    for (std::size_t k = 0; k < values.size(); ++k) array[k] = values[k];
    return array;
}

// The stored mode object's class and key, defined on first use, and the object of the last create.
constexpr const char* stored_mode_class_name = "solid_stored_mode";
constexpr const char* stored_mode_attribute_name = "mode_value";
// The class and key stay once they are defined; the object is remembered by id, not by pointer, so
// each use looks it up again and can notice that it is gone.
struct StoredModeState {
    class_id cls = CLASS_NONE;
    attr_key key = ATTR_KEY_NONE;
    std::uint32_t object = 0;
};
constinit StoredModeState stored_mode_state;

void stored_mode_define() {
    StoredModeState& m = stored_mode_state;
    // The class serves as the sign that the definition was done, so later creates return here.
    if (m.cls != CLASS_NONE) return;
    m.cls = class_by_name(stored_mode_class_name);
    // The class may already be known by its name; then only the key is fetched, and the attribute
    // is not defined a second time.
    if (m.cls == CLASS_NONE) {
        m.cls = class_define(stored_mode_class_name, CLASS_NONE, 1);
        attr_define(m.cls, stored_mode_attribute_name, ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    m.key = attr_key_by_name(m.cls, stored_mode_attribute_name);
}

// The stored mode object while it is live and still of its class, else null.
persistent_object* stored_mode_object() {
    const StoredModeState& m = stored_mode_state;
    persistent_object* object = object_at_checked(m.object);
    // The class is compared because the id alone does not prove that the object found is still the
    // one created.
    return object != nullptr && object->class_id == m.cls ? object : nullptr;
}

persistent_object* stored_mode_object_required(std::int32_t operation) {
    persistent_object* object = stored_mode_object();
    if (object == nullptr)
        report_error(__FILE__, __LINE__, "mode value operation %d: no stored mode object",
                     operation);
    return object;
}

}  // namespace

void mode_value_op(std::int32_t operation, std::int32_t* value) {
    StoredModeState& m = stored_mode_state;
    switch (operation) {
        case STORED_MODE_CREATE: {
            // The class must exist before the object; this is the only operation that defines it.
            stored_mode_define();
            persistent_object* object = object_create(m.cls);
            object_barrier(object);
            m.object = object_id(object);
            return;
        }
        case STORED_MODE_SET:
            attr_int_set(stored_mode_object_required(operation), m.key, *value);
            return;
        case STORED_MODE_GET:
            *value = attr_int_get(stored_mode_object_required(operation), m.key);
            return;
        case STORED_MODE_DELETE:
            // Deleting is allowed when the object is already gone, unlike set and get, which
            // report an error then. The id is cleared in both cases.
            if (persistent_object* object = stored_mode_object()) object_delete(object);
            m.object = 0;
            return;
        default:
            report_error(__FILE__, __LINE__, "unknown mode value operation %d", operation);
    }
}

void parameter_slots_get(std::int32_t slots[SOLID_OP_SLOTS], const persistent_object* node) {
    // The slots are cleared first, so a null node, a node without a definition and a sub-kind
    // without a table all give five zeros.
    for (std::int32_t k = 0; k < SOLID_OP_SLOTS; ++k) slots[k] = 0;
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    const std::int32_t sub_kind = solid_definition_sub_kind(definition);
    // Taper angle, wall offset 1, wall offset 2, extent 1, extent 2.
    static constexpr std::int32_t group1[SOLID_OP_SLOTS] = {43, 41, 42, 39, 40};
    static constexpr std::int32_t group2[SOLID_OP_SLOTS] = {0, 47, 48, 45, 46};
    // A zero marks a parameter that this kind does not have: for sub-kind 300 only the two wall
    // offsets, 27 and 28, are given.
    static constexpr std::int32_t path[SOLID_OP_SLOTS] = {0, 27, 28, 0, 0};
    static constexpr std::int32_t tube[SOLID_OP_SLOTS] = {0, 0, 0, 21, 22};
    const std::int32_t* words = solid_sub_kind_is_group1(sub_kind)   ? group1
                                : solid_sub_kind_is_group2(sub_kind) ? group2
                                : sub_kind == 300                    ? path
                                : sub_kind == 400                    ? tube
                                                                     : nullptr;
    if (words == nullptr) return;
    for (std::int32_t k = 0; k < SOLID_OP_SLOTS; ++k) slots[k] = words[k];
}

message_code parameter_references_set(const persistent_object* node, const solid_op_state* state) {
    std::int32_t slots[SOLID_OP_SLOTS] = {};
    parameter_slots_get(slots, node);
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // The names must stand in the order of the slots, taper, wall offsets, extents, because the
    // loop pairs them by index.
    const char* names[SOLID_OP_SLOTS] = {state->taper_angle_name, state->thickness_names[0],
                                         state->thickness_names[1], state->extent_names[0],
                                         state->extent_names[1]};
    const std::uint32_t container = current_container();
    for (std::int32_t k = 0; k < SOLID_OP_SLOTS; ++k) {
        // A parameter without a slot or without a name is passed over, and its item keeps whatever
        // reference it had.
        if (slots[k] == 0 || names[k] == nullptr || names[k][0] == '\0') continue;
        persistent_object* item = object_ref(definition, slots[k]);
        if (item == nullptr) continue;
        const message_code code = item_set_reference(container, item, names[k]);
        // The first failure ends the loop; references set for earlier slots stay set.
        if (code != 0) return code;
    }
    return 0;
}

void list_of_lists_flatten_one(std::int32_t lists, std::int32_t position, std::int32_t* total,
                               std::int32_t* first_length, std::int32_t** values) {
    *total = 0;
    *first_length = 0;
    *values = nullptr;
    const std::vector<std::int32_t> outer = solid_op_list_words(lists);
    // Positions count from 1. One outside the list gives a total of 0 and a null array, the same
    // as an empty entry.
    if (position < 1 || position > static_cast<std::int32_t>(outer.size())) return;
    std::vector<std::int32_t> flat;
    const std::vector<std::int32_t> sublists =
        solid_op_list_words(outer[static_cast<std::size_t>(position - 1)]);
    for (std::size_t k = 0; k < sublists.size(); ++k) {
        const std::vector<std::int32_t> entries = solid_op_list_words(sublists[k]);
        // Only the first sublist's length is reported. For ((5, 6), (7)) the values are 5, 6, 7
        // with total 3 and first_length 2.
        if (k == 0) *first_length = static_cast<std::int32_t>(entries.size());
        flat.insert(flat.end(), entries.begin(), entries.end());
    }
    *total = static_cast<std::int32_t>(flat.size());
    *values = helpers_array(flat);
}

void list_of_lists_flatten_all(std::int32_t lists, std::int32_t* count, std::int32_t* total,
                               std::int32_t** lengths, std::int32_t* count2,
                               std::int32_t** lengths2, std::int32_t** values) {
    const std::vector<std::int32_t> outer = solid_op_list_words(lists);
    std::vector<std::int32_t> first_lengths, second_lengths, flat;
    for (const std::int32_t middle : outer) {
        const std::vector<std::int32_t> sublists = solid_op_list_words(middle);
        // The two length arrays let a caller cut the flat values up again. For the lists ((1, 2),
        // (3)) and ((4)), lengths is {2, 1}, lengths2 is {2, 1, 1}, and the values are 1, 2, 3, 4
        // with total 4.
        first_lengths.push_back(static_cast<std::int32_t>(sublists.size()));
        for (const std::int32_t inner : sublists) {
            const std::vector<std::int32_t> entries = solid_op_list_words(inner);
            second_lengths.push_back(static_cast<std::int32_t>(entries.size()));
            flat.insert(flat.end(), entries.begin(), entries.end());
        }
    }
    *count = static_cast<std::int32_t>(first_lengths.size());
    *lengths = helpers_array(first_lengths);
    *count2 = static_cast<std::int32_t>(second_lengths.size());
    *lengths2 = helpers_array(second_lengths);
    *total = static_cast<std::int32_t>(flat.size());
    *values = helpers_array(flat);
}

namespace {

// Whether the tag names a live kernel list (an entry of an integer list may be any number).
bool helpers_is_list(std::int32_t tag) {
    std::int32_t kind = 0;
    return solid_op_tag_live(tag) && kernel_entity_class(tag, &kind) == 0 &&
           (kind == KERNEL_LIST_INTS || kind == KERNEL_LIST_REALS || kind == KERNEL_LIST_TAGS);
}

}  // namespace

// Deletes from the inside out, because the tags of the inner lists can be read only while the
// outer ones exist. Entries that are not lists, such as faces, are left alone: the lists go, and
// the entities they name stay.
void list_of_lists_delete(std::int32_t lists) {
    for (std::int32_t sublist : solid_op_list_words(lists)) {
        if (!helpers_is_list(sublist)) continue;
        for (std::int32_t entry : solid_op_list_words(sublist))
            if (helpers_is_list(entry)) solid_op_tag_delete(&entry);
        solid_op_tag_delete(&sublist);
    }
    solid_op_tag_delete(&lists);
}

std::int32_t return_zero() {
    return 0;
}

void circle_entity_create(const double point[3], const double normal[3], double radius,
                          entity_tag* entity) {
    double unit[3] = {normal[0], normal[1], normal[2]};
    const double length = std::sqrt(unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2]);
    // A normal of (0, 0, 5) becomes (0, 0, 1). One no longer than the limit is left as it is,
    // which avoids dividing by a length of nearly zero.
    if (length > SOLID_OP_SHORT_NORMAL)
        for (double& c : unit) c /= length;
    double axes[9];
    frame_from_normal(unit, axes);
    entity_tag frame = 0;
    const std::int32_t first_two_axes = 3;
    (void)frame_entity_find_or_create_current(axes, &first_two_axes, &frame);
    // start angle, end angle, centre in the frame, radius
    double block[6] = {0.0, 6.283185307179586, 0.0, 0.0, 0.0, radius * SOLID_OP_PROBE_FALLBACK};
    // The arc is described in its own frame, so the centre is turned into that frame's axes; it
    // fills block[2] to block[4], between the angles and the radius.
    mat3_mul_vec(point, axes, block + 2);
    arc_entity_create(block, &frame, entity);
    // The frame may be one that existed before, so it goes through the same test as other entities
    // and is marked only when it is outside the set.
    entities_mark_outside_set(1, &frame);
}

void entities_mark_outside_set(std::int32_t count, const entity_tag* entities) {
    for (std::int32_t k = 0; k < count; ++k) {
        entity_tag entity = entities[k];
        // Zero tags are skipped, so callers may pass entities that were not made. Members of the
        // set are left unmarked.
        if (entity != 0 && set_member_find(entity) == 0) entity_mark_changed(&entity);
    }
}

// Point, direction and length values of nodes: what a feature reads from its parameter objects and
// from the links that end on other nodes or on kernel entities.
#include "model/features/node_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "archive/archive.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/containers.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/purge_refs.h"
#include "runtime/heap.h"
#include "services/features/curve_profiles.h"
#include "services/features/evaluator_inputs.h"
#include "services/shared/entity_values.h"

namespace {

// A direction shorter than this is left as it is rather than divided by its length.
constexpr double NODE_VALUE_NORMALISE_MINIMUM = 1e-12;
constexpr double NODE_VALUE_BOX_HALF = 0.5;
// Each point has three coordinates, so the buffer for value_points4_eval holds 12 doubles.
constexpr std::int32_t NODE_VALUE_BOX_POINTS = 4;

// The defaults of 1.0 leave lengths unscaled if unit_factors_get does not write them, since its
// result is ignored.
struct node_value_factors {
    double from_kernel = 1.0;
    double to_kernel = 1.0;
};
node_value_factors node_value_factors_get() {
    node_value_factors factors;
    (void)unit_factors_get(&factors.from_kernel, &factors.to_kernel);
    return factors;
}

void node_value_normalise(double direction[3]) {
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                    direction[2] * direction[2]);
    // This also keeps a zero vector from being divided by 0. A direction (0, 3, 4) has length 5
    // and becomes (0, 0.6, 0.8).
    if (length <= NODE_VALUE_NORMALISE_MINIMUM) return;
    for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
}

// The target of a link whose end node is live, sought in the identity of its first end; 0 when
// the end node is dead or the link names no entity there.
kernel_tag node_value_live_target(persistent_object* link) {
    const persistent_object* end = object_ref(link, LINK_END_NODE);
    if (end == nullptr || node_is_live(end) == 0) return 0;
    kernel_tag target = 0;
    link_target_find(link, link_first_end_identity_get(link), &target);
    return target;
}

bool node_value_is_parameter_node(const persistent_object* object) {
    const class_id parameters = parameter_node_class();
    // The class must be exactly this one; a derived class does not count. The CLASS_NONE test
    // keeps an object whose class id is also CLASS_NONE from passing as a parameter node.
    return object != nullptr && parameters != CLASS_NONE && object->class_id == parameters;
}

// The curve-feature kind of a node, from the parameter in its definition's kind word; 0 without.
std::int32_t node_value_curve_kind(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return 0;
    const persistent_object* kind = object_ref(definition, CURVE_DEFINITION_VARIANT);
    // The cast drops a fraction, so a stored 8.9 would read as kind 8.
    return kind == nullptr ? 0 : static_cast<std::int32_t>(param_value_get(kind));
}

// Used where point_node_eval takes its values from a node instead of a surface; without it the
// caller's old sizes and kind would remain.
void node_value_clear(double* first_size, double* second_size, std::int32_t* kind) {
    *first_size = 0.0;
    *second_size = 0.0;
    *kind = 0;
}

// The value a parameter node keeps, written as a value text that reads back as the same number
// whatever the process locale.
void node_value_text(double value, char (&text)[VALUE_TEXT_SIZE]) {
    // std::to_chars writes no terminator, so one byte is held back for the zero. It gives the
    // shortest text that reads back as the same double: 0.1 stays 0.1.
    const std::to_chars_result written = std::to_chars(text, text + VALUE_TEXT_SIZE - 1, value);
    *written.ptr = '\0';
}

// Match function for list removal: it compares object identity, not contents.
std::int32_t node_value_same_object(persistent_object* payload, persistent_object* value) {
    return payload == value ? 1 : 0;
}

}  // namespace

void parameter_value_get(persistent_object* object, double* out, std::int32_t* status) {
    *status = 0;
    if (node_value_is_parameter_node(object)) {
        // The evaluator runs before the value is read, because it may renew it. Its status goes to
        // the caller, and the stored value is read in either case.
        if (const node_value_fn evaluate = parameter_evaluator_get(object))
            evaluate(object, status);
        *out = object_double(object, PARAMETER_NODE_VALUE);
        // A parameter node's value goes out as stored, whereas the value of another object is
        // multiplied by to_kernel below.
        return;
    }
    *out = param_value_get(object) * node_value_factors_get().to_kernel;
}

// Prefers the link's live target entity. Without one, the end node answers by its type: an axial
// curve feature with its axis, a link whose first end has group 2 unset with the feature's frame,
// a point-value node with its stored value. If none applies, the status is FEATURE_AXIS_NONE.
// Points read from nodes are multiplied by to_kernel, while point_project_to_entity is called in
// mode 0 and leaves kernel lengths as they are.
void point_node_eval(persistent_object* const* cell, kernel_tag* entity, double point[3],
                     double direction[3], double* first_size, double* second_size,
                     std::int32_t* kind, std::int32_t* status) {
    *status = 0;
    persistent_object* link = cell == nullptr ? nullptr : *cell;
    // With a link, the caller's entity is overwritten, even by 0. Without a link it is kept, so a
    // caller can pass an entity alone.
    if (link != nullptr) *entity = node_value_live_target(link);
    if (link != nullptr && *entity == 0) {
        persistent_object* end = object_ref(link, LINK_END_NODE);
        const double to_kernel = node_value_factors_get().to_kernel;
        const bool empty_slot = object_word(link, LINK_ONE_SLOT) == 0;
        if (node_type_is(end, type_name_curve_feature)) {
            // A curve feature that fails this test does not try the branches below: its entity is
            // 0, so it ends with FEATURE_AXIS_NONE.
            if (curve_kind_is_axial(node_value_curve_kind(end)) && empty_slot) {
                node_value_clear(first_size, second_size, kind);
                link_axis_point_get(&link, point, direction, status);
                for (std::int32_t k = 0; k < 3; ++k) point[k] *= to_kernel;
                node_value_normalise(direction);
                return;
            }
        } else if (link_first_end_group2_unset(link) != 0) {
            node_value_clear(first_size, second_size, kind);
            std::uint32_t edge = 0;
            message_code frame_status = 0;
            (void)feature_frame_get(end, &edge, point, direction, &frame_status);
            for (std::int32_t k = 0; k < 3; ++k) point[k] *= to_kernel;
            node_value_normalise(direction);
            return;
        } else if (node_type_contains(end, type_text_point_value)) {
            double point_direction[6] = {};
            value_to_double(static_cast<entity_tag>(object_word(end, MODEL_NODE_ENTITY)),
                            point_direction);
            // Only the first three values are lengths and get the unit factor; the last three form
            // the direction.
            for (std::int32_t k = 0; k < 3; ++k) {
                point[k] = point_direction[k] * to_kernel;
                direction[k] = point_direction[3 + k];
            }
            node_value_normalise(direction);
            node_value_clear(first_size, second_size, kind);
            *kind = KERNEL_PLANE;
            return;
        }
    }
    if (*entity != 0) {
        point_project_to_entity(0, *entity, kind, point, direction, first_size, second_size);
        return;
    }
    *status = FEATURE_AXIS_NONE;
}

void point_project_to_entity(std::int32_t mode, kernel_tag entity, std::int32_t* kind,
                             double point[3], double direction[3], double* first_size,
                             double* second_size) {
    // The entity runs with its geometry (1) or against it (0); the geometry's normal follows its
    // frame axis (1) or opposes it (0). The direction is the entity's own: the axis turned once for
    // each of the two that goes against.
    std::int32_t geometry = 0;
    std::int32_t with_geometry = 0;
    std::int32_t error = 0;
    kernel_geometry_of(&entity, &geometry, &with_geometry, &error);
    (void)check_kernel_status(&error);
    std::int32_t follows_axis = 0;
    kernel_geometry_frame_get(&geometry, kind, point, direction, first_size, second_size,
                              &follows_axis, &error);
    (void)check_kernel_status(&error);
    if (*kind == KERNEL_PLANE) {
        double box[6] = {};
        // Moves the point from the frame's origin to the middle of the entity: the box centre is
        // dropped onto the plane along the direction, which must have unit length. For a triangle
        // with corners (1,0,0), (0,1,0) and (0,0,1) the centre (0.5, 0.5, 0.5) lands on (1/3, 1/3,
        // 1/3). Without a box the frame's origin stays.
        if (kernel_entity_box_checked(entity, box) == 0) {
            double centre[3];
            double along = 0.0;
            for (std::int32_t k = 0; k < 3; ++k) {
                centre[k] = NODE_VALUE_BOX_HALF * (box[k] + box[3 + k]);
                along += direction[k] * (centre[k] - point[k]);
            }
            for (std::int32_t k = 0; k < 3; ++k) point[k] = centre[k] - along * direction[k];
        }
    }
    // A cone keeps the direction of its frame axis, whatever the two flags say.
    if (*kind != KERNEL_CONE) {
        // Two reversals cancel out: flags 0 and 0 leave the direction as it is, like 1 and 1,
        // while 0 and 1 in either order turn it once.
        const bool reversed = (follows_axis == 0) != (with_geometry == 0);
        if (reversed)
            for (std::int32_t k = 0; k < 3; ++k) direction[k] = -direction[k];
    }
    // Mode 1 takes lengths out of kernel units. The direction is left alone because it is not a
    // length.
    if (mode == 1) {
        const double from_kernel = node_value_factors_get().from_kernel;
        for (std::int32_t k = 0; k < 3; ++k) point[k] *= from_kernel;
        *first_size *= from_kernel;
    }
}

void link_box_get(persistent_object* link, double box[6], std::int32_t* status) {
    *status = 0;
    // A live target's box goes before the value kept in the end node, and it comes in kernel
    // units, so it is converted.
    if (const kernel_tag target = node_value_live_target(link); target != 0) {
        if (kernel_entity_box_checked(target, box) != 0) return;
        const double from_kernel = node_value_factors_get().from_kernel;
        for (std::int32_t k = 0; k < 6; ++k) box[k] *= from_kernel;
        return;
    }
    const persistent_object* end = object_ref(link, LINK_END_NODE);
    if (!node_type_contains(end, type_text_box_value)) {
        *status = FEATURE_AXIS_NONE;
        return;
    }
    // These points get no factor. point_node_eval multiplies such stored values by to_kernel, so
    // they are already in the units that the branch above converts to.
    double points[3 * NODE_VALUE_BOX_POINTS] = {};
    value_points4_eval(static_cast<entity_tag>(object_word(end, MODEL_NODE_ENTITY)), points);
    // Both corners start at the first point; starting from 0 would stretch the box to the origin.
    // With x values 4, 2, 7 and 5, box[0] goes from 4 to 2 and box[3] from 4 to 7.
    for (std::int32_t k = 0; k < 3; ++k) box[k] = box[3 + k] = points[k];
    for (std::int32_t p = 1; p < NODE_VALUE_BOX_POINTS; ++p)
        for (std::int32_t k = 0; k < 3; ++k) {
            const double value = points[3 * p + k];
            if (value < box[k]) box[k] = value;
            if (value > box[3 + k]) box[3 + k] = value;
        }
}

std::int32_t entity_has_no_geometry(kernel_tag entity) {
    // The call's result is not read, so a call that leaves the tag at 0 also counts as no
    // geometry.
    kernel_tag geometry = 0;
    (void)kernel_entity_geometry_get(entity, &geometry);
    return geometry == 0 ? 1 : 0;
}

namespace {

// node_value_inputs_get hands out the address of this object, so it must outlive the call and
// cannot be a local.
constexpr node_value_descriptor node_value_direction_descriptor{node_value_form::direction};

// The curve feature's transformable input goes by its kind: the swept kinds along a direction (1
// and its offset form 101) hand out their direction, the kind turned about a stated axis (8) its
// axis direction; the other kinds take theirs from references.
std::int32_t node_value_curve_input_word(std::int32_t kind) {
    switch (kind) {
        case 1:
        case 101:
            return CURVE_DEFINITION_DIRECTION;
        case 8:
            return CURVE_DEFINITION_AXIS_DIRECTION;
        default:
            return -1;
    }
}

}  // namespace

// Of the node kinds a framed transform carries, only curve features keep transformable values
// in their definition words; every other kind's points and directions follow its references or
// its parameter nodes, which the transform moves on their own, so they answer "no inputs".
void node_value_inputs_get(persistent_object* node, std::uint32_t* slots[NODE_VALUE_SLOTS],
                           const node_value_descriptor* descriptors[NODE_VALUE_SLOTS],
                           std::uint32_t** further, std::int32_t* status) {
    // Cleared before the first return, so that unused slots are null on each path.
    for (std::int32_t k = 0; k < NODE_VALUE_SLOTS; ++k) {
        slots[k] = nullptr;
        descriptors[k] = nullptr;
    }
    *further = nullptr;
    *status = NODE_VALUE_NO_INPUTS;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr || !node_type_is(node, type_name_curve_feature)) return;
    *status = 0;
    const std::int32_t word = node_value_curve_input_word(node_value_curve_kind(node));
    // A parameter node in the word is moved by itself and must not be handed out a second time.
    // The status is then 0 with empty slots, unlike NODE_VALUE_NO_INPUTS, which stands for a node
    // that is no curve feature or has no definition.
    if (word < 0 || node_value_is_parameter_node(object_ref(definition, word))) return;
    // The caller receives a pointer into the definition's own words and may write through it after
    // this call, so the barrier has to come before the pointer is given out.
    object_barrier(definition);
    slots[0] = object_words(definition) + word;
    descriptors[0] = &node_value_direction_descriptor;
}

namespace {

// A node made from values its creation picked is of this mode (high half of the side-mode word).
constexpr std::uint32_t NODE_MODE_PICKED_VALUES = 2;
// The definition word of plane features that holds the parameter node of their reference.
constexpr std::int32_t REFERENCE_PLANE_PARAMETER_WORD = 6;

// Whether the node's type begins with the fixed text (compared over the text's length).
bool reference_type_begins(const persistent_object* node, fixed_text text) {
    const char* type = node_type_name_get(node);
    return type != nullptr &&
           std::strncmp(type, text.text, static_cast<std::size_t>(text.length)) == 0;
}

// A refusal writes both fields. reference_plane_check writes neither when it accepts, so the
// caller must set them beforehand.
void reference_plane_refuse(reference_plane_record* record, message_code status) {
    record->status = status;
    record->result = 0;
}

// The element of the reference's user list that the check asks about: its first one-ended link.
std::int32_t reference_plane_element_matches(persistent_object* payload, persistent_object*) {
    return payload != nullptr && class_is_a(payload->class_id, link_one_ended_class()) != 0;
}

}  // namespace

// The mode sits above the low 16 bits: a word of 0x00020001 shifts to 2 and answers 1, while
// 0x00010002 shifts to 1 and answers 0. A null node answers 0.
void node_mode_check(const reference_plane_record* record, std::int32_t* out) {
    const persistent_object* node = record->node;
    *out =
        node != nullptr && object_word(node, MODEL_NODE_SIDE_MODE) >> 16 == NODE_MODE_PICKED_VALUES
            ? 1
            : 0;
}

void reference_plane_check(reference_plane_record* record) {
    std::int32_t refused_mode = 0;
    node_mode_check(record, &refused_mode);
    // Comes before the type tests, so a node of this mode gets this status whatever its type.
    if (refused_mode != 0) return reference_plane_refuse(record, REFERENCE_PLANE_MODE_REFUSED);
    const persistent_object* node = record->node;
    if (!reference_type_begins(node, type_text_plane_family))
        return reference_plane_refuse(record, REFERENCE_PLANE_NOT_PLANE_FEATURE);
    const bool takes_reference = reference_type_begins(node, type_text_plane_through_point) ||
                                 reference_type_begins(node, type_text_plane_tangent) ||
                                 reference_type_begins(node, type_text_plane_on_face);
    // Types that take no reference are settled here: angle and offset planes are refused, and
    // other members of the plane family are accepted without a look at their definition.
    if (!takes_reference) {
        if (reference_type_begins(node, type_text_plane_angle) ||
            reference_type_begins(node, type_text_plane_offsets))
            reference_plane_refuse(record, REFERENCE_PLANE_REFUSED);
        return;
    }
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* parameter =
        definition == nullptr ? nullptr : object_ref(definition, REFERENCE_PLANE_PARAMETER_WORD);
    // Without a parameter node there is no reference to test, and the record is left accepted.
    if (!node_value_is_parameter_node(parameter)) return;
    persistent_object* element = nullptr;
    object_list_find(reference_plane_element_matches, nullptr,
                     object_ref(parameter, PARAMETER_NODE_ONE_ENDED_USERS), &element);
    std::int32_t surface = 0;
    if (element != nullptr)
        reference_surface_kind(object_ref(element, LIST_ELEMENT_PAYLOAD), &surface);
    // Of the surfaces a reference can have, only a sphere is accepted.
    if (surface != KERNEL_SPHERE) reference_plane_refuse(record, REFERENCE_PLANE_REFUSED);
}

// Cuts the ties from both sides: each user link drops the parameter from its own list, then the
// parameter's user lists are deleted. This must happen before the parameter is deleted, or the
// links would still name it.
void parameter_node_children_walk(persistent_object* parameter) {
    object_barrier(parameter);
    std::uint32_t* words = object_words(parameter);
    // Pairs each user list with the word where links of that sort list their parameters. A wrong
    // pairing would edit another word of the link.
    const struct {
        std::int32_t users;
        std::int32_t link_list;
    } lists[] = {{PARAMETER_NODE_ONE_ENDED_USERS, LINK_ONE_PARAMETERS},
                 {PARAMETER_NODE_TWO_ENDED_USERS, LINK_TWO_PARAMETERS}};
    for (const auto& list : lists) {
        const persistent_object* head = object_ref(parameter, list.users);
        for (const persistent_object* element = head == nullptr ? nullptr
                                                                : object_ref(head, LIST_HEAD_FIRST);
             element != nullptr; element = object_ref(element, LIST_ELEMENT_NEXT)) {
            persistent_object* link = object_ref(element, LIST_ELEMENT_PAYLOAD);
            if (link == nullptr) continue;
            object_barrier(link);
            // The removal edits the link's list, not the one being walked, so the step to the next
            // element still holds.
            object_list_find_remove(node_value_same_object, parameter,
                                    &object_words(link)[list.link_list]);
        }
        object_list_delete_all(&words[list.users]);
    }
}

// Takes the parameter nodes out of the node's related objects and gives definition_restore one id
// for each related object, in list order. With keep_values set, the values of a parameter live on
// as items related to the node; with 0 its place gets id 0.
void node_relations_apply(persistent_object* node, std::int32_t keep_values, std::int32_t* status) {
    persistent_object** related = nullptr;
    std::int32_t count = 0;
    *status = node_related_list(node, &related, &count);
    if (*status != 0) return;
    std::uint32_t* values =
        count > 0 ? static_cast<std::uint32_t*>(mem_alloc(sizeof(std::uint32_t) * count)) : nullptr;
    const double from_kernel = node_value_factors_get().from_kernel;
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* parameter = related[k];
        // An object that is not a parameter node keeps its own id, so positions in values and
        // related stay matched.
        values[k] = object_id(parameter);
        if (!node_value_is_parameter_node(parameter)) continue;
        // The order matters: the links let go of the parameter first, then other references are
        // purged, and it is deleted only after its values were read below.
        parameter_node_children_walk(parameter);
        object_purge_refs(parameter);
        values[k] = 0;
        // The stored count is capped, so a larger one does not lead to reads beyond the limit.
        const std::int32_t held = std::min<std::int32_t>(
            static_cast<std::int32_t>(object_word(parameter, PARAMETER_NODE_VALUE_COUNT)),
            PARAMETER_NODE_VALUE_LIMIT);
        for (std::int32_t i = 0; i < held && keep_values != 0; ++i) {
            char text[VALUE_TEXT_SIZE];
            // A double takes two words, hence the step of 2: value 1 starts two words after value
            // 0. The text is in outside units; with a factor of 1000, a stored 0.25 is written as
            // 250.
            node_value_text(object_double(parameter, PARAMETER_NODE_VALUE + 2 * i) * from_kernel,
                            text);
            persistent_object* item = nullptr;
            *status = container_reference_create_by_id(store_current_container(), text, &item);
            if (*status != 0) {
                // This return skips the cleanup at the end, so both buffers are freed here.
                mem_free(values);
                mem_free(related);
                return;
            }
            node_relate_owner(node, item);
            values[k] = object_id(item);
        }
        model_item_delete(&related[k]);
    }
    // With no related objects values is null, and there is nothing to restore.
    if (count > 0) definition_restore(node, values);
    mem_free(values);
    mem_free(related);
}

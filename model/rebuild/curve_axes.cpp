// The direction of three direction parameters, and the axis of a curve feature that a one-ended
// link ending on it stands for.
#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/archive.h"
#include "curves/curves.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "objdb/object_lists.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/purge_refs.h"
#include "objdb/startup.h"
#include "model/rebuild/rebuild.h"
#include "services/features/curve_feature_services.h"
#include "services/features/node_results.h"
#include "services/shared/model_links.h"

namespace {

// Vectors no longer than these are handed on as they were read rather than divided by their length.
constexpr double PARAM_VECTOR_MINIMUM = 1e-12;
constexpr double AXIS_POINT_DIRECTION_MINIMUM = 1e-12;
constexpr double EXTRUDE_AXIS_MINIMUM = 1e-12;

double curve_axes_length(const double vector[3]) {
    return std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
}

}  // namespace

// Works in two ways, chosen by the object in the first slot. A parameter node there supplies all
// three components itself, and the other two slots are not read. Otherwise each slot names one
// parameter, and the three values are scaled to unit length, so 3, 0, 4 gives 0.6, 0, 0.8.
void param_vector_get(const std::uint32_t* params, double* out, std::int32_t* status) {
    *status = 0;
    persistent_object* first = object_at(params[0]);
    const class_id parameters = parameter_node_class();
    // The node class can be CLASS_NONE while none is bound; without that check an object of class
    // CLASS_NONE would be taken for a parameter node.
    if (first != nullptr && parameters != CLASS_NONE && first->class_id == parameters) {
        // A status set by the evaluator reaches the caller, yet the stored components are still
        // copied out, so the status has to be checked before the vector is used.
        if (const node_value_fn evaluate = parameter_evaluator_get(first)) evaluate(first, status);
        // Each component is a double and fills two words, hence the step of 2. The vector is
        // handed on as stored, not scaled: a stored 2, 0, 0 comes out as 2, 0, 0.
        for (std::int32_t k = 0; k < 3; ++k)
            out[k] = object_double(first, PARAMETER_NODE_VALUE + 2 * k);
        return;
    }
    for (std::int32_t k = 0; k < 3; ++k) {
        const persistent_object* parameter = object_at(params[k]);
        // A slot that names no object counts as a zero component instead of failing the call.
        out[k] = parameter == nullptr ? 0.0 : param_value_get(parameter);
    }
    if (out[0] == 0.0 && out[1] == 0.0 && out[2] == 0.0) {
        for (std::int32_t k = 0; k < 3; ++k) out[k] = 0.0;  // either sign of zero reads as +0
        return;
    }
    const double length = curve_axes_length(out);
    // The status stays 0 here, so a caller cannot take success to mean a unit vector: 1e-13, 0, 0
    // comes back unchanged.
    if (length <= PARAM_VECTOR_MINIMUM) return;
    for (std::int32_t k = 0; k < 3; ++k) out[k] /= length;
}

// True when a one-ended link ends on a curve feature whose kind is axial and the link's slot word
// is 0. A link that names a slot is refused even on such a feature.
bool link_axis_end_test(const persistent_object* link) {
    if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return false;
    const persistent_object* end = object_ref(link, LINK_END_NODE);
    if (!node_type_is(end, type_name_curve_feature)) return false;
    const persistent_object* definition = object_ref(end, NODE_DEFINITION);
    const persistent_object* kind =
        definition == nullptr ? nullptr : object_ref(definition, CURVE_DEFINITION_VARIANT);
    if (kind == nullptr || !curve_kind_is_axial(static_cast<std::int32_t>(param_value_get(kind))))
        return false;
    return object_word(link, LINK_ONE_SLOT) == 0;
}

// When the link does not pass link_axis_end_test, the status is 0 and neither point nor direction
// is written, so a caller that must tell the cases apart has to run that test itself.
void link_axis_point_get(persistent_object* const* link, double point[3], double direction[3],
                         std::int32_t* status) {
    *status = 0;
    if (!link_axis_end_test(*link)) return;
    // Neither reference needs a null check: the test above has already followed both of them to
    // reach the kind.
    const persistent_object* definition =
        object_ref(object_ref(*link, LINK_END_NODE), NODE_DEFINITION);
    // The rebuild writes the point back as three parameters, one a coordinate (kernel lengths).
    for (std::int32_t k = 0; k < 3; ++k) {
        const persistent_object* value = object_ref(definition, CURVE_DEFINITION_WRITTEN_POINT + k);
        point[k] = value == nullptr ? 0.0 : param_value_get(value);
    }
    // Both factors start at 1, so the point keeps its scale should the call leave them unset.
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Only the point is a length and gets scaled; the direction is not. With a factor of 2 a
    // written point of 1, 2, 3 becomes 2, 4, 6.
    for (std::int32_t k = 0; k < 3; ++k) point[k] *= from_kernel;
    param_vector_get(object_words(definition) + CURVE_DEFINITION_WRITTEN_DIRECTION, direction,
                     status);
    // The point is already filled in at this stage, so on a failing status only the direction is
    // unusable.
    if (*status != 0) return;
    // This second scaling matters when the first direction word holds a parameter node, whose
    // vector param_vector_get returns at its stored length.
    const double length = curve_axes_length(direction);
    if (length <= AXIS_POINT_DIRECTION_MINIMUM) return;
    for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
}

namespace {

// The kind is stored as a double parameter and cut to an integer; a definition without one counts
// as kind 0.
std::int32_t curve_axes_kind(const persistent_object* definition) {
    const persistent_object* kind = object_ref(definition, CURVE_DEFINITION_VARIANT);
    return kind == nullptr ? 0 : static_cast<std::int32_t>(param_value_get(kind));
}

bool curve_axes_is_parameter_node(const persistent_object* object) {
    const class_id parameters = parameter_node_class();
    return object != nullptr && parameters != CLASS_NONE && object->class_id == parameters;
}

// The first object of the parameter node's list of two-ended users, null when none.
persistent_object* curve_axes_first_payload(const persistent_object* parameter) {
    const persistent_object* head = object_ref(parameter, PARAMETER_NODE_TWO_ENDED_USERS);
    const persistent_object* first = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
    return first == nullptr ? nullptr : object_ref(first, LIST_ELEMENT_PAYLOAD);
}

// The reference's axis as its start and end, or as a vector alone (has_ends false).
struct curve_axes_reference {
    double start[3] = {};
    double end[3] = {};
    double vector[3] = {};
    // When false, extrude_axis_get builds the direction from the vector, but still takes its point
    // from start or end, which are zeros unless something filled them.
    bool has_ends = true;
};

// Takes the axis from the first curve linked to the node's entity; further links are ignored. No
// link, a zero tag or a curve without readable end points all give CURVE_AXIS_NONE, which sends
// extrude_axis_get to the stored direction.
std::int32_t curve_axes_from_link(persistent_object* node, curve_axes_reference* axis) {
    const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
    std::int32_t count = 0;
    link_test_b(&handle, &count);
    if (count <= 0) return CURVE_AXIS_NONE;
    const std::int32_t first = 1;
    std::uint32_t item = 0;
    link_get_b(&handle, &first, &item);
    const entity_tag curve = static_cast<entity_tag>(item);
    if (curve == 0 || curve_end_points_get(&curve, axis->start, axis->end) != 0)
        return CURVE_AXIS_NONE;
    return 0;
}

std::int32_t curve_axes_from_payload(const persistent_object* parameter,
                                     curve_axes_reference* axis) {
    kernel_tag curve = 0;
    kernel_tag target = 0;
    std::int32_t curve_class = 0;
    std::int32_t sense = 0;
    std::int32_t status = 0;
    payload_axis_get(curve_axes_first_payload(parameter), &curve, &curve_class, axis->start,
                     axis->end, axis->vector, &target, &sense, &status);
    if (status != 0) return status;
    // No curve means the reference gave a vector alone, as a face does with its normal.
    if (curve == 0) {
        axis->has_ends = false;
        return 0;
    }
    // Start and end describe an axis only for the two accepted classes. A circle, for example, is
    // turned down here and the stored direction is used in its place.
    return curve_class == KERNEL_LINE || curve_class == KERNEL_CURVE_OTHER ? 0 : CURVE_AXIS_NONE;
}

}  // namespace

// Tries the feature's reference first, through the parameter node if the axis word holds one and
// through the node's linked curve if not, and falls back on the written-back values when that
// yields no axis.
void extrude_axis_get(persistent_object* node, double point[3], double direction[3],
                      std::int32_t* status) {
    *status = 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const std::int32_t kind = curve_axes_kind(definition);
    const persistent_object* axis_object =
        object_ref(definition, curve_kind_is_axial(kind) ? CURVE_DEFINITION_AXIS_DIRECTION
                                                         : CURVE_DEFINITION_DIRECTION);
    curve_axes_reference axis;
    *status = curve_axes_is_parameter_node(axis_object)
                  ? curve_axes_from_payload(axis_object, &axis)
                  : curve_axes_from_link(node, &axis);
    // A reference without an axis is not an error for the caller: its status is dropped, and only
    // a failure to read the stored direction is reported.
    if (*status != 0) {
        *status = 0;
        param_vector_get(object_words(definition) + CURVE_DEFINITION_WRITTEN_DIRECTION, direction,
                         status);
        // For the other kinds the point keeps whatever the caller put in it. The coordinates are
        // passed on as read, without the unit factor that link_axis_point_get applies.
        if (curve_kind_is_axial(kind))
            for (std::int32_t k = 0; k < 3; ++k) {
                const persistent_object* value =
                    object_ref(definition, CURVE_DEFINITION_WRITTEN_POINT + k);
                point[k] = value == nullptr ? 0.0 : param_value_get(value);
            }
        return;
    }
    // The direction runs from the end towards the start. A curve from (1, 2, 3) to (1, 2, 7) gives
    // 0, 0, -4, later scaled to 0, 0, -1, with the point at (1, 2, 7).
    for (std::int32_t k = 0; k < 3; ++k)
        direction[k] = axis.has_ends ? axis.start[k] - axis.end[k] : axis.vector[k];
    const std::int32_t side =
        static_cast<std::int32_t>(object_word(definition, CURVE_DEFINITION_SIDE));
    // Side codes 1 and 2 flip the direction and move the point to the start, so with ends present
    // the vector still leads from the point towards the other end. The curve above then gives 0,
    // 0, 1 at (1, 2, 3).
    const bool reversed = side == 1 || side == 2;
    for (std::int32_t k = 0; k < 3; ++k) {
        if (reversed) direction[k] = -direction[k];
        point[k] = reversed ? axis.start[k] : axis.end[k];
    }
    const double length = curve_axes_length(direction);
    // Coinciding ends leave a direction of nearly zero length, returned undivided with status 0.
    if (length <= EXTRUDE_AXIS_MINIMUM) return;
    for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
}

namespace {

// The side code of a converted feature: its axis reversed from its reference, as written back.
constexpr std::uint32_t CURVE_AXES_CONVERTED_SIDE = 2;
// The pair that stands in the word-30 array where the parameter node's entry was.
constexpr std::int32_t CURVE_AXES_MARKER_FIRST = 1;
constexpr std::int32_t CURVE_AXES_MARKER_SECOND = -1;

// The parameter node leaves the parameter lists of the links that use it, and its own list goes.
void curve_axes_parameter_release(persistent_object* parameter) {
    // The links are reached through the very list that is deleted below, so they must be detached
    // first. The parameter object itself outlives this function and is deleted by the caller.
    for (const std::uint32_t id :
         object_list_payloads(object_word(parameter, PARAMETER_NODE_TWO_ENDED_USERS))) {
        persistent_object* link = object_at(id);
        if (link != nullptr)
            object_list_find_remove(nullptr, parameter, &object_words(link)[LINK_TWO_PARAMETERS]);
    }
    object_list_delete_all(&object_words(parameter)[PARAMETER_NODE_TWO_ENDED_USERS]);
    object_purge_refs(parameter);
}

// The word-30 array with the marker pair in place of entry n + 2 (n its first element).
void curve_axes_entries_mark(persistent_object* definition) {
    persistent_object* entries = object_ref(definition, CURVE_DEFINITION_ENTRIES);
    const std::int32_t count = value_block_count(entries);
    if (count == 0) return;
    const std::uint32_t* old = value_block_elements(static_cast<const persistent_object*>(entries));
    // The first element n counts the entries, and the words up to index n + 1 are kept. With n =
    // 1, the array 1, a, b, c, d keeps 1, a, b, loses c and becomes 1, a, b, 1, -1, d, one word
    // longer than before.
    const std::int32_t kept = static_cast<std::int32_t>(old[0]) + 2;
    if (kept < 0 || kept >= count) return;  // no entry after the counted ones
    std::vector<std::uint32_t> words(old, old + kept);
    words.push_back(static_cast<std::uint32_t>(CURVE_AXES_MARKER_FIRST));
    words.push_back(static_cast<std::uint32_t>(CURVE_AXES_MARKER_SECOND));
    words.insert(words.end(), old + kept + 1, old + count);
    persistent_object* rewritten =
        value_block_create(int_block_class, static_cast<std::int32_t>(words.size()));
    std::copy(words.begin(), words.end(), value_block_elements(rewritten));
    // The definition is pointed at the new block before the old one is deleted, so it never refers
    // to a deleted object.
    object_ref_set(definition, CURVE_DEFINITION_ENTRIES, rewritten);
    object_delete(entries);
}

}  // namespace

// Replaces a feature's parameter node by three plain parameters holding its vector. An entity
// without a node, or a node without a definition, is left alone with status 0.
void axis_parameter_node_convert(std::uint32_t entity, std::int32_t* status) {
    *status = 0;
    persistent_object* node = nullptr;
    node_from_entity_kind(ENTITY_NODE_CHAIN, entity, &node);
    if (node == nullptr) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    const bool turned = curve_kind_is_axial(curve_axes_kind(definition));
    double vector[3] = {};
    param_vector_get(object_words(definition) + (turned ? CURVE_DEFINITION_WRITTEN_DIRECTION
                                                        : CURVE_DEFINITION_WRITTEN_POINT),
                     vector, status);
    // The vector is read before anything is changed, so a failure here leaves the feature as it
    // was.
    if (*status != 0) return;
    const std::int32_t axis_word =
        turned ? CURVE_DEFINITION_AXIS_DIRECTION : CURVE_DEFINITION_DIRECTION;
    persistent_object* parameter = object_ref(definition, axis_word);
    // Only the replacement of the axis depends on a parameter node being there; the sweep items,
    // the entries and the side code are rewritten in either case.
    if (curve_axes_is_parameter_node(parameter)) {
        curve_axes_parameter_release(parameter);
        for (std::int32_t k = 0; k < 3; ++k) {
            persistent_object* component = object_create_current(param_value_class());
            object_double_set(component, NUMBERED_VALUE, vector[k]);
            node_relate_owner(node, component);
            // The first pass overwrites the word that referred to the parameter node, which is why
            // the node is deleted only after the loop.
            object_ref_set(definition, axis_word + k, component);
        }
        model_item_delete(&parameter);
    }
    persistent_object* starts = object_ref(definition, CURVE_DEFINITION_SWEEP_ITEMS);
    if (value_block_count(starts) > 0) {
        object_ref_set(definition, CURVE_DEFINITION_SWEEP_ITEMS,
                       value_block_create(int_block_class, 0));
        object_delete(starts);
    }
    curve_axes_entries_mark(definition);
    object_word_set(definition, CURVE_DEFINITION_SIDE, CURVE_AXES_CONVERTED_SIDE);
}

// The creation handler of solid features with the extents of the reference-bound sub-kinds and
// the checks of the body the engine made. Regeneration (solid_feature_regen.cpp) shares the
// extents and the checks.
#include "model/features/solid_feature_create.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/solid_body_pairs.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/link_targets.h"
#include "model/rebuild/profile_extents.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_body_entities.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_transforms.h"
#include "objdb/command_marks.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "services/shared/body_pairs.h"
#include "services/shared/vector_measure.h"

// Written only when a check fails and not cleared by a later success, so it means something only
// together with a failing status.
kernel_tag solid_failed_body = 0;

namespace {

// The sub-kinds whose extent is bounded by referenced objects.
bool create_bounded(std::int32_t sub_kind) {
    // Sub-kind 108 is in the range although its extent reads no reference; solid_extent_prepare
    // gives it a fixed extent before the bounds are looked up.
    return (sub_kind >= 105 && sub_kind <= 108) || sub_kind == 202 || sub_kind == 203;
}

// The body a bound is defined in: the body the first identity of its definition links names, or
// the body of its first end node when it is defined in none. A bound defined in nothing is an
// error.
kernel_tag create_bound_body(persistent_object* bound) {
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_definition_links(bound, &count, &identities);
    // The identities are an array the caller must free, so the first one is copied out before the
    // release. Without links the array may be null, and the end node's identity is used instead.
    const std::int32_t identity = count > 0 ? identities[0] : link_first_end_identity_get(bound);
    if (identities != nullptr) mem_free(identities);
    const kernel_tag body = link_search_body(bound, identity);
    if (body == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "bound %u of a solid feature has no definition link", object_id(bound));
    return body;
}

// The length of the diagonal of the body's box (kernel units).
double create_box_diagonal(kernel_tag body) {
    // Elements 0 to 2 are one corner and 3 to 5 the opposite one. Sides of 3, 4 and 12 give a
    // diagonal of 13; a box left at its zeros gives 0.
    double box[6] = {};
    (void)kernel_entity_box_checked(body, box);
    double sum = 0.0;
    for (std::int32_t k = 0; k < 3; ++k) sum += (box[k + 3] - box[k]) * (box[k + 3] - box[k]);
    return std::sqrt(sum);
}

// The first and second bound of a bounded sub-kind: 105 and 202 have only a second bound, the
// first reference; 106, 107 and 203 the first and second references.
void create_bounds(const solid_op_state* state, persistent_object** first,
                   persistent_object** second) {
    const bool one_bound = state->sub_kind == 105 || state->sub_kind == 202;
    *first = one_bound ? nullptr : state->referenced_nodes[0];
    *second = one_bound ? state->referenced_nodes[0] : state->referenced_nodes[1];
}

}  // namespace

// Also serves as a check: solid_feature_create calls it and drops the result, just to have an
// unknown sub-kind reported before any work starts. No value follows the report, so control is not
// expected to come back from it.
std::int32_t solid_sub_kind_group(std::int32_t sub_kind) {
    if (solid_sub_kind_is_group1(sub_kind)) return 0;
    if (solid_sub_kind_is_group2(sub_kind)) return 1;
    if (sub_kind == 300) return 2;
    if (sub_kind == 400) return 3;
    report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                      "%d is the sub-kind of no solid feature", sub_kind);
}

double solid_half_extent_default() {
    // Through everything the engine's sheets reach, both ways.
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // The far distance is in kernel units, while the extents of the state are in model units,
    // hence the factor.
    return PROFILE_FAR_DISTANCE * from_kernel;
}

// Widens the extent by the size of the bodies the bounds lie in, rather than by the exact position
// of the bounds. The sums are done in kernel units, as the boxes are, and converted back when the
// extent is stored.
void solid_extent_from_boxes(solid_op_state* state, message_code* status) {
    *status = 0;
    persistent_object* first = nullptr;
    persistent_object* second = nullptr;
    create_bounds(state, &first, &second);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    double d1 = state->extent[0] * to_kernel, d2 = state->extent[1] * to_kernel;
    double s1 = 0.0, s2 = 0.0;
    kernel_tag first_body = 0;
    if (first != nullptr) {
        first_body = create_bound_body(first);
        // The sign gives the direction: the first bound moves d1 down, the second moves d2 up.
        s1 = -create_box_diagonal(first_body);
    }
    if (second != nullptr) {
        const kernel_tag second_body = create_bound_body(second);
        // Two bounds in one body share its diagonal, so the box is measured once: s1 = -13 gives
        // s2 = 13. The test for a first bound keeps the unset first_body out of the comparison.
        s2 = first != nullptr && second_body == first_body ? -s1 : create_box_diagonal(second_body);
    }
    if (first != nullptr) d1 += s1 * SOLID_EXTENSION_FACTOR;
    if (second != nullptr) d2 += s2 * SOLID_EXTENSION_FACTOR;
    // A first extent of practically zero means the feature grows one way only, so just the second
    // extent is replaced and the first stays as it was.
    if (std::fabs(d1) < SOLID_ZERO_TOLERANCE) {
        state->extent[1] = from_kernel * d2;
        return;
    }
    // Otherwise the extent becomes symmetric about zero, using the value of larger magnitude; a
    // tie takes d2. With d1 = -5 and d2 = 8, the stored pair is -8 and 8, times the unit factor.
    const double m = std::fabs(d2) >= std::fabs(d1) ? d2 : d1;
    state->extent[0] = -from_kernel * m;
    state->extent[1] = from_kernel * m;
}

// Measures the angle of both bounds and picks one of a few fixed ranges from them; the measured
// angles themselves are never stored. On a failing status the extent is left untouched.
void solid_extent_angular(solid_op_state* state, message_code* status) {
    *status = 0;
    persistent_object* first = nullptr;
    persistent_object* second = nullptr;
    create_bounds(state, &first, &second);
    const auto full_range = [state] {
        state->extent[0] = 0.0;
        state->extent[1] = SOLID_ANGLE_FULL;
    };
    // Sub-kind 202 has no first bound, so it ends here with the full range.
    if (first == nullptr || second == nullptr) return full_range();
    kernel_tag target = 0;
    std::int32_t found_start = 0, found_end = 0;
    double start = 0.0, end = 0.0;
    // The same target variable goes to both measurements, so whatever the first call leaves in it
    // is what the second one starts with.
    solid_reference_angle(first, state, &target, &found_start, &start, status);
    if (*status != 0) return;
    solid_reference_angle(second, state, &target, &found_end, &end, status);
    if (*status != 0) return;
    if (found_start == 0 || found_end == 0) return full_range();
    // Brings the start below the end's side of the turn, so that a range running through zero
    // shows up as a negative start in the next test.
    if (end < start) start -= SOLID_ANGLE_WRAP;
    // Holds when one angle lies strictly between the limit and zero and the other is above zero.
    // An angle of exactly zero fails both halves and is left to the snap tests below.
    if ((SOLID_ANGLE_LIMIT < start && start < 0.0 && end > 0.0) ||
        (SOLID_ANGLE_LIMIT < end && end < 0.0 && start > 0.0)) {
        state->extent[0] = SOLID_ANGLE_SYMMETRIC_START;
        state->extent[1] = SOLID_ANGLE_FULL - SOLID_ANGLE_HALF;
        return;
    }
    if (first == second) return full_range();
    if (std::fabs(start) < SOLID_SNAP_TOLERANCE) {
        state->extent[0] = SOLID_ANGLE_START;
        state->extent[1] = SOLID_ANGLE_START + SOLID_ANGLE_FULL;
    } else if (std::fabs(end) < SOLID_SNAP_TOLERANCE) {
        // Mirror of the case above: here the end sits at zero, so the two extents trade places and
        // the first is the second plus a full turn.
        state->extent[1] = SOLID_ANGLE_START;
        state->extent[0] = SOLID_ANGLE_START + SOLID_ANGLE_FULL;
    } else {
        full_range();
    }
}

void solid_extent_prepare(solid_op_state* state, double* set_aside, message_code* status) {
    *set_aside = 0.0;
    *status = 0;
    const std::int32_t sub_kind = state->sub_kind;
    if (!create_bounded(sub_kind)) return;
    // Handled before the bounds are looked up, since this sub-kind reaches equally far both ways
    // without them.
    if (sub_kind == 108) {
        const double h = solid_half_extent_default();
        state->extent[0] = -h;
        state->extent[1] = h;
        return;
    }
    const bool group1 = solid_sub_kind_group(sub_kind) == 0;
    if (group1)
        solid_extent_from_boxes(state, status);
    else
        solid_extent_angular(state, status);
    if (*status != 0 || !group1) return;
    // The value moves from the state to the caller, so the operation runs with 0 in its place;
    // solid_feature_create puts it back after the run. Values below the tolerance, or a state with
    // the keep option, stay where they are.
    if (std::fabs(state->set_aside) >= state->tolerances[1] &&
        (state->options & SOLID_OPTION_KEEP_SET_ASIDE) == 0) {
        *set_aside = state->set_aside;
        state->set_aside = 0.0;
    }
}

void solid_spread_flag_update(solid_op_state* state) {
    if (state->sub_kind != 101 || (state->first_flags & SOLID_LIST_SPREAD) == 0) return;
    double normal[3] = {};
    // When nothing was accumulated there is no normal to compare, and the flag keeps its earlier
    // value.
    if (entity_props_accumulate(state->first_count, state->first_handles, normal) == 0) return;
    double measure = 0.0;
    vec3_measure(normal, state->frame_direction, &measure);
    if (measure > SOLID_MEASURE_THRESHOLD)
        state->flags |= SOLID_OP_FLAG_BIT4;
    else
        state->flags &= ~SOLID_OP_FLAG_BIT4;
}

// An expectation of 0 refuses a solid and 1 refuses anything else; any other value accepts every
// type, so the status stays 0.
void kernel_body_type_check(kernel_tag body, std::int32_t expect_solid, message_code* status) {
    std::int32_t type = 0;
    (void)kernel_body_type_checked(body, &type);
    *status = 0;
    if (type == KERNEL_SOLID && expect_solid == 0) *status = SOLID_OP_BODY_SOLID;
    if (type != KERNEL_SOLID && expect_solid == 1) *status = SOLID_OP_BODY_NOT_SOLID;
    if (*status != 0) solid_failed_body = body;
}

void kernel_entity_tags_process(kernel_tag tag) {
    std::int32_t live = 0;
    if (kernel_entity_is_valid(tag, &live) != 0 || live == 0) return;
    // What the pending output is told it concerns (no particular item).
    static constexpr std::int32_t PROCESS_ARGUMENT = 0;
    // A topological entity is passed on as a single item. Any other live tag is taken to be a
    // list, and its entries are passed on together; an empty list causes no call.
    if (kernel_class_is_kind(tag, KERNEL_TOPOLOGY) != 0) {
        const std::int32_t one = 1;
        (void)entity_tags_process_live(&tag, &one, &PROCESS_ARGUMENT);
        return;
    }
    const std::vector<std::int32_t> items = solid_op_list_words(tag);
    const std::int32_t count = static_cast<std::int32_t>(items.size());
    if (count > 0) (void)entity_tags_process_live(items.data(), &count, &PROCESS_ARGUMENT);
}

void kernel_body_pair_op(std::int32_t list, std::int32_t other_list, const double point[3],
                         const double direction[3]) {
    // The operation runs even without another list; only the reporting of differences depends on
    // it.
    body_pair_operation(point, direction);
    if (other_list == 0) return;
    const std::vector<std::int32_t> others = solid_op_list_words(other_list);
    // With the items 4, 5, 6 and the other list holding 5, the hook gets 4 and 6. An item that
    // occurs twice is reported twice.
    for (const std::int32_t item : solid_op_list_words(list))
        if (std::find(others.begin(), others.end(), item) == others.end())
            output_item_hook(&item, nullptr, nullptr, nullptr, nullptr);
}

void solid_feature_create(std::int32_t side, persistent_object* source,
                          persistent_object** node_cell, std::int32_t* pending,
                          std::int32_t* status) {
    solid_op_state* state = solid_op_state_of(source);
    if (state == nullptr)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "definition %u of a new solid feature keeps no operation state",
                          source == nullptr ? 0u : object_id(source));
    (void)solid_sub_kind_group(state->sub_kind);
    double set_aside = 0.0;
    *status = 0;
    *pending = side == 0 ? 1 : 0;
    // Side 0 is remembered in pending before it is replaced by 1, so the order of these two steps
    // matters.
    if (side == 0) side = 1;

    solid_extent_prepare(state, &set_aside, status);
    if (*status != 0) return;
    persistent_object* node = *node_cell;
    // The node is set up with the result body the state holds before the run; the run may change
    // it, so it is read again afterwards and stored in the node's result word.
    node_init_created(state->result_body, static_cast<std::int16_t>(side), source, node, status);
    if (*status != 0) return;
    state->node = node;
    solid_op_run(state, nullptr, status);
    if (*status != 0) return;
    const kernel_tag body = state->result_body;
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    // Puts back what solid_extent_prepare took out of the state. If it took nothing the local is
    // still 0, and the state's own value is not overwritten.
    if (std::fabs(set_aside) >= SOLID_ZERO_TOLERANCE) state->set_aside = set_aside;

    std::int32_t type = 0;
    (void)kernel_body_type_checked(body, &type);
    // A bounded sub-kind has to give a solid. The others may end with another body type, which is
    // then recorded as not solid instead of failing.
    if (type != KERNEL_SOLID && create_bounded(state->sub_kind)) {
        solid_failed_body = body;
        *status = SOLID_OP_BOUND_NOT_SOLID;
        return;
    }
    if (type == KERNEL_SOLID)
        state->flags |= SOLID_OP_SOLID_EXPECTED;
    else
        state->flags &= ~SOLID_OP_SOLID_EXPECTED;
    // Repeats the flag bit as a separate field; both must be changed together.
    state->solid_expected = type == KERNEL_SOLID ? 1 : 0;

    feature_entities_update(1, node);
    if ((state->options & SOLID_OPTION_NO_CODE10) == 0) node_entities_kind10(node);
    definition_body_entities_apply(1, 0, node, object_to_handle(node));
    if ((state->flags & SOLID_STATE_SPREAD_UPDATE) != 0) solid_spread_flag_update(state);
    // Written after the spread update, which may still change bit 4; storing the flags earlier
    // would lose that change.
    object_word_set(source, SOLID_FLAGS_B, state->flags);
    // Comes last because the steps above still read the state and change its flags.
    solid_op_state_detach(source);
}

// The creation handlers of the body-building definitions (body_definitions.h): one routine runs
// the steps of every member from the member's row of the table below, then calls the member's
// body service with the arguments its service takes.
#include "model/features/body_definitions.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/features/body_definitions_testing.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "services/features/body_services.h"
#include "services/features/evaluator_inputs.h"
#include "services/features/profile_values.h"
#include "services/features/node_results.h"
#include "services/features/reference_services.h"

// Members 6, 7, 8 and 15 copy the working point here just before the handle is placed, and their
// body services receive it beside the placed point. The other members leave the previous contents
// as they are.
double point_before_placement[3] = {};

namespace {

// A plain member goes straight to reading its inputs. A two_lists member may first take a point
// and a length from picks, and a single_list member one value. A framed member runs the
// single-list step too, then derives a sense and gets its distance from the framed placement.
enum class Variant { two_lists, plain, single_list, framed };

// A member's row: which words hold what (0: none).
struct BodyMember {
    Variant variant;
    std::int32_t first_direction;   // the word of the direction the handle moves along
    std::int32_t second_direction;  // the other direction's word, 0 for one direction
    bool normalised;                // directions longer than the tolerance are made unit
    // Words read with a status, in this order; the first failure ends the reading and the
    // creation.
    std::vector<std::int32_t> values;
    // Words read without a status: a null reference counts as 0, and the result is multiplied by
    // body_angle_factor.
    std::vector<std::int32_t> scaled;
    // It is 0 for the framed members, whose h therefore starts at 0 and who use the placed
    // distance instead.
    std::int32_t handle;        // the handle value word
    std::int32_t mode;          // two-list members: the mode word
    std::int32_t sense;         // framed members: the sense word
    std::int32_t profile_word;  // single-list members: the word a picked value replaces
    std::int16_t side;
};

// Member numbers run from 1 to 15 and are not checked here, so callers must stay in that range.
// Member 12, for example, takes row 11: values in words 8, 6 and 7, scaled values in 9 and 10, and
// word 8 as both handle and picked value.
const BodyMember& body_member(std::int32_t member) {
    static const BodyMember members[15] = {
        {Variant::two_lists, 6, 3, true, {9, 10, 12}, {11}, 12, 13, 0, 0, 2},
        {Variant::two_lists, 6, 3, true, {9, 10, 11, 12, 13}, {}, 13, 14, 0, 0, 2},
        {Variant::two_lists, 6, 3, true, {11, 9, 10, 12}, {}, 12, 13, 0, 0, 2},
        {Variant::two_lists, 6, 3, true, {9, 10, 11}, {}, 11, 12, 0, 0, 2},
        {Variant::two_lists, 6, 3, true, {9, 10, 11}, {}, 11, 12, 0, 0, 2},
        {Variant::plain, 3, 6, true, {9, 10, 11, 12, 13}, {14}, 10, 0, 0, 0, 2},
        {Variant::plain, 3, 0, false, {7, 6, 8}, {9}, 7, 0, 0, 0, 2},
        {Variant::plain, 3, 6, true, {9, 10, 11, 12}, {13}, 10, 0, 0, 0, 1},
        {Variant::framed, 3, 0, true, {6, 7, 8}, {}, 0, 0, 9, 6, 2},
        {Variant::framed, 3, 0, true, {6, 7}, {}, 0, 0, 8, 6, 2},
        {Variant::framed, 3, 0, true, {7, 6}, {}, 0, 0, 8, 6, 2},
        {Variant::single_list, 3, 0, true, {8, 6, 7}, {9, 10}, 8, 0, 0, 8, 2},
        {Variant::single_list, 3, 0, false, {6, 8, 9, 7}, {10}, 8, 0, 0, 8, 2},
        {Variant::single_list, 3, 0, true, {6, 7}, {8}, 7, 0, 0, 7, 2},
        {Variant::plain, 3, 0, false, {6, 7}, {8}, 7, 0, 0, 0, 1},
    };
    return members[member - 1];
}

// Filled just before a body service is called, so it keeps the arguments even when that service
// fails. A handler that stops earlier leaves the previous record in place.
body_service_call last_call;

// The handler's working state; the temporary records are deleted on every way out.
struct BodyWork {
    persistent_object* source = nullptr;
    persistent_object* node = nullptr;
    // Owned by this struct and deleted by its destructor. Pass the struct by pointer or reference,
    // since a copy would delete the same records a second time.
    std::vector<persistent_object*> temporaries;
    double point[3] = {};
    double d3[3] = {};
    double d6[3] = {};
    // Indexed by the word number itself, so v[9] is the value of word 9. A word the member's row
    // does not list stays 0, and the highest word in the table is 14, within the 32 entries.
    double v[32] = {};  // values by word
    double s[32] = {};  // scaled values by word
    ~BodyWork() {
        for (persistent_object* t : temporaries)
            if (t != nullptr) object_delete(t);
    }
};

// The kernel entity the first object of a picked list stands for: a link's target.
kernel_tag picked_entity(std::int32_t list, persistent_object** first = nullptr) {
    persistent_object* object = nullptr;
    kernel_list_read_objects(list, 1, 1, &object);
    // Handed out before the link test, so the caller gets the object even when the function
    // returns 0 for something that is not a link.
    if (first != nullptr) *first = object;
    if (object == nullptr || class_is_a(object->class_id, link_object_class()) == 0) return 0;
    kernel_tag target = 0;
    link_target_find(object, link_first_end_identity_get(object), &target);
    return target;
}

// The first object of a picked list (a link to the picked entity), or null.
persistent_object* picked_object(std::int32_t list) {
    persistent_object* object = nullptr;
    picked_entity(list, &object);
    return object;
}

// Reads three consecutive words as x, y and z, stopping at the first failure. With normalised set,
// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). Members 7, 13 and 15 keep the length they were
// given.
void direction_read(persistent_object* source, std::int32_t word, bool normalised, double* out,
                    std::int32_t* status) {
    for (std::int32_t k = 0; k < 3 && *status == 0; ++k)
        parameter_value_get(object_ref(source, word + k), &out[k], status);
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A direction no longer than the tolerance stays as read, which also avoids dividing by zero.
    if (normalised && length > body_tolerance)
        for (std::int32_t k = 0; k < 3; ++k) out[k] /= length;
}

// Replaces the source's point and handle value with ones made from the two picked lists. If either
// list is absent, the values in the source stand and the mode word becomes 1; after both values
// are made it becomes 3.
std::int32_t two_lists_step(BodyWork* w, const BodyMember& m) {
    persistent_object* source = w->source;
    object_barrier(source);
    if (pending_profile_list_a() == 0 || pending_profile_list_b() == 0) {
        object_word_set(source, m.mode, 1);
        return 0;
    }
    persistent_object* a = object_create(parameter_definition_class(2));
    persistent_object* b = object_create(parameter_definition_class(5));
    w->temporaries.insert(w->temporaries.end(), {a, b});
    // The source's words 0 to 2 and 6 to 8 become words 0 to 5 of the temporary definition. This
    // has to come before the new point overwrites word 0 and clears words 1 and 2.
    for (std::int32_t k = 0; k < 3; ++k) {
        object_word_set(a, k, object_word(source, k));
        object_word_set(a, 3 + k, object_word(source, 6 + k));
    }
    std::int32_t status = 0;
    persistent_object* value = nullptr;
    profile_value_make(PROFILE_VALUE_POINT, a, w->node, picked_object(pending_profile_list_a()), 0,
                       &value, &status);
    if (status != 0) return status;
    object_ref_set(source, 0, value);
    object_word_set(source, 1, 0);
    object_word_set(source, 2, 0);
    object_word_set(b, 0, object_word(source, m.handle));
    profile_value_make(PROFILE_VALUE_LENGTH, b, w->node, picked_object(pending_profile_list_b()), 0,
                       &value, &status);
    if (status != 0) return status;
    object_ref_set(source, m.handle, value);
    // Written last, so mode 3 is set only once both the point and the length have been made.
    object_word_set(source, m.mode, 3);
    return 0;
}

// Makes a length from the picked list and puts it in the member's profile word, where inputs_read
// later finds it. Without a list it succeeds and changes nothing.
std::int32_t single_list_step(BodyWork* w, std::int32_t member, const BodyMember& m) {
    if (pending_profile_list() == 0) return 0;
    persistent_object* t = object_create(parameter_definition_class(5));
    w->temporaries.push_back(t);
    object_word_set(t, 0, object_word(w->source, m.profile_word));
    std::int32_t status = 0;
    persistent_object* value = nullptr;
    profile_value_make(PROFILE_VALUE_LENGTH, t, w->node, picked_object(pending_profile_list()), 0,
                       &value, &status);
    if (status != 0) return status;
    object_barrier(w->source);
    object_ref_set(w->source, m.profile_word, value);
    // Of the members that reach this step, 12, 13 and 14 switch the node to mode 2, while the
    // framed members 9 to 11 keep theirs. The mode is the upper half of the word and the lower
    // half is preserved: 0x00000001 becomes 0x00020001.
    if (member >= 12) {
        object_barrier(w->node);
        const std::uint32_t word = object_word(w->node, MODEL_NODE_SIDE_MODE);
        object_word_set(w->node, MODEL_NODE_SIDE_MODE, (word & 0xFFFFu) | (2u << 16));
    }
    return 0;
}

// The sense of a framed member: 1 when the two kernel flags of the picked link's geometry agree.
std::int32_t framed_step(BodyWork* w, const BodyMember& m) {
    persistent_object* link = nullptr;
    // A framed member cannot be built without a pick, although the single-list step before this
    // one accepts an absent list.
    if (pending_profile_list() == 0) return FEATURE_AXIS_NONE;
    kernel_tag target = picked_entity(pending_profile_list(), &link);
    if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0)
        return FEATURE_AXIS_NONE;
    std::int32_t geometry = 0, first_flag = 0, error = 0;
    kernel_geometry_of(&target, &geometry, &first_flag, &error);
    if (error != 0) (void)check_kernel_status(&error);
    std::int32_t kind = 0, second_flag = 0;
    double origin[3] = {}, axis[3] = {}, a = 0.0, b = 0.0;
    kernel_geometry_frame_get(&geometry, &kind, origin, axis, &a, &b, &second_flag, &error);
    if (error != 0) (void)check_kernel_status(&error);
    object_barrier(w->source);
    // The flags are compared as zero or nonzero, so 1 and 4 agree and give 1, while 1 and 0 differ
    // and give 2. The handler later raises the placed distance of members 9 and 10 only for sense
    // 2.
    object_word_set(w->source, m.sense, (first_flag != 0) == (second_flag != 0) ? 1u : 2u);
    return 0;
}

// Reads the point, the directions and then the values, and returns the first failure. It must run
// after the list steps, because they replace references that are read here.
std::int32_t inputs_read(BodyWork* w, const BodyMember& m) {
    std::int32_t status = 0;
    point_value_read(static_cast<kernel_tag>(object_word(w->source, BODY_SOURCE_POINT)), w->point,
                     &status);
    if (status != 0) return status;
    direction_read(w->source, BODY_SOURCE_DIRECTION, m.normalised, w->d3, &status);
    // Members with a single direction skip this, so their d6 stays zero.
    if (status == 0 && m.second_direction != 0)
        direction_read(w->source, BODY_SOURCE_SECOND_DIRECTION, m.normalised, w->d6, &status);
    for (const std::int32_t word : m.values) {
        if (status != 0) break;
        parameter_value_get(object_ref(w->source, word), &w->v[word], &status);
    }
    for (const std::int32_t word : m.scaled) {
        const persistent_object* value = object_ref(w->source, word);
        w->s[word] = (value == nullptr ? 0.0 : param_value_get(value)) * body_angle_factor;
    }
    return status;
}

void record_call(std::int32_t member, const BodyWork& w, std::initializer_list<double> values) {
    last_call = {};
    last_call.member = member;
    std::memcpy(last_call.point, w.point, sizeof w.point);
    std::memcpy(last_call.first_direction, w.d3, sizeof w.d3);
    std::memcpy(last_call.second_direction, w.d6, sizeof w.d6);
    for (const double value : values) last_call.values[last_call.value_count++] = value;
}

void add_scaled(double* p, double factor, const double* d) {
    for (std::int32_t k = 0; k < 3; ++k) p[k] += factor * d[k];
}

}  // namespace

const body_service_call& body_service_last_call() {
    return last_call;
}

// Runs one creation from start to finish: picked lists, inputs, handle placement, adjustments,
// body service, node set-up. The unnamed side argument is ignored in favour of the side in the
// member's row. *node_cell must already hold the node, and *pending is cleared only when every
// step has succeeded.
void body_def_handler(std::int32_t member, std::int32_t, persistent_object* source,
                      persistent_object** node_cell, std::int32_t* pending, std::int32_t* status) {
    const BodyMember& m = body_member(member);
    BodyWork w;
    w.source = source;
    w.node = *node_cell;
    *status = 0;
    // The temporary part only serves to create the relation record; the working state deletes it
    // when the handler returns.
    if (pending_part_list() != 0) {
        persistent_object* part = object_create(relation_target_class(RELATION_TARGET_C));
        w.temporaries.push_back(part);
        persistent_object* record = nullptr;
        (void)relation_record_create(6, part, nullptr, &record, status);
        if (*status != 0) return;
    }
    if (m.variant == Variant::two_lists) *status = two_lists_step(&w, m);
    // Framed members share this step: it replaces word 6 from the same list that framed_step then
    // examines.
    if (m.variant == Variant::single_list || m.variant == Variant::framed)
        *status = single_list_step(&w, member, m);
    if (*status == 0 && m.variant == Variant::framed) *status = framed_step(&w, m);
    if (*status != 0) return;
    if ((*status = inputs_read(&w, m)) != 0) return;

    double* const d_first = m.first_direction == 6 ? w.d6 : w.d3;
    double h = m.handle == 0 ? 0.0 : w.v[m.handle];
    double work = 0.0, range = 1000.0, placed = 0.0;
    const double d_s = w.v[6], d_l = w.v[7];
    // This shift uses the handle value as read. A second shift after the placement uses h as it
    // stands then.
    if (m.variant == Variant::two_lists) add_scaled(w.point, h * handle_pre_factor, w.d6);
    if (member == 6 || member == 8) {
        // The cross product of d3 and d6: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). It is made unit
        // because word 10 is a distance along it; parallel directions leave it near zero, so that
        // offset all but vanishes.
        double n[3] = {w.d3[1] * w.d6[2] - w.d3[2] * w.d6[1], w.d3[2] * w.d6[0] - w.d3[0] * w.d6[2],
                       w.d3[0] * w.d6[1] - w.d3[1] * w.d6[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > body_tolerance)
            for (double& c : n) c /= length;
        add_scaled(w.point, w.v[9] * body_offset_factor, w.d6);
        add_scaled(w.point, w.v[10] * body_offset_factor, n);
    }
    // Turns the angle in word 9 into a distance proportional to the difference of the two sizes,
    // and sets the handle's range from it. The other members keep the range of 1000.
    if (member == 12) {
        work = (d_l - d_s) * cone_half_factor *
               std::tan((cone_angle_base - w.s[9]) * cone_half_factor);
        range = work * handle_range_factor;
    }
    if (member == 13) work = w.v[9];
    // Taken after the offsets of members 6 and 8 but before the placement call, which receives the
    // point itself.
    if (member == 6 || member == 7 || member == 8 || member == 15)
        std::memcpy(point_before_placement, w.point, sizeof w.point);

    object_assert_class(w.node, model_node_class());
    if (m.variant == Variant::framed) {
        // The list is handed over before the framed placement call, which takes the sense but not
        // the list. The result goes to placed, and h is left alone.
        value_handle_framed_list_set(pending_profile_list());
        const auto sense = static_cast<std::int32_t>(object_word(source, m.sense));
        value_handle_place_framed(1, w.point, w.d3, &placed, sense, status);
    } else {
        const std::int32_t relation_flag = object_word(w.node, MODEL_NODE_RELATIONS) != 0 ? 1 : 0;
        // The point, h and work go in by address, so everything below uses them as they stand
        // after this call.
        value_handle_place(1, w.point, &object_words(source)[BODY_SOURCE_POINT], d_first, &h,
                           object_ref(source, m.handle), &work, range, relation_flag, status);
    }
    if (*status != 0) return;

    if (m.variant == Variant::two_lists) {
        add_scaled(w.point, h * handle_shift_factor, w.d6);
        const persistent_object* handle_object = object_ref(source, m.handle);
        // For members 2 to 5, a handle value that is itself a parameter node has another size
        // added: word 11 for member 2, word 9 for the rest. Member 4 with h = 10 and word 9 = 6
        // passes on 16. The point was shifted by the smaller h just before.
        if (member >= 2 && handle_object != nullptr && parameter_node_class() != CLASS_NONE &&
            class_is_a(handle_object->class_id, parameter_node_class()) != 0)
            h += member == 2 ? w.v[11] : w.v[9];
    }
    const auto sense = m.sense == 0 ? 0 : static_cast<std::int32_t>(object_word(source, m.sense));
    if (member == 9 && sense == 2)
        placed = std::max(placed, w.v[8] * sense_factor + w.v[6] + body_tolerance);
    // With sense 2 the distance must exceed the sum of words 6 and 7. If they are 4 and 3 and
    // placed is 5, it becomes 7 plus the tolerance; a larger placed distance is kept.
    if (member == 10 && sense == 2) placed = std::max(placed, w.v[7] + w.v[6] + body_tolerance);
    // With a list pending, h is kept beyond work by at least the tolerance: work = 3 and h = 2
    // give 3 plus the tolerance.
    if ((member == 12 || member == 13) && pending_profile_list() != 0)
        h = std::max(h, work + body_tolerance);
    double cone_angle = 0.0;
    // Derived from work as it stands after the placement, not from word 9, so that the angle and
    // the distance given to the service agree.
    if (member == 12)
        cone_angle =
            std::atan(work / (d_l - d_s) * cone_slope_factor) * cone_turn_factor + cone_angle_base;

    kernel_tag body = 0;
    const double* p = w.point;
    const double sizes[3] = {w.v[9], w.v[10], w.v[11]};
    // Each case records the same values it then passes to its service, so the two argument lists
    // must be changed together. Points and directions are recorded from the working state.
    switch (member) {
        case 1:
            record_call(member, w, {w.v[9], w.v[10], w.s[11], h});
            body_service_1(p, w.d3, w.d6, w.v[9], w.v[10], w.s[11], h, &body, status);
            break;
        case 2:
            record_call(member, w, {w.v[9], w.v[10], w.v[11], w.v[12], h});
            body_service_2(p, w.d3, w.d6, w.v[9], w.v[10], w.v[11], w.v[12], h, &body, status);
            break;
        case 3:
            record_call(member, w, {w.v[9], w.v[10], w.v[11], h});
            body_service_3(p, w.d3, w.d6, w.v[9], w.v[10], w.v[11], h, &body, status);
            break;
        case 4:
        case 5:
            record_call(member, w, {w.v[9], w.v[10], h});
            (member == 4 ? body_service_4 : body_service_5)(p, w.d3, w.d6, w.v[9], w.v[10], h,
                                                            &body, status);
            break;
        case 6:
            record_call(member, w, {sizes[0], sizes[1], sizes[2], w.v[12], w.v[13], w.s[14]});
            body_service_6(p, w.d3, w.d6, sizes, w.v[12], w.v[13], point_before_placement, w.s[14],
                           &body, status);
            break;
        case 7:
            record_call(member, w, {w.v[6], h, w.v[8], w.s[9]});
            body_service_7(p, w.d3, w.v[6], h, w.v[8], point_before_placement, w.s[9], &body,
                           status);
            break;
        case 8:
            record_call(member, w, {sizes[0], sizes[1], sizes[2], w.v[12], w.s[13]});
            body_service_8(p, w.d3, w.d6, sizes, w.v[12], point_before_placement, w.s[13], &body,
                           status);
            break;
        case 9:
            record_call(member, w, {w.v[6], placed, w.v[7], w.v[8], static_cast<double>(sense)});
            body_service_9(p, w.d3, w.v[6], placed, w.v[7], w.v[8], sense, &body, status);
            break;
        case 10:
        case 11:
            record_call(member, w, {w.v[6], placed, w.v[7], static_cast<double>(sense)});
            (member == 10 ? body_service_10 : body_service_11)(p, w.d3, w.v[6], placed, w.v[7],
                                                               sense, &body, status);
            break;
        case 12:
            // The recomputed cone angle takes the place of the scaled word 9, which reaches the
            // service only through work.
            record_call(member, w, {d_s, d_l, h, cone_angle, w.s[10]});
            body_service_12(p, w.d3, d_s, d_l, h, cone_angle, w.s[10], &body, status);
            break;
        case 13:
            record_call(member, w, {w.v[6], h, w.v[7], work, w.s[10]});
            body_service_13(p, w.d3, w.v[6], h, w.v[7], work, w.s[10], &body, status);
            break;
        case 14:
            record_call(member, w, {w.v[6], h, w.s[8]});
            body_service_14(p, w.d3, w.v[6], h, w.s[8], &body, status);
            break;
        // Only member 15 arrives here, as the lookup below offers no number beyond it.
        default:
            record_call(member, w, {w.v[6], h, w.s[8]});
            body_service_15(p, w.d3, w.v[6], h, point_before_placement, w.s[8], &body, status);
            break;
    }
    if (*status != 0) return;
    node_init_created(body, m.side, source, w.node, status);
    if (*status != 0) return;
    // The definition is the source: its mode and sense words are the ones written above.
    object_barrier(w.node);
    // Runs only once the node has been set up with its body and definition.
    if (member == 6) body_service_6_post(w.node);
    *pending = 0;
}

namespace {

// Binds a member number at compile time, because the node_create_fn signature has no room for one.
template <std::int32_t Member>
void body_def_member(std::int32_t side, persistent_object* source, persistent_object** node,
                     std::int32_t* pending, std::int32_t* status) {
    body_def_handler(Member, side, source, node, pending, status);
}

}  // namespace

// Maps a class name to its handler: "body_def_12" gives handlers[11]. A null name, another prefix
// or a number outside 1 to 15 gives null.
node_create_fn body_definition_handler_by_class(const char* name) {
    static constexpr node_create_fn handlers[15] = {
        body_def_member<1>,  body_def_member<2>,  body_def_member<3>,  body_def_member<4>,
        body_def_member<5>,  body_def_member<6>,  body_def_member<7>,  body_def_member<8>,
        body_def_member<9>,  body_def_member<10>, body_def_member<11>, body_def_member<12>,
        body_def_member<13>, body_def_member<14>, body_def_member<15>};
    static constexpr char prefix[] = "body_def_";
    if (name == nullptr || std::strncmp(name, prefix, sizeof prefix - 1) != 0) return nullptr;
    const char* digits = name + sizeof prefix - 1;
    char* end = nullptr;
    const long member = std::strtol(digits, &end, 10);
    // Rejects a name with no digits after the prefix or with text behind them, such as
    // "body_def_3x". A number too large for long is clamped by strtol and fails the range test.
    if (end == digits || *end != '\0' || member < 1 || member > 15) return nullptr;
    return handlers[member - 1];
}

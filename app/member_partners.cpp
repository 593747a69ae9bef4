// The partners of a cut annotation's members made from their label points, and members added to
// the edit state's runs (member_partners.h).
#include "app/member_partners.h"

#include <cmath>
#include <cstring>
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "app/member_geometry.h"
#include "app/partner_geometry.h"
#include "app/segment0_classes.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "services/shared/annotation_items.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/refs.h"
#include "graphics/display/view_points.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/coord_frames.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/shared/section_geometry.h"

namespace {

// The session modes in which a view length follows the active view's scale.
bool scaled_session_mode(std::int32_t mode) {
    return mode == 2 || mode == 3 || mode == 5;
}

// A point entity's position in the edit state's view.
void position_in_view(const entity_tag* point_entity, double out[3]) {
    double position[3];
    point_entity_position_get(point_entity, position);
    point_to_view(position, out, static_cast<entity_tag>(edit_state().view_binding));
}

std::int32_t member_kind_of(entity_tag member) {
    std::int32_t words[MEMBER_RECORD_WORDS];
    member_record_get(member, words);
    return words[MEMBER_RECORD_KIND];
}

// Callers read a partner of 0 as a member that has no stroke yet, and create one instead of
// rewriting it.
entity_tag partner_of(entity_tag member) {
    entity_tag partner = 0;
    const std::int32_t forward = 1;
    entity_link_follow(&member, &partner, &forward);
    return partner;
}

// Creation in the global mode 1: mode 2 is set aside for it and put back.
template <typename Make>
entity_tag made_in_mode_1(Make make) {
    // Only mode 2 is swapped out. In any other mode the creation runs with the mode as it stands,
    // and nothing is put back afterwards.
    const bool second = current_mode_get() == 2;
    const std::int32_t first_mode = 1, second_mode = 2;
    if (second) current_mode_set(&first_mode);
    entity_tag made = 0;
    // An error raised by the creation is held here so that mode 2 is restored first. Without the
    // guard it would leave the session in mode 1. The error is raised again below, so callers
    // never receive a half-made partner.
    const bool finished = guard_cleanup([&] { made = make(); });
    if (second) current_mode_set(&second_mode);
    if (!finished) error_reraise();
    return made;
}

// What every new partner takes: the view entity's properties, property a 1, its record as the
// member's partner, and property 8 when the annotation being edited asks for it.
void partner_finish(entity_tag member, entity_tag partner) {
    // With no view entity in the edit state the partner gets no view properties, but it is still
    // linked to its member.
    entity_tag view_entity = edit_state().view_entity;
    if (view_entity != 0) (void)entprop_apply(&view_entity, &partner);
    const std::int32_t one = 1;
    (void)entity_property_set_a(&partner, &one);
    partner_link_set(member, partner);
    const entity_tag annotation = edit_state().annotation;
    if (annotation != 0 && entity_property_get_b(&annotation) != 0)
        (void)entity_property8_set_ref(&partner, &one);
}

}  // namespace

// The length in model units that one drawing unit covers in the active view: the unit factor
// divided by the view's scale. A factor of 10 at scale 2 gives 5, so strokes sized with it look
// equally long at either scale. The result is plain 1.0 outside the scaled session modes, or when
// the edit state has a view object.
double member_view_length() {
    if (!scaled_session_mode(get_session_mode()) || edit_state().view_object != 0) return 1.0;
    double unit = 1.0, scale = 1.0;
    std::uint32_t view_entity = edit_state().view_entity;
    if (view_entity != 0) length_unit_factor(&view_entity, &unit);
    std::int32_t slot = 0;
    // With slot 0 there is no scale to read, so it stays 1 and the unit factor alone counts.
    active_view_slot_get(&slot);
    if (slot != 0) view_get_scale(&slot, &scale);
    // A scale of zero is left out rather than divided by.
    return scale != 0.0 ? unit / scale : unit;
}

// Points the member's forward link at the partner. An existing first row is overwritten and a row
// is appended only when there is none, so repeated calls do not pile up partners. The inverse key
// goes along in both cases, which lets the partner be followed back to its member.
void partner_link_set(entity_tag member, entity_tag partner) {
    const attribute_key key = access_keys::FORWARD_LINK;
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t row = 1, one = 1;
    if (attr_value_count(&member, &key) >= 1) {
        attr_put_refs(&member, &key, &inverse, &row, &one, &partner);
        return;
    }
    std::int32_t first = 0;
    attr_append_refs(&member, &key, &inverse, &one, &partner, &first);
}

// The line is two points of three reals each, in the coordinates of the edit state's view.
entity_tag line_partner_create(entity_tag member, const double line[6]) {
    const entity_tag partner = made_in_mode_1([&] {
        entity_tag made = 0;
        view_line_create(edit_state().view_entity, line, &made);
        return made;
    });
    partner_finish(member, partner);
    return partner;
}

entity_tag arc_partner_create(entity_tag member, const double arc[6]) {
    // The arc lies in the view's own plane: its frame is the identity there.
    const double plane[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    entity_tag frame = 0;
    (void)frame_entity_find_or_create({entity_container_id(member), plane, 3, &frame});
    const entity_tag partner = made_in_mode_1([&] {
        entity_tag made = 0;
        view_arc_create(edit_state().view_entity, arc, frame, &made);
        return made;
    });
    partner_finish(member, partner);
    return partner;
}

// Draws the member as a straight stroke centred on its label point. The direction starts as the
// edit state's x axis; a stepped cut replaces it by the ray from the anchor to the label point.
// Some kinds are then turned to lie across that direction. With the anchor at (0, 0) and the label
// at (3, 4), a stepped segment runs along (0.6, 0.8) and an end along (-0.8, 0.6).
void line_member_geometry(const entity_tag* member, const entity_tag* point_entity,
                          entity_tag* partner_out) {
    const edit_state_record& state = edit_state();
    double d[3] = {state.x_axis[0], state.x_axis[1], 0.0};
    double b[3];
    position_in_view(point_entity, b);
    const std::int32_t kind = member_kind_of(*member);
    bool turn = false;
    if (state.kind == CUT_FORM_STEPPED) {
        double a[3];
        point_to_view(state.anchor, a, static_cast<entity_tag>(state.view_binding));
        std::int32_t same = 0;
        geometry_op_three(b, a, &same);
        // A label point on the anchor, or too close to it to normalize, gives no ray, so the x
        // axis direction stays.
        if (same == 0) {
            const double along[3] = {b[0] - a[0], b[1] - a[1], 0.0};
            double length = 0.0, unit[3];
            if (vec3_normalize_tol(along, 1.0e-10, &length, unit) != 0)
                std::copy(unit, unit + 3, d);
        }
        // In a stepped cut only the ends lie across the ray. In the other forms, below, everything
        // but a segment is turned, bends included.
        turn = kind == MEMBER_KIND_END;
    } else {
        turn = kind != MEMBER_KIND_SEGMENT;
    }
    // A quarter turn anticlockwise: (1, 0) becomes (0, 1). The old x is kept because the first
    // assignment overwrites it.
    if (turn) {
        const double x = d[0];
        d[0] = -d[1];
        d[1] = x;
    }
    // The reach is measured to each side of the label point, so the whole stroke is twice as long.
    const double reach = CUT_STROKE_FACTOR * member_view_length();
    const double line[6] = {b[0] - reach * d[0], b[1] - reach * d[1], 0.0,
                            b[0] + reach * d[0], b[1] + reach * d[1], 0.0};
    // An existing partner gets new end points and stays the same entity, so its link and
    // properties need no renewal.
    entity_tag partner = partner_of(*member);
    if (partner != 0)
        (void)line_points_set(&partner, line);
    else
        partner = line_partner_create(*member, line);
    *partner_out = partner;
}

// Draws the member as an arc about the anchor that passes through its label point. The angle and
// radius are both taken in view coordinates, and the arc opens equally to either side of the label
// point.
void arc_member_geometry(const entity_tag* member, const entity_tag* point_entity,
                         entity_tag* partner_out) {
    const edit_state_record& state = edit_state();
    double a[3], b[3];
    point_to_view(state.anchor, a, static_cast<entity_tag>(state.view_binding));
    position_in_view(point_entity, b);
    const double x_axis[3] = {1.0, 0.0, 0.0};
    const double towards[3] = {b[0] - a[0], b[1] - a[1], 0.0};
    double angle = 0.0, radius = 0.0;
    (void)vector_angle_about_axis(x_axis, towards, state.normal, &angle);
    (void)distance_2d(a, b, &radius);
    // The half angle below divides by the radius, so a label point on the anchor has to be
    // reported before it.
    if (radius == 0.0)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_GEOMETRY,
                          "the bend member %u lies on the anchor", *member);
    // Reach over radius gives the angle in radians, so the arc is as long as a line stroke would
    // be: a reach of 5 at radius 20 gives 0.25 to each side. Near the anchor the quotient grows
    // without bound, and the limit keeps the arc from closing on itself.
    double half = std::fabs(CUT_STROKE_FACTOR * member_view_length() / radius);
    if (half > CUT_HALF_ANGLE_LIMIT) half = CUT_HALF_ANGLE_LIMIT;
    // Start angle, end angle, centre and radius, in the order of the arc's geometry block.
    const double arc[6] = {angle - half, angle + half, a[0], a[1], 0.0, radius};
    entity_tag partner = partner_of(*member);
    if (partner != 0)
        (void)geometry_block_set_ref(&partner, arc);
    else
        partner = arc_partner_create(*member, arc);
    *partner_out = partner;
}

// Remakes the stroke from the label point. The class of the present partner decides, not the
// member's kind, so a line stays a line.
void member_geometry_update(entity_tag member) {
    entity_tag point = member_point_entity_get(member, 1);
    entity_tag partner = partner_of(member);
    if (partner != 0 && entity_class_code(&partner) == CLASS_LINE.value)
        line_member_geometry(&member, &point, &partner);
    else
        arc_member_geometry(&member, &point, &partner);
}

// A changed member entity, from the change processing: the annotation it belongs to is loaded into
// the edit state and the member made again. No member keeps its annotation here, so the annotation
// is the edit state's; without one there is nothing to regenerate.
void member_changed(std::uint32_t member) {
    const entity_tag annotation = edit_state().annotation;
    if (annotation == 0) return;
    // The geometry takes its anchor, axes, form and view from the edit state, so the load must
    // come before the update.
    edit_state_load(&annotation);
    member_geometry_update(member);
    // The next rebuild of the annotation finds the member changed on its own and flags it.
    display_item_change_mark(member);
}

// Creates a member with its label point and stroke and puts it into the run numbered by the edit
// state's run count. A refused member shows the limit message, leaves the output 0 and creates no
// entity.
void member_add(const std::int32_t record[4], const entity_tag* point_entity,
                const std::int32_t* index, entity_tag* member_out) {
    edit_state_record& state = edit_state();
    *member_out = 0;
    // The limit covers both runs together; the second counts only while two runs are in use.
    const std::int32_t held =
        state.runs[0].count + (state.run_count == 2 ? state.runs[1].count : 0);
    bool refused = held >= RUN_MEMBERS_MOST;
    if (!refused && held >= RUN_SEGMENTS_MOST + 1 &&
        record[MEMBER_RECORD_KIND] == MEMBER_KIND_SEGMENT)
        refused = segments_too_many() != 0;
    if (refused) {
        const std::int32_t mode = 1;
        const auto length = static_cast<std::int32_t>(std::strlen(CUT_MEMBER_LIMIT_TEXT));
        stop_with_message(&mode, &length, CUT_MEMBER_LIMIT_TEXT, nullptr);
        return;
    }
    const entity_tag member = member_create(record, state.annotation);
    member_point_set(member, *point_entity);
    entity_tag partner = 0;
    if (state.kind == CUT_FORM_STEPPED && record[MEMBER_RECORD_KIND] == MEMBER_KIND_BEND)
        arc_member_geometry(&member, point_entity, &partner);
    else
        line_member_geometry(&member, point_entity, &partner);
    const std::int32_t run = state.run_count;
    // A negative index appends: in a run of three the new member takes place 3, after places 0 to
    // 2.
    const std::int32_t place = *index < 0 ? state.runs[run - 1].count : *index;
    member_insert(place, run, member, partner);
    step_done_hook();
    *member_out = member;
}

// Returns 1 when the active view object's first reference is the annotation's view entity. That
// entity is handed back whatever the answer, and is 0 when the annotation has none.
std::int32_t view_entity_is_active(entity_tag annotation, entity_tag* view_entity_out) {
    *view_entity_out = 0;
    entity_ref_attr_get(&annotation, view_entity_out);
    entity_tag object = 0;
    active_view_object_default(&object);
    if (object == 0 || *view_entity_out == 0) return 0;
    entity_tag refs[FIXED_REFS_MOST] = {};
    entity_refs_get(&object, refs);
    return refs[0] == *view_entity_out ? 1 : 0;
}

entity_tag point_entity_create(const double point[3], entity_tag near) {
    const entity_tag made =
        entity_create_in_container(near, CLASS_NOTE.value, NOTE_ATTACHMENT, /*leave_open=*/0);
    double record[ATTACHMENT_DOUBLES] = {};
    std::copy(point, point + 3, record);
    const attribute_key key = annotation_keys::attachment_record();
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_doubles(&made, &key, &one, record, &row);
    return made;
}

// Puts a generated bend between the two members on either side of the cursor. The cursor's run
// counts from 1 and its index names the later neighbour, so the index must be at least 1 and below
// the run's count.
void bend_member_insert() {
    const edit_state_record& state = edit_state();
    const run_cursor_record& cursor = run_cursor();
    const member_run& run = state.runs[cursor.run - 1];
    const entity_tag before = run.members[cursor.index - 1], after = run.members[cursor.index];
    double p1[3], p2[3], place[3];
    member_label_point(before, p1);
    member_label_point(after, p2);
    if (state.kind == CUT_FORM_STEPPED) {
        // On the ray from the reference point halfway between the two directions, at the mean
        // of the two distances.
        const auto binding = static_cast<entity_tag>(state.view_binding);
        double c[3], u[3], v[3], raw[3];
        section_reference_point(&state.annotation, raw);
        point_to_view(raw, c, binding);
        point_to_view(p1, u, binding);
        point_to_view(p2, v, binding);
        const double x_axis[3] = {1.0, 0.0, 0.0};
        const double d1[3] = {u[0] - c[0], u[1] - c[1], 0.0},
                     d2[3] = {v[0] - c[0], v[1] - c[1], 0.0};
        double a1 = 0.0, a2 = 0.0;
        (void)vector_angle_about_axis(x_axis, d1, state.normal, &a1);
        (void)vector_angle_about_axis(x_axis, d2, state.normal, &a2);
        const double half_turn = 0.5 * CUT_FULL_TURN;
        double m = 0.5 * (a1 + a2);
        // The plain mean points the opposite way when the two angles lie more than half a turn
        // apart. In degrees, 350 and 30 average to 190, and taking off 180 gives 10. For 20 and
        // 300 the mean 160 becomes -20, which the next line brings to 340.
        if (std::fabs(a1 - a2) > half_turn) m -= half_turn;
        if (m < 0.0) m += CUT_FULL_TURN;
        const double r = 0.5 * (std::hypot(d1[0], d1[1]) + std::hypot(d2[0], d2[1]));
        const double seen[3] = {c[0] + r * std::cos(m), c[1] + r * std::sin(m), 0.0};
        entity_tag view_entity = state.view_entity;
        point_convert_frames(seen, &view_entity, &binding, place);
    } else {
        // Without a ray to follow, the bend's label is the midpoint of its neighbours' label
        // points, with no change to view coordinates.
        for (int k = 0; k < 3; ++k) place[k] = 0.5 * (p1[k] + p2[k]);
    }
    const entity_tag point = point_entity_create(place, after);
    const std::int32_t record[MEMBER_RECORD_WORDS] = {MEMBER_KIND_BEND, state.run_count,
                                                      MEMBER_ORIGIN_GENERATED, 0};
    entity_tag member = 0;
    // The later neighbour's index serves as the new place, which moves that neighbour one further
    // along.
    member_add(record, &point, &cursor.index, &member);
}

// Re-expresses the point's position from one view slot to the other. Equal slots leave the entity
// untouched.
void point_entity_rebase(const entity_tag* point_entity, const std::int32_t* slot_a,
                         const std::int32_t* slot_b) {
    if (*slot_a == *slot_b) return;
    entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
    double record[ATTACHMENT_DOUBLES] = {};
    std::int32_t count = 0, link_count = 0;
    class25_sub37_record_get(point_entity, targets, &count, record, &link_count, links);
    // A copy of the position, because the conversion writes its result into the record it came
    // from.
    const double base[3] = {record[0], record[1], record[2]};
    point_between_view_slots(base, slot_a, slot_b, record);
    const attribute_key key = annotation_keys::attachment_record();
    const std::int32_t row = 1, one = 1;
    // The whole record goes back over row 1, so the reals after the position are kept and no
    // second row appears.
    attr_put_double_rows(point_entity, &key, &row, &one, record);
}

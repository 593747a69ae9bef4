// The commands of cut annotations (annotation_commands.h): the member command, the edit frame,
// the finish of an edit with the annotation stored, and the annotation read back for a caller.
#include "app/annotation_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/annotation_update.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_record_state.h"
#include "app/cut_view.h"
#include "app/entity_nodes_visit.h"
#include "app/member_geometry.h"
#include "app/member_partners.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/failure_display.h"
#include "graphics/display/sheets.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "services/shared/model_services.h"

namespace {

// Two points closer than this are one point (a squared length).
constexpr double CUT_POINT_TOLERANCE = 1.0e-12;

// Written by edit_frame_from_points and handed out by frame_point_direction_get. A frame set
// through frame_from_vectors does not touch it, so it can describe an earlier frame than the one
// in the edit state.
struct FrameRecord {
    double base[6] = {};    // the base point and direction the frame was set from
    double y_axis[3] = {};  // the y direction it got
};
// One record for the whole program: the latest edit_frame_from_points wins, and until the first
// one it reads as zeros.
constinit FrameRecord frame_record;

// The vector made a unit vector; 730005 when it is shorter than the tolerance.
void unit_or_report(double v[3], const char* what) {
    // The length is tested before the division, so a zero vector ends in the report and not in a
    // division by zero.
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < CUT_FRAME_TOLERANCE)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_UNUSABLE, "The frame's %s has no length.",
                          what);
    for (int c = 0; c < 3; ++c) v[c] /= length;
}

// The edit state's frame from unit x and y axes: the normal x cross y, turned up with x when it
// points down.
void frame_store(double x[3], const double y[3]) {
    double normal[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                        x[0] * y[1] - x[1] * y[0]};
    // Turning x and the normal together keeps the frame right-handed while y stays as the caller
    // gave it. With x (1,0,0) and y (0,-1,0) the normal is (0,0,-1), so x becomes (-1,0,0) and the
    // normal (0,0,1). A normal with z of exactly 0 is left as it is. x is changed in the caller's
    // array, which is why the callers pass local copies.
    if (normal[2] < 0.0) {
        for (int c = 0; c < 3; ++c) {
            x[c] = -x[c];
            normal[c] = -normal[c];
        }
    }
    // x and y are unit vectors but need not be perpendicular, so their cross product can be
    // shorter than 1. Parallel axes give no normal and are reported here, ahead of the writes to
    // the edit state.
    unit_or_report(normal, "normal");
    edit_state_record& state = edit_state();
    std::copy(x, x + 3, state.x_axis);
    std::copy(y, y + 3, state.y_axis);
    std::copy(normal, normal + 3, state.normal);
}

std::int32_t member_kind_word(entity_tag member) {
    std::int32_t words[MEMBER_RECORD_WORDS] = {};
    member_record_get(member, words);
    return words[MEMBER_RECORD_KIND];
}

// The end of every command: the rebuild, the ranges of mode 1 let go, the step hook, the marked
// entities processed and the change told.
void command_end(const std::int32_t* action, message_code* code) {
    // Reached by the member actions that are not refused, including those that found nothing to
    // change. The two refusals of the remove action return before it, so they cause no rebuild and
    // no hooks.
    edit_state_record& state = edit_state();
    const entity_tag annotation = state.annotation;
    const std::int32_t recorded = param_field_int(PARAM_RECORD_STATE, annotation);
    // A state that is already valid is not written again. Otherwise it is worked out anew: members
    // still flagged give the members-changed state, none flagged makes the record valid.
    if (recorded != RECORD_STATE_VALID) {
        const std::int32_t now =
            members_flagged() != 0 ? RECORD_STATE_MEMBERS_CHANGED : RECORD_STATE_VALID;
        (void)set_param_field(PARAM_RECORD_STATE, annotation, &now);
    }
    // Generated members go before the rebuild, so it starts from the members that were not
    // generated.
    members_generated_remove(MEMBER_KIND_ANY);
    annotation_rebuild(action, &annotation, code);
    // The mode is read after the rebuild, and the edit state is loaded again from the annotation
    // before the ranges are let go.
    if (param_field_int(PARAM_MEMBER_MODE, annotation) == MEMBER_MODE_RANGES) {
        edit_state_load(&annotation);
        annotation_members_range_release(&annotation);
    }
    step_done_hook();
    pending_entities_process(CUT_PROCESS_MODE, CUT_PROCESS_SUBMODE);
    post_change_hook();
}

// The member at the index of the run is the last but one of a run of more than one member: the
// member after it (its end member) goes with it.
bool last_but_one(const member_run& run, std::int32_t index) {
    // In a run of 4 this holds for index 2 alone. The count test keeps a run of one member from
    // matching index -1, the value that stands for a member not found.
    return run.count > 1 && index == run.count - 2;
}

}  // namespace

// Works on the annotation already in the edit state; nothing here loads it. partner picks the
// member for remove and replace, point_entity gives the new point for add, replace and anchor, and
// member_out is set by add alone. Apart from the two refusals, code is left to the rebuild in
// command_end.
void member_command(const std::int32_t* action, const entity_tag* partner,
                    const entity_tag* point_entity, entity_tag* member_out, message_code* code) {
    set_begin_1();
    edit_state_record& state = edit_state();
    // Without a partner the run stays 1, which keeps the lookup of the run below within bounds,
    // and the index of -1 makes found false.
    std::int32_t index = -1, run = 1;
    if (*partner != 0) partner_find(*partner, &index, &run);
    member_run& in = state.runs[run - 1];
    const bool found = index >= 0 && index < in.count;
    const entity_tag member = found ? in.members[index] : 0;
    switch (*action) {
    case MEMBER_ACTION_ADD: {
        // The new segment goes to the end of the last run, since its run word is the run count.
        // The partner plays no part in an add.
        const std::int32_t record[MEMBER_RECORD_WORDS] = {MEMBER_KIND_SEGMENT, state.run_count,
                                                          MEMBER_ORIGIN_USER, 0};
        const std::int32_t at_end = -1;
        member_add(record, point_entity, &at_end, member_out);
        run_count_restore();
        break;
    }
    case MEMBER_ACTION_REMOVE: {
        if (!found) break;
        const std::int32_t member_kind = member_kind_word(member);
        // Two cases are refused. With two runs in a stepped form, the first member of a run of two
        // cannot go. In the other forms, a segment of run 1 cannot go while that run has exactly
        // three members. A stepped form with a single run is not held back by this test.
        const bool two_runs = state.kind == CUT_FORM_STEPPED && state.runs[1].count > 0;
        const bool breaks = two_runs ? index == 0 && in.count == 2
                                     : state.kind != CUT_FORM_STEPPED &&
                                           member_kind == MEMBER_KIND_SEGMENT && run == 1 &&
                                           in.count == 3;
        if (breaks) {
            *code = CUT_COMMAND_MEMBER;
            // The set begun at the top is cleared again, and returning here leaves the annotation
            // without a rebuild.
            set_clear();
            return;
        }
        // The bend of an L form cannot be removed in any position; it has a code of its own, so
        // the caller can tell the two refusals apart.
        if (state.kind == CUT_FORM_L && member_kind == MEMBER_KIND_BEND) {
            *code = CUT_COMMAND_KIND;
            set_clear();
            return;
        }
        // The end member is removed first, so that the smaller index still means the same member.
        // In a run of 4 with index 2, member 3 goes and then member 2, leaving two.
        if (state.kind == CUT_FORM_STEPPED && member_kind == MEMBER_KIND_SEGMENT &&
            last_but_one(in, index))
            member_remove(index + 1, run);
        member_remove(index, run);
        break;
    }
    case MEMBER_ACTION_REPLACE: {
        if (!found) break;
        // The member keeps its tag and its place in the run and gets a new point. Its record is
        // read after the geometry update, so whatever that wrote is kept and just the origin and
        // the flag are replaced.
        member_point_set(member, *point_entity);
        member_geometry_update(member);
        std::int32_t words[MEMBER_RECORD_WORDS] = {};
        member_record_get(member, words);
        words[MEMBER_RECORD_ORIGIN] = MEMBER_ORIGIN_USER;
        words[MEMBER_RECORD_FLAG] = 0;
        member_record_put(member, words);
        // Here the segment itself stays and loses only the end member behind it. No member has
        // been removed yet in this action, so index and count still fit together.
        if (state.kind == CUT_FORM_STEPPED && words[MEMBER_RECORD_KIND] == MEMBER_KIND_SEGMENT &&
            last_but_one(in, index))
            member_remove(index + 1, run);
        break;
    }
    case MEMBER_ACTION_ANCHOR: {
        // Other forms skip this action, but command_end still runs for them.
        if (state.kind != CUT_FORM_STEPPED) break;
        double at[3] = {};
        point_entity_position_get(point_entity, at);
        double gap = 0.0;
        for (int c = 0; c < 3; ++c) gap += (at[c] - state.anchor[c]) * (at[c] - state.anchor[c]);
        // Both sides are squared, so 1.0e-12 means a distance of 1.0e-6. A point on the present
        // anchor just joins the working set; one further away goes to the member update.
        if (gap <= CUT_POINT_TOLERANCE)
            set_member_add(*point_entity);
        else
            member_update_one(*point_entity);
        break;
    }
    default:
        report_error(__FILE__, __LINE__, "No member action %d.", *action);
    }
    command_end(action, code);
}

// The vectors are copied because scaling and a turned x must not reach the caller. They may have
// any usable length and need not be perpendicular; parallel ones are reported by frame_store.
void frame_from_vectors(const double x_vector[3], const double y_vector[3]) {
    double x[3] = {x_vector[0], x_vector[1], x_vector[2]};
    double y[3] = {y_vector[0], y_vector[1], y_vector[2]};
    unit_or_report(x, "x axis");
    unit_or_report(y, "y axis");
    frame_store(x, y);
}

// base holds a point in its first three values and a direction in the last three. From base point
// (0,0,0), direction (2,0,0) and point (3,4,0), x is (1,0,0), t is 3 and y becomes (0,1,0). With
// point (3,-4,0) y is (0,-1,0), the normal points down, and frame_store turns x to (-1,0,0).
void edit_frame_from_points(const double base[6], const double point[3]) {
    double x[3] = {base[3], base[4], base[5]};
    unit_or_report(x, "x axis");
    // The foot of the point on the base line, over the plane's two coordinates.
    const double along = x[0] * x[0] + x[1] * x[1];
    // x has unit length in space, so its part in the plane can be shorter and has to be divided
    // out. A direction straight along z leaves nothing in the plane; t is then 0 and y runs from
    // the base point to the point.
    const double t =
        along > 0.0 ? ((point[0] - base[0]) * x[0] + (point[1] - base[1]) * x[1]) / along : 0.0;
    // The height of the point is ignored. A point on the base line leaves y without length and is
    // reported on the next line.
    double y[3] = {point[0] - (base[0] + t * x[0]), point[1] - (base[1] + t * x[1]), 0.0};
    unit_or_report(y, "y axis");
    // base is kept as the caller gave it, neither scaled nor turned, so its direction can differ
    // from the x axis that ends up in the edit state.
    std::copy(base, base + 6, frame_record.base);
    std::copy(y, y + 3, frame_record.y_axis);
    frame_store(x, y);
}

void frame_point_direction_get(double base[6], double y_axis[3]) {
    std::copy(frame_record.base, frame_record.base + 6, base);
    std::copy(frame_record.y_axis, frame_record.y_axis + 3, y_axis);
}

// A tag of 0 makes a new annotation; another tag is written over in place. Both paths then store
// the form, the axes, the view binding and the edit state, and the tag in use is returned.
entity_tag annotation_store(entity_tag annotation) {
    edit_state_record& state = edit_state();
    if (annotation == 0) {
        annotation = entity_create_in_container(state.view_entity, CLASS_PARAMETRIC_CURVE.value,
                                                0, /*leave_open=*/0);
        param_record_create(annotation);
        // The current settings are copied at creation only, so a later edit does not change the
        // settings of an existing annotation.
        annotation_record_settings_set(annotation, annotation_settings_current());
        // The owner reference is also made just once, at creation; storing the same annotation
        // again adds no second row.
        if (state.view_entity != 0) {
            const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER);
            const attribute_key inverse = attribute_key_inverse(key);
            const std::int32_t one = 1;
            std::int32_t first = 0;
            attr_append_refs(&annotation, &key, &inverse, &one, &state.view_entity, &first);
        }
    }
    state.annotation = annotation;
    (void)set_param_field(PARAM_CUT_FORM, annotation, &state.kind);
    // Six values, x before y. The normal is not among them, since it follows from the two as their
    // cross product.
    double axes[6];
    std::copy(state.x_axis, state.x_axis + 3, axes);
    std::copy(state.y_axis, state.y_axis + 3, axes + 3);
    (void)set_param_field(PARAM_FRAME_AXES, annotation, axes);
    annotation_view_binding_set(annotation, static_cast<entity_tag>(state.view_binding));
    edit_state_store(&annotation);
    return annotation;
}

void annotation_finish(const entity_tag* annotation, entity_tag* out) {
    set_begin_1();
    const entity_tag stored = annotation_store(*annotation);
    const std::int32_t command = UPDATE_REBUILD;
    message_code code = 0;
    // code starts at 0, so a rebuild that reports nothing counts as a success.
    annotation_rebuild(&command, &stored, &code);
    // Members dropped on the way (730028) leave a valid annotation.
    if (code != 0 && code != CUT_END_MEMBER_REMOVED) {
        // A line that misses the view keeps its own code; other failures are folded into one, with
        // the rebuild's code still given in the text.
        const message_code reported =
            code == CUT_LINE_MISSES_VIEW ? CUT_LINE_MISSES_VIEW : CUT_VIEW_INCOMPLETE;
        report_error_code(__FILE__, __LINE__, reported, "Cut annotation %u is not valid (%d).",
                          stored, code);
    }
    // Set only after the rebuild's result has passed the check above, and before the hooks run.
    const std::int32_t valid = RECORD_STATE_VALID;
    (void)set_param_field(PARAM_RECORD_STATE, stored, &valid);
    step_done_hook();
    pending_entities_process(CUT_PROCESS_MODE, CUT_PROCESS_SUBMODE);
    post_change_hook();
    *out = stored;
}

// Fills out with arrays the caller has to release with mem_free. An empty list gives a null
// pointer and a count of 0.
void annotation_read(entity_tag annotation, annotation_read_out* out) {
    param_record_copy* record = param_field_record(annotation);
    std::copy(record->triples[0], record->triples[0] + 3, out->x_axis);
    std::copy(record->triples[1], record->triples[1] + 3, out->y_axis);
    // The record is a copy owned by this function, so the state is taken out before the copy is
    // freed; it is needed at the very end.
    const std::int32_t state = record->record_state;
    mem_free(record);
    out->binding = annotation_view_binding_get(annotation);

    out->entry_count = entity_list_count_c(&annotation);
    out->entries = nullptr;
    if (out->entry_count > 0) {
        out->entries = static_cast<entity_tag*>(
            mem_alloc(out->entry_count * static_cast<std::int32_t>(sizeof(entity_tag))));
        // Rows count from 1 and the array from 0, hence the shift by one.
        for (std::int32_t row = 1; row <= out->entry_count; ++row)
            (void)entity_list_ref_at_get_c(&annotation, &row, &out->entries[row - 1]);
    }
    const attribute_key members_key = access_keys::MEMBERS;
    out->member_count = attr_value_count(&annotation, &members_key);
    out->members = nullptr;
    if (out->member_count > 0) {
        out->members = static_cast<entity_tag*>(
            mem_alloc(out->member_count * static_cast<std::int32_t>(sizeof(entity_tag))));
        const std::int32_t first = 1;
        std::int32_t ok = 0;
        entity_list_range_get(&annotation, &first, &out->member_count, out->members, &ok);
        if (ok == 0) {
            // Nothing the caller would have to free stays behind the report.
            mem_free(out->entries);
            mem_free(out->members);
            out->entries = out->members = nullptr;
            out->entry_count = out->member_count = 0;
            report_error_code(__FILE__, __LINE__, CUT_COMMAND_LIMIT,
                              "The members of cut annotation %u cannot be read.", annotation);
        }
    }
    // A state outside the known range is not passed on and out->state keeps what it held, so a
    // caller should give it a value beforehand.
    if (state >= RECORD_STATE_NOT_VALID && state <= RECORD_STATE_BOTH_CHANGED) out->state = state;
}

void member_read(entity_tag member, std::int32_t record[4], entity_tag* partner_out,
                 entity_tag* annotation_out, double point_out[3]) {
    member_record_get(member, record);
    *partner_out = 0;
    // The partner was set to 0 first, so a member without a link reads as having none.
    const std::int32_t forward = 1;
    entity_link_follow(&member, partner_out, &forward);
    member_owner_get(member, annotation_out);
    member_label_point(member, point_out);
}

// Loading replaces whatever the edit state held, so an edit in progress has to be stored before
// this. The update asks for a redraw, not a rebuild.
void annotation_reload(entity_tag annotation) {
    edit_state_load(&annotation);
    (void)annotation_member_styles_apply(annotation);
    const std::int32_t redraw = UPDATE_REDRAW, no_mark = 0;
    annotation_update_finish(&annotation, &redraw, &no_mark);
}

// Returns 1 when the member must stay. A member of no annotation is free. In an L form segments
// and bends are blocked outright; in other forms a segment is blocked when fewer than two segments
// of its run would remain.
std::int32_t member_delete_blocked(entity_tag member) {
    entity_tag annotation = 0;
    member_owner_get(member, &annotation);
    if (annotation == 0) return 0;
    const std::int32_t kind = param_field_int(PARAM_CUT_FORM, annotation);
    const std::int32_t member_kind = member_kind_word(member);
    if (kind == CUT_FORM_L)
        return member_kind == MEMBER_KIND_SEGMENT || member_kind == MEMBER_KIND_BEND ? 1 : 0;
    if (member_kind != MEMBER_KIND_SEGMENT) return 0;
    // Segments of each run that are not in working set 1 (about to be deleted themselves).
    std::int32_t first = 0, second = 0;
    member_runs_get(&annotation, &first, &second);
    const attribute_key key = access_keys::MEMBERS;
    const std::int32_t rows = attr_value_count(&annotation, &key);
    std::vector<entity_tag> members(static_cast<std::size_t>(std::max(rows, 0)));
    std::int32_t ok = 0;
    const std::int32_t from = 1;
    std::int32_t count = rows;
    if (rows > 0) entity_list_range_get(&annotation, &from, &count, members.data(), &ok);
    std::int32_t kept[2] = {0, 0}, run_of_member = 1;
    // set_member_find looks in the selected set, so the occurrence set is selected for the loop
    // and the caller's choice is put back afterwards.
    const std::int32_t previous = set_select(WORKING_SET_OCCURRENCES);
    for (std::int32_t k = 0; k < rows; ++k) {
        // The member list holds run 1 first and then run 2: with first at 3, rows 0 to 2 belong to
        // run 1 and the rest to run 2.
        const std::int32_t run = k < first ? 1 : 2;
        if (members[static_cast<std::size_t>(k)] == member) run_of_member = run;
        if (member_kind_word(members[static_cast<std::size_t>(k)]) != MEMBER_KIND_SEGMENT) continue;
        if (set_member_find(members[static_cast<std::size_t>(k)]) == 0) ++kept[run - 1];
    }
    (void)set_select(previous);
    // Of three segments, with this one alone in the set, two are kept and the delete may go on;
    // with a second one in the set a single segment is left and it is blocked. The member itself
    // must already be in the set, or it counts as kept.
    return kept[run_of_member - 1] < 2 ? 1 : 0;
}

// entity is read and written: it comes back as 0 when the entity has no content after the hook.
// The sheet is looked up at the start, so the redisplay at the end does not depend on the entity
// still being there.
void annotation_members_touch(entity_tag* entity) {
    entity_tag sheet = 0;
    std::int32_t found = 0;
    (void)entity_ref_attr_get_flag(entity, &sheet, &found);
    if (found == 0 || sheet == 0)
        report_error(__FILE__, __LINE__, "Entity %u is on no sheet.", *entity);
    const entity_tag annotation = edit_state().annotation;
    // With no annotation in the edit state the count is 0 and the loop is skipped.
    const std::int32_t entries = annotation != 0 ? entity_list_count_c(&annotation) : 0;
    for (std::int32_t row = 1; row <= entries; ++row) {
        entity_tag entry = 0;
        (void)entity_list_ref_at_get_c(&annotation, &row, &entry);
        if (entry == 0) continue;
        entity_nodes_visit(entry, 1);
        // Nodes are visited in either case, but attached only while the display is not suspended.
        if (display_suspended() == 0) (void)entity_node_attach(entry, nullptr);
    }
    post_change_hook();
    if (entity_content_test(entity) == 0) {
        *entity = 0;
    } else if (!view_has_items(*entity)) {
        // A view not built yet on a sheet that shows other content: the command stops here.
        if (sheet_has_content(sheet) != 0) {
            const std::int32_t mode = 1;
            const auto length = static_cast<std::int32_t>(std::strlen(CUT_VIEW_NOT_BUILT_TEXT));
            stop_with_message(&mode, &length, CUT_VIEW_NOT_BUILT_TEXT, nullptr);
        }
    } else {
        // The view shows something, so its listed entries are checked one by one; the first that
        // shows nothing is reported. Empty rows are passed over.
        const std::int32_t listed = entity_list_count_c(entity);
        for (std::int32_t row = 1; row <= listed; ++row) {
            entity_tag entry = 0;
            (void)entity_list_ref_at_get_c(entity, &row, &entry);
            if (entry != 0 && !view_has_items(entry))
                report_error_code(__FILE__, __LINE__, CUT_COMMAND_REFUSED,
                                  "Entry %u of view %u shows nothing.", entry, *entity);
        }
    }
    sheet_redisplay_if_active(sheet);
}

namespace {

// The point entity of a point record, made where the base point and the offset put it.
entity_tag point_record_entity_get(const double record[POINT_RECORD_REALS], entity_tag near) {
    const double at[3] = {record[0] + record[3], record[1] + record[4], record[2] + record[5]};
    return point_entity_create(at, near);
}

}  // namespace

// Builds the whole annotation in the edit state and stores it at the end. The reset has to come
// first, as the binding, view, frame and members set after it would otherwise be lost.
entity_tag annotation_create(const annotation_create_args& args) {
    edit_state_reset(&args.kind);
    edit_state_record& state = edit_state();
    state.view_binding = static_cast<std::int32_t>(args.binding);
    state.view_entity = args.view_entity;
    frame_from_vectors(args.x_vector, args.y_vector);
    const entity_tag near = args.view_entity;
    double anchor[3] = {};
    // The anchor is settled before the members because the bends in the loop are measured against
    // it. In other forms the local anchor stays zero and is not used.
    if (args.kind == CUT_FORM_STEPPED) {
        const entity_tag anchor_entity = point_record_entity_get(args.anchor, near);
        point_entity_position_get(&anchor_entity, anchor);
        anchor_from_record(&anchor_entity);
    }
    std::int32_t run = 1;
    for (std::int32_t k = 0; k < args.count; ++k) {
        // split is the index of the first member of the second run: with 5 members and a split of
        // 3, members 0 to 2 are in run 1, and 3 and 4 in run 2. A split of 0, or one not below the
        // count, leaves a single run.
        if (args.kind == CUT_FORM_STEPPED && k == args.split && k > 0 && run == 1) {
            edit_runs_two();
            run = 2;
        }
        const entity_tag point = point_record_entity_get(args.points + POINT_RECORD_REALS * k, near);
        if (args.kind == CUT_FORM_STEPPED && args.kinds[k] == MEMBER_KIND_BEND) {
            double at[3] = {};
            point_entity_position_get(&point, at);
            double gap = 0.0;
            for (int c = 0; c < 3; ++c) gap += (at[c] - anchor[c]) * (at[c] - anchor[c]);
            // The same squared tolerance as in the anchor action. The message counts members from
            // 1, hence k + 1.
            if (gap <= CUT_POINT_TOLERANCE)
                report_error_code(__FILE__, __LINE__, CUT_MEMBER_GEOMETRY,
                                  "Member %d of the cut annotation lies on its anchor.", k + 1);
        }
        const std::int32_t record[MEMBER_RECORD_WORDS] = {args.kinds[k], run, MEMBER_ORIGIN_USER,
                                                          0};
        // Appending keeps the members in the order of the arguments, which the split by index
        // relies on.
        const std::int32_t at_end = -1;
        entity_tag made = 0;
        member_add(record, &point, &at_end, &made);
    }
    annotation_segment_store(args.segment);
    // The tag of 0 makes annotation_finish create a new entity instead of writing over an existing
    // one.
    const entity_tag fresh = 0;
    entity_tag annotation = 0;
    annotation_finish(&fresh, &annotation);
    const std::int32_t word = 0;
    // The view is built last because it needs the tag of the stored annotation.
    annotation_view_build(&annotation, &args.kind, &args.binding, &word, &args.view);
    return annotation;
}

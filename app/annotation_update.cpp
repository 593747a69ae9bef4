// The cut annotation update (annotation_update.h): the rebuild of an annotation from its edit
// state, its guarded form that the change processing runs under a checkpoint, the finish of the
// module's commands, the member states and styles, and the regeneration of the members.
#include "app/annotation_update.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_record_state.h"
#include "app/entity_nodes_visit.h"
#include "app/failure_texts.h"
#include "app/member_ends.h"
#include "app/member_geometry.h"
#include "app/member_partners.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "app/segment0_classes.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/projection.h"
#include "objdb/checkpoints.h"
#include "graphics/display/viewing.h"
#include "runtime/hooks.h"
#include "services/shared/annotation_items.h"
#include "services/shared/model_services.h"

namespace {


// The upper end is excluded, so the module owns one thousand codes. The guarded rebuild recovers
// only from codes in this range; any other error is raised again.
bool module_code(message_code code) {
    return code >= CUT_ANNOTATION_FACILITY && code < CUT_ANNOTATION_FACILITY + 1000;
}

std::int32_t record_state_of(entity_tag annotation) {
    return param_field_int(PARAM_RECORD_STATE, annotation);
}

void record_state_put(entity_tag annotation, std::int32_t state) {
    (void)set_param_field(PARAM_RECORD_STATE, annotation, &state);
}

// Every member of the edit state's runs with its partner, run by run.
template <typename Step>
void runs_each(Step step) {
    edit_state_record& state = edit_state();
    // The counts are read afresh on each pass, so a step that added or removed members would
    // change which ones this loop visits.
    for (std::int32_t r = 0; r < state.run_count && r < 2; ++r)
        for (std::int32_t k = 0; k < state.runs[r].count; ++k)
            step(state.runs[r].members[k], state.runs[r].partners[k]);
}

// The length a partner draws in the view: a line's plane distance between its ends, an arc's
// radius times its angle.
double partner_length(entity_tag partner) {
    if (partner == 0) return 0.0;
    if (entity_class_code(&partner) == CLASS_LINE.value) {
        double ends[6] = {};
        (void)line_endpoints_get(&partner, ends);
        // Only x and y count: ends at (0, 0, 5) and (3, 4, 9) give 5.
        return std::hypot(ends[3] - ends[0], ends[4] - ends[1]);
    }
    // Any partner that is not a line is read as an arc: angles at 0 and 1, radius at 5. A radius
    // of 2 from angle 0 to 1.5 gives 3, and fabs keeps the length positive when the angles run
    // backwards.
    double arc[6] = {};
    (void)entity_geometry_block_get_ref(&partner, arc);
    return std::fabs(arc[5] * (arc[1] - arc[0]));
}

// The length of one repeat of the line style's pattern at the default scale; 0 for a style the
// display's table does not hold.
double style_pattern_length(std::int32_t style) {
    // With a length of 0 the styles never fall back to solid for shortness, since no partner is
    // shorter than 0.
    if (style < 1 || style > DASH_STYLES) return 0.0;
    const double default_scale = 0.0;
    std::int32_t count = 0;
    double total = 0.0, elements[DASH_ELEMENTS_MAX] = {};
    dash_pattern_lengths(&style, &default_scale, &count, &total, elements);
    return total;
}

// The entries of the annotation's list c, in order.
std::vector<entity_tag> annotation_entries(entity_tag annotation) {
    std::vector<entity_tag> entries;
    const std::int32_t count = entity_list_count_c(&annotation);
    // Rows count from 1. A row that yields 0 is dropped, so an entry's index in the vector need
    // not be its row less one.
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag entry = 0;
        (void)entity_list_ref_at_get_c(&annotation, &row, &entry);
        if (entry != 0) entries.push_back(entry);
    }
    return entries;
}

// The members of the annotation's member list, in order.
std::vector<entity_tag> annotation_members(entity_tag annotation) {
    const attribute_key key = access_keys::MEMBERS;
    std::int32_t count = attr_value_count(&annotation, &key);
    // The vector starts as zeros, so a place the range read does not fill stays 0; both callers
    // skip such members.
    std::vector<entity_tag> members(static_cast<std::size_t>(std::max(count, 0)));
    if (count < 1) return members;
    const std::int32_t first = 1;
    std::int32_t ok = 0;
    entity_list_range_get(&annotation, &first, &count, members.data(), &ok);
    return members;
}

}  // namespace

// Checks the runs of the edit state by the rules of the cut kind, after duplicate segments are
// taken out. A 0 comes back as soon as the check fails, before the arrow side is chosen or the
// bends are refreshed. The side is changed only for a stepped cut; other kinds keep what the
// caller passed in.
std::int32_t annotation_validate(const entity_tag* annotation, std::int32_t* side,
                                 message_code* code) {
    segments_dedupe();
    edit_state_record& state = edit_state();
    const std::int32_t valid = state.kind == CUT_FORM_L ? kind4_members_validate(annotation, code)
                                                        : member_runs_validate(code);
    if (valid == 0) return 0;
    if (state.kind == CUT_FORM_STEPPED) {
        arrow_side_choose(side);
        for (std::int32_t r = 0; r < state.run_count && r < 2; ++r) {
            member_run& run = state.runs[r];
            if (run.count > 2)
                bend_angles_check(annotation, &run.count, run.members, run.partners);
        }
    }
    // The rebuild has taken the bend members out before it calls this function, so the bends are
    // brought up to date here, once the runs are known to be valid.
    bend_members_refresh();
    return valid;
}

// Works on the runs already loaded in the edit state, so edit_state_load must come first. A failed
// validation returns early: the record state stays not valid, and the changed runs are not stored
// by this function. A code from the later line check does not stop the rebuild; styles, storing
// and the record state still follow, and the caller has to look at the code.
void annotation_rebuild(const std::int32_t*, const entity_tag* annotation, message_code* code) {
    *code = 0;
    // The old state must be read before the next line overwrites it; it is combined with the
    // collected state at the end.
    const std::int32_t old_state = record_state_of(*annotation);
    // Written first, so that an early return or an error on the way leaves the annotation marked
    // as not valid.
    record_state_put(*annotation, RECORD_STATE_NOT_VALID);
    edit_state_record& state = edit_state();
    if (state.kind == CUT_FORM_STEPPED) {
        run_sort_by_points(&state.runs[0].count, state.runs[0].members, state.runs[0].partners);
        if (state.run_count == 2 && state.runs[1].count > 0)
            run_sort_by_points(&state.runs[1].count, state.runs[1].members,
                               state.runs[1].partners);
    } else {
        run1_sort_along_axis();
    }
    // Bends go before the validation, ends only after it, so a failed validation returns before
    // the end members are taken out.
    members_generated_remove(MEMBER_KIND_BEND);

    // A stored index of 0 or less is lifted to 1. For a stepped cut the validation may replace it
    // before the arrows are updated with it.
    std::int32_t side = std::max(1, param_field_int(PARAM_MEMBER_INDEX, *annotation));
    if (annotation_validate(annotation, &side, code) == 0) return;

    members_generated_remove(MEMBER_KIND_END);
    arrows_update(annotation, &side);
    if (state.kind == CUT_FORM_STEPPED)
        segment_pairs_trim();
    else
        corner_lines_trim(annotation);

    // A plain cut of fewer than four members is a single line through the view: its ends were
    // carried past the border above, so only longer cuts and L cuts are checked.
    const bool checked = (state.kind == CUT_FORM_LOW_PLANE && state.runs[0].count >= 4) ||
                         state.kind == CUT_FORM_LOW_PLANE_B || state.kind == CUT_FORM_L;
    if (*code == 0 && checked) member_lines_check(annotation, code);

    std::int32_t collected = RECORD_STATE_VALID;
    // This must run before the styles: it sets the flag word of changed members, and the styles
    // choose the flagged colour by that word.
    member_states_collect(annotation, &collected);
    (void)annotation_member_styles_apply(*annotation);
    partners_attach_nodes();
    update_queue_add(annotation);
    edit_state_store(annotation);
    // Comes last, since it replaces the not valid mark set at the start. The earlier state takes
    // part, so the result does not rest on this pass alone.
    record_state_put(*annotation, record_state_combine(old_state, collected));
}

// Turns the change marks of the annotation and its members into one record state and clears the
// marks it has read, so a second call without new changes gives RECORD_STATE_VALID. The
// annotation's own mark counts only for a stepped cut; for other kinds it is neither read nor
// cleared.
void member_states_collect(const entity_tag* annotation, std::int32_t* state_out) {
    bool self = false, members = false;
    if (edit_state().kind == CUT_FORM_STEPPED && display_item_changed(*annotation)) {
        display_item_change_clear(*annotation);
        self = true;
    }
    runs_each([&](entity_tag member, entity_tag partner) {
        if (!display_item_changed(member)) return;
        members = true;
        std::int32_t words[MEMBER_RECORD_WORDS] = {};
        member_record_get(member, words);
        // The flag outlives the change mark: it is kept in the member's record, and later style
        // passes go on colouring the partner by it.
        words[MEMBER_RECORD_FLAG] = 1;
        member_record_put(member, words);
        display_item_change_clear(member);
        entity_set_status_bit2(member, 0);
        if (partner != 0) entity_set_status_bit2(partner, 0);
    });
    // A stepped cut with its own mark and one changed member gives RECORD_STATE_BOTH_CHANGED; the
    // same marks on another kind give RECORD_STATE_MEMBERS_CHANGED.
    if (members && self)
        *state_out = RECORD_STATE_BOTH_CHANGED;
    else if (members)
        *state_out = RECORD_STATE_MEMBERS_CHANGED;
    else if (self)
        *state_out = RECORD_STATE_SELF_CHANGED;
    else
        *state_out = RECORD_STATE_VALID;
}

// Takes colour, style and width from the annotation, lets a highlight override each one it sets,
// and writes them to the partners of the loaded runs. The edit state must therefore belong to this
// annotation. The answer is the member mode, not an error code.
std::int32_t annotation_member_styles_apply(entity_tag annotation) {
    std::int32_t colour = 0, unused_style = 0, unused_width = 0;
    (void)entity_property_triplet_get(&annotation, &colour, &unused_style, &unused_width);
    std::int32_t style = entity_display_word_b_get(annotation);
    std::int32_t width = entity_display_word_a_get(annotation);
    const std::int32_t aux = entity_property_get_c(&annotation);
    bool highlight_style = false;
    display_highlight highlight{};
    if (display_item_highlight_get(annotation, &highlight)) {
        if (highlight.colour > 0) colour = highlight.colour;
        if (highlight.style > 0) {
            style = highlight.style;
            // Remembered because end members are otherwise forced to style 1; a style set by the
            // highlight applies to them too.
            highlight_style = true;
        }
        // The highlight's width is held one higher than the width word, which leaves 0 free for
        // "not set": 1 gives width 0, and 3 gives width 2.
        if (highlight.width > 0) width = highlight.width - 1;
    }
    const double pattern = style != 1 ? style_pattern_length(style) : 0.0;
    runs_each([&](entity_tag member, entity_tag partner) {
        if (partner == 0) return;
        std::int32_t words[MEMBER_RECORD_WORDS] = {};
        member_record_get(member, words);
        std::int32_t member_style = style;
        if (words[MEMBER_RECORD_KIND] == MEMBER_KIND_END && !highlight_style) member_style = 1;
        // A member shorter than one repeat of its pattern would show no dash: it draws solid.
        if (member_style != 1 && pattern > partner_length(partner)) member_style = 1;
        // The flag wins over the highlight: a flagged member keeps the flagged colour even when
        // the highlight sets another.
        const std::int32_t member_colour =
            words[MEMBER_RECORD_FLAG] == 1 ? CUT_FLAGGED_MEMBER_COLOUR : colour;
        (void)entity_colour_set_grouped(partner, member_colour);
        (void)entity_property4_set_grouped(partner, member_style);
        (void)entity_property3_set_grouped(partner, width);
        entity_aux_property_get(partner, &aux);
    });
    const std::int32_t mode = param_field_int(PARAM_MEMBER_MODE, annotation);
    if (mode == MEMBER_MODE_RANGES) annotation_members_range_set(&annotation);
    return mode;
}

std::int32_t annotation_member_mode_apply(const entity_tag* annotation) {
    const std::int32_t mode = param_field_int(PARAM_MEMBER_MODE, *annotation);
    if (mode != MEMBER_MODE_RANGES) return mode;
    entity_tag view = 0;
    (void)entity_ref_attr_get(annotation, &view);
    // When this answers true the member range is not set, and 1 is returned in place of the mode.
    if (range_sense_descriptors(*annotation, view)) return 1;
    annotation_members_range_set(annotation);
    return mode;
}

// The rebuild under a checkpoint. A code that says the runs cannot be drawn (730026, 730027,
// 730038, 730039) and a rebuild that leaves the annotation changed (730033 to 730035, or any
// state above 1) are reported with the checkpoint kept. Inside an update run with an active view
// object a failure of the module is rolled back (unless kept) and recorded as the annotation's
// failure record; without a view object the noted record state is written back; any other error
// goes on once the checkpoint is released.
void annotation_rebuild_guarded(std::uint32_t handle) {
    const entity_tag annotation = handle;
    std::int32_t status = 0;
    const std::int32_t mark = checkpoint_create(1, nullptr, &status);
    if (mark == 0)
        report_error_code(__FILE__, __LINE__, status, "No checkpoint for cut annotation %u.",
                          annotation);
    // Lives outside the guarded step and is set before each report, because the failure branch
    // below reads it to decide whether the changes are rolled back.
    bool kept = false;
    const bool finished = guard_jump([&] {
        edit_state_load(&annotation);
        const std::int32_t command = 0;
        message_code code = 0;
        annotation_rebuild(&command, &annotation, &code);
        // Other codes are not reported at this point. A validation that failed with one of them
        // still shows in the record state, which the rebuild leaves at not valid.
        if (code == CUT_BENDS_ONLY || code == CUT_COMMAND_MEMBER || code == CUT_MEMBER_LIMIT ||
            code == CUT_COMMAND_KIND) {
            kept = true;
            report_error_code(__FILE__, __LINE__, code, "Cut annotation %u: its runs.",
                              annotation);
        }
        const std::int32_t redraw = UPDATE_REDRAW, no_mark = 0;
        annotation_update_finish(&annotation, &redraw, &no_mark);
        const std::int32_t state = record_state_of(annotation);
        // The code follows the state by its distance from the first changed state: one above
        // RECORD_STATE_MEMBERS_CHANGED reports CUT_STATE_FAILED_2 + 1.
        if (state >= RECORD_STATE_MEMBERS_CHANGED && state <= RECORD_STATE_BOTH_CHANGED) {
            kept = true;
            report_error_code(__FILE__, __LINE__,
                              CUT_STATE_FAILED_2 + (state - RECORD_STATE_MEMBERS_CHANGED),
                              "Cut annotation %u changed.", annotation);
        }
        if (state > RECORD_STATE_VALID) {
            kept = true;
            report_error(__FILE__, __LINE__, "Cut annotation %u: record state %d.", annotation,
                         state);
        }
    });
    if (!finished) {
        const message_code code = last_error_code();
        const std::int32_t state = record_state_of(annotation);
        // An error can come after the rebuild has marked the annotation valid, for example in the
        // redraw. A state of RECORD_STATE_VALID is then noted as not valid, while a higher one is
        // kept as it is.
        const std::int32_t noted = state > RECORD_STATE_VALID ? state : RECORD_STATE_NOT_VALID;
        entity_tag active = 0;
        active_view_object_default(&active);
        if (module_code(code) && active != 0 && node_pass_active() != 0) {
            if (!kept) {
                const message_code rolled = checkpoint_rollback(mark, nullptr);
                if (rolled != 0)
                    report_error_code(__FILE__, __LINE__, rolled,
                                      "The rebuild of cut annotation %u cannot be rolled back.",
                                      annotation);
            }
            // The note is added after the rollback, so that undoing the rebuild does not take it
            // away again.
            failure_note_add(annotation, code);
            error_mark_handled();
        } else if (module_code(code) && active == 0) {
            record_state_put(annotation, noted);
            error_mark_handled();
        } else {
            // The checkpoint is released here because the reraise does not go on to the release at
            // the end; both handled branches do reach that one.
            const message_code released = checkpoint_release(mark, nullptr);
            if (released != 0)
                report_error_code(__FILE__, __LINE__, released,
                                  "The checkpoint of cut annotation %u cannot be released.",
                                  annotation);
            error_reraise();
        }
    }
    const message_code released = checkpoint_release(mark, nullptr);
    if (released != 0)
        report_error_code(__FILE__, __LINE__, released,
                          "The checkpoint of cut annotation %u cannot be released.", annotation);
}

// Loads the annotation into the edit state, replacing what was there, whatever the command is. A
// redraw only visits the entries' nodes; the two rebuilding commands also process pending
// entities; any other command stops after the load. The mark matters only for the rebuilding
// commands, where 1 lets the member range be released.
void annotation_update_finish(const entity_tag* annotation, const std::int32_t* command,
                              const std::int32_t* mark) {
    edit_state_load(annotation);
    if (*command == UPDATE_REDRAW) {
        if (batch_display_deferred() != 0) return;
        step_done_hook();
        for (const entity_tag entry : annotation_entries(*annotation)) {
            entity_nodes_visit(entry, 1);
            step_done_hook();
        }
        return;
    }
    if (*command != UPDATE_ENDS_AGAIN && *command != UPDATE_REBUILD) return;
    set_begin_1();
    // The rebuild itself drops the ends only after validation; removing them here keeps them out
    // of its sorting and validation too.
    if (*command == UPDATE_ENDS_AGAIN) members_generated_remove(MEMBER_KIND_END);
    message_code code = 0;
    annotation_rebuild(command, annotation, &code);
    if (code != 0)
        report_error_code(__FILE__, __LINE__, code, "Cut annotation %u cannot be rebuilt.",
                          *annotation);
    if (param_field_int(PARAM_MEMBER_MODE, *annotation) != MEMBER_MODE_RANGES && *mark == 1)
        annotation_members_range_release(annotation);
    step_done_hook();
    pending_entities_process(CUT_PROCESS_MODE, CUT_PROCESS_SUBMODE);
    post_change_hook();
}

void members_regenerate() {
    edit_state_record& state = edit_state();
    // Copied before the loop, because run_count_set changes the count in the edit state.
    const std::int32_t runs = state.run_count;
    run_count_save();
    for (std::int32_t run = 1; run <= runs && run <= 2; ++run) {
        // Members are added to the last run: the run being made again is the last for a while.
        run_count_set(run);
        member_run& in = state.runs[run - 1];
        std::int32_t k = 0;
        while (k < in.count) {
            const entity_tag member = in.members[k];
            std::int32_t words[MEMBER_RECORD_WORDS] = {};
            member_record_get(member, words);
            if (words[MEMBER_RECORD_KIND] == MEMBER_KIND_END) {
                // The place k is not advanced, as the next member moves into it. With an end, a
                // segment and a bend, k stays 0 for the end, the segment is then remade at 0, and
                // the bend is handled at 1.
                member_remove(k, run);
                continue;
            }
            if (words[MEMBER_RECORD_KIND] == MEMBER_KIND_SEGMENT) {
                // The point entity and the record words are read before the member is removed,
                // since the new member is made from them. A segment without a point entity gets
                // one at its link anchor.
                entity_tag point = member_point_entity_get(member, 1);
                if (point == 0) {
                    double at[3] = {};
                    link_anchor_point_get(&member, at);
                    point = point_entity_create(at, state.annotation);
                }
                member_remove(k, run);
                entity_tag made = 0;
                member_add(words, &point, &k, &made);
            } else if (words[MEMBER_RECORD_KIND] == MEMBER_KIND_BEND) {
                entity_tag point = member_point_entity_get(member, 1);
                entity_tag partner = 0;
                // A bend stays the same member; only its partner is replaced in the run.
                arc_member_geometry(&member, &point, &partner);
                in.partners[k] = partner;
            }
            ++k;
        }
    }
    run_count_restore();
}

void member_update_one(entity_tag point_entity) {
    const entity_tag annotation = edit_state().annotation;
    // With no annotation in the edit state yet, only the anchor and the runs are brought up to
    // date. Otherwise the mark set here is what member_states_collect later reads as a stepped
    // cut's own change.
    if (annotation != 0) {
        member_point_set(annotation, point_entity);
        display_item_change_mark(annotation);
    }
    anchor_from_record(&point_entity);
    members_regenerate();
}

void members_status_reset(entity_tag annotation) {
    for (const entity_tag entry : annotation_entries(annotation)) entity_set_status_bit2(entry, 0);
    for (const entity_tag member : annotation_members(annotation))
        if (member != 0) entity_set_status_bit2(member, 0);
}

bool members_any_flagged(entity_tag annotation) {
    display_highlight highlight{};
    const std::int32_t forward = 1;
    // Reads the stored member list rather than the edit state, so the annotation need not be
    // loaded. The highlight is looked up on the partner, not on the member, and the first one
    // found ends the search.
    for (entity_tag member : annotation_members(annotation)) {
        entity_tag partner = 0;
        if (member != 0) entity_link_follow(&member, &partner, &forward);
        if (partner != 0 && display_item_highlight_get(partner, &highlight)) return true;
    }
    return false;
}

// A point entity hangs on the entities of its links: when the first is itself a point entity, the
// base point follows that entity's position (its own offset kept).
void point_entity_refresh(entity_tag point_entity) {
    entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
    double record[ATTACHMENT_DOUBLES] = {};
    std::int32_t count = 0, link_count = 0;
    class25_sub37_record_get(&point_entity, targets, &count, record, &link_count, links);
    // A link to the entity itself is left out, since it would make the point follow its own
    // position.
    if (link_count < 1 || links[0] == 0 || links[0] == point_entity) return;
    std::int32_t model_class = 0, subtype = 0;
    entity_class_subtype_get(&links[0], &model_class, &subtype);
    if (model_class != CLASS_NOTE.value || subtype != NOTE_ATTACHMENT) return;
    double base[3] = {};
    point_entity_position_get(&links[0], base);
    // An exact comparison: when the base already matches, nothing is written to the entity.
    if (std::equal(base, base + 3, record)) return;
    // Only the first three values change. With base (1, 2, 3), offset (0, 0, 1) and the linked
    // point at (4, 5, 6), the point moves from (1, 2, 4) to (4, 5, 7).
    std::copy(base, base + 3, record);
    const attribute_key key = annotation_keys::attachment_record();
    const std::int32_t row = 1, position = 1, n = ATTACHMENT_DOUBLES;
    attr_put_doubles(&point_entity, &key, &row, &position, &n, record);
}

// The cut annotation update on real annotations drawn in a view: a rebuild the validation refuses
// leaves the record state 0, a rebuild combines the old state with the states of the members
// (changed members flagged and drawn in the flagged colour), the lines are checked against the
// view, and the guarded rebuild of the change processing rolls a failed rebuild back and records
// it inside an update run with an active view object.
#include "app/annotation_update.h"
#include "app/annotation_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_record_state.h"
#include "app/drawing_session.h"
#include "app/member_ends.h"
#include "app/member_partners.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "app/segment0_classes.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_modelfile.h"
#include "services/shared/annotation_items.h"
#include "services/shared/display_setting.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

std::string last_error_text() {
    char file[256] = {}, text[4096] = {};
    std::int32_t line = 0;
    last_error_get(file, &line, text);
    return std::string(file) + ":" + std::to_string(line) + " " + text;
}

using Line = std::array<double, 4>;  // x0, y0, x1, y1 in the view

// The failure records standing when an update run delivers them.
std::vector<failure_record_row> delivered;
void failures_seen() {
    failure_record_row* rows = nullptr;
    std::uint8_t attention = 0;
    const std::int32_t count = failure_records_get(&rows, &attention);
    delivered.assign(rows, rows + count);
    for (failure_record_row& row : delivered) row.description = row.message = nullptr;
    mem_free(rows);
}

class AnnotationUpdate : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        init_module_600000();
        drawing = entitydb_test::model(dir.file("update.mdl").c_str());
        (void)model_file_record_create(drawing.id);
        set_current_container_raw(drawing.id);
        for (std::size_t k = 0; k < DRAWN.size(); ++k) {
            kept_flags[k] = entity_type_flag_word(DRAWN[k].value);
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k] | TYPE_FLAG_PROPERTY_CLASS);
        }
        view = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
        annotation = entitydb_test::make(drawing, SEGMENT0_CUT_ANNOTATION.value, 0);
        param_record_create(annotation);
        // The annotation is drawn in the view: its reference entity.
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER);
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&annotation, &key, &inverse, &one, &view, &first);
        const double axes[6] = {1, 0, 0, 0, 1, 0};
        (void)set_param_field(PARAM_FRAME_AXES, annotation, axes);
        double block[PARAM_ARROW_REALS] = {};
        block[ARROW_BEYOND_VIEW] = 2;
        block[ARROW_STROKE] = 1;
        (void)set_param_field(PARAM_ARROW_BLOCK, annotation, block);
        kept_factor = display_pipeline_state().length_factor;
        display_pipeline_state().length_factor = 1.0;
        // The view's window: x from -10 to 10, y from -5 to 5.
        const double window[6] = {-10, 10, -5, 5, 0, 0};
        current_view_box_set(1, window);
        start(CUT_FORM_LOW_PLANE);
    }
    void TearDown() override {
        active_view_set(0, 0);
        display_services_mode_set(0);
        const double none[6] = {};
        current_view_box_set(0, none);
        display_pipeline_state().length_factor = kept_factor;
        edit_state().annotation = 0;
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k]);
        archive_testing::session_models_unload();
    }
    void start(std::int32_t kind) {
        const std::int32_t mode = 2;
        (void)set_param_field(PARAM_CUT_FORM, annotation, &kind);
        (void)set_param_field(PARAM_MEMBER_MODE, annotation, &mode);
        edit_state_load(&annotation);
    }
    // A member of the kind appended to run 1, its label point at (x, y) and its stroke the line;
    // the runs stored on the annotation.
    entity_tag member(std::int32_t kind, double x, double y, const Line& l) {
        const std::int32_t record[MEMBER_RECORD_WORDS] = {kind, 1, MEMBER_ORIGIN_USER, 0};
        entity_tag made = 0;
        EXPECT_EQ(testsupport::raised([&] {
                      made = member_create(record, annotation);
                      const double at[3] = {x, y, 0};
                      member_point_set(made, point_entity_create(at, annotation));
                      const double ends[6] = {l[0], l[1], 0, l[2], l[3], 0};
                      const entity_tag partner = line_partner_create(made, ends);
                      member_insert(edit_state().runs[0].count, 1, made, partner);
                      edit_state_store(&annotation);
                  }),
                  0);
        return made;
    }
    std::int32_t state() const { return param_field_int(PARAM_RECORD_STATE, annotation); }
    void state_set(std::int32_t value) const {
        (void)set_param_field(PARAM_RECORD_STATE, annotation, &value);
    }
    std::vector<entity_tag> members() const {
        const attribute_key key = access_keys::MEMBERS;
        std::int32_t count = attr_value_count(&annotation, &key);
        std::vector<entity_tag> out(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        std::int32_t ok = 0;
        if (count > 0) entity_list_range_get(&annotation, &first, &count, out.data(), &ok);
        return out;
    }
    // Rebuilds the annotation from its stored runs; the code it leaves.
    message_code rebuild() {
        message_code code = 0;
        const std::int32_t command = UPDATE_REBUILD;
        // Members the rebuild removes go to working set 1, as a command has begun it.
        (void)set_select(WORKING_SET_OCCURRENCES);
        set_restart();
        EXPECT_EQ(testsupport::raised([&] {
                      edit_state_load(&annotation);
                      annotation_rebuild(&command, &annotation, &code);
                  }),
                  0) << last_error_text();
        sets_clear_all();
        return code;
    }
    static std::int32_t word_of(entity_tag m, std::int32_t word) {
        std::int32_t words[MEMBER_RECORD_WORDS];
        member_record_get(m, words);
        return words[word];
    }
    static entity_tag partner_of(entity_tag m) {
        entity_tag partner = 0;
        const std::int32_t forward = 1;
        entity_link_follow(&m, &partner, &forward);
        return partner;
    }

    static constexpr std::array<model_class, 3> DRAWN{CLASS_LINE, CLASS_ARC,
                                                      CLASS_PARAMETRIC_CURVE};
    std::array<std::uint32_t, 3> kept_flags{};
    double kept_factor = 1.0;
    testsupport::TempDir dir{"annotation_update."};
    entitydb_test::Model drawing{};
    entity_tag view = 0, annotation = 0;
};

// A run of bends alone is refused by the validation: the state is 0 and the code says why;
// nothing is generated.
TEST_F(AnnotationUpdate, ARefusedRebuildLeavesTheStateNotValid) {
    member(MEMBER_KIND_BEND, 0, 0, {0, -1, 0, 1});
    state_set(RECORD_STATE_VALID);
    EXPECT_EQ(rebuild(), CUT_BENDS_ONLY);
    EXPECT_EQ(state(), RECORD_STATE_NOT_VALID);
    EXPECT_EQ(members().size(), 1u);
}

// A plain cut of one segment gets its end members; the old state combined with what the members
// say: a member changed on its own is flagged and drawn in the flagged colour.
TEST_F(AnnotationUpdate, ARebuildCombinesTheOldStateWithTheMembers) {
    const struct {
        std::int32_t old_state;
        bool member_changed;
        std::int32_t state;
    } cases[] = {
        {RECORD_STATE_VALID, false, RECORD_STATE_VALID},
        {RECORD_STATE_VALID, true, RECORD_STATE_MEMBERS_CHANGED},
        {RECORD_STATE_SELF_CHANGED, true, RECORD_STATE_BOTH_CHANGED},
        {RECORD_STATE_NOT_VALID, true, RECORD_STATE_NOT_VALID},
    };
    const entity_tag segment = member(MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.old_state << " " << c.member_changed);
        std::int32_t cleared[MEMBER_RECORD_WORDS] = {MEMBER_KIND_SEGMENT, 1, MEMBER_ORIGIN_USER,
                                                     0};
        member_record_put(segment, cleared);
        state_set(c.old_state);
        if (c.member_changed) display_item_change_mark(segment);
        EXPECT_EQ(rebuild(), 0);
        EXPECT_EQ(state(), c.state);
        const std::vector<entity_tag> now = members();
        ASSERT_EQ(now.size(), 3u) << "an end member at either end";
        EXPECT_EQ(now[1], segment);
        EXPECT_EQ(word_of(now[0], MEMBER_RECORD_KIND), MEMBER_KIND_END);
        EXPECT_EQ(word_of(now[2], MEMBER_RECORD_KIND), MEMBER_KIND_END);
        EXPECT_EQ(word_of(segment, MEMBER_RECORD_FLAG), c.member_changed ? 1 : 0);
        EXPECT_FALSE(display_item_changed(segment)) << "the mark is taken";
        const entity_tag stroke = partner_of(segment);
        std::int32_t colour = 0, style = 0, width = 0;
        (void)entity_property_triplet_get(&stroke, &colour, &style, &width);
        if (c.member_changed)
            EXPECT_EQ(colour, CUT_FLAGGED_MEMBER_COLOUR);
        else
            EXPECT_NE(colour, CUT_FLAGGED_MEMBER_COLOUR);
    }
}

// The annotation itself changed counts only for a stepped cut; with a changed member too the
// state is 4.
TEST_F(AnnotationUpdate, MemberStatesSayWhatChanged) {
    const entity_tag segment = member(MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    const struct {
        std::int32_t kind;
        bool self, member;
        std::int32_t state;
    } cases[] = {
        {CUT_FORM_STEPPED, true, false, RECORD_STATE_SELF_CHANGED},
        {CUT_FORM_STEPPED, true, true, RECORD_STATE_BOTH_CHANGED},
        {CUT_FORM_LOW_PLANE, true, false, RECORD_STATE_VALID},
        {CUT_FORM_LOW_PLANE, false, true, RECORD_STATE_MEMBERS_CHANGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.self << " " << c.member);
        display_item_change_clear(annotation);
        if (c.self) display_item_change_mark(annotation);
        if (c.member) display_item_change_mark(segment);
        edit_state().kind = c.kind;
        std::int32_t collected = 0;
        member_states_collect(&annotation, &collected);
        EXPECT_EQ(collected, c.state);
        EXPECT_FALSE(display_item_changed(segment));
        EXPECT_EQ(display_item_changed(annotation), c.self && c.kind != CUT_FORM_STEPPED);
    }
}

// The finish of a command rebuilds and reports what the rebuild refused; the redraw alone
// rebuilds nothing.
TEST_F(AnnotationUpdate, TheFinishOfACommandReportsARefusedRebuild) {
    member(MEMBER_KIND_BEND, 0, 0, {0, -1, 0, 1});
    state_set(RECORD_STATE_VALID);
    const std::int32_t redraw = UPDATE_REDRAW, rebuild_command = UPDATE_REBUILD, no_mark = 0;
    EXPECT_EQ(testsupport::raised(
                  [&] { annotation_update_finish(&annotation, &redraw, &no_mark); }),
              0);
    EXPECT_EQ(state(), RECORD_STATE_VALID);
    EXPECT_EQ(testsupport::raised(
                  [&] { annotation_update_finish(&annotation, &rebuild_command, &no_mark); }),
              CUT_BENDS_ONLY);
    EXPECT_EQ(state(), RECORD_STATE_NOT_VALID);
}

// The change processing rebuilds a changed annotation. Its segment lies above the view, so its
// end cannot be carried past the view's border (730029). With a sheet as the active view object
// inside the update run the rebuild is rolled back (the state and the members as they were) and
// the failure is recorded for the annotation; without one the noted state (0) is kept and
// nothing is recorded.
TEST_F(AnnotationUpdate, AFailedRebuildInsideAnUpdateRunIsRolledBackAndRecorded) {
    checkpoint_participants_start();
    const entity_tag segment = member(MEMBER_KIND_SEGMENT, 5, 7, {2, 7, 8, 7});
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        // The sheet refers to the view it shows.
        const entity_tag sheet = entitydb_test::make(drawing, CLASS_PLACED_MODEL.value);
        entity_ref_row_append(&sheet, &view);
        entity_ref_row_append(&sheet, &view);
        if (active) {
            display_services_mode_set(2);
            graphics_display_mode_store(1);
            active_view_set(1, sheet);
        } else {
            active_view_set(0, 0);
            display_services_mode_set(0);
        }
        state_set(RECORD_STATE_VALID);
        sets_clear_all();
        (void)entity_node_attach(annotation, nullptr);
        delivered.clear();
        failure_delivery_hook_set(failures_seen);
        EXPECT_EQ(testsupport::raised([] { (void)update_run_guarded(1, 0, 1, 1); }), 0)
            << last_error_text();
        failure_delivery_hook_set(nullptr);
        EXPECT_EQ(members(), std::vector<entity_tag>{segment});
        if (active) {
            EXPECT_EQ(state(), RECORD_STATE_VALID) << "rolled back";
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0].handle, annotation);
            EXPECT_EQ(delivered[0].code, CUT_LINE_MISSES_VIEW);
        } else {
            EXPECT_EQ(state(), RECORD_STATE_NOT_VALID);
            EXPECT_TRUE(delivered.empty());
        }
    }
}

// The two frame setters: x and y as given (x turned round with the normal when it points down);
// a vector of no length, or a point on the base line, gives no frame.
TEST_F(AnnotationUpdate, TheEditFrameFollowsItsVectorsOrPoints) {
    using V = std::array<double, 3>;
    const auto frame = [] {
        const edit_state_record& s = edit_state();
        return std::array<V, 3>{V{s.x_axis[0], s.x_axis[1], s.x_axis[2]},
                                V{s.y_axis[0], s.y_axis[1], s.y_axis[2]},
                                V{s.normal[0], s.normal[1], s.normal[2]}};
    };
    const auto expect = [&](const std::array<V, 3>& want) {
        const auto got = frame();
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[a][c], want[a][c], 1e-12) << a << c;
    };
    const double x[3] = {2, 0, 0}, y[3] = {0, 3, 0}, zero[3] = {0, 0, 0};
    frame_from_vectors(x, y);
    expect({V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}});
    frame_from_vectors(y, x);  // the normal would point down: x turns round
    expect({V{0, -1, 0}, V{1, 0, 0}, V{0, 0, 1}});
    EXPECT_EQ(testsupport::raised([&] { frame_from_vectors(zero, y); }), CUT_MEMBER_UNUSABLE);

    const double base[6] = {1, 1, 0, 4, 0, 0}, below[3] = {3, -1, 0}, on_line[3] = {7, 1, 0};
    edit_frame_from_points(base, below);
    expect({V{-1, 0, 0}, V{0, -1, 0}, V{0, 0, 1}});
    double kept_base[6], kept_y[3];
    frame_point_direction_get(kept_base, kept_y);
    EXPECT_EQ(kept_base[3], 4.0);
    EXPECT_NEAR(kept_y[1], -1.0, 1e-12);
    EXPECT_EQ(testsupport::raised([&] { edit_frame_from_points(base, on_line); }),
              CUT_MEMBER_UNUSABLE);
}

// A member command on a rebuilt plain cut: a state of 0 becomes 1 after the command, or 2 when a
// member is flagged; the moved segment's record says it was placed by the user.
TEST_F(AnnotationUpdate, AMemberCommandMakesANotValidStateValidOrChanged) {
    const entity_tag segment = member(MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged);
        EXPECT_EQ(rebuild(), 0);
        const std::vector<entity_tag> now = members();
        ASSERT_EQ(now.size(), 3u);
        if (flagged) {
            std::int32_t words[MEMBER_RECORD_WORDS];
            member_record_get(now[0], words);
            words[MEMBER_RECORD_FLAG] = 1;
            member_record_put(now[0], words);
        }
        state_set(RECORD_STATE_NOT_VALID);
        edit_state_load(&annotation);
        const std::int32_t action = MEMBER_ACTION_REPLACE;
        const entity_tag partner = partner_of(segment);
        const double to[3] = {4, 0, 0};
        const entity_tag point = point_entity_create(to, annotation);
        entity_tag made = 0;
        message_code code = 0;
        ASSERT_EQ(testsupport::raised(
                      [&] { member_command(&action, &partner, &point, &made, &code); }),
                  0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(state(), flagged ? RECORD_STATE_MEMBERS_CHANGED : RECORD_STATE_VALID);
        EXPECT_EQ(word_of(segment, MEMBER_RECORD_ORIGIN), MEMBER_ORIGIN_USER);
        EXPECT_EQ(member_point_entity_get(segment, 1), point);
        state_set(RECORD_STATE_VALID);
    }
}

// Removals that would break the run leave their code and change nothing: a segment of a plain
// cut's run of three, a bend of an L cut.
TEST_F(AnnotationUpdate, ARemovalThatBreaksTheRunIsRefused) {
    const struct {
        std::int32_t kind;
        std::int32_t removed;  // place of the removed member
        message_code code;
    } cases[] = {
        {CUT_FORM_LOW_PLANE, 0, CUT_COMMAND_MEMBER},
        {CUT_FORM_L, 1, CUT_COMMAND_KIND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        start(c.kind);
        const entity_tag first = member(MEMBER_KIND_SEGMENT, -5, 0, {-8, 0, -2, 0});
        const entity_tag bend = member(MEMBER_KIND_BEND, 0, 1.5, {0, 0, 0, 3});
        const entity_tag last = member(MEMBER_KIND_SEGMENT, 5, 3, {2, 3, 8, 3});
        const std::vector<entity_tag> before = {first, bend, last};
        const std::int32_t action = MEMBER_ACTION_REMOVE;
        const entity_tag partner = partner_of(before[static_cast<std::size_t>(c.removed)]);
        const entity_tag none = 0;
        entity_tag made = 0;
        message_code code = 0;
        EXPECT_EQ(testsupport::raised(
                      [&] { member_command(&action, &partner, &none, &made, &code); }),
                  0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(members(), before);
        EXPECT_EQ(edit_state().runs[0].count, 3);
        const attribute_key key = access_keys::MEMBERS;
        for (std::int32_t row = 3; row >= 1; --row) attr_delete_ref_row_keep(&annotation, &key, &row);
    }
}

// The last of two segments may not be deleted alone once the other is to be deleted (in working
// set 1); a bend may; any segment or bend of an L cut may not.
TEST_F(AnnotationUpdate, WhetherAMemberMayBeDeletedAlone) {
    const entity_tag first = member(MEMBER_KIND_SEGMENT, -5, 0, {-8, 0, -2, 0});
    const entity_tag bend = member(MEMBER_KIND_BEND, 0, 1.5, {0, 0, 0, 3});
    const entity_tag last = member(MEMBER_KIND_SEGMENT, 5, 3, {2, 3, 8, 3});
    EXPECT_EQ(member_delete_blocked(last), 0);
    EXPECT_EQ(member_delete_blocked(bend), 0);
    const std::int32_t previous = set_select(WORKING_SET_OCCURRENCES);
    set_begin();
    set_member_add(first);
    (void)set_select(previous);
    EXPECT_EQ(member_delete_blocked(last), 1);
    (void)set_select(WORKING_SET_OCCURRENCES);
    set_clear();
    (void)set_select(previous);
    const std::int32_t l_cut = CUT_FORM_L;
    (void)set_param_field(PARAM_CUT_FORM, annotation, &l_cut);
    EXPECT_EQ(member_delete_blocked(bend), 1);
    EXPECT_EQ(member_delete_blocked(last), 1);
}

// What a caller reads back: the axes, binding, the members in order and the state; the arrays
// are its own.
TEST_F(AnnotationUpdate, AnAnnotationIsReadBackWhole) {
    const entity_tag segment = member(MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    annotation_view_binding_set(annotation, view);
    state_set(RECORD_STATE_MEMBERS_CHANGED);
    annotation_read_out out{};
    out.state = -1;
    ASSERT_EQ(testsupport::raised([&] { annotation_read(annotation, &out); }), 0);
    EXPECT_EQ(out.x_axis[0], 1.0);
    EXPECT_EQ(out.y_axis[1], 1.0);
    EXPECT_EQ(out.binding, view);
    ASSERT_EQ(out.member_count, 1);
    EXPECT_EQ(out.members[0], segment);
    EXPECT_EQ(out.entry_count, 0);
    EXPECT_EQ(out.entries, nullptr);
    EXPECT_EQ(out.state, RECORD_STATE_MEMBERS_CHANGED);
    mem_free(out.members);

    std::int32_t record[MEMBER_RECORD_WORDS];
    entity_tag partner = 0, owner = 0;
    double point[3];
    member_read(segment, record, &partner, &owner, point);
    EXPECT_EQ(record[MEMBER_RECORD_KIND], MEMBER_KIND_SEGMENT);
    EXPECT_EQ(partner, partner_of(segment));
    EXPECT_EQ(owner, annotation);
    EXPECT_EQ(point[0], 5.0);
}

// Finishing a new annotation from the edit state stores it in the view with its runs, rebuilt and
// valid; a bend ahead of the first segment is dropped on the way (730028), which is no error. A
// run of bends alone is reported as an incomplete annotation.
TEST_F(AnnotationUpdate, FinishingANewAnnotationStoresItValid) {
    const struct {
        std::vector<std::array<double, 3>> members;  // kind, x, y
        message_code code;
        std::size_t stored;
    } cases[] = {
        {{{MEMBER_KIND_BEND, -5, 0}, {MEMBER_KIND_SEGMENT, 5, 0}}, 0, 3},
        {{{MEMBER_KIND_BEND, -5, 0}}, CUT_VIEW_INCOMPLETE, 0},
    };
    // A new annotation takes the session's annotation settings: the defaults here.
    const annotation_settings kept = *annotation_settings_current();
    annotation_settings_defaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        sets_clear_all();
        const std::int32_t kind = CUT_FORM_LOW_PLANE;
        edit_state_reset(&kind);
        edit_state().view_entity = view;
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        frame_from_vectors(x, y);
        for (const auto& m : c.members) {
            const std::int32_t record[MEMBER_RECORD_WORDS] = {static_cast<std::int32_t>(m[0]), 1,
                                                              MEMBER_ORIGIN_USER, 0};
            const double at[3] = {m[1], m[2], 0};
            const entity_tag point = point_entity_create(at, view);
            const std::int32_t at_end = -1;
            entity_tag made = 0;
            ASSERT_EQ(testsupport::raised([&] { member_add(record, &point, &at_end, &made); }), 0);
        }
        entity_tag made = 0;
        const entity_tag fresh = 0;
        EXPECT_EQ(testsupport::raised([&] { annotation_finish(&fresh, &made); }), c.code);
        if (c.code != 0) continue;
        ASSERT_NE(made, 0u);
        EXPECT_EQ(param_field_int(PARAM_RECORD_STATE, made), RECORD_STATE_VALID);
        EXPECT_EQ(param_field_int(PARAM_CUT_FORM, made), CUT_FORM_LOW_PLANE);
        entity_tag reference = 0;
        (void)entity_ref_attr_get(&made, &reference);
        EXPECT_EQ(reference, view);
        annotation_read_out out{};
        ASSERT_EQ(testsupport::raised([&] { annotation_read(made, &out); }), 0);
        EXPECT_EQ(static_cast<std::size_t>(out.member_count), c.stored);
        EXPECT_EQ(out.x_axis[0], 1.0);
        mem_free(out.members);
        mem_free(out.entries);
    }
    annotation_settings_make_current(&kept);
}

// A view that lies on no sheet cannot have its annotation's entries touched.
TEST_F(AnnotationUpdate, TouchingNeedsAViewOnASheet) {
    entity_tag touched = view;
    EXPECT_EQ(testsupport::raised([&] { annotation_members_touch(&touched); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(touched, view);
}

// An annotation made from its points: a plain cut of one segment is stored with its end members,
// its axes and binding, valid; a stepped cut's bend on its anchor is refused.
TEST_F(AnnotationUpdate, AnAnnotationIsCreatedFromItsPoints) {
    const annotation_settings kept = *annotation_settings_current();
    annotation_settings_defaults();
    sets_clear_all();
    const std::int32_t kinds[2] = {MEMBER_KIND_SEGMENT, MEMBER_KIND_BEND};
    const double points[12] = {5, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0};
    annotation_create_args args{};
    args.kind = CUT_FORM_LOW_PLANE;
    args.x_vector[0] = 1;
    args.y_vector[1] = 1;
    args.binding = view;
    args.view_entity = view;
    args.count = 1;
    args.kinds = kinds;
    args.points = points;
    entity_tag made = 0;
    ASSERT_EQ(testsupport::raised([&] { made = annotation_create(args); }), 0)
        << last_error_text();
    annotation_read_out out{};
    ASSERT_EQ(testsupport::raised([&] { annotation_read(made, &out); }), 0);
    EXPECT_EQ(out.binding, view);
    EXPECT_EQ(out.x_axis[0], 1.0);
    EXPECT_EQ(out.y_axis[1], 1.0);
    ASSERT_EQ(out.member_count, 3);
    EXPECT_EQ(word_of(out.members[1], MEMBER_RECORD_KIND), MEMBER_KIND_SEGMENT);
    EXPECT_EQ(out.state, RECORD_STATE_VALID);
    mem_free(out.members);
    mem_free(out.entries);

    // A stepped cut about (2, 1, 0): the bend at (1, 0) + (1, 1) lies on it.
    sets_clear_all();
    args.kind = CUT_FORM_STEPPED;
    args.anchor[0] = 2;
    args.anchor[1] = 1;
    args.count = 2;
    EXPECT_EQ(testsupport::raised([&] { (void)annotation_create(args); }), CUT_MEMBER_GEOMETRY);
    sets_clear_all();
    annotation_settings_make_current(&kept);
}

// A stepped cut about the origin along (5, 0), a bend and (0, 5): removing its last segment
// takes the end member behind it too.
TEST_F(AnnotationUpdate, RemovingTheLastSegmentOfAStepTakesItsEndMember) {
    const annotation_settings kept = *annotation_settings_current();
    annotation_settings_defaults();
    sets_clear_all();
    const std::int32_t kinds[3] = {MEMBER_KIND_SEGMENT, MEMBER_KIND_BEND, MEMBER_KIND_SEGMENT};
    const double points[18] = {5, 0, 0, 0, 0, 0, 2.5, 2.5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0};
    annotation_create_args args{};
    args.kind = CUT_FORM_STEPPED;
    args.x_vector[0] = 1;
    args.y_vector[1] = 1;
    args.binding = 0;
    args.view_entity = view;
    args.count = 3;
    args.kinds = kinds;
    args.points = points;
    entity_tag made = 0;
    ASSERT_EQ(testsupport::raised([&] { made = annotation_create(args); }), 0)
        << last_error_text();
    sets_clear_all();
    edit_state_load(&made);
    std::vector<std::int32_t> before;
    const member_run& run = edit_state().runs[0];
    for (std::int32_t k = 0; k < run.count; ++k) before.push_back(word_of(run.members[k], MEMBER_RECORD_KIND));
    ASSERT_GE(before.size(), 4u);
    ASSERT_EQ(before[before.size() - 1], MEMBER_KIND_END);
    ASSERT_EQ(before[before.size() - 2], MEMBER_KIND_SEGMENT);
    const entity_tag last_segment = run.members[run.count - 2];
    const entity_tag end = run.members[run.count - 1];
    const std::int32_t action = MEMBER_ACTION_REMOVE;
    const entity_tag partner = partner_of(last_segment);
    const entity_tag none = 0;
    entity_tag unused = 0;
    message_code code = 0;
    EXPECT_EQ(testsupport::raised(
                  [&] { member_command(&action, &partner, &none, &unused, &code); }),
              0)
        << last_error_text();
    annotation_read_out out{};
    ASSERT_EQ(testsupport::raised([&] { annotation_read(made, &out); }), 0);
    const std::vector<entity_tag> now(out.members, out.members + out.member_count);
    EXPECT_EQ(std::count(now.begin(), now.end(), last_segment), 0);
    EXPECT_EQ(std::count(now.begin(), now.end(), end), 0);
    mem_free(out.members);
    mem_free(out.entries);
    sets_clear_all();
    annotation_settings_make_current(&kept);
}

}  // namespace

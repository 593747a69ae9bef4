// The partners of cut annotation members made from their label points, on real entities in a
// view entity's model: line strokes across or along the annotation by kind, bend arcs about the
// anchor with their half angle (pi / 8 next to the anchor, 730019 on it), partners made again in
// place, and the member limits of member_add (the 99th member and, with 49 members, the 50th
// segment).
#include "app/member_partners.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "app/segment0_classes.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/key_slots.h"
#include "services/shared/display_setting.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/viewing.h"
#include "entitydb/session.h"
#include "occurrence/coord_frames.h"
#include "graphics/text_views/text_views.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using P = std::array<double, 3>;
constexpr double EPS = 1e-9;
const double PI = std::acos(-1.0);

class MemberPartners : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        drawing = entitydb_test::model(dir.file("drawing.mdl").c_str());
        set_current_container_quiet(entity_container_id(drawing.tag));
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            kept_flags[k] = entity_type_flag_word(DRAWN[k].value);
        for (const model_class drawn : DRAWN)
            entity_type_flag_word_set(
                drawn.value, entity_type_flag_word(drawn.value) | TYPE_FLAG_PROPERTY_CLASS);
        view = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
        annotation = entitydb_test::make(drawing, CLASS_PARAMETRIC_CURVE.value, 0);
        start(CUT_FORM_LOW_PLANE);
    }
    void TearDown() override {
        edit_state().annotation = 0;
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k]);
        archive_testing::session_models_unload();
    }
    // An edit state of the kind on the annotation in the view: x axis (1, 0), anchor (2, 1).
    void start(std::int32_t kind) {
        edit_state_reset(&kind);
        edit_state_record& state = edit_state();
        state.annotation = annotation;
        state.view_entity = view;
        const double x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0}, normal[3] = {0, 0, 1};
        std::copy(x_axis, x_axis + 3, state.x_axis);
        std::copy(y_axis, y_axis + 3, state.y_axis);
        std::copy(normal, normal + 3, state.normal);
        state.anchor[0] = 2;
        state.anchor[1] = 1;
        state.anchor[2] = 0;
    }
    entity_tag point_at(double x, double y) const {
        const entity_tag point =
            entity_create_in_container(drawing.tag, CLASS_NOTE.value, NOTE_ATTACHMENT, 0);
        const attribute_key key = annotation_keys::attachment_record();
        const double record[10] = {x, y, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_doubles(&point, &key, &one, record, &first);
        return point;
    }
    entity_tag add(std::int32_t kind, double x, double y) {
        const std::int32_t record[4] = {kind, edit_state().run_count, MEMBER_ORIGIN_USER, 0};
        const entity_tag point = point_at(x, y);
        const std::int32_t at_end = -1;
        entity_tag member = 0;
        EXPECT_EQ(testsupport::raised([&] { member_add(record, &point, &at_end, &member); }), 0);
        return member;
    }
    static entity_tag partner_of(entity_tag member) {
        entity_tag partner = 0;
        const std::int32_t forward = 1;
        entity_link_follow(&member, &partner, &forward);
        return partner;
    }
    static std::array<double, 6> line_of(entity_tag partner) {
        std::array<double, 6> ends{};
        (void)line_endpoints_get(&partner, ends.data());
        return ends;
    }
    static std::array<double, 6> arc_of(entity_tag partner) {
        std::array<double, 6> block{};
        (void)entity_geometry_block_get_ref(&partner, block.data());
        return block;
    }

    static constexpr std::array<model_class, 3> DRAWN{CLASS_LINE, CLASS_ARC,
                                                      CLASS_PARAMETRIC_CURVE};
    std::array<std::uint32_t, 3> kept_flags{};
    testsupport::TempDir dir{"member_partners."};
    entitydb_test::Model drawing{};
    entity_tag view = 0, annotation = 0;
};

// The stroke runs 2 k long through the label point B: along the x axis for a segment of a plain
// cut, across it for its ends and bends; for a stepped cut along the direction from the anchor
// (2, 1) to B, across it for an end member.
TEST_F(MemberPartners, LineStrokesRunAlongOrAcrossByKind) {
    const double k = CUT_STROKE_FACTOR;
    const double r = std::sqrt(0.5);  // the unit diagonal's components
    const struct {
        std::int32_t form, member_kind;
        double x, y;
        P direction;
    } cases[] = {
        {CUT_FORM_LOW_PLANE, MEMBER_KIND_SEGMENT, 5, 5, {1, 0, 0}},
        {CUT_FORM_LOW_PLANE, MEMBER_KIND_END, 5, 5, {0, 1, 0}},
        {CUT_FORM_LOW_PLANE, MEMBER_KIND_BEND, 5, 5, {0, 1, 0}},
        {CUT_FORM_STEPPED, MEMBER_KIND_SEGMENT, 5, 4, {r, r, 0}},
        {CUT_FORM_STEPPED, MEMBER_KIND_END, 5, 4, {-r, r, 0}},
        {CUT_FORM_STEPPED, MEMBER_KIND_SEGMENT, 2, 1, {1, 0, 0}},  // on the anchor: the x axis
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << " " << c.member_kind << " " << c.x);
        start(c.form);
        const entity_tag member = add(c.member_kind, c.x, c.y);
        ASSERT_NE(member, 0u);
        const entity_tag partner = partner_of(member);
        ASSERT_NE(partner, 0u);
        EXPECT_EQ(entity_class_code(&partner), CLASS_LINE.value);
        EXPECT_EQ(entity_container_id(partner), entity_container_id(view));
        const std::array<double, 6> ends = line_of(partner);
        const double want[6] = {c.x - k * c.direction[0], c.y - k * c.direction[1], 0,
                                c.x + k * c.direction[0], c.y + k * c.direction[1], 0};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(ends[static_cast<std::size_t>(i)], want[i], EPS) << i;
        EXPECT_EQ(edit_state().runs[0].members[edit_state().runs[0].count - 1], member);
        EXPECT_EQ(edit_state().runs[0].partners[edit_state().runs[0].count - 1], partner);
    }
}

// A bend of a stepped cut is an arc about the anchor through its label point, its half angle k
// over the radius, cut down to pi / 8 next to the anchor; moved, it is made again in its partner.
TEST_F(MemberPartners, BendArcsTurnAboutTheAnchor) {
    start(CUT_FORM_STEPPED);
    const double k = CUT_STROKE_FACTOR;
    // Far out along (0, 1) from the anchor: radius 40.
    const entity_tag far = add(MEMBER_KIND_BEND, 2, 41);
    const entity_tag arc = partner_of(far);
    ASSERT_NE(arc, 0u);
    EXPECT_EQ(entity_class_code(&arc), CLASS_ARC.value);
    std::array<double, 6> block = arc_of(arc);
    EXPECT_NEAR(block[0], PI / 2 - k / 40, EPS);
    EXPECT_NEAR(block[1], PI / 2 + k / 40, EPS);
    EXPECT_NEAR(block[2], 2, EPS);
    EXPECT_NEAR(block[3], 1, EPS);
    EXPECT_NEAR(block[5], 40, EPS);

    // Next to the anchor along (-1, 0): the half angle is pi / 8.
    const entity_tag near = add(MEMBER_KIND_BEND, 1.5, 1);
    block = arc_of(partner_of(near));
    EXPECT_NEAR(block[0], PI - PI / 8, EPS);
    EXPECT_NEAR(block[1], PI + PI / 8, EPS);
    EXPECT_NEAR(block[5], 0.5, EPS);

    // The far bend's point entity moved to (12, 1): the same partner turns to angle 0, radius 10.
    const entity_tag point = member_point_entity_get(far, 1);
    const attribute_key key = annotation_keys::attachment_record();
    const double moved[10] = {12, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::int32_t row = 1, one = 1;
    attr_put_double_rows(&point, &key, &row, &one, moved);
    ASSERT_EQ(testsupport::raised([&] { member_geometry_update(far); }), 0);
    EXPECT_EQ(partner_of(far), arc) << "made again in place";
    block = arc_of(arc);
    EXPECT_NEAR(block[0], -k / 10, EPS);
    EXPECT_NEAR(block[1], k / 10, EPS);
    EXPECT_NEAR(block[5], 10, EPS);

    // A change of the member from the change processing makes it again through the annotation,
    // loaded into the edit state: its point entity at (7, 1) gives radius 5 about the anchor...
    param_record_create(annotation);
    const std::int32_t kind = edit_state().kind;
    (void)set_param_field(PARAM_CUT_FORM, annotation, &kind);
    const double axes[6] = {1, 0, 0, 0, 1, 0};
    (void)set_param_field(PARAM_FRAME_AXES, annotation, axes);
    member_point_set(annotation, point_at(2, 1));
    edit_state_store(&annotation);
    const double again[10] = {7, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    attr_put_double_rows(&point, &key, &row, &one, again);
    ASSERT_EQ(testsupport::raised([&] { member_changed(far); }), 0);
    EXPECT_EQ(edit_state().annotation, annotation);
    EXPECT_EQ(partner_of(far), arc);
    EXPECT_NEAR(arc_of(arc)[5], 5, EPS);
    // ...and with no annotation in the edit state nothing is made again.
    edit_state().annotation = 0;
    attr_put_double_rows(&point, &key, &row, &one, moved);
    member_changed(far);
    EXPECT_NEAR(arc_of(arc)[5], 5, EPS);
    edit_state().annotation = annotation;

    // On the anchor: 730019, and nothing is added.
    const std::int32_t record[4] = {MEMBER_KIND_BEND, 1, MEMBER_ORIGIN_USER, 0};
    const entity_tag on_anchor = point_at(2, 1);
    const std::int32_t at_end = -1;
    const std::int32_t before = edit_state().runs[0].count;
    entity_tag member = 0;
    EXPECT_EQ(testsupport::raised([&] { member_add(record, &on_anchor, &at_end, &member); }),
              CUT_MEMBER_GEOMETRY);
    EXPECT_EQ(edit_state().runs[0].count, before);
}

// The 99th member is taken and the 100th refused; once 49 members hold 49 segments a further
// segment is refused while ends and bends are still taken. A refusal adds nothing.
TEST_F(MemberPartners, TheRunsTakeAtMost99MembersAndTheSegmentsStopAt49) {
    for (int k = 0; k < 98; ++k) add(k % 2 == 0 ? MEMBER_KIND_BEND : MEMBER_KIND_END, k, 0);
    EXPECT_NE(add(MEMBER_KIND_END, 200, 0), 0u) << "the 99th";
    EXPECT_EQ(edit_state().runs[0].count, 99);
    EXPECT_EQ(add(MEMBER_KIND_END, 201, 0), 0u) << "the 100th";
    EXPECT_EQ(edit_state().runs[0].count, 99);

    start(CUT_FORM_LOW_PLANE);
    for (int k = 0; k < 49; ++k) add(MEMBER_KIND_SEGMENT, k, 0);
    EXPECT_EQ(add(MEMBER_KIND_SEGMENT, 100, 0), 0u) << "a 50th segment";
    EXPECT_NE(add(MEMBER_KIND_BEND, 101, 0), 0u);
    EXPECT_NE(add(MEMBER_KIND_END, 102, 0), 0u);
    EXPECT_EQ(edit_state().runs[0].count, 51);
}

// A generated bend between two segments: at their label points' midpoint for a plain cut; for a
// stepped cut on the ray from the reference point halfway between their directions (the shorter
// way round, across angle 0 too) at the mean of their distances. It stands at the cursor's place.
TEST_F(MemberPartners, AGeneratedBendStandsBetweenItsSegments) {
    const double c = std::cos(10 * PI / 180), s10 = std::sin(10 * PI / 180);
    const struct {
        std::int32_t form;
        P first, second, expected;
    } cases[] = {
        {CUT_FORM_LOW_PLANE, {0, 0, 0}, {4, 2, 0}, {2, 1, 0}},
        {CUT_FORM_STEPPED,
         {6, 1, 0},
         {2, 3, 0},
         {2 + 3 / std::sqrt(2.0), 1 + 3 / std::sqrt(2.0), 0}},
        {CUT_FORM_STEPPED, {2 + 4 * c, 1 - 4 * s10, 0}, {2 + 2 * c, 1 + 2 * s10, 0}, {5, 1, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.form << " " << k.first[0]);
        start(k.form);
        member_point_set(annotation, point_at(2, 1));  // the reference point, on the anchor
        const entity_tag first = add(MEMBER_KIND_SEGMENT, k.first[0], k.first[1]);
        const entity_tag second = add(MEMBER_KIND_SEGMENT, k.second[0], k.second[1]);
        run_cursor().run = 1;
        run_cursor().index = 1;
        ASSERT_EQ(testsupport::raised([] { bend_member_insert(); }), 0);
        const member_run& run = edit_state().runs[0];
        ASSERT_EQ(run.count, 3);
        EXPECT_EQ(run.members[0], first);
        EXPECT_EQ(run.members[2], second);
        std::int32_t words[MEMBER_RECORD_WORDS];
        member_record_get(run.members[1], words);
        EXPECT_EQ(words[MEMBER_RECORD_KIND], MEMBER_KIND_BEND);
        EXPECT_EQ(words[MEMBER_RECORD_ORIGIN], MEMBER_ORIGIN_GENERATED);
        double label[3];
        member_label_point(run.members[1], label);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(label[i], k.expected[static_cast<std::size_t>(i)], EPS) << i;
        EXPECT_NE(run.partners[1], 0u) << "drawn by its partner";
    }
}

// An annotation's view entity is active when the active view's object shows it: the object's
// first reference is the view entity the annotation refers to.
TEST_F(MemberPartners, AnAnnotationsViewIsActiveWhileTheActiveViewObjectShowsIt) {
    const auto refer = [](entity_tag from, std::int32_t slot, entity_tag to) {
        const attribute_key key = attribute_key_of_slot(slot);
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&from, &key, &inverse, &one, &to, &first);
    };
    refer(annotation, KEY_SLOT_OWNER, view);
    const entity_tag other_view = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
    const entity_tag showing = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
    const entity_tag showing_other = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
    // A view object's two fixed references: the view entity it shows, then another.
    const entity_tag shown[2] = {view, other_view}, shown_other[2] = {other_view, view};
    member_positions_store(&showing, shown, 2, 1);
    member_positions_store(&showing_other, shown_other, 2, 1);
    display_services_mode_set(2);
    graphics_display_mode_store(1);
    const struct {
        entity_tag object;
        std::int32_t active;
    } cases[] = {{showing, 1}, {showing_other, 0}, {0, 0}};
    for (const auto& c : cases) {
        active_view_set(1, c.object);
        entity_tag seen = 0;
        std::int32_t active = -1;
        ASSERT_EQ(testsupport::raised([&] { active = view_entity_is_active(annotation, &seen); }),
                  0);
        EXPECT_EQ(active, c.active) << c.object;
        EXPECT_EQ(seen, view) << c.object;
    }
    active_view_set(0, 0);
    const entity_tag loose = entitydb_test::make(drawing, CLASS_PARAMETRIC_CURVE.value, 0);
    entity_tag seen = 1;
    std::int32_t active = -1;
    ASSERT_EQ(testsupport::raised([&] { active = view_entity_is_active(loose, &seen); }), 0);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(seen, 0u);
}

// A point entity moved from one view slot to another keeps its place in the model: its base
// point is what the second view sees of it, its offset stays; between one slot and itself nothing
// moves.
TEST_F(MemberPartners, APointEntityRebasedBetweenSlotsKeepsItsModelPlace) {
    view_slot_count_set(2);
    const double same[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const std::int32_t first = 1, second = 2;
    view_set_rotation(&first, same);
    view_set_rotation(&second, turn);
    const entity_tag point =
        entity_create_in_container(drawing.tag, CLASS_NOTE.value, NOTE_ATTACHMENT, 0);
    const attribute_key key = annotation_keys::attachment_record();
    const double record[10] = {3, 4, 0, 0.5, 0.25, 0, 7, 8, 9, 10};
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_doubles(&point, &key, &one, record, &row);
    const auto stored = [&] {
        std::array<double, 10> out{};
        const std::int32_t at = 1;
        attr_get_double_rows(&point, &key, &at, &one, out.data());
        return out;
    };

    point_entity_rebase(&point, &first, &first);
    EXPECT_EQ(stored(), (std::array<double, 10>{3, 4, 0, 0.5, 0.25, 0, 7, 8, 9, 10}));
    point_entity_rebase(&point, &first, &second);
    double seen[3];
    const double model[3] = {3, 4, 0};
    view_slot_transform_point(&second, model, seen);
    const std::array<double, 10> moved = stored();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[static_cast<std::size_t>(k)], seen[k], EPS) << k;
    EXPECT_GT(std::fabs(moved[0] - 3) + std::fabs(moved[1] - 4), 1.0) << "the turn moved it";
    for (std::size_t k = 3; k < 10; ++k) EXPECT_EQ(moved[k], record[k]) << k;
    // And back.
    point_entity_rebase(&point, &second, &first);
    const std::array<double, 10> back = stored();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[static_cast<std::size_t>(k)], model[k], EPS) << k;
}

}  // namespace

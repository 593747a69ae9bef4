// A section view of a stepped cut turned by the angle it keeps (frame, place on its sheet), the
// section line a derived view keeps, and the frames of framed notes copied onto their view.
#include "app/section_segment.h"

#include <gtest/gtest.h>

#include <array>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/nodes.h"
#include "app/section_line_testing.h"
#include "archive/archive_test_support.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/session.h"
#include "services/shared/view_records.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"
#include "kernel_if/kernel_if.h"
#include "services/objstore/unit_kinds.h"

namespace {

// Needed because cos(90 degrees) comes out near 6e-17 in doubles, not as an exact 0.
constexpr double EPS = 1e-9;

// Each test gets a fresh session with one model and one sheet; view_of then puts as many views on
// that sheet as the test needs.
class CutViewOrient : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        // The session has to be running before the model is made, and the model's container is
        // made current before entities are created in it.
        model = entitydb_test::model(dir.file("orient.mdl").c_str());
        container_unit_kind_set(model.id, MODEL_UNIT_MILLIMETRE);  // lengths need no factor
        set_current_container_quiet(entity_container_id(model.tag));
        // The sheet is a drawing system: its base frame first among its fixed references.
        sheet = entitydb_test::make(model, CLASS_PLACED_MODEL.value, 0);
        const entity_tag fixed[2] = {entitydb_test::make(model, CLASS_FRAME.value, 0),
                                     entitydb_test::make(model, CLASS_FRAME.value, 0)};
        const attribute_key members = access_keys::MEMBERS;
        const attribute_key inverse = attribute_key_inverse(members);
        const std::int32_t two = 2;
        std::int32_t first = 0;
        attr_append_refs(&sheet, &members, &inverse, &two, fixed, &first);
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    // A view of the kind on the sheet at (50, 20) with origin (2, 3) (its frame's origin at zero,
    // its factor 1), showing a cut of the form.
    entity_tag view_of(std::int32_t kind, std::int32_t form) const {
        // No FRAME value is written here. The turn therefore starts from identity, and a test can
        // tell an untouched view by the missing attribute.
        const entity_tag view = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
        first_row_ints_write(view, access_keys::INTS, &kind);
        const double placement[3] = {50, 20, 0}, origin[3] = {2, 3, 0}, factor[2] = {1, 0};
        // This row in the sheet's list is the one cut_view_orient looks up and overwrites, and the
        // one placement() reads back.
        entity_row_add_reals(&sheet, &view, placement);
        first_row_reals_write(view, access_keys::VIEW_STORED_TRANSLATION, origin);
        first_row_reals_write(view, access_keys::INTERVAL, factor);
        const double frame_origin[6] = {};
        first_row_reals_write(view, access_keys::REALS6, frame_origin);
        // The annotation's lines are three unit pieces along x, from 0 to 3. The orient tests
        // depend on its form, not on where these lines lie.
        const entity_tag annotation = section_line_testing::annotation_with_lines(
            model.tag, form, 0, {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}}, MEMBER_KIND_END);
        const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
        const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        entity_tag tag = view;
        // Ties the annotation to the view. Without a cut record cut_view_orient returns at once,
        // and the turning test would find no frame.
        attr_append_refs(&tag, &link, &users, &one, &annotation, &first);
        return view;
    }
    // An absent attribute reads as all zeros, which no rotation frame can be, so a check for a 1
    // on the diagonal also proves that a frame was stored.
    template <std::size_t N>
    static std::array<double, N> reals(entity_tag tag, attribute_key key) {
        std::array<double, N> out{};
        const std::int32_t row = 1, position = 1, count = N;
        if (attr_value_count(&tag, &key) > 0)
            attr_get_doubles(&tag, &key, &row, &position, &count, out.data());
        return out;
    }
    // The view must be listed on the sheet, as those from view_of are; the row found is used
    // without a check.
    std::array<double, 3> placement(entity_tag view) const {
        std::array<double, 3> out{};
        const auto value = static_cast<std::int32_t>(view);
        std::int32_t row = 0;
        entity_list_find(&sheet, &value, &row);
        entity_reals_get_at(&sheet, &row, out.data());
        return out;
    }

    testsupport::TempDir dir{"cut_view_orient."};
    entitydb_test::Model model{};
    entity_tag sheet = 0;
};

// A quarter turn: the frame becomes the turn, the origin (2, 3) turned to (-3, 2) and placed from
// the view's row (50, 20). A view that keeps no angle is not turned.
TEST_F(CutViewOrient, ASectionViewOfAStepTurnsByItsAngle) {
    const entity_tag view = view_of(MEMBER_KIND_SECTION, CUT_FORM_STEPPED);
    EXPECT_EQ(view_angle_degrees(view), 0.0);
    // The angle is kept in degrees; cut_view_orient converts it to radians.
    view_angle_degrees_set(view, 90.0);
    EXPECT_EQ(view_angle_degrees(view), 90.0);
    cut_view_orient(view);
    const auto frame = reals<9>(view, access_keys::FRAME);
    // Row by row: (cos, -sin, 0), (sin, cos, 0), (0, 0, 1) at 90 degrees, multiplied onto
    // identity.
    const std::array<double, 9> turned = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(frame[k], turned[k], EPS) << k;
    const auto placed = placement(view);
    // 50 + (-3) = 47 and 20 + 2 = 22: the turned origin added to the view's old place.
    EXPECT_NEAR(placed[0], 47, EPS);
    EXPECT_NEAR(placed[1], 22, EPS);

    // With the angle at 0 the frame is still written, as plain identity; the ones on the diagonal
    // show that it was stored.
    const entity_tag still = view_of(MEMBER_KIND_SECTION, CUT_FORM_STEPPED);
    cut_view_orient(still);
    const auto identity = reals<9>(still, access_keys::FRAME);
    EXPECT_NEAR(identity[0], 1, EPS);
    EXPECT_NEAR(identity[4], 1, EPS);
}

// Each case breaks one condition of cut_view_orient: the first has the right form but the wrong
// view kind, the other two the right kind but another form.
TEST_F(CutViewOrient, OtherViewsAndCutsAreLeftAlone) {
    struct Case {
        const char* name;
        std::int32_t kind, form;
    };
    for (const Case& c : {Case{"a cut view", MEMBER_KIND_CUT, CUT_FORM_STEPPED},
                          Case{"a plain cut", MEMBER_KIND_SECTION, CUT_FORM_LOW_PLANE},
                          Case{"an L cut", MEMBER_KIND_SECTION, CUT_FORM_L}}) {
        const entity_tag view = view_of(c.kind, c.form);
        // The angle is not zero so that a wrongly applied turn would show: at 30 degrees the
        // origin (2, 3) becomes about (0.232, 3.598), which would move the view to about (50.232,
        // 23.598).
        view_angle_degrees_set(view, 30.0);
        cut_view_orient(view);
        const attribute_key frame = access_keys::FRAME;
        EXPECT_EQ(attr_value_count(&view, &frame), 0) << c.name;
        // Compared exactly, since the row must never have been rewritten.
        EXPECT_EQ(placement(view), (std::array<double, 3>{50, 20, 0})) << c.name;
    }
}

TEST_F(CutViewOrient, ADerivedViewKeepsItsSectionLine) {
    const entity_tag view = view_of(MEMBER_KIND_SECTION, CUT_FORM_STEPPED);
    std::int32_t kind = 0;
    section_segment got{};
    EXPECT_FALSE(cut_view_line_get(view, &kind, &got));
    // The trailing words are set to 9 so that the zero read back at the end shows they are not
    // stored with the line.
    const section_segment line{{1.5, -2}, {7, 4.25}, {9, 9}};
    const std::int32_t form = CUT_FORM_L;
    std::int32_t stored = 0;
    const entity_tag none = 0;
    // A zero view is refused without an error. The null second argument is fine because the
    // function does not read that parameter.
    cut_view_line_store(&none, nullptr, &form, &line, &none, &stored);
    EXPECT_EQ(stored, 0);
    cut_view_line_store(&none, nullptr, &form, &line, &view, &stored);
    EXPECT_EQ(stored, 1);
    ASSERT_TRUE(cut_view_line_get(view, &kind, &got));
    EXPECT_EQ(kind, CUT_FORM_L);
    // Exact comparison holds: the coordinates are stored and read as doubles with no arithmetic in
    // between.
    EXPECT_EQ((std::array<double, 4>{got.start[0], got.start[1], got.end[0], got.end[1]}),
              (std::array<double, 4>{1.5, -2, 7, 4.25}));
    EXPECT_EQ(got.words[0], 0);
}

// A framed note's handle goes onto the target; an unset handle copies nothing; a target without
// a frame is an error; other notes are not asked. A section view takes the frame of the framed
// note listed with it.
TEST_F(CutViewOrient, FramedNotesGiveTheirFrame) {
    const entity_tag note = entity_create_in_container(model.tag, CLASS_NOTE.value,
                                                       NOTE_SUBTYPE_FRAMED, 0);
    const entity_tag plain = entity_create_in_container(model.tag, CLASS_NOTE.value, 1, 0);
    const entity_tag target = entity_create_in_container(model.tag, CLASS_NOTE.value, 1, 0);
    const entity_tag bare = entity_create_in_container(model.tag, CLASS_NOTE.value, 1, 0);
    // This call also gives an entity its frame attribute, here with the handle unset. `bare` is
    // left without one on purpose, for the error case below.
    entity_frame_step(note, 0);
    // The plain note has a frame and a handle, so only its not being a framed note can stop the
    // copy.
    entity_frame_step(plain, 5);
    entity_frame_step(target, 0);
    // Starts at -1 so that the 0 expected next must have been written by the call.
    std::int32_t copied = -1;
    annotation_frame_copy(&note, &target, &copied);
    EXPECT_EQ(copied, 0) << "no handle set";
    entity_frame_step(note, 42);
    annotation_frame_copy(&note, &target, &copied);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(entity_frame_handle_get(target), 42);
    // `copied` is still 1 from the call before, and the target must keep 42 and not take the plain
    // note's 5.
    annotation_frame_copy(&plain, &target, &copied);
    EXPECT_EQ(copied, 0) << "not a framed note";
    EXPECT_EQ(entity_frame_handle_get(target), 42);
    // The source is valid and has its handle, so the error can only come from the target's missing
    // frame attribute.
    EXPECT_NE(testsupport::raised([&] { annotation_frame_copy(&note, &bare, &copied); }), 0);

    const entity_tag view = view_of(MEMBER_KIND_SECTION, CUT_FORM_STEPPED);
    const double at[3] = {0, 0, 0};
    // Lists the note in the view's rows, which is where view_annotation_frames_copy looks for
    // notes.
    entity_row_add_reals(&view, &note, at);
    entity_tag tag = view;
    const std::int32_t payload = 0;
    EXPECT_NE(testsupport::raised([&] { view_annotation_frames_copy_ref(&tag, &payload); }), 0)
        << "the view has no frame attribute";
    // An unset handle is enough: the attribute has to exist before a copy, while its value is
    // replaced by the note's 42.
    entity_frame_step(view, 0);
    view_annotation_frames_copy_ref(&tag, &payload);
    EXPECT_EQ(entity_frame_handle_get(view), 42);
    std::uint8_t has = 0;
    entity_has_node(note, &has);
    EXPECT_NE(has, 0) << "the note that gave its frame follows the view";
}

}  // namespace

// The window of a cut view fitted around its section, on a sheet with the parent view that shows
// the annotation and the derived view: the section across a block gives the view's origin, its
// second triple, its window with the margins of the sides the section ends on and its new place
// on the sheet; a section that gives no range in y, and a view with a fixed frame, leave the view
// as it was. An L cut's section line is its second member's line across the parent's content.
#include "app/section_segment.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "app/section_line_testing.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "graphics/display/cut_view_builds.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "testsupport/files.h"
#include "kernel_if/kernel_if.h"
#include "services/objstore/unit_kinds.h"

namespace {

using section_line_testing::Line;  // in the parent view
constexpr double EPS = 1e-9;

class CutViewFit : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("fit.mdl").c_str());
        container_unit_kind_set(model.id, MODEL_UNIT_MILLIMETRE);  // lengths need no factor
        set_current_container_quiet(entity_container_id(model.tag));
        kept_factor = display_pipeline_state().length_factor;
        display_pipeline_state().length_factor = 1.0;
        // The content of both views (the block): x from -4 to 6, y from -2 to 4.
        const double block[6] = {-4, 6, -2, 4, -1, 1};
        current_view_box_set(1, block);
        sheet = entitydb_test::make(model, CLASS_PLACED_MODEL.value, 0);
        parent = on_sheet(0, 0);
        derived = on_sheet(50, 20);
        const double window[4] = {-10, 10, -10, 10};
        first_row_reals_write(derived, access_keys::VIEW_STORED_WINDOW, window);
        const double scale = 2;
        first_row_reals_write(derived, access_keys::VIEW_STORED_SCALE, &scale);
    }
    void TearDown() override {
        const double none[6] = {};
        current_view_box_set(0, none);
        display_pipeline_state().length_factor = kept_factor;
        archive_testing::session_models_unload();
    }
    entity_tag on_sheet(double x, double y) const {
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value, 0);
        const double placement[3] = {x, y, 0};
        entity_row_add_reals(&sheet, &view, placement);
        return view;
    }
    // An annotation of the kind drawn in the parent view with member lines, the derived view's
    // cut annotation.
    entity_tag annotation_of(std::int32_t kind, const std::vector<Line>& lines,
                             std::int32_t first_member_kind = MEMBER_KIND_END) const {
        const entity_tag annotation = section_line_testing::annotation_with_lines(
            model.tag, kind, 0, lines, first_member_kind);
        annotation_view_binding_set(annotation, parent);
        const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
        const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        entity_tag view = derived;
        attr_append_refs(&view, &link, &users, &one, &annotation, &first);
        return annotation;
    }
    template <std::size_t N>
    std::array<double, N> reals(entity_tag tag, attribute_key key) const {
        std::array<double, N> out{};
        const std::int32_t row = 1, position = 1, count = N;
        if (attr_value_count(&tag, &key) > 0)
            attr_get_doubles(&tag, &key, &row, &position, &count, out.data());
        return out;
    }
    std::array<double, 3> placement() const {
        std::array<double, 3> out{};
        const auto value = static_cast<std::int32_t>(derived);
        std::int32_t row = 0;
        entity_list_find(&sheet, &value, &row);
        entity_reals_get_at(&sheet, &row, out.data());
        return out;
    }
    template <std::size_t N>
    static void expect_near(const std::array<double, N>& got, const std::array<double, N>& want) {
        for (std::size_t k = 0; k < N; ++k) EXPECT_NEAR(got[k], want[k], EPS) << k;
    }

    double kept_factor = 1.0;
    testsupport::TempDir dir{"cut_view_fit."};
    entitydb_test::Model model{};
    entity_tag sheet = 0, parent = 0, derived = 0;
};

// The section runs from the centre of the parent's content (1, 1) along x and ends on the
// block's side x 6 (a margin there). It crosses the block at x -4 and 6 (from the centre), the
// line across it through its start at y -2 and 4: the crossings' centre (1, 1) becomes the
// origin's shift, their half ranges (5, 3) the window with the margin 1 over the scale 2.
TEST_F(CutViewFit, ASectionAcrossABlockFitsTheViewAroundIt) {
    const entity_tag annotation =
        annotation_of(CUT_FORM_LOW_PLANE, {{0, 9, 0, 8}, {1, 1, 11, 1}, {9, 9, 9, 8}});
    section_segment segment{};
    double margins[4];
    std::int32_t kind = 0;
    section_axes_clip(&annotation, &segment, margins, &kind);
    EXPECT_EQ(kind, CUT_FORM_LOW_PLANE);
    EXPECT_EQ((std::array<double, 4>{margins[0], margins[1], margins[2], margins[3]}),
              (std::array<double, 4>{0, 1, 0, 0}));
    EXPECT_EQ(cut_view_fit(derived), 1);
    expect_near(reals<3>(derived, access_keys::VIEW_STORED_TRANSLATION), {-1, -1, 0});
    expect_near(reals<3>(derived, access_keys::VIEW_STORED_TRIPLE), {1, 1, 0});
    expect_near(reals<4>(derived, access_keys::VIEW_STORED_WINDOW), {-5, 5.5, -3, 3});
    expect_near(placement(), {52, 22, 0});  // moved by the triple's change times the scale
}

TEST_F(CutViewFit, NoRangeInYOrAFixedFrameLeavesTheViewWhereItWas) {
    // Across the block's lower side: every crossing lies at y 0 from the centre.
    const entity_tag low =
        annotation_of(CUT_FORM_LOW_PLANE, {{0, 9, 0, 8}, {-10, 1, 11, 1}, {9, 9, 9, 8}});
    (void)low;
    EXPECT_EQ(cut_view_fit(derived), 1);
    expect_near(reals<3>(derived, access_keys::VIEW_STORED_TRANSLATION), {0, 0, 0});
    expect_near(reals<4>(derived, access_keys::VIEW_STORED_WINDOW), {-10, 10, -10, 10});
    expect_near(placement(), {50, 20, 0});

    const std::int32_t fixed = 1;
    first_row_ints_write(derived, access_keys::MEMBER_FIXED_FRAME, &fixed);
    EXPECT_EQ(cut_view_fit(derived), 0);
    expect_near(reals<4>(derived, access_keys::VIEW_STORED_WINDOW), {-10, 10, -10, 10});
}

// Stepped and L cuts take a margin on every side.
TEST_F(CutViewFit, StepsAndLCutsTakeAMarginOnEverySide) {
    const entity_tag annotation =
        annotation_of(CUT_FORM_L, {{0, 9, 0, 8}, {0, 0, 4, 1}, {4, 1, 9, 0}});
    section_segment segment{};
    double margins[4];
    std::int32_t kind = 0;
    section_axes_clip(&annotation, &segment, margins, &kind);
    EXPECT_EQ((std::array<double, 4>{margins[0], margins[1], margins[2], margins[3]}),
              (std::array<double, 4>{1, 1, 1, 1}));
}

// A plain cut's section is cut off where it leaves the parent's content (x 6), a stepped cut's
// is not; the frame of the section makes the stored axes unit vectors.
TEST_F(CutViewFit, TheClippedSectionEndsOnTheParentsContent) {
    const entity_tag plain =
        annotation_of(CUT_FORM_LOW_PLANE, {{0, 9, 0, 8}, {1, 1, 11, 1}, {9, 9, 9, 8}});
    section_segment segment{};
    double y_axis[3];
    section_segment_clipped(&plain, &segment, y_axis);
    EXPECT_EQ((std::array<double, 4>{segment.start[0], segment.start[1], segment.end[0],
                                     segment.end[1]}),
              (std::array<double, 4>{1, 1, 6, 1}));
    const double axes[6] = {2, 0, 0, 0, 3, 0};
    (void)set_param_field(PARAM_FRAME_AXES, plain, axes);
    std::int32_t kind = 0;
    double x_axis[3];
    section_frame_get(&plain, &kind, &segment, x_axis, y_axis);
    EXPECT_EQ(kind, CUT_FORM_LOW_PLANE);
    EXPECT_EQ((std::array<double, 6>{x_axis[0], x_axis[1], x_axis[2], y_axis[0], y_axis[1],
                                     y_axis[2]}),
              (std::array<double, 6>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(segment.end[0], 11.0) << "the frame's segment is not clipped";

    const entity_tag stepped =
        annotation_of(CUT_FORM_STEPPED, {{0, 9, 0, 8}, {1, 1, 11, 1}, {9, 9, 9, 8}});
    section_segment_clipped(&stepped, &segment, y_axis);
    EXPECT_EQ(segment.end[0], 11.0);
}

// The line of the second member, y = x / 4, leaves the content box through x 6 and x -4: both
// ends lie on the member's line.
TEST_F(CutViewFit, AnLCutsSectionLineCrossesTheParentsContent) {
    const entity_tag annotation =
        annotation_of(CUT_FORM_L, {{0, 9, 0, 8}, {0, 0, 4, 1}, {4, 1, 9, 0}});
    section_segment segment{};
    section_segment_get(&annotation, &segment);
    EXPECT_NEAR(segment.start[0], 6, EPS);
    EXPECT_NEAR(segment.start[1], 1.5, EPS);
    EXPECT_NEAR(segment.end[0], -4, EPS);
    EXPECT_NEAR(segment.end[1], -1, EPS);
    EXPECT_NEAR(segment.start[1], segment.start[0] / 4, EPS);
    EXPECT_NEAR(segment.end[1], segment.end[0] / 4, EPS);
}

}  // namespace

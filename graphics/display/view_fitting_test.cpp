#include "graphics/display/view_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"
#include "entitydb/create.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/extents.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/view_boxes.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "objdb/objdb.h"
#include "objdb/text_states.h"
#include "services/shared/annotation_geometry.h"

namespace {

constexpr std::int32_t SLOT = 5;

// ---- Boxes -----------------------------------------------------------------------------------

TEST(ViewFitBoxes, RangesMadeSymmetricAboutZero) {
    struct Case {
        std::int32_t mode;
        double lo, hi, want;
    } const cases[] = {
        {RANGE_LARGER, -3, 5, 5}, {RANGE_SMALLER, -3, 5, 3},  {0, -3, 5, 4},
        {RANGE_LARGER, 2, 7, 7},  {RANGE_SMALLER, -9, -1, 1},
    };
    for (const Case& c : cases) {
        double lo = c.lo, hi = c.hi;
        range_symmetric(c.mode, &lo, &hi);
        EXPECT_DOUBLE_EQ(lo, -c.want) << c.mode;
        EXPECT_DOUBLE_EQ(hi, c.want) << c.mode;
    }
}

TEST(ViewFitBoxes, MergingShiftingAndScalingAboutTheCentre) {
    double box[6];
    box_init_empty(box);
    const double one[6] = {1, 2, 3, 4, 5, 6}, two[6] = {-1, 0, 3.5, 8, 5.5, 5.5};
    box_merge(one, box);
    box_merge(two, box);
    const double merged[6] = {-1, 2, 3, 8, 5, 6};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(box[k], merged[k]) << k;
    const double v[3] = {1, -2, 0.5};
    box_shift(-1, v, box);
    const double shifted[6] = {-2, 1, 5, 10, 4.5, 5.5};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(box[k], shifted[k]) << k;
    box_shift(1, v, box);
    // Factor 2 halves x and y about the middle; the depth stays.
    box_scale_about_centre(box, 2.0);
    const double zoomed[6] = {-0.25, 1.25, 4.25, 6.75, 5, 6};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(box[k], zoomed[k]) << k;
}

TEST(ViewFitBoxes, PerspectiveRangesAreDividedByTheirSide) {
    struct Case {
        double lo, hi, want_lo, want_hi;
    } const cases[] = {
        {-4, 6, -2, 3},    // holds 0: both by the first
        {0, 6, 0, 3},      // touches 0
        {4, 6, 1, 3},      // positive: the maximum by the first, the minimum by the second
        {-6, -4, -3, -1},  // negative: the other way round
    };
    for (const Case& c : cases) {
        double hi = c.hi, lo = c.lo;
        perspective_range_divide(2.0, 4.0, &hi, &lo);
        EXPECT_DOUBLE_EQ(lo, c.want_lo) << c.lo;
        EXPECT_DOUBLE_EQ(hi, c.want_hi) << c.lo;
    }
    // A box reaching in front of the eye's front bound is left alone.
    double box[6] = {-1, 1, -1, 1, -2, 1};
    const double before[6] = {-1, 1, -1, 1, -2, 1};
    EXPECT_EQ(perspective_box_fit(box, 1.0), 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], before[k]);
    EXPECT_EQ(perspective_box_scale(box, 1.0), 0);
    // Depth 1 to 3 seen from 1/L = 1 in front: each end divided by its own depth term.
    double fitted[6] = {-1, 1, 2, 4, 1, 3};
    EXPECT_EQ(perspective_box_fit(fitted, 1.0), 1);
    const double want[6] = {-0.25, 0.25, 1, 1, 0.5, 0.75};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(fitted[k], want[k]) << k;
}

// ---- Fitting with entities in a view slot ----------------------------------------------------

class ViewFitting : public curves_testing::CurveEntities {
protected:
    void SetUp() override {
        CurveEntities::SetUp();
        set_current_second_raw(model.id);
        const double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const double translation[3] = {0, 0, 0}, scale = 1.0;
        const std::int32_t planar = VIEW_MODE_PLANAR, plain = 0;
        view_set_rotation(&SLOT, rotation);
        view_set_translation(&SLOT, translation);
        view_set_scale(&SLOT, &scale);
        view_set_mode(&SLOT, &planar);
        view_set_full_matrix_flag(&SLOT, &plain);
        view_binding_word_set(SLOT, 0);
    }
    entity_tag line(std::vector<double> ends) {
        entity_tag tag = 0;
        line_create_plain(ends.data(), &tag);
        return tag;
    }
    static std::vector<double> window() {
        double w[4];
        view_get_window(&SLOT, w);
        return {w, w + 4};
    }
    static std::vector<double> translation() {
        double t[3];
        view_get_translation(&SLOT, t);
        return {t, t + 3};
    }

public:
    // A block whose first scaling flag lets it follow the view's scale, with a text at (x, y)
    // drawn at a quarter of its stored size.
    static entity_tag following_annotation(double x, double y) {
        entity_tag tag = 0;
        annotation_block_create(CLASS_DIMENSION, DIMENSION_ALIGNED, 2, &tag);
        annotation_text_item item = {0, 1, 0, {1.0, 0.0, x, y, 3.0, 1.0, 0.5, 1, 1, 1}};
        const char* lines[] = {"12.5"};
        annotation_text_item_append(&tag, &item, 1, lines);
        const double quarter = 0.25;
        annotation_scale_factor_set(&tag, &quarter);
        return tag;
    }
    entity_tag annotation(double x, double y) {
        const entity_tag tag = make(CLASS_DIMENSION.value, DIMENSION_ALIGNED);
        annotation_text_item item = {0, 1, 0, {1.0, 0.0, x, y, 3.0, 1.0, 0.5, 1, 1, 1}};
        const char* lines[] = {"12.5"};
        annotation_text_item_append(&tag, &item, 1, lines);
        return tag;
    }
};

TEST_F(ViewFitting, TheExtentOfAViewIsTheBoxOfItsLines) {
    line({0, 0, 0, 4, 2, 1});
    line({1, -2, -3, 3, 6, 0});
    std::int32_t found = 0;
    double box[6];
    view_extent_get(SLOT, VIEW_WALK_NO_ANNOTATIONS, &found, box);
    EXPECT_EQ(found, 1);
    // Mode 60 widens the depth to the box's half diagonal at least.
    const double want[4] = {0, 4, -2, 6};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(box[k], want[k]) << k;
    EXPECT_LE(box[4], -3.0);
    EXPECT_GE(box[5], 1.0);
    // Under a rotation the box is that of the turned ends.
    const double turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    view_set_rotation(&SLOT, turned);
    view_extent_get(SLOT, VIEW_WALK_NO_ANNOTATIONS, &found, box);
    const double want_turned[4] = {-2, 6, -4, 0};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(box[k], want_turned[k]) << k;
    // A filter that no line refers to finds nothing.
    view_extent_get_filtered(SLOT, VIEW_WALK_MARKS, 0, &found, box);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(box[0], VIEW_FIT_EMPTY);
}

TEST_F(ViewFitting, AFitCentresTheViewOnItsLinesAndTheFactorZoomsIn) {
    line({0, 0, 0, 4, 2, 0});
    line({1, -2, 0, 3, 6, 0});
    EXPECT_EQ(view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 1.0) & VIEW_WALK_FOUND,
              VIEW_WALK_FOUND);
    EXPECT_NEAR(translation()[0], 2.0, 1e-12);
    EXPECT_NEAR(translation()[1], 2.0, 1e-12);
    const std::vector<double> whole = window();
    EXPECT_GE(whole[1] - whole[0], 4.0);
    EXPECT_GE(whole[3] - whole[2], 8.0);
    EXPECT_EQ(view_fit_text_rounds(), 0);

    (void)view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 2.0);
    EXPECT_NEAR(translation()[0], 2.0, 1e-12);
    EXPECT_NEAR(translation()[1], 2.0, 1e-12);
    const std::vector<double> half = window();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(half[k], whole[k] / 2.0, 1e-12) << k;
}

TEST_F(ViewFitting, AViewShowingNothingTakesTheDefaultBoxWhateverTheFactor) {
    EXPECT_EQ(view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 2.0) & VIEW_WALK_FOUND, 0);
    const std::vector<double> asked = window(), centre = translation();
    (void)view_fit_default(SLOT, 1.0);
    EXPECT_EQ(window(), asked);
    EXPECT_EQ(translation(), centre);
    double box[6];
    view_box_default(SLOT, box);
    EXPECT_NEAR(centre[0], (box[0] + box[1]) / 2.0, 1e-12);
    EXPECT_NEAR(centre[1], (box[2] + box[3]) / 2.0, 1e-12);
}

TEST_F(ViewFitting, AViewOfAnnotationsAloneIsRefinedInTwoRoundsAtMost) {
    annotation(2.0, 1.0);
    annotation(-4.0, 3.0);
    const std::int32_t flags = view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 1.0);
    EXPECT_EQ(flags & VIEW_WALK_ANNOTATION, VIEW_WALK_ANNOTATION);
    EXPECT_EQ(flags & VIEW_WALK_FOUND, 0);
    EXPECT_GE(view_fit_text_rounds(), 1);
    EXPECT_LE(view_fit_text_rounds(), 2);
    // The texts are measured with the layout suspended and its state saved and given back.
    EXPECT_EQ(bridge_context_depth(), 0);
    EXPECT_EQ(annotation_layout_mode_get(), ANNOTATION_LAYOUT_NORMAL);
    EXPECT_EQ(view_extent_text_walk_active(), 0);
    // The window now holds both texts' boxes (x from -4 to 5, y from 1.5 to 3.5 above the base).
    const std::vector<double> w = window(), t = translation();
    EXPECT_LE(w[0] + t[0], -4.0);
    EXPECT_GE(w[1] + t[0], 5.0);
    EXPECT_LE(w[2] + t[1], 0.5);
    EXPECT_GE(w[3] + t[1], 3.5);
}

// Annotation blocks that follow the view's scale are marked to be laid out again: the fitting
// measures them at the size they were last drawn at (a quarter of their stored size here), lays
// them out again (they give up that scale and come back to their stored size, which reaches
// beyond the first box) and adds room for text beside the box: a line's height (the layout's text
// height over the view scale) below and above, and the layout's lines (at least 16) of it to the
// right.
TEST_F(ViewFitting, OnlyBlocksThatFollowTheViewAreMarkedToBeLaidOutAgain) {
    const entity_tag following = following_annotation(2.0, 1.0);
    const entity_tag fixed = annotation(2.0, 1.0);
    const entity_tag plain_line = line({0, 0, 0, 1, 1, 0});
    struct Case {
        entity_tag tag;
        std::int32_t marked;
    } const cases[] = {{following, 1}, {fixed, 0}, {plain_line, 0}};
    for (const Case& c : cases) {
        std::int32_t out = -1;
        EXPECT_EQ(view_entity_mark_query(&SLOT, &c.tag, &out), c.marked) << c.tag;
        EXPECT_EQ(out, c.marked) << c.tag;
    }
}

TEST_F(ViewFitting, MarkedTextsAreLaidOutAgainAndGetRoomBesideTheFittedBox) {
    struct Case {
        double text_height;
        std::int32_t line_count;
    } const cases[] = {{0.0, 0}, {0.5, 2}, {0.5, 40}};
    std::vector<std::vector<double>> windows;
    const text_layout_state saved_layout = text_state();
    for (const Case& c : cases) {
        const entity_tag first = following_annotation(2.0, 1.0);
        const entity_tag second = following_annotation(-4.0, 3.0);
        text_state().char_height = c.text_height;
        text_state().line_count = c.line_count;
        const double reset_scale = 1.0, reset_window[4] = {-1, 1, -1, 1};
        view_set_scale(&SLOT, &reset_scale);
        view_set_window(&SLOT, reset_window);
        (void)view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 1.0);
        EXPECT_EQ(view_fit_text_rounds(), 2);
        for (const entity_tag block : {first, second}) {
            double carried = -1.0;
            const std::int32_t read = 0;
            annotation_scale_access(&block, &read, &carried);
            EXPECT_EQ(carried, 0.0) << "laid out again at the stored size";
        }
        const std::vector<double> w = window(), t = translation();
        windows.push_back({w[0] + t[0], w[1] + t[0], w[2] + t[1], w[3] + t[1]});
        entity_delete(first);
        entity_delete(second);
    }
    text_state() = saved_layout;
    // The window holds the texts at their stored size; without a text height no room is added;
    // with one the box grows to the right, below and above, and further to the right with more
    // lines.
    const std::vector<double>& none = windows[0];
    const std::vector<double>& some = windows[1];
    const std::vector<double>& many = windows[2];
    EXPECT_LE(none[0], -4.0);
    EXPECT_GE(none[1], 5.0);
    EXPECT_GT(some[1], none[1]);
    EXPECT_LT(some[2], none[2]);
    EXPECT_GT(some[3], none[3]);
    EXPECT_GT(many[1] - many[0], some[1] - some[0]);
}

TEST_F(ViewFitting, AViewOfLinesAndAnnotationsRunsOneRoundWhenTheTextsLieInside) {
    line({-10, -10, 0, 10, 10, 0});
    annotation(0.0, 0.0);
    const std::int32_t flags = view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 1.0);
    EXPECT_EQ(flags & (VIEW_WALK_FOUND | VIEW_WALK_ANNOTATION),
              VIEW_WALK_FOUND | VIEW_WALK_ANNOTATION);
    EXPECT_EQ(view_fit_text_rounds(), 1);
}

TEST_F(ViewFitting, APerspectiveViewsEyeAndDepthPlanesEncloseTheFittedBox) {
    const std::vector<std::vector<double>> ends = {{0, 0, -5, 4, 2, 3}, {1, -2, 8, 3, 6, -1}};
    for (const std::vector<double>& e : ends) line(e);
    const std::int32_t perspective = VIEW_MODE_PERSPECTIVE, full = 1;
    view_set_mode(&SLOT, &perspective);
    view_set_full_matrix_flag(&SLOT, &full);
    ASSERT_EQ(view_perspective_distance_set(SLOT, 50.0), 1);
    (void)view_fit_to_extents(SLOT, VIEW_WALK_NO_ANNOTATIONS, 0, 1.0);
    double row4[3], near_plane = 0.0, far_plane = 0.0;
    view_get_row4(&SLOT, row4);
    view_get_mode_param_a(&SLOT, &near_plane);
    view_get_mode_param_b(&SLOT, &far_plane);
    const double eye = 1.0 / std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
    const std::vector<double> t = translation();
    // Every end point's depth in the view, measured from the fitted centre, lies between the far
    // and the near plane, and the eye lies beyond the near plane.
    for (const std::vector<double>& e : ends)
        for (int p = 0; p < 2; ++p) {
            const double z = e[3 * p + 2] - t[2];
            EXPECT_LE(far_plane, z + 1e-9);
            EXPECT_GE(near_plane, z - 1e-9);
        }
    EXPECT_GT(eye, near_plane);
}

TEST_F(ViewFitting, ABoxLiesWithinItselfButNotWithinASmallerOne) {
    ASSERT_GT(tolerance_base_get(), 0.0);
    const double a[6] = {-1, 2, 0, 3, -4, 4};
    EXPECT_EQ(box_within(a, a), 1);
    const double inner[6] = {-0.5, 1, 1, 2, -1, 1};
    EXPECT_EQ(box_within(a, inner), 1);
    const double wider[6] = {-0.5, 2.5, 1, 2, -1, 1};
    EXPECT_EQ(box_within(a, wider), 0);
    EXPECT_EQ(box_within(inner, a), 0);
}

// ---- Depth fitting ---------------------------------------------------------------------------

TEST_F(ViewFitting, APlanarDepthFitKeepsTheEyeAndShiftsByTheTranslationUnlessAsked) {
    const double t[3] = {1, 2, 3};
    view_set_translation(&SLOT, t);
    struct Case {
        std::int32_t flags;
        double shift;
    } const cases[] = {{0, 1.0}, {DEPTH_FIT_UNSHIFTED, 0.0}, {DEPTH_FIT_SHIFTED, 0.0}};
    for (const Case& c : cases) {
        double box[6] = {-1, 1, -2, 2, -3, 3};
        double eye = -1.0;
        std::int32_t changed = -1;
        EXPECT_EQ(view_depth_fit(SLOT, c.flags, box, &eye, &changed), 1);
        EXPECT_EQ(eye, 0.0);
        EXPECT_EQ(changed, 0);
        EXPECT_DOUBLE_EQ(box[0], -1 + c.shift * t[0]) << c.flags;
        EXPECT_DOUBLE_EQ(box[3], 2 + c.shift * t[1]) << c.flags;
        EXPECT_DOUBLE_EQ(box[5], 3 + c.shift * t[2]) << c.flags;
    }
}

TEST_F(ViewFitting, HugeCoordinatesAreMirroredFromTheirPartners) {
    double box[6] = {-5, 2 * EXTENT_COORDINATE_LIMIT, -1, 1, -2, 2};
    box_clamp_huge(box);
    EXPECT_DOUBLE_EQ(box[0], -5.0);
    EXPECT_DOUBLE_EQ(box[1], 5.0);
    EXPECT_DOUBLE_EQ(box[2], -1.0);
    // A range too narrow to show is widened about its centre.
    double flat[6] = {-1, 1, 3, 3, 0, 1};
    box_clamp_huge(flat);
    EXPECT_LT(flat[2], 3.0);
    EXPECT_GT(flat[3], 3.0);
    EXPECT_DOUBLE_EQ((flat[2] + flat[3]) / 2.0, 3.0);
}

TEST_F(ViewFitting, AWindowFarOffItsCentreIsCentredAgain) {
    const double off[4] = {10, 14, -2, 4};
    view_set_window(&SLOT, off);
    device_does_viewing_set(1);
    double x = -1, y = -1;
    view_window_recentre(SLOT, &x, &y);  // the device centres the window itself
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(window(), std::vector<double>(off, off + 4));
    device_does_viewing_set(0);
    view_window_recentre(SLOT, &x, &y);
    EXPECT_DOUBLE_EQ(x, 12.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    const std::vector<double> want = {-2, 2, -3, 3};
    EXPECT_EQ(window(), want);
}

TEST_F(ViewFitting, TheDepthRangeOfAViewEnclosesItsLines) {
    line({0, 0, -5, 4, 2, 3});
    double far_plane = 0, near_plane = 0;
    view_depth_range_get(&SLOT, &far_plane, &near_plane);
    EXPECT_GE(far_plane, 5.0);
    EXPECT_DOUBLE_EQ(near_plane, -far_plane);
}

}  // namespace

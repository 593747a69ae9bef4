// Coordinate space conversion: the step table, the aliases, conversions checked against the
// view's geometry, the round trip in both directions with and without perspective, and the
// recomputation of a record when its view changed.
#include "graphics/display/space_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/display/device.h"
#include "graphics/display/view_changes.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

using Point = std::array<double, 3>;
// All tests share this one slot, whose geometry lives in the view module and not in the fixture,
// so a setting left behind would reach the next test.
constexpr std::int32_t SLOT = 49;
// A quarter turn about z: (x, y, z) -> (-y, x, z).
constexpr double QUARTER[9] = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
constexpr double IDENTITY[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
// The view's offset is added after the rotation: (-2, 1, 3) becomes (3, -2, 5).
constexpr double TRANSLATION[3] = {5.0, -3.0, 2.0};
// Pairs of scale and offset, one pair per axis: x = 3 becomes 2 x 3 + 10 = 16.
constexpr double SCALE_BLOCK[6] = {2.0, 10.0, 2.0, -8.0, 2.0, 1.0};
constexpr double UNIT_BLOCK[6] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0};

// Gives the slot a known rotation, offset and scale block before each test and writes neutral
// values back afterwards. Perspective is off unless a test turns it on, and the viewport block is
// not touched here.
class SpaceConversion : public ::testing::Test {
protected:
    void SetUp() override {
        // Without device viewing the aliases 10 and 12 stand for the scaled view; the alias test
        // switches this setting itself.
        device_does_viewing_set(0);
        view_set_rotation(&SLOT, QUARTER);
        view_set_translation(&SLOT, TRANSLATION);
        view_set_block_b(&SLOT, SCALE_BLOCK);
    }
    void TearDown() override {
        device_does_viewing_set(1);
        view_set_rotation(&SLOT, IDENTITY);
        const double zero[3] = {};
        view_set_translation(&SLOT, zero);
        // The perspective row and its flag are cleared after every test, so a test that calls
        // perspective_on has nothing to undo.
        view_set_row4(&SLOT, zero);
        const std::int32_t flag = 0;
        view_set_full_matrix_flag(&SLOT, &flag);
        view_set_block_b(&SLOT, UNIT_BLOCK);
    }
    // Sets a perspective row with 0.01 on z together with the full-matrix flag. It stays on for
    // the rest of the test.
    static void perspective_on() {
        const double row4[3] = {0.0, 0.0, 0.01};
        view_set_row4(&SLOT, row4);
        const std::int32_t flag = 1;
        view_set_full_matrix_flag(&SLOT, &flag);
    }
};

// Converts a single point in the shared slot. The check is an EXPECT because a gtest ASSERT cannot
// be used in a function that returns a value; the point starts at zero so that a refused
// conversion still returns defined numbers.
Point converted(space_code from, const Point& p, space_code to) {
    Point out{};
    EXPECT_EQ(space_convert_point(SLOT, from, p.data(), 1, to, out.data()), 1) << from << " " << to;
    return out;
}

void expect_near(const Point& got, const Point& want, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " coordinate " << i;
}

// Walks the step table by hand for all 81 pairs of spaces, then checks that the computed
// conversion succeeds and runs in the direction the table gives.
TEST_F(SpaceConversion, EveryStartReachesEveryTargetThroughTheTable) {
    for (std::int32_t from = 0; from < SPACE_COUNT; ++from)
        for (std::int32_t to = 0; to < SPACE_COUNT; ++to) {
            std::int32_t start = from, target = to;
            // A negative entry means that the pair is computed from the other end, so the walk
            // swaps its ends. After the swap the entry must not be negative, or neither direction
            // would have a path.
            if (space_step_entry(target, start) < 0) std::swap(start, target);
            ASSERT_GE(space_step_entry(target, start), 0) << from << " " << to;
            std::int32_t steps = 0;
            std::int32_t space = start;
            // The step limit keeps a table with a cycle from looping forever: the walk then stops
            // at ten steps and the count check below fails.
            while (space_step_entry(target, space) != 0 && steps <= SPACE_COUNT) {
                const std::int32_t step = space_step_entry(target, space);
                // Only steps 2 to 7 lead anywhere; checking both bounds first also keeps the index
                // into LEADS_TO inside the array.
                ASSERT_GE(step, 2) << from << " " << to;
                ASSERT_LE(step, 7) << from << " " << to;
                // The space reached by each step, indexed by step number: step 2 leads to space 4
                // and step 7 to space 3. Entries 0 and 1 are fillers.
                constexpr std::int32_t LEADS_TO[8] = {0, 0, 4, 5, 6, 7, 8, 3};
                space = LEADS_TO[step];
                ++steps;
            }
            EXPECT_EQ(space_step_entry(target, space), 0) << from << " " << to;
            EXPECT_LE(steps, SPACE_COUNT) << from << " " << to;
            if (from == to) {
                EXPECT_EQ(space_step_entry(to, from), 0);
            }
            space_transform r;
            EXPECT_EQ(space_transform_compute(SLOT, from, to, &r), 1) << from << " " << to;
            // The direction is compared only when at least one end lies past space 3; for pairs
            // within 0 to 3 the test asks only for success.
            if (to > 3 || from > 3) {
                EXPECT_EQ(r.forward, space_step_entry(to, from) >= 0 ? 1 : 0);
            }
        }
    EXPECT_EQ(space_transform_compute(SLOT, 0, 4, nullptr), 0);
    space_transform r;
    // Code 13 lies past the last alias, so the remap leaves it unchanged and the compute has to
    // refuse it.
    EXPECT_EQ(space_transform_compute(SLOT, 13, 4, &r), 0);
}

TEST_F(SpaceConversion, AliasesFollowTheDevicesViewing) {
    struct Case {
        std::int32_t viewing;
        space_code in, out;
    };
    // The flags do not always survive the remap. With device viewing, 9 and 12 keep all of them,
    // while 10 and 11 keep only the offset: 10 with 0xe0 gives 8 with 0x80. Without it, 10 and 12
    // become a bare 5, and even the offset flag is dropped.
    const Case cases[] = {
        {1, 12 | 0x60, 4 | 0x60}, {1, 9 | 0xe0, 4 | 0xe0},
        {1, 10 | 0xe0, 8 | 0x80}, {1, 11 | 0x60, 8},
        {0, 10 | 0x60, 5},        {0, 12 | 0xe0, 5},
        {0, 7 | 0x40, 7 | 0x40},  {1, 3, 3},
    };
    for (const Case& c : cases) {
        device_does_viewing_set(c.viewing);
        EXPECT_EQ(space_code_remap(c.in), c.out) << c.viewing << " " << c.in;
    }
    device_does_viewing_set(0);
    struct Refused {
        space_code code;
        std::int32_t line;
    };
    for (const Refused& c :
         {Refused{9, SPACE_ALIAS_9_REPORT_LINE}, Refused{11 | 0x80, SPACE_ALIAS_11_REPORT_LINE}}) {
        // Both refusals raise an error, so the reported line number is what tells them apart. The
        // offset flag on 11 must not hide the alias.
        EXPECT_NE(testsupport::raised([&] { (void)space_code_remap(c.code); }), 0);
        char file[256], text[4096];
        std::int32_t line = 0;
        last_error_get(file, &line, text);
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(SpaceConversion, PointsFollowTheViewsRotationOffsetAndScale) {
    const Point p{1.0, 2.0, 3.0};
    // Rotated: (-2, 1, 3); with the view's offset (3, -2, 5); scaled by the block:
    // 2 x (3, -2, 5) + (10, -8, 1).
    expect_near(converted(3, p, 3), p, "own space");
    expect_near(converted(3, p, 4), {-2.0, 1.0, 3.0}, "rotated");
    // The view's offset is applied only when the code asks for it; the plain code 4 above stops
    // after the rotation.
    expect_near(converted(3, p, 4 | SPACE_OFFSET), {3.0, -2.0, 5.0}, "rotated and offset");
    expect_near(converted(0, p, 5), {16.0, -12.0, 11.0}, "scaled view");
    // Backwards: the scaled view back to the model.
    expect_near(converted(5, {16.0, -12.0, 11.0}, 3), p, "scaled view to model");
    // The flag on the from-code says that the offset is already in the point, so it comes off
    // first: (3, -2, 5) less (5, -3, 2) is (-2, 1, 3), which turns back to (1, 2, 3).
    expect_near(converted(4 | SPACE_OFFSET, {3.0, -2.0, 5.0}, 0), p, "view to model");
    // The eye space of a view without perspective is the rotated view.
    expect_near(converted(3, p, 8), {-2.0, 1.0, 3.0}, "eye");
    expect_near(converted(8, {-2.0, 1.0, 3.0}, 4), {-2.0, 1.0, 3.0}, "eye to view");
}

TEST_F(SpaceConversion, ARecordMapsForwardAndBackAgainWithAndWithoutPerspective) {
    const Point points[] = {{1.0, 2.0, 3.0}, {-40.0, 7.5, -12.0}, {0.0, 0.0, 0.0}};
    // The pairs mix both directions: 5 to 3, 8 to 4 and 6 to 1 run from a later space to an
    // earlier one.
    const space_code pairs[][2] = {
        {3, 4 | SPACE_OFFSET}, {0, 5}, {3, 8}, {5, 3}, {8, 4}, {2, 7}, {6, 1}};
    for (int perspective = 0; perspective < 2; ++perspective) {
        if (perspective) perspective_on();
        for (const auto& pair : pairs) {
            // The record is computed inside the loop, after perspective may have been switched on,
            // so the second pass does not reuse geometry from the first.
            space_transform r;
            ASSERT_EQ(space_transform_compute(SLOT, pair[0], pair[1], &r), 1);
            for (const Point& p : points) {
                Point there{}, back{};
                space_transform_apply(r, 0, p.data(), there.data());
                space_transform_apply(r, 1, there.data(), back.data());
                expect_near(back, p,
                            "pair " + std::to_string(pair[0]) + "-" + std::to_string(pair[1]) +
                                " perspective " + std::to_string(perspective));
            }
        }
    }
    // A reversed record applied forward is the inverse of the forward one.
    space_transform ahead, reversed;
    ASSERT_EQ(space_transform_compute(SLOT, 3, 5, &ahead), 1);
    ASSERT_EQ(space_transform_compute(SLOT, 5, 3, &reversed), 1);
    EXPECT_EQ(ahead.forward, 1);
    EXPECT_EQ(reversed.forward, 0);
    const Point p{4.0, -1.0, 6.0};
    Point a{}, b{};
    // The point is taken as lying in space 5. The 3 to 5 record applied backwards and the 5 to 3
    // record applied forwards must both bring it to the same place in space 3.
    space_transform_apply(ahead, 1, p.data(), a.data());
    space_transform_apply(reversed, 0, p.data(), b.data());
    expect_near(a, b, "reversed");
}

TEST_F(SpaceConversion, AViewWithoutViewportOrScaleBlockMapsOneToOneInsteadOfDividingByZero) {
    const double zero[6] = {};
    double saved_a[6];
    // TearDown does not write block a, so this test saves it and puts it back itself.
    view_get_block_a(&SLOT, saved_a);
    view_set_block_a(&SLOT, zero);
    view_set_block_b(&SLOT, zero);
    const Point p{1.0, 2.0, 3.0};
    // These targets lie past the rotated view, where the scale block and the viewport come in;
    // with zero scales the way back would otherwise divide by zero.
    for (const space_code to : {5, 6, 7}) {
        space_transform r;
        ASSERT_EQ(space_transform_compute(SLOT, 3, to, &r), 1);
        Point there{}, back{};
        space_transform_apply(r, 0, p.data(), there.data());
        space_transform_apply(r, 1, there.data(), back.data());
        for (double c : there) EXPECT_TRUE(std::isfinite(c)) << to;
        expect_near(back, p, "unset scales to " + std::to_string(to));
    }
    // An unset block counts as scale 1 with no offset, which leaves just the rotated and offset
    // point.
    expect_near(converted(3, p, 5), {3.0, -2.0, 5.0}, "unit scale block");
    view_set_block_a(&SLOT, saved_a);
}

TEST_F(SpaceConversion, ARecordIsRecomputedOnlyWhenItsViewChangedOrItEndsOnTheScreen) {
    space_transform r;
    ASSERT_EQ(space_transform_compute(SLOT, 3, 4, &r), 1);
    // View 0 means the view already stored in the record; naming that same slot on the next line
    // makes no difference either.
    EXPECT_EQ(space_transform_refresh(0, &r), 0);
    EXPECT_EQ(space_transform_refresh(SLOT, &r), 0);
    view_set_rotation(&SLOT, IDENTITY);  // counts a change of the slot
    EXPECT_EQ(space_transform_refresh(0, &r), 1);
    const Point p{1.0, 2.0, 3.0};
    Point out{};
    space_transform_apply(r, 0, p.data(), out.data());
    expect_near(out, p, "the new rotation");
    // The refresh also stored the new change count, so a second call finds nothing to do.
    EXPECT_EQ(space_transform_refresh(0, &r), 0);

    // A reversed record keeps its direction when recomputed.
    ASSERT_EQ(space_transform_compute(SLOT, 5, 3, &r), 1);
    (void)view_mark_changed(SLOT);
    EXPECT_EQ(space_transform_refresh(0, &r), 1);
    EXPECT_EQ(r.forward, 0);
    // A reversed record holds its ends swapped: asked for 5 to 3, it stores 3 as its from-code. A
    // refresh must therefore keep the forward flag, or the record would change direction.
    EXPECT_EQ(r.from_code & SPACE_NUMBER_MASK, 3);

    // A record that ends on the screen is recomputed on every call, though nothing changed between
    // the two.
    ASSERT_EQ(space_transform_compute(SLOT, 3, 7, &r), 1);
    EXPECT_EQ(space_transform_refresh(0, &r), 1);
    EXPECT_EQ(space_transform_refresh(0, &r), 1);
}

TEST_F(SpaceConversion, PartsAdjustAndComposeAddAndRemoveOneAnother) {
    space_transform source;
    source.scale = 4.0;
    std::memcpy(source.rotation, QUARTER, sizeof source.rotation);
    // A fresh record is marked as having no rotation, so the mark is cleared along with writing
    // the matrix.
    source.identity_rotation = 0;
    source.offset[0] = 1.0;
    source.offset[1] = 2.0;
    source.offset[2] = 3.0;
    space_transform r;
    // Parts that are wanted but not yet present are added, here all three to an empty record.
    space_transform_adjust(0, SPACE_PARTS, source, &r);
    const Point p{1.0, 2.0, 3.0};
    Point out{};
    space_transform_apply(r, 0, p.data(), out.data());
    // Scaled, rotated, offset: 4 x (-2, 1, 3) + (1, 2, 3).
    expect_near(out, {-7.0, 6.0, 15.0}, "added");
    // Each part is removed in the reverse of the order it was added.
    space_transform_adjust(SPACE_PARTS, SPACE_SCALED | SPACE_ROTATED, source, &r);
    space_transform_adjust(SPACE_SCALED | SPACE_ROTATED, SPACE_SCALED, source, &r);
    space_transform_adjust(SPACE_SCALED, 0, source, &r);
    space_transform_apply(r, 0, p.data(), out.data());
    expect_near(out, p, "removed again");

    // Only the named parts: the rotation alone, then the offset alone.
    space_transform_adjust(0, SPACE_PARTS, source, &r);
    // The record also holds a scale of 4 and an offset, and neither may show in the result.
    space_transform_apply_parts(r, 0, SPACE_ROTATED, p.data(), out.data());
    expect_near(out, {-2.0, 1.0, 3.0}, "rotation part");

    // A local frame on the from-side: points of the frame are placed, then converted.
    space_transform base, placed;
    const double origin[3] = {10.0, 0.0, 0.0};
    // The base record is the identity, so only the frame acts: (1, 2, 3) turns to (-2, 1, 3), and
    // the origin moves it to (8, 1, 3).
    EXPECT_EQ(space_transform_compose(&base, SPACE_ROTATED | SPACE_OFFSET, 0, 1.0, QUARTER, origin,
                                      &placed),
              SPACE_ROTATED | SPACE_OFFSET);
    space_transform_apply(placed, 0, p.data(), out.data());
    expect_near(out, {8.0, 1.0, 3.0}, "composed frame");
}

TEST_F(SpaceConversion, CodeNamesShowTheSpaceAndItsParts) {
    struct Case {
        space_code code;
        const char* name;
    };
    // One slash precedes all the marks, which follow in the order of the flag bits. Code 20 fits
    // the number mask but lies past the last alias, so it has no name.
    const Case cases[] = {{4, "view"},
                          {4 | SPACE_OFFSET, "view/of"},
                          {5 | SPACE_SCALED | SPACE_ROTATED | SPACE_OFFSET, "scaled/scroof"},
                          {12 | SPACE_SHOWN_ONLY, "scaled alias/sh"},
                          {20, "unknown"}};
    for (const Case& c : cases) {
        char text[64];
        space_code_name(c.code, text, sizeof text);
        EXPECT_STREQ(text, c.name);
    }
    // Five bytes hold four characters and the closing zero, so the name is cut and still
    // terminated.
    char tiny[5];
    space_code_name(5 | SPACE_PARTS, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "scal");
}

}  // namespace

// Coordinate systems, view transforms and rotation frames: angles taken apart and built again,
// the repair and the orthonormality test, frames from axes and directions, the rotation about an
// axis, the view slots' point transforms both ways, the 2D maps, the tolerance test and the
// interrupt check; the conversions into and out of a drawing system made of entities of the
// entity database.
#include "occurrence/coord_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "runtime/heap.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "services/shared/display_setting.h"
#include "kernel_if/kernel_if.h"
#include "services/objstore/unit_kinds.h"

namespace {

using Doubles = std::vector<double>;
constexpr double PI = std::numbers::pi;

void expect_near(const double* got, const Doubles& want, double tolerance, const char* what) {
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], tolerance) << what << " [" << k << "]";
}

std::int32_t warnings_now() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}

TEST(RotationFrames, AnglesComeBackFromTheirMatrixWhileBIsUnderAQuarterTurn) {
    const double cases[][3] = {
        {0.3, 0.2, -1.1}, {-2.5, -1.4, 3.0}, {1.0, 1.5, 0.1}, {0.0, 0.0, 0.0}, {3.0, -0.7, -2.9}};
    for (const auto& c : cases) {
        const double ca = std::cos(c[0]), sa = std::sin(c[0]), cb = std::cos(c[1]),
                     sb = std::sin(c[1]), cg = std::cos(c[2]), sg = std::sin(c[2]);
        double r[9];
        rotation_from_cos_sin(&ca, &sa, &cb, &sb, &cg, &sg, r);
        EXPECT_EQ(is_orthonormal_frame(r), 1);
        double a = 9, b = 9, g = 9;
        rotation_to_angles(r, &a, &b, &g);
        expect_near(Doubles{a, b, g}.data(), Doubles(c, c + 3), 1e-9, "angles");
    }
}

TEST(RotationFrames, GimbalLockKeepsTheMatrix) {
    // b at a quarter turn: the angles are not unique, but the matrix they give is the same.
    const double ca = std::cos(0.4), sa = std::sin(0.4), cb = 0.0, sb = 1.0, cg = 1.0, sg = 0.0;
    double r[9], again[9];
    rotation_from_cos_sin(&ca, &sa, &cb, &sb, &cg, &sg, r);
    double a2, b2, g2;
    rotation_to_angles(r, &a2, &b2, &g2);
    EXPECT_NEAR(b2, PI / 2, 1e-12);
    const double c1 = std::cos(a2), s1 = std::sin(a2), c2 = std::cos(b2), s2 = std::sin(b2),
                 c3 = std::cos(g2), s3 = std::sin(g2);
    rotation_from_cos_sin(&c1, &s1, &c2, &s2, &c3, &s3, again);
    expect_near(again, Doubles(r, r + 9), 1e-9, "matrix");
}

TEST(RotationFrames, CosSinPairsAreSnappedOrMadeUnit) {
    struct Case {
        double p, q, want_p, want_q;
    } cases[] = {
        {1.0, 1e-9, 1.0, 0.0},                 // q negligible: onto the p axis
        {-1e-9, -0.5, 0.0, -1.0},              // p negligible: onto the q axis, sign kept
        {0.6, 0.8, 0.6, 0.8},                  // already a unit pair
        {0.6, 0.9, std::sqrt(1 - 0.81), 0.9},  // the smaller is recomputed from the larger
        {-0.9, 0.3, -0.9, std::sqrt(1 - 0.81)},
    };
    for (const Case& c : cases) {
        double p = c.p, q = c.q;
        cos_sin_pair_fix(&p, &q);
        EXPECT_NEAR(p, c.want_p, 1e-15) << c.p << ", " << c.q;
        EXPECT_NEAR(q, c.want_q, 1e-15) << c.p << ", " << c.q;
    }
}

TEST(RotationFrames, RepairLeavesASoundRotationAndSnapsANearUnitRow) {
    double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(rotation_repair(identity), 0);
    EXPECT_EQ(Doubles(identity, identity + 9), (Doubles{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    double r[9] = {0, 0.9999999, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_EQ(is_orthonormal_frame(r), 0);
    EXPECT_EQ(rotation_repair(r), 1);
    EXPECT_EQ(is_orthonormal_frame(r), 1);
    EXPECT_EQ(Doubles(r, r + 3), (Doubles{0, 1, 0}));

    // Even a matrix of zeros comes out as a rotation.
    double flat[9] = {};
    EXPECT_EQ(rotation_repair(flat), 1);
    EXPECT_EQ(is_orthonormal_frame(flat), 1);
}

TEST(RotationFrames, OrthonormalityTest) {
    const double doubled[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const double sheared[9] = {1, 0, 0, 0.1, 1, 0, 0, 0, 1};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(is_orthonormal_frame(identity), 1);
    EXPECT_EQ(is_orthonormal_frame(doubled), 0);
    EXPECT_EQ(is_orthonormal_frame(sheared), 0);
}

TEST(RotationFrames, FramesFromAxesAndDirections) {
    double f[9];
    const double x[3] = {2, 0, 0}, y[3] = {0, 3, 0}, slanted[3] = {1, 1, 0},
                 tiny[3] = {1e-11, 0, 0};
    EXPECT_EQ(frame_from_axes(x, y, f), 1);
    expect_near(f, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "axes");
    EXPECT_EQ(frame_from_axes(x, slanted, f), 0);
    EXPECT_EQ(frame_from_axes(tiny, y, f), 0);

    for (const Doubles& d : {Doubles{0, 0, 5}, Doubles{0, 2, 0}, Doubles{1, -2, 3}}) {
        ASSERT_EQ(direction_frame_make(d.data(), f), 1);
        EXPECT_EQ(is_orthonormal_frame(f), 1);
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        expect_near(f + 6, {d[0] / length, d[1] / length, d[2] / length}, 1e-15, "n last");
        double g[9];
        ASSERT_EQ(direction_frame_make_b(d.data(), g), 1);
        expect_near(g, Doubles(f + 6, f + 9), 0, "n first");
        expect_near(g + 3, Doubles(f, f + 3), 0, "u second");
    }
    EXPECT_EQ(direction_frame_make(tiny, f), 0);
}

TEST(RotationFrames, RotationAboutAnAxis) {
    const double z[3] = {0, 0, 2}, none[3] = {0, 0, 0}, quarter = PI / 2;
    double r[9];
    rotation_about_axis(&quarter, z, r);
    const double x[3] = {1, 0, 0};
    double turned[3];
    for (int k = 0; k < 3; ++k)
        turned[k] = r[3 * k] * x[0] + r[3 * k + 1] * x[1] + r[3 * k + 2] * x[2];
    expect_near(turned, {0, 1, 0}, 1e-15, "x about z");
    rotation_about_axis(&quarter, none, r);
    expect_near(r, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "identity");
}

TEST(RotationFrames, OrthonormaliseReportsWhatMoved) {
    double frame[9] = {1, 0.1, 0, 0, 1, 0, 0, 0, 0};
    const std::int32_t before = warnings_now();
    EXPECT_EQ(orthonormalise_frame(frame), 1);
    EXPECT_EQ(is_orthonormal_frame(frame), 1);
    EXPECT_GE(warnings_now() - before, 2);  // x normalised, y made perpendicular
    double degenerate[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(orthonormalise_frame(degenerate), 0);
}

// Slot 2: a parallel view turned a quarter about z, shifted; slot 3: the same with a row four.
class ViewSlots : public testing::Test {
protected:
    void SetUp() override {
        const double r[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
        const double t[3] = {1, 2, 3};
        for (std::int32_t slot : {2, 3}) {
            view_set_rotation(&slot, r);
            view_set_translation(&slot, t);
        }
        const double row4[3] = {0, 0, -0.1};
        const std::int32_t perspective = 1, three = 3;
        view_set_row4(&three, row4);
        view_set_full_matrix_flag(&three, &perspective);
    }
};

TEST_F(ViewSlots, ParallelViewIgnoresTheTranslationAndGoesBack) {
    const std::int32_t slot = 2;
    const double p[3] = {1, 0, 5};
    double v[3], back[3];
    view_slot_transform_point(&slot, p, v);
    expect_near(v, {0, 1, 5}, 0, "view");
    view_slot_point_to_model(&slot, v, back);
    expect_near(back, {1, 0, 5}, 0, "model");
}

TEST_F(ViewSlots, PerspectiveViewDividesThenSubtractsTheTranslation) {
    const std::int32_t slot = 3;
    const double p[3] = {1, 0, 5};
    double v[3];
    view_slot_transform_point(&slot, p, v);
    // q = (R p + t, row4 . p + w) with w = 1 - |row4| t3 = 0.7: q = (1, 3, 8; 0.2).
    expect_near(v, {1 / 0.2 - 1, 3 / 0.2 - 2, 8 / 0.2 - 3}, 1e-12, "view");
}

TEST_F(ViewSlots, RelativeRotationCarriesOneSlotsCoordinatesIntoTheOthers) {
    // Slot 2 turns a quarter about z; slot 4 a third of a turn about (1, 1, 1).
    const std::int32_t a = 2, b = 4;
    const double axis[3] = {1, 1, 1}, angle = 2 * PI / 3;
    double rb[9], ra[9], between[9];
    rotation_about_axis(&angle, axis, rb);
    view_set_rotation(&b, rb);
    view_get_rotation(&a, ra);
    view_relative_rotation(&a, &b, between);
    EXPECT_EQ(is_orthonormal_frame(between), 1);
    const double v[3] = {1, 2, 3};
    double in_a[3], in_b[3], carried[3];
    view_slot_transform_point(&a, v, in_a);
    view_slot_transform_point(&b, v, in_b);
    for (int r = 0; r < 3; ++r)
        carried[r] =
            between[3 * r] * in_a[0] + between[3 * r + 1] * in_a[1] + between[3 * r + 2] * in_a[2];
    expect_near(carried, Doubles(in_b, in_b + 3), 1e-12, "carried");
}

TEST(ViewMaps, TwoDimensionalMapsAndUnscaling) {
    display_pipeline_words& words = display_pipeline_state();
    const double map[4] = {2, 1, 3, -1};
    for (int k = 0; k < 4; ++k) words.view_map_2d[k] = map[k];
    const double in2[2] = {1, 1};
    double out2[2];
    view_map_2d(in2, out2);
    expect_near(out2, {3, 2}, 0, "map");

    const double common[6] = {2, 4, 0, 0, 0, 0};  // y has no scale: copied
    view_common_block_set(common);
    const double p[3] = {10, 7, 9};
    double u[3];
    point_2d_unscale(p, u);
    expect_near(u, {3, 7, 0}, 0, "unscaled");

    const std::int32_t slot = 5;
    const double block_b[6] = {2, 1, 0, 5, 4, 0};
    view_set_block_b(&slot, block_b);
    double w[3];
    viewport_to_window_2d(&slot, p, w);
    expect_near(w, {4.5, 0, 2.25}, 0, "window");
}

TEST(ViewMaps, LengthsFollowTheCurrentViewFactor) {
    display_pipeline_words& words = display_pipeline_state();
    for (double& length : words.lengths) length = 2.0;
    std::int32_t current = 0;
    view_get_current(&current);
    const double factor = 4.0;
    view_set_factor(&current, &factor);
    apply_view_scale();
    EXPECT_EQ(words.lengths[8], 8.0);
    unapply_view_factor();
    EXPECT_EQ(words.lengths[0], 2.0);
}

int interrupt_calls = 0;
std::int32_t count_interrupt() {
    return ++interrupt_calls;
}

TEST(ViewMaps, InterruptCheckAndToleranceAbove) {
    display_pipeline_words& words = display_pipeline_state();
    words.check_counter = 3;
    call_interrupt_check();  // no callback: only the counter is reset
    EXPECT_EQ(words.check_counter, 0);
    EXPECT_EQ(set_interrupt_check(count_interrupt), nullptr);
    call_interrupt_check();
    EXPECT_EQ(interrupt_calls, 0);
    words.check_counter = 1;
    EXPECT_EQ(call_interrupt_check(), 1);
    EXPECT_EQ(interrupt_calls, 1);
    EXPECT_EQ(set_interrupt_check(nullptr), count_interrupt);

    const std::int32_t kind = 1;
    const double a = 1.0, tol = tolerance_table_get(kind), above = a + tol, far = a + 2 * tol;
    EXPECT_EQ(within_tolerance_above(&above, &a, &kind), 1);
    EXPECT_EQ(within_tolerance_above(&far, &a, &kind), 0);
}

// A drawing system of the entity database: a base frame, and a second frame in its list at row 2
// with the 2D offset (10, 20); the second frame has origin (1, 1, 0), a quarter turn about z,
// scale factor 2 and translation (0.5, -1, 2). The system's pair is (3, 4).
class DrawingSystem : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("systems");
        container_unit_kind_set(model.id, MODEL_UNIT_MILLIMETRE);  // lengths need no factor
        system = entitydb_test::make(model, 5);
        base = entitydb_test::make(model, 55);
        frame = entitydb_test::make(model, 55);
        const entity_tag other = entitydb_test::make(model, 55);
        const attribute_key members = access_keys::MEMBERS;
        const attribute_key inverse = attribute_key_inverse(members);
        const std::int32_t one = 1, two = 2, zero_int = 0;
        std::int32_t first = 0;
        const entity_tag fixed[2] = {base, other};  // the base frame comes first
        attr_append_refs(&system, &members, &inverse, &two, fixed, &first);
        const double other_row[3] = {0, 0, 0}, frame_row[3] = {10, 20, 0};
        entity_ref_row_add(&system, &other, &zero_int, other_row);
        entity_ref_row_add(&system, &frame, &zero_int, frame_row);
        const double origin[6] = {1, 1, 0, 0, 0, 0}, factor[2] = {2, 0};
        const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, translation[3] = {0.5, -1, 2};
        for (const auto& [key, values] :
             {std::pair{access_keys::REALS6, origin}, std::pair{access_keys::INTERVAL, factor},
              std::pair{access_keys::FRAME, turn}, std::pair{access_keys::POINTS, translation}})
            attr_append_doubles(&frame, &key, &one, values, &first);
        const double pair[2] = {3, 4};
        attr_append_doubles(&system, &access_keys::REALS, &two, pair, &first);
    }
    // A single reference of the kind the slot names, from one entity to another.
    static void refer(entity_tag from, std::int32_t slot, entity_tag to) {
        const attribute_key key = attribute_key_of_slot(slot);
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&from, &key, &inverse, &one, &to, &first);
    }
    entitydb_test::Model model;
    entity_tag system = 0, base = 0, frame = 0;
};

TEST_F(DrawingSystem, PointsGoIntoTheDrawingPlaneAndBack) {
    const double p[3] = {3, 2, 7};
    double drawn[3], back[3];
    convert_point_to_system(p, &system, &frame, drawn);
    // v = p - o = (2, 1, 7); turned: (-1, 2, 7); times k = 2: (-2, 4); plus the offset.
    expect_near(drawn, {8, 24, 0}, 1e-12, "drawn");
    convert_point_from_system(drawn, system, frame, back);
    expect_near(back, {3, 2, 0}, 1e-12, "back in the frame's plane");

    const entity_tag none = 0;
    convert_point_to_system(p, &none, &frame, drawn);
    expect_near(drawn, {3, 2, 7}, 0, "no system: copied");
    convert_point_to_system(p, &system, &base, drawn);
    expect_near(drawn, {3, 2, 7}, 0, "base frame: divided by the unit factor 1");
}

TEST_F(DrawingSystem, FrameOutsideTheSystemLeavesThePointWithAWarning) {
    const entity_tag stranger = entitydb_test::make(model, 55);
    const double p[3] = {3, 2, 7};
    using Conversion = void (*)(const double*, entity_tag, entity_tag, double*);
    const std::pair<const char*, Conversion> conversions[] = {
        {"into", [](const double* q, entity_tag s, entity_tag f,
                    double* o) { convert_point_to_system(q, &s, &f, o); }},
        {"back", [](const double* q, entity_tag s, entity_tag f,
                    double* o) { convert_point_from_system(q, s, f, o); }},
        {"translated", [](const double* q, entity_tag s, entity_tag f,
                          double* o) { convert_point_to_system_translated(q, &s, &f, o); }},
    };
    for (const auto& [name, convert] : conversions) {
        double out[3] = {-1, -1, -1};
        const std::int32_t before = warnings_now();
        convert(p, system, stranger, out);
        EXPECT_EQ(warnings_now() - before, 1) << name;
        expect_near(out, {3, 2, 7}, 0, name);
    }
}

TEST_F(DrawingSystem, TranslatedFormsTakeTheFramesTranslationAndOrigin) {
    const double p[3] = {3, 2, 7};
    double out[3];
    convert_point_to_system_translated(p, &system, &frame, out);
    // (p - t) - Frame o = (2.5, 3, 5) - (-1, 1, 0); times k = 2; plus the offset (10, 20).
    expect_near(out, {17, 24, 10}, 1e-12, "through the listed frame");

    // The same values given one by one, each in its own place.
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, offset[2] = {10, 20};
    const double origin[3] = {1, 1, 0}, translation[3] = {0.5, -1, 2};
    convert_point_to_system_explicit(p, system, turn, offset, origin, 2.0, translation, out);
    expect_near(out, {17, 24, 10}, 1e-12, "explicit");

    // Through the base frame the system's pair (3, 4) is taken off, its second value from x.
    convert_point_to_system_translated(p, &system, &base, out);
    expect_near(out, {3 - 4, 2 - 3, 0}, 1e-12, "through the base frame");

    const entity_tag none = 0;
    convert_point_to_system_translated(p, &none, &frame, out);
    expect_near(out, {3, 2, 7}, 0, "no system: copied");
}

TEST_F(DrawingSystem, ThroughTheSystemOfAnEntitysView) {
    // An annotation refers to its view; the view's flagged reference is the drawing system.
    const entity_tag annotation = entitydb_test::make(model, 5);
    const entity_tag view = entitydb_test::make(model, 5);
    const entity_tag bare_view = entitydb_test::make(model, 5);
    const entity_tag loose = entitydb_test::make(model, 5);
    const entity_tag bare_annotation = entitydb_test::make(model, 5);
    refer(annotation, KEY_SLOT_OWNER, view);
    refer(view, KEY_SLOT_FRAME, system);
    refer(bare_annotation, KEY_SLOT_OWNER, bare_view);
    const double p[3] = {3, 2, 7};
    struct Case {
        const char* what;
        entity_tag entity;
        entity_tag active_object;
        Doubles want;
    } cases[] = {
        {"the view's system", annotation, 0, {8, 24, 0}},
        {"no reference: copied", loose, system, {3, 2, 7}},
        {"a view without a system: copied", bare_annotation, system, {3, 2, 7}},
        {"entity 0: the active view's object", 0, system, {8, 24, 0}},
        {"entity 0 without an active view: copied", 0, 0, {3, 2, 7}},
    };
    // The active view's object is given out while the shared services show views and the
    // graphics display is on.
    display_services_mode_set(2);
    graphics_display_mode_store(1);
    for (const Case& c : cases) {
        active_view_set(1, c.active_object);
        double out[3] = {-1, -1, -1};
        convert_point_via_reference(&c.entity, &frame, p, out);
        expect_near(out, c.want, 1e-12, c.what);
    }
    active_view_set(0, 0);
}

}  // namespace

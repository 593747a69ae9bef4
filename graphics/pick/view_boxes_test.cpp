// Views fitted to boxes and their perspective repair, the box helpers, and the arc and conic
// routines of picking against the curves' own points: a planar view keeps its depth, distances
// out of range change nothing, pairs holding a value that is not a number are ordered, a full
// circle gives its square, a conic whose tangents never meet is given up after four pieces, and a
// label's anchor comes from its points or from the entity it stands for.
#include "graphics/pick/view_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/compound.h"
#include "access/entity_names.h"
#include "curves/curves.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/extents.h"
#include "graphics/pick/device_options.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"
#include "tools/model_builder_testing.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr std::int32_t SLOT = 9;
constexpr double IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class ViewBoxes : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(1);  // the library, for the tolerance table
        const double rotation[9] = {1, 0, 0, 0, 0.6, -0.8, 0, 0.8, 0.6};
        const double translation[3] = {1, 2, 7}, scale = 1.0;
        view_set_rotation(&SLOT, rotation);
        view_set_translation(&SLOT, translation);
        view_set_scale(&SLOT, &scale);
    }
    static void mode(std::int32_t mode_word, std::int32_t full) {
        view_set_mode(&SLOT, &mode_word);
        view_set_full_matrix_flag(&SLOT, &full);
    }
    static std::vector<double> row4() {
        double r[3];
        view_get_row4(&SLOT, r);
        return {r, r + 3};
    }
};

TEST_F(ViewBoxes, APlanarViewIsCentredOnTheBoxAndKeepsItsDepth) {
    mode(VIEW_MODE_PLANAR, 0);
    double box[6] = {2, 6, -1, 3, 40, 50};
    const std::int32_t plain = 0;
    EXPECT_EQ(view_fit_to_box(&SLOT, box, &plain), 0);
    double t[3], window[4];
    view_get_translation(&SLOT, t);
    EXPECT_DOUBLE_EQ(t[0], 4);
    EXPECT_DOUBLE_EQ(t[1], 1);
    EXPECT_DOUBLE_EQ(t[2], 7);  // the view's own depth, not the box's
    view_get_window(&SLOT, window);
    const double want[4] = {-2, 2, -2, 2};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(window[k], want[k]) << k;
    EXPECT_EQ(box[4], 0.0);
    EXPECT_EQ(box[5], 0.0);

    // Enlarged, the centred box grows by the factor.
    double again[6] = {2, 6, -1, 3, 0, 0};
    const std::int32_t enlarge = 1;
    EXPECT_EQ(view_fit_to_box(&SLOT, again, &enlarge), 0);
    view_get_window(&SLOT, window);
    EXPECT_DOUBLE_EQ(window[1], 2 * VIEW_FIT_ENLARGE);
}

TEST_F(ViewBoxes, APerspectiveFitTakesTheBoxDepthAndRepairsTheEye) {
    mode(VIEW_MODE_PERSPECTIVE, 1);
    ASSERT_EQ(view_perspective_distance_set(SLOT, 100.0), 1);
    double box[6] = {-1, 1, -1, 1, 10, 30};
    const std::int32_t plain = 0;
    EXPECT_EQ(view_fit_to_box(&SLOT, box, &plain), 0);
    double a = 0, b = 0;
    view_get_mode_param_a(&SLOT, &a);
    view_get_mode_param_b(&SLOT, &b);
    EXPECT_DOUBLE_EQ(a, 10);
    EXPECT_DOUBLE_EQ(b, -10);
    // The eye at 100 lies beyond the depth 10 by the margin: nothing to repair.
    double distance = 0;
    EXPECT_EQ(view_perspective_check(SLOT, &distance), 0);
    EXPECT_NEAR(distance, 100.0, 1e-9);
    // An eye at 10.5 is too near the depth 10: moved out to the factor times the depth.
    ASSERT_EQ(view_perspective_distance_set(SLOT, 10.5), 1);
    EXPECT_EQ(view_perspective_check(SLOT, &distance), 1);
    EXPECT_NEAR(distance, 12.5, 1e-9);
    EXPECT_NEAR(row4()[2], -0.6 / 12.5, 1e-12);
}

TEST_F(ViewBoxes, PerspectiveDistancesOutOfRangeChangeNothing) {
    mode(VIEW_MODE_PERSPECTIVE, 1);
    ASSERT_EQ(view_perspective_distance_set(SLOT, 50.0), 1);
    const std::vector<double> before = row4();
    for (const double d :
         {-1.0, PERSPECTIVE_DISTANCE_MAXIMUM * 2, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(view_perspective_distance_set(SLOT, d), 0) << d;
        EXPECT_EQ(row4(), before) << d;
    }
    // A small positive distance is raised to the smallest one.
    const double tiny = 1e-9;
    EXPECT_EQ(view_perspective_distance_set_ref(&SLOT, &tiny), 1);
    EXPECT_NEAR(row4()[1], -0.8 / DEPTH_VALUE_MINIMUM, 1e-6);
    // Without a full matrix nothing is set and the check reports -1.
    mode(VIEW_MODE_PLANAR, 0);
    EXPECT_EQ(view_perspective_distance_set(SLOT, 5.0), 0);
    double distance = 0;
    EXPECT_EQ(view_perspective_check_ref(&SLOT, &distance), 0);
    EXPECT_EQ(distance, -1.0);
}

TEST(BoxHelpers, PairsAreOrderedAndDepthExtendedAboutTheirCentre) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double box[6] = {5, 1, 2, 2, nan, 3};
    box_order_pairs(box);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[1], 5);
    EXPECT_EQ(box[2], 2);
    EXPECT_EQ(box[3], 2);
    EXPECT_EQ(box[4], 3);  // the pair holding no number is swapped too
    EXPECT_TRUE(std::isnan(box[5]));

    double square[6] = {0, 6, 0, 8, 1, 1};
    EXPECT_DOUBLE_EQ(box_half_diagonal(0, square), 5.0);
    double copy[6] = {6, 0, 8, 0, 1, 1};
    EXPECT_DOUBLE_EQ(box_diagonal_size(copy), 10.0);
    // Without a view: about the box's middle depth, to at least the half diagonal.
    box_depth_extend(0, 0.0, square);
    EXPECT_DOUBLE_EQ(square[4], -4);
    EXPECT_DOUBLE_EQ(square[5], 6);
    double wide[6] = {0, 6, 0, 8, -50, 50};
    box_depth_extend(0, 20.0, wide);  // already deeper than the radius
    EXPECT_DOUBLE_EQ(wide[4], -50);
    EXPECT_DOUBLE_EQ(wide[5], 50);
}

TEST_F(ViewBoxes, ANegativeViewWithAFullMatrixExtendsAboutItsTranslation) {
    mode(VIEW_MODE_PERSPECTIVE, 1);
    double box[6] = {0, 6, 0, 8, 0, 0};
    box_depth_extend(-SLOT, 0.0, box);
    EXPECT_DOUBLE_EQ(box[4], -7 - 5);
    EXPECT_DOUBLE_EQ(box[5], 0);
    double positive[6] = {0, 6, 0, 8, 0, 0};
    box_depth_extend(SLOT, 0.0, positive);
    EXPECT_DOUBLE_EQ(positive[4], -5);
    EXPECT_DOUBLE_EQ(positive[5], 5);
    double device[6];
    device_extent_box_get_ref(device);
    EXPECT_LT(device[0], device[1]);
    EXPECT_LT(device[2], device[3]);
    EXPECT_EQ(device[4], -32000);
    EXPECT_EQ(device[5], 32000);
}

// ---- Arcs and conics ---------------------------------------------------------------------------

// The arc's point at an angle in a turned frame (axes one after another).
const double AXES[9] = {0, 0.6, 0.8, 0, -0.8, 0.6, 1, 0, 0};
const double PLAIN_AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
void arc_point(const double arc[6], double angle, double* out) {
    const double local[3] = {arc[2] + arc[5] * std::cos(angle), arc[3] + arc[5] * std::sin(angle),
                             arc[4]};
    for (int c = 0; c < 3; ++c)
        out[c] = local[0] * AXES[c] + local[1] * AXES[3 + c] + local[2] * AXES[6 + c];
}

TEST_F(ViewBoxes, ArcPolygonsEncloseTheArcAndAFullCircleIsItsSquare) {
    for (const double sweep : {0.1, 1.0, PI, PI + 1e-3, 4.0, 2 * PI - 0.01, 2 * PI}) {
        const double arc[6] = {-0.7, -0.7 + sweep, 1, 2, 3, 1.5};
        double box[6] = {1e20, -1e20, 1e20, -1e20, 1e20, -1e20};
        EXPECT_EQ(arc_extent_add(IDENTITY, arc, AXES, box), 0);
        for (int k = 0; k <= 500; ++k) {
            double p[3];
            arc_point(arc, arc[0] + sweep * k / 500, p);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(p[axis], box[2 * axis] - 1e-9) << sweep << " " << k;
                EXPECT_LE(p[axis], box[2 * axis + 1] + 1e-9) << sweep << " " << k;
            }
        }
    }
    // The whole turn: the four corners of the square about the centre, in the arc's frame.
    const double circle[6] = {0, 2 * PI, 1, 2, 3, 1.5};
    double box[6] = {1e20, -1e20, 1e20, -1e20, 1e20, -1e20};
    (void)arc_extent_add(IDENTITY, circle, PLAIN_AXES, box);
    const double want[6] = {-0.5, 2.5, 0.5, 3.5, 3, 3};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(box[k], want[k]) << k;
}

struct ConicRecord {
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    ConicRecord(std::int32_t kind, double a, double b, double t0, double t1) {
        header[CURVE_HEADER_CLASS] = CLASS_CONIC.value;
        header[16] = kind;
        geometry[0] = t0;
        geometry[1] = t1;
        geometry[2] = 1.0;
        geometry[3] = -1.0;
        geometry[4] = 0.5;
        geometry[5] = a;
        geometry[6] = b;
        const double rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k) geometry[7 + k] = rows[k];
    }
};

// A sweep beyond a whole turn (a damaged record) is bounded by the rectangle instead of walking
// its polygon for ever; a sweep that is not a number adds nothing.
TEST_F(ViewBoxes, ADamagedEllipseSweepGivesItsRectangleOrNothing) {
    ConicRecord wound(CONIC_ELLIPSE, 3, 2, 0.0, 1.0e12);
    double box[6] = {1e20, -1e20, 1e20, -1e20, 1e20, -1e20};
    EXPECT_EQ(ellipse_extent_add(IDENTITY, wound.header, wound.geometry, box), 0);
    const double want[6] = {-2, 4, -3, 1, 0.5, 0.5};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(box[k], want[k]) << k;
    ConicRecord broken(CONIC_ELLIPSE, 3, 2, 0.0, std::numeric_limits<double>::quiet_NaN());
    double none[6] = {1e20, -1e20, 1e20, -1e20, 1e20, -1e20};
    EXPECT_EQ(ellipse_extent_add(IDENTITY, broken.header, broken.geometry, none), 0);
    EXPECT_EQ(none[0], 1e20);
}

TEST_F(ViewBoxes, TheConicIsSentInPiecesOrGivenUp) {
    ConicRecord ellipse(CONIC_ELLIPSE, 3, 2, 0.2, 0.2 + 2 * PI - 0.1);
    double out[3] = {}, end[3];
    std::int32_t hit = 0, done = 0;
    conic_device_draw(ellipse.header, ellipse.geometry, out, &hit, &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(hit, 1);
    conic_point_at(ellipse.header, ellipse.geometry, &ellipse.geometry[1], end);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], end[c], 1e-12);

    // A flattened ellipse: every tangent lies on its axis, so no piece's tangents meet.
    ConicRecord flat(CONIC_ELLIPSE, 3, 0, 0.1, 1.0);
    hit = done = -1;
    conic_device_draw(flat.header, flat.geometry, out, &hit, &done);
    EXPECT_EQ(done, 0);

    // The view length of its chords with plain lengths: the chords' own sum.
    segment_plain_length_set(1);
    const std::int32_t count = 4;
    const double step = 0.5;
    double length = 0, want = 0, before[3];
    conic_view_length(ellipse.header, ellipse.geometry, &count, &step, &length);
    double t = ellipse.geometry[0];
    conic_point_at(ellipse.header, ellipse.geometry, &t, before);
    for (int i = 0; i < count; ++i) {
        t += step;
        double after[3];
        conic_point_at(ellipse.header, ellipse.geometry, &t, after);
        want += std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]);
        for (int c = 0; c < 3; ++c) before[c] = after[c];
    }
    segment_plain_length_set(0);
    EXPECT_NEAR(length, want, 1e-12);
}

TEST(NamedEntities, OnlyNamedReferencesOfTheTableFillTheirSlots) {
    const entitydb_test::Model model = entitydb_test::model_current("named");
    const entity_tag plane = entitydb_test::make(model, CLASS_NAMED_REFERENCE.value);
    const entity_tag origin = entitydb_test::make(model, CLASS_NAMED_REFERENCE.value);
    const entity_tag point = entitydb_test::make(model, CLASS_POINT.value);
    std::int32_t created = 0;
    entity_name_set(plane, "XYPLANE", 7, &created);
    entity_name_set(origin, "ORIGINAL", 8, &created);  // a longer name is another name
    entity_name_set(point, "ZAXIS", 5, &created);      // of another class
    std::int32_t slots[NAMED_ENTITY_SLOTS];
    for (auto& slot : slots) slot = -1;
    EXPECT_EQ(named_entities_load(slots), 0);
    for (std::int32_t i = 0; i < NAMED_ENTITY_SLOTS; ++i)
        EXPECT_EQ(slots[i], i == 4 ? static_cast<std::int32_t>(plane) : -1) << i;
}

// ---- Anchors of labels ---------------------------------------------------------------------------

class AnchorPoints : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("anchors"); }
    entity_tag point(double x, double y, double z) {
        const entity_tag tag = entitydb_test::make(model, CLASS_POINT.value);
        entitydb_test::append_reals(tag, access_keys::POINTS, {x, y, z});
        return tag;
    }
    static void refer(entity_tag label, attribute_key key, const std::vector<entity_tag>& tags) {
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t count = static_cast<std::int32_t>(tags.size());
        std::int32_t first = 0;
        attr_append_refs(&label, &key, &inverse, &count, tags.data(), &first);
    }
    // The anchor of the label, with its name.
    static std::vector<double> anchor(entity_tag label, std::string* name = nullptr) {
        counted_string text = {};
        std::vector<double> p(6, -1.0);
        double size = -1.0;
        entity_anchor_point_get(&label, &text, p.data(), &size);
        EXPECT_GT(size, 0.0);
        if (name != nullptr) *name = std::string(text.text, static_cast<std::size_t>(text.length));
        return p;
    }
    entitydb_test::Model model;
};

TEST_F(AnchorPoints, ReferencedPointsAreAveragedElseTheCurveItStandsForGivesItsMiddleAndEnd) {
    entity_tag line = 0;
    const double ends[6] = {0, 0, 0, 2, 4, 6};
    line_create_plain(ends, &line);
    const entity_tag label = entitydb_test::make(model, CLASS_NAMED_POINTS.value);
    std::int32_t created = 0;
    entity_name_set(label, "HOLE", 4, &created);

    // Nothing to anchor to: both points stay 0, the name is read.
    std::string name;
    EXPECT_EQ(anchor(label, &name), std::vector<double>(6, 0.0));
    EXPECT_EQ(name, "HOLE");

    // One referenced point is not enough: the curve the label stands for places it.
    refer(label, access_keys::MEMBERS, {point(1, 1, 1), line});
    refer(label, access_keys::FORWARD_LINK, {line});
    EXPECT_EQ(anchor(label), (std::vector<double>{1, 2, 3, 2, 4, 6}));

    // Two or more referenced points: their average, whatever else is referred to.
    refer(label, access_keys::MEMBERS, {point(3, 4, 5), point(5, -2, 0)});
    EXPECT_EQ(anchor(label), (std::vector<double>{3, 1, 2, 0, 0, 0}));
}

TEST_F(AnchorPoints, ABodyWithoutAKernelObjectLeavesTheAnchorAtZero) {
    const entity_tag body = entitydb_test::make(model, CLASS_COMPOUND.value);
    const entity_tag nested = entitydb_test::make(model, CLASS_NESTED.value);
    for (const entity_tag target : {body, nested}) {
        const entity_tag label = entitydb_test::make(model, CLASS_NAMED_POINTS.value);
        refer(label, access_keys::FORWARD_LINK, {target});
        EXPECT_EQ(anchor(label), std::vector<double>(6, 0.0));
    }
}

// A label standing for a body sits on the body's first face, with the face's normal; one standing
// for a face sits on that face, and so does one standing for an entity that carries the face's
// kernel object.
TEST(AnchorPointsOnBodies, ABodyOrFaceGivesAPointOnItsFaceAndTheFacesNormal) {
    model_builder_start();
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("box 1 1  1 2 3  4 5 6\n", &entities, &error))
        << error.message;
    testsupport::TempDir dir("anchors.");
    std::uint32_t model = 0;
    ASSERT_EQ(model_build(entities, dir.file("body.mdl"), &model), 0);
    set_current_container_raw(model);
    entity_tag body = 0;
    for (const entity_tag tag : builder_testing::of_class(model, CLASS_COMPOUND.value))
        if (entity_subtype_code(&tag) == COMPOUND_GROUP) body = tag;
    ASSERT_NE(body, 0u);
    const double low[3] = {1, 2, 3}, high[3] = {5, 7, 9};
    // The point lies on one face of the box, in its middle, and the direction is that face's
    // outward normal.
    const auto expect_on_a_face = [&](const double* p) {
        int on = -1;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(p[axis], low[axis] - 1e-9);
            EXPECT_LE(p[axis], high[axis] + 1e-9);
            if (std::fabs(p[axis] - low[axis]) < 1e-9 || std::fabs(p[axis] - high[axis]) < 1e-9)
                on = axis;
        }
        ASSERT_GE(on, 0) << p[0] << " " << p[1] << " " << p[2];
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == on) {
                const double outward = std::fabs(p[axis] - high[axis]) < 1e-9 ? 1.0 : -1.0;
                EXPECT_NEAR(p[3 + axis], outward, 1e-9);
            } else {
                EXPECT_NEAR(p[axis], 0.5 * (low[axis] + high[axis]), 1e-9);
                EXPECT_NEAR(p[3 + axis], 0.0, 1e-9);
            }
        }
    };
    const auto anchor_of = [&](entity_tag target) {
        const entity_tag label = entity_record_tag(
            container_new_entity(container_object_of_id(model), CLASS_NAMED_POINTS.value, 0));
        const attribute_key key = access_keys::FORWARD_LINK, inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&label, &key, &inverse, &one, &target, &first);
        counted_string name = {};
        std::vector<double> p(6, -1.0);
        double size = -1.0;
        entity_anchor_point_get(&label, &name, p.data(), &size);
        EXPECT_GT(size, 0.0);
        return p;
    };
    const std::vector<double> on_body = anchor_of(body);
    expect_on_a_face(on_body.data());

    std::int32_t count = 0;
    entity_tag* parts = nullptr;
    class70_group_members_get(body, 0, &count, &parts);
    std::vector<entity_tag> faces;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t kernel_object = 0, kind = 0, error_word = 0;
        entity_first_data_word_v(&parts[k], &kernel_object);
        error_word = kernel_entity_class(kernel_object, &kind);
        if (error_word == 0 && kind == KERNEL_FACE) faces.push_back(parts[k]);
    }
    mem_free(parts);
    ASSERT_EQ(faces.size(), 6u);
    std::vector<std::vector<double>> seen;
    for (const entity_tag face : faces) {
        // The face itself, and a compound link carrying the face's kernel object.
        const std::vector<double> on_face = anchor_of(face);
        expect_on_a_face(on_face.data());
        const entity_tag carrier = entity_record_tag(container_new_entity(
            container_object_of_id(model), CLASS_COMPOUND.value, COMPOUND_LINK));
        std::int32_t kernel_object = 0;
        entity_first_data_word_v(&face, &kernel_object);
        entity_first_data_word_set(&carrier, &kernel_object);
        EXPECT_EQ(anchor_of(carrier), on_face);
        seen.push_back(on_face);
    }
    // Each face gives its own point; the body's is one of them.
    for (std::size_t a = 0; a < seen.size(); ++a)
        for (std::size_t b = a + 1; b < seen.size(); ++b) EXPECT_NE(seen[a], seen[b]);
    EXPECT_NE(std::find(seen.begin(), seen.end(), on_body), seen.end());
}

}  // namespace

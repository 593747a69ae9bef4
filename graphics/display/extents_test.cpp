// Extents against the geometry: the point accumulation under a homogeneous matrix, curve boxes
// that enclose the curve's own evaluation and are no larger than their construction allows, the
// open-conic tangent points, splines split until flat (and one whose order the work piece cannot
// hold), and the class dispatch: members of compounds, classes without extent, codes outside the
// table, kernel bodies whose boxes are the kernel's, and the text boxes of notes and annotations.
#include "graphics/display/extents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "access/compound.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/session.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/primitive.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/viewing.h"
#include "graphics/display/view_mapping.h"
#include "graphics/pick/view_boxes.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/coord_frames.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "testsupport/capture.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"
#include "tools/model_builder_testing.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr double EMPTY_2D = 1e10, EMPTY_FIT = 1e20;

struct Box {
    double v[6];
    explicit Box(double empty = EMPTY_FIT) : v{empty, -empty, empty, -empty, empty, -empty} {}
    bool empty() const { return v[0] > v[1]; }
};

// A turned and moved view with a perspective row, so that the homogeneous divide counts.
const double VIEW[16] = {0.8, -0.6, 0, 1, 0.6, 0.8, 0, -2, 0, 0, 1, 0.5, 0.01, 0.02, 0.03, 1};

void mapped(const double* m, const double* p, double* out) {
    const double w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
    for (int r = 0; r < 3; ++r)
        out[r] = (m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]) / w;
}

// Every point of the curve's record form over its interval, mapped, lies in the box.
void expect_encloses_curve(entity_tag tag, const double* m, const Box& box, int samples = 400) {
    std::int32_t header[CURVE_HEADER_WORDS];
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    (void)curve_header_load(&tag, header);
    (void)curve_geometry_load(header, geometry);
    double interval[2];
    (void)curve_param_interval_get(&tag, interval);
    for (int k = 0; k <= samples; ++k) {
        const double t = interval[0] + (interval[1] - interval[0]) * k / samples;
        double p[3], q[3];
        curve_record_point_at(header, geometry, &t, p);
        mapped(m, p, q);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(q[axis], box.v[2 * axis] - 1e-9) << "t " << t << " axis " << axis;
            EXPECT_LE(q[axis], box.v[2 * axis + 1] + 1e-9) << "t " << t << " axis " << axis;
        }
    }
}

void expect_within(const Box& box, const double* low, const double* high) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GE(box.v[2 * axis], low[axis] - 1e-9) << "axis " << axis;
        EXPECT_LE(box.v[2 * axis + 1], high[axis] + 1e-9) << "axis " << axis;
    }
}

std::int32_t accumulate(entity_tag tag, const double* m, Box* box, std::int32_t view = 0) {
    std::int32_t c = 0, subtype = 0, included = -1;
    entity_class_subtype_get(&tag, &c, &subtype);
    EXPECT_EQ(entity_extent_accumulate(&view, &tag, &c, &subtype, m, box->v, &included), 0);
    return included;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// ---- Points ----------------------------------------------------------------------------------

TEST(ExtentPoints, OnePointSetsBothBoundsUnderEitherEmptyBox) {
    for (const double empty : {EMPTY_2D, EMPTY_FIT}) {
        Box box(empty);
        const double p[3] = {1, 2, 3};
        extent_box_add_point(p, IDENTITY, box.v);
        const double want[6] = {1, 1, 2, 2, 3, 3};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], want[k]) << "empty " << empty;
        const double q[3] = {-4, 5, 0};
        extent_box_add_point(q, IDENTITY, box.v);
        const double grown[6] = {-4, 1, 2, 5, 0, 3};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], grown[k]) << "empty " << empty;
    }
}

TEST(ExtentPoints, APointBeyondTheLimitLeavesTheBoxWithOneWarning) {
    for (const auto add : {extent_box_add_point, extent_box_add_point_b}) {
        Box box;
        const double inside[3] = {1, 1, 1};
        add(inside, IDENTITY, box.v);
        const double beyond[3][3] = {{2 * EXTENT_COORDINATE_LIMIT, 0, 0},
                                     {0, -2 * EXTENT_COORDINATE_LIMIT, 0},
                                     {0, 0, std::numeric_limits<double>::infinity()}};
        for (const auto& p : beyond) {
            testsupport::StderrCapture capture;
            add(p, IDENTITY, box.v);
            const std::string text = capture.text();
            EXPECT_EQ(count_of(text, "coordinate limit"), 1u) << text;
        }
        for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], 1.0);
    }
}

TEST(ExtentPoints, TheHomogeneousDivideTakesASmallWAsTheFloor) {
    struct Case {
        double w_row[4];
        double want_x;
    };
    const Case cases[] = {
        {{0, 0, 0, 2}, 0.5},                         // plain divide
        {{0, 0, 0, 0}, 1.0 / EXTENT_SMALL_W},        // on the eye plane
        {{0, 0, 0, 0.5e-19}, 1.0 / EXTENT_SMALL_W},  // inside (L, U)
        {{0, 0, 0, -0.5e-19}, 1.0 / EXTENT_SMALL_W},
        {{0, 0, 0, -2}, -0.5},  // outside (L, U): divided as it is
    };
    for (const Case& c : cases) {
        double m[16];
        std::copy(IDENTITY, IDENTITY + 12, m);
        std::copy(c.w_row, c.w_row + 4, m + 12);
        Box box;
        const double p[3] = {1, 2, 3};
        extent_box_add_point(p, m, box.v);
        EXPECT_DOUBLE_EQ(box.v[0], c.want_x) << c.w_row[3];
        EXPECT_DOUBLE_EQ(box.v[1], c.want_x) << c.w_row[3];
        EXPECT_DOUBLE_EQ(box.v[2], 2 * c.want_x) << c.w_row[3];
    }
}

// ---- Curves ----------------------------------------------------------------------------------

class ExtentCurves : public curves_testing::CurveEntities {
protected:
    entity_tag line(const double* ends) {
        entity_tag tag = 0;
        line_create_plain(ends, &tag);
        return tag;
    }
    entity_tag arc(double start, double end, double r) {
        const double block[6] = {start, end, 1.5, -2.0, 0.5, r};
        entity_tag tag = 0;
        arc_entity_create_plain(block, 0, &tag);
        return tag;
    }
    // Conic parameters: interval, depth, centre (x, y), half axes (or p and q), axis sine and
    // cosine.
    entity_tag conic(std::int32_t kind, double t0, double t1, double a, double b, double angle) {
        std::vector<double> p(CONIC_PARAMS, 0.0);
        p[0] = t0;
        p[1] = t1;
        p[2] = 0.25;
        p[7] = 2.0;
        p[8] = -1.0;
        p[9] = a;
        p[10] = b;
        p[11] = std::sin(angle);
        p[12] = std::cos(angle);
        return conic_entity(kind, p);
    }
};

TEST_F(ExtentCurves, ALineAddsExactlyItsEnds) {
    const double ends[6] = {1, -2, 3, -4, 5, 0.5};
    Box box;
    EXPECT_EQ(accumulate(line(ends), IDENTITY, &box), 1);
    const double want[6] = {-4, 1, -2, 5, 0.5, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], want[k]);
}

TEST_F(ExtentCurves, ArcsAreEnclosedAndAFullCircleGivesItsSquare) {
    const double r = 2.0;
    for (const double sweep : {0.3, PI / 2, PI, PI + 0.4, 1.7 * PI, 2 * PI}) {
        SCOPED_TRACE("sweep " + std::to_string(sweep));
        const entity_tag tag = arc(0.4, 0.4 + sweep, r);
        for (const double* m : {IDENTITY, VIEW}) {
            Box box;
            EXPECT_EQ(accumulate(tag, m, &box), 1);
            expect_encloses_curve(tag, m, box);
        }
        // The polygon's points lie within the circle's square widened by its offset points.
        Box box;
        (void)accumulate(tag, IDENTITY, &box);
        const double reach = (2 * ARC_EXTENT_FACTOR + 1.0) * r;
        const double low[3] = {1.5 - reach, -2.0 - reach, 0.5},
                     high[3] = {1.5 + reach, -2.0 + reach, 0.5};
        expect_within(box, low, high);
        if (sweep == 2 * PI) {  // exact: the whole turn as given
            const double want[6] = {1.5 - r, 1.5 + r, -2.0 - r, -2.0 + r, 0.5, 0.5};
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want[k], 1e-12);
        }
    }
}

TEST_F(ExtentCurves, EllipsesAreEnclosedByTheirTangentPolygon) {
    const double a = 3.0, b = 1.0;
    for (const double sweep : {0.2, PI / 2, 2.5, 5.0, 2 * PI}) {
        SCOPED_TRACE("sweep " + std::to_string(sweep));
        const entity_tag tag = conic(CONIC_ELLIPSE, -0.3, -0.3 + sweep, a, b, 0.6);
        for (const double* m : {IDENTITY, VIEW}) {
            Box box;
            EXPECT_EQ(accumulate(tag, m, &box), 1);
            expect_encloses_curve(tag, m, box);
        }
        // No wider than the ellipse's rectangle about its centre (2, -1) widened by the polygon's
        // corners (1 / cos of half a step).
        Box box;
        (void)accumulate(tag, IDENTITY, &box);
        const double c = std::cos(0.6), s = std::sin(0.6);
        const double grow = 1.0 / std::cos(ELLIPSE_EXTENT_STEP / 2);
        const double hx = (a * c + b * s) * grow, hy = (a * s + b * c) * grow;
        const double low[3] = {2.0 - hx, -1.0 - hy, 0.25}, high[3] = {2.0 + hx, -1.0 + hy, 0.25};
        expect_within(box, low, high);
    }
}

TEST_F(ExtentCurves, OpenConicsAddTheirEndsAndTangentMeetings) {
    double points[8];
    // The hyperbola p = q = 1 from (1.41421, 1) to (2.23607, 2): its end tangents meet once.
    const double hs[2] = {1.41421, 1}, he[2] = {2.23607, 2};
    ASSERT_EQ(open_conic_points(CONIC_HYPERBOLA, 1, 1, hs, he, points), 3);
    EXPECT_NEAR(points[4], 1.68817, 5e-5);
    EXPECT_NEAR(points[5], 1.38743, 5e-5);
    // The parabola p = 1 from (1, -1) to (4, 2) crosses its axis: the vertex tangent's meetings.
    const double ps[2] = {1, -1}, pe[2] = {4, 2};
    ASSERT_EQ(open_conic_points(CONIC_PARABOLA, 1, 0, ps, pe, points), 4);
    const double want[8] = {1, -1, 4, 2, 0, -0.5, 0, 1};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(points[k], want[k], 1e-12) << k;
    // Parallel end tangents (G = 0: an arc that ends where it starts) give the ends
    // only; so does a conic that is neither kind.
    const double ms[2] = {1.41421, 1}, me[2] = {1.41421, 1};
    EXPECT_EQ(open_conic_points(CONIC_HYPERBOLA, 1, 1, ms, me, points), 2);
    EXPECT_EQ(open_conic_points(CONIC_ELLIPSE, 1, 1, ms, me, points), 0);

    // On entities, both cases of both kinds enclose the arc.
    struct Case {
        std::int32_t kind;
        double t0, t1, p, q;
    };
    const Case cases[] = {{CONIC_PARABOLA, -1, 2, 1, 0},
                          {CONIC_PARABOLA, 0.5, 3, 2, 0},
                          {CONIC_PARABOLA, -3, -0.2, 0.5, 0},
                          {CONIC_HYPERBOLA, -2, 1.5, 1, 0.5},
                          {CONIC_HYPERBOLA, 0.3, 4, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " from " + std::to_string(c.t0));
        const entity_tag tag = conic(c.kind, c.t0, c.t1, c.p, c.q, -0.9);
        for (const double* m : {IDENTITY, VIEW}) {
            Box box;
            EXPECT_EQ(accumulate(tag, m, &box), 1);
            expect_encloses_curve(tag, m, box);
        }
    }
}

TEST_F(ExtentCurves, PiecewiseSpansAddTheirBezierPoints) {
    // Zero tangents: the inner points coincide with the ends.
    const entity_tag flat = piecewise_entity({0, 1, 2, 3, 0, 0, 0, 1, -1, 5, 2, 0, 0, 0});
    Box box;
    EXPECT_EQ(accumulate(flat, IDENTITY, &box), 1);
    const double want[6] = {-1, 1, 2, 5, 2, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], want[k]);
    // Bending spans: the curve stays inside.
    const entity_tag bent =
        piecewise_entity({0, 0, 0, 0, 3, 4, 0, 1, 2, 0, 1, 0, -5, 2, 3, 4, 1, -1, 4, 4, -3});
    for (const double* m : {IDENTITY, VIEW}) {
        Box curve_box;
        (void)accumulate(bent, m, &curve_box);
        expect_encloses_curve(bent, m, curve_box);
    }
}

TEST_F(ExtentCurves, SplinesAreSplitUntilTheirControlPolygonsAreFlat) {
    // A straight spline passes at once: the box of its control points.
    curves_testing::SplineData straight;
    straight.order = 3;
    straight.knots = {0, 0, 0, 0.5, 1, 1, 1};
    straight.points = {0, 0, 0, 1, 1, 1, 0, 1, 3, 3, 0, 1, 4, 4, 0, 1};
    Box box;
    EXPECT_EQ(accumulate(spline_entity(straight), IDENTITY, &box), 1);
    const double want[6] = {0, 4, 0, 4, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want[k], 1e-12);

    // A folded rational cubic: split until every piece passes; the curve lies inside and the box
    // within its control polygon's box.
    curves_testing::SplineData folded = curves_testing::rational_cubic();
    folded.points = {0, 0,   0,  1, 4, 1, 0, 2,  -1, 2, 1, 1, 3, 3,
                     0, 0.5, -2, 0, 2, 1, 2, -3, 0,  1, 0, 1, 1, 1};
    const entity_tag tag = spline_entity(folded);
    for (const double* m : {IDENTITY, VIEW}) {
        Box curve_box;
        (void)accumulate(tag, m, &curve_box);
        expect_encloses_curve(tag, m, curve_box);
    }
    Box curve_box;
    (void)accumulate(tag, IDENTITY, &curve_box);
    const double low[3] = {-2, -3, 0}, high[3] = {4, 3, 2};
    expect_within(curve_box, low, high);
    // Tighter than the control polygon: the fold back at (4, 1) is cut off by the splitting.
    EXPECT_LT(curve_box.v[1], 4.0 - 1e-3);
}

TEST_F(ExtentCurves, ASplineOfAnOrderTooHighIsBoundedByItsWholePolygon) {
    // A damaged model: order 26 with 26 control points on a parabola.
    curves_testing::SplineData high;
    high.order = 26;
    for (int k = 0; k < 26; ++k) {
        const double x = k - 12.5;
        high.points.insert(high.points.end(), {x, 0.1 * x * x, 1.0, 1.0});
    }
    high.knots.assign(26, 0.0);
    high.knots.insert(high.knots.end(), 26, 1.0);
    Box box;
    EXPECT_EQ(accumulate(spline_entity(high), IDENTITY, &box), 1);
    const double want[6] = {-12.5, 12.5, 0.025, 0.1 * 12.5 * 12.5, 1, 1};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want[k], 1e-12) << k;
}

TEST_F(ExtentCurves, ACompoundCurveTakesTheClassItLinksTo) {
    // Linked to a piecewise curve: nothing (a compound's piecewise curve has no extent here).
    const entity_tag piecewise = piecewise_entity({0, 1, 2, 3, 0, 0, 0, 1, -1, 5, 2, 0, 0, 0});
    const entity_tag compound = make(CLASS_COMPOUND.value, COMPOUND_LINK);
    const attribute_key key = access_keys::FORWARD_LINK, inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&compound, &key, &inverse, &one, &piecewise, &first);
    Box box;
    extent_add_curve(IDENTITY, &compound, box.v);
    EXPECT_TRUE(box.empty());
}

// ---- Dispatch --------------------------------------------------------------------------------

class ExtentDispatch : public ExtentCurves {
protected:
    void members(entity_tag compound, const std::vector<entity_tag>& tags) {
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        const std::int32_t count = static_cast<std::int32_t>(tags.size());
        std::int32_t first = 0;
        attr_append_refs(&compound, &key, &inverse, &count, tags.data(), &first);
    }
};

TEST_F(ExtentDispatch, ClassesWithoutExtentAndCodesOutsideTheTableAddNothing) {
    const entity_tag view = make(CLASS_VIEW.value);
    for (const std::int32_t code : {0, -3, CLASS_VIEW.value, CLASS_SETTINGS.value, 221, 30000}) {
        Box box;
        std::int32_t c = code, subtype = 0, included = -1, word = 0;
        EXPECT_EQ(entity_extent_accumulate(&word, &view, &c, &subtype, IDENTITY, box.v, &included),
                  0);
        EXPECT_EQ(included, 0) << code;
        EXPECT_TRUE(box.empty()) << code;
    }
    EXPECT_EQ(extent_handler_of_class(-1), extent_handler_of_class(0));
    EXPECT_EQ(extent_member_handler_of_class(CLASS_MEMBER_CURVE.value),
              extent_member_handler_of_class(100));
}

// Under the extent operation a view list keeps the slots bound to views and to entities with an
// extent, and drops those bound to entities without one (or to entities that no longer exist).
TEST_F(ExtentDispatch, ViewListsOfTheExtentOperationKeepSlotsThatShowExtents) {
    const double ends[6] = {0, 0, 0, 1, 1, 0};
    const entity_tag view = make(CLASS_VIEW.value), settings = make(CLASS_SETTINGS.value);
    const entity_tag gone = make(CLASS_VIEW.value);
    entity_delete(gone);
    const entity_tag bound[] = {view, line(ends), settings, 0, gone, make(CLASS_PLACED_MODEL.value)};
    view_slot_count_set(6);
    for (std::int32_t slot = 1; slot <= 6; ++slot)
        view_binding_word_set(slot, static_cast<std::int32_t>(bound[slot - 1]));
    struct Case {
        std::int32_t selector, operation;
        std::vector<std::int32_t> slots;
    } const cases[] = {
        {VIEWS_ALL, OPERATION_EXTENT_LISTS, {1, 2, 6}},
        {VIEWS_ALL, 0, {1, 2, 3, 5, 6}},
        {1, OPERATION_EXTENT_LISTS, {1}},
        {3, OPERATION_EXTENT_LISTS, {}},
        {4, OPERATION_EXTENT_LISTS, {4}},  // an unbound slot shows the model itself
        {5, OPERATION_EXTENT_LISTS, {}},
    };
    const std::int32_t before = display_operation_code_get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        display_operation_code_set(c.operation);
        std::int32_t count = -1, slots[VIEW_CHANGE_SLOTS] = {};
        EXPECT_EQ(view_list_select(&c.selector, &count, slots), 0);
        EXPECT_EQ(std::vector<std::int32_t>(slots, slots + count), c.slots);
    }
    display_operation_code_set(before);
    for (std::int32_t slot = 1; slot <= 6; ++slot) view_binding_word_set(slot, 0);
    view_slot_count_set(0);
}

// The 2D box of an entity in a view slot is in the terms the display records map a point without
// a box to: the view's rotation alone, or its whole matrix with the divide, less its translation.
TEST_F(ExtentDispatch, TheBoxInAViewSlotIsInTheTermsOfTheSlotsPointMapping) {
    const double ends[6] = {1, -2, 3, 4, 0.5, -1};
    const entity_tag a_line = line(ends), a_point = make(CLASS_POINT.value);
    append_reals(a_point, access_keys::POINTS, {-3, 2, 7});
    const double c = std::cos(0.6), s = std::sin(0.6);
    const double rotation[9] = {c, -s, 0, s * 0.8, c * 0.8, 0.6, -s * 0.6, -c * 0.6, 0.8};
    const double translation[3] = {2, -1, 0.5}, row4[3] = {0.01, -0.02, 0.03};
    for (const std::int32_t full : {0, 1}) {
        SCOPED_TRACE(full);
        const std::int32_t slot = 7;
        view_set_rotation(&slot, rotation);
        view_set_translation(&slot, translation);
        view_set_row4(&slot, row4);
        view_set_full_matrix_flag(&slot, &full);
        struct Case {
            entity_tag tag;
            std::vector<std::vector<double>> points;
        } const cases[] = {
            {a_line, {{ends[0], ends[1], ends[2]}, {ends[3], ends[4], ends[5]}}},
            {a_point, {{-3, 2, 7}}},
        };
        for (const Case& k : cases) {
            double want[4] = {1e300, 1e300, -1e300, -1e300};
            for (const std::vector<double>& p : k.points) {
                double q[3];
                view_slot_transform_point(&slot, p.data(), q);
                want[0] = std::min(want[0], q[0]);
                want[1] = std::min(want[1], q[1]);
                want[2] = std::max(want[2], q[0]);
                want[3] = std::max(want[3], q[1]);
            }
            std::int32_t cls = 0, subtype = 0, found = -1;
            entity_class_subtype_get(&k.tag, &cls, &subtype);
            double box[4] = {};
            entity_extent_2d_get(&slot, &k.tag, &cls, &subtype, box, &found);
            EXPECT_EQ(found, 1);
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], want[i], 1e-12) << i;
        }
        // A view has no box in a view.
        const entity_tag view = make(CLASS_VIEW.value);
        std::int32_t cls = CLASS_VIEW.value, subtype = 0, found = -1;
        double box[4] = {};
        entity_extent_2d_get(&slot, &view, &cls, &subtype, box, &found);
        EXPECT_EQ(found, 0);
    }
    const std::int32_t slot = 7, plain = 0;
    view_set_full_matrix_flag(&slot, &plain);
}

TEST_F(ExtentDispatch, ACompoundAddsItsMembersButNotHiddenOrPlacedBoxClasses) {
    const double ends[6] = {0, 0, 0, 2, 1, 0};
    const entity_tag a_line = line(ends), an_arc = arc(0, PI / 2, 1.0);
    const entity_tag placed = make(155), view = make(CLASS_VIEW.value);
    const entity_tag group = make(CLASS_MEMBER_GROUP.value);
    members(group, {placed});
    Box box;
    EXPECT_EQ(accumulate(group, IDENTITY, &box), 0);  // its only member is skipped
    EXPECT_TRUE(box.empty());
    // A view member counts, but adds its window only for a compound bound to a view.
    members(group, {view});
    EXPECT_EQ(accumulate(group, IDENTITY, &box), 1);
    EXPECT_TRUE(box.empty());

    members(group, {a_line, an_arc});
    EXPECT_EQ(accumulate(group, IDENTITY, &box), 1);
    Box alone;
    (void)accumulate(a_line, IDENTITY, &alone);
    (void)accumulate(an_arc, IDENTITY, &alone);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], alone.v[k]);

    // A kernel face entity that the dispatcher meets alone adds nothing.
    const entity_tag face = make(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    Box face_box;
    EXPECT_EQ(accumulate(face, IDENTITY, &face_box), 1);
    EXPECT_TRUE(face_box.empty());
}

TEST_F(ExtentDispatch, PointRecordsAddTheirDefiningPoints) {
    struct Case {
        std::int32_t class_code;
        attribute_key key;
        std::vector<double> reals;
        double want[6];
    };
    const Case cases[] = {
        // Two points of a silhouette pair.
        {CLASS_SILHOUETTE_PAIR.value, access_keys::POINTS, {1, 0, 1, 1, 4, 1}, {1, 1, 0, 4, 1, 1}},
        // A corner outline: a point, a vector, then its four corners.
        {CLASS_CORNER_OUTLINE.value,
         access_keys::CLASS197_GEOMETRY,
         {0, 0, 0, 1, 0, 0, 1, 2, 0, 3, 2, 0, 3, 5, 1, 1, 5, 1},
         {1, 3, 2, 5, 0, 1}},
        // A value pair's two points.
        {CLASS_VALUE_PAIR.value, access_keys::REALS6, {1, 2, 3, -1, 5, 0}, {-1, 1, 2, 5, 0, 3}},
        // A glyph text's rectangle at depth 2 turned by an eighth of a turn from (0, 0) to (2, 0):
        // its other corners are (1, 1) and (1, -1).
        {CLASS_GLYPH_TEXT.value,
         access_keys::POINTS,
         {2, 0, PI / 4, 0, 0, 0, 0, 2, 0},
         {0, 2, -1, 1, 2, 2}},
        // A profile based at (10, 20, 5): from (10, 20) an arc about (11, 20) to (12, 20) over
        // its top, then a straight run to (12, 18).
        {CLASS_PROFILE.value,
         access_keys::POINTS,
         {10, 20, 5, 0, 0, 0, 1, 0, 1, 2, 0, 0, 2, -2, 0},
         {10, 12, 18, 21, 5, 5}},
    };
    for (const Case& c : cases) {
        const entity_tag tag = make(c.class_code);
        append_reals(tag, c.key, c.reals);
        Box box;
        EXPECT_EQ(accumulate(tag, IDENTITY, &box), 1) << c.class_code;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(box.v[k], c.want[k], 1e-12) << c.class_code << " " << k;
    }
}

// The marker stands where the entity's frame service puts it, its axes those of the entity's
// orientation.
TEST_F(ExtentDispatch, AnAxisMarkerAddsItsOriginAndTheTipsOfItsAxes) {
    const double position[3] = {1, 2, 3}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    entity_tag system = 0;
    coordinate_system_create(position, frame, &system);
    ASSERT_NE(system, 0u);
    Box box;
    EXPECT_EQ(accumulate(system, IDENTITY, &box), 1);
    double axes[9], origin[3];
    frame_from_entity_right(system, axes, origin);
    const double size = 1.0;  // the plain marker size over the identity's w
    Box want;
    for (const double* p : {origin}) extent_box_add_point(p, IDENTITY, want.v);
    for (int axis = 0; axis < 2; ++axis) {
        double tip[3];
        for (int c = 0; c < 3; ++c) tip[c] = origin[c] + size * axes[3 * axis + c];
        extent_box_add_point(tip, IDENTITY, want.v);
    }
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want.v[k], 1e-12) << k;
}

// A stored box adds its eight corners; an entity whose box never reads valid is skipped with a
// warning after a few reads instead of being read for ever.
TEST_F(ExtentDispatch, AFrameBoxIsReadAFewTimesAtMost) {
    const entity_tag boxed = make(CLASS_NESTED.value), bare = make(CLASS_NESTED.value);
    const double stored[6] = {1, 2, -3, 4, 5, 6};
    entity_box_set(stored, boxed);
    Box box;
    EXPECT_EQ(accumulate(boxed, VIEW, &box), 1);
    Box corners;
    for (int k = 0; k < 8; ++k) {
        const double p[3] = {stored[(k & 1) != 0 ? 1 : 0], stored[(k & 2) != 0 ? 3 : 2],
                             stored[(k & 4) != 0 ? 5 : 4]};
        extent_box_add_point(p, VIEW, corners.v);
    }
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], corners.v[k], 1e-12) << k;

    std::int32_t warnings = 0, errors = 0, generic = 0, after = 0;
    error_counts(&warnings, &errors, &generic);
    Box nothing;
    EXPECT_EQ(accumulate(bare, IDENTITY, &nothing), 1);
    EXPECT_TRUE(nothing.empty());
    error_counts(&after, &errors, &generic);
    EXPECT_EQ(after, warnings + 1);
}

// A placed definition shown by its point, and one shown by its box turned with its frame; the
// classes of placed boxes take the same handler whatever the class table says.
TEST_F(ExtentDispatch, PlacedDefinitionsAddTheirPointOrTheirPlacedBox) {
    for (const std::int32_t code : {CLASS_PLACED_DEFINITION.value, CLASS_PLACED_BOX_FIRST.value,
                                    CLASS_PLACED_BOX_LAST.value}) {
        const entity_tag at_point = make(code, PLACED_DEFINITION_AT_POINT);
        append_reals(at_point, access_keys::POINTS, {1, 2, 3});
        Box point_box;
        EXPECT_EQ(accumulate(at_point, IDENTITY, &point_box), 1) << code;
        const double point_want[6] = {1, 1, 2, 2, 3, 3};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(point_box.v[k], point_want[k]) << code;

        // Insertion at (10, 0, 0), axes turned a quarter about z, the box (0..2, 0..1, 0..3).
        const entity_tag placed = make(code, 0);
        append_reals(placed, access_keys::POINTS, {10, 0, 0});
        append_reals(placed, access_keys::FRAME, {0, 1, 0, -1, 0, 0, 0, 0, 1});
        const double stored[6] = {0, 2, 0, 1, 0, 3};
        entity_box_set(stored, placed);
        Box box;
        EXPECT_EQ(accumulate(placed, IDENTITY, &box), 1) << code;
        const double want[6] = {9, 10, 0, 2, 0, 3};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want[k], 1e-12) << code << " " << k;
    }
}

// The arrows of a planar record's rows: wing, tip and wing in its plane, lengths from the screen.
TEST_F(ExtentDispatch, APlanarRecordAddsTheArrowsOfItsRows) {
    const entity_tag record = make(CLASS_PROPERTY_RECORD.value);
    const std::int32_t ints[CLASS14_PLANE_INTS] = {};
    const double plane[CLASS14_PLANE_REALS] = {0, 0, 0, 0, 0, 0, 1.5};  // offset along its normal
    class14_plane_put(&record, ints, plane);
    const double ends[6] = {0, 0, 0, 3, 4, 0};
    const entity_tag curve = line(ends);
    const std::int32_t flags = 0;
    // Range, the arrow's tip and direction, the item's frame.
    const double row_a[CLASS14_ITEM_REALS] = {0, 1, 3, 4, 1, 0, 1, 0, 0, 1, 0, 0};
    const double row_b[CLASS14_ITEM_REALS] = {0, 1, -2, 1, 0, -1, 1, 0, 0, 1, 0, 0};
    class14_item_append(&record, &curve, &flags, row_a);
    class14_item_append(&record, &curve, &flags, row_b);
    Box box;
    EXPECT_EQ(accumulate(record, IDENTITY, &box), 1);
    double back = 0, side = 0;
    const double back_screen = 0.15, side_screen = 0.05;
    (void)length_div_view_scale(&back_screen, &back);
    (void)length_div_view_scale(&side_screen, &side);
    ASSERT_GT(back, 0.0);
    // Tips (3, 4) pointing along x and (-2, 1) pointing down; wings behind them.
    const double want[6] = {-2 - side, 3, 1, 4 + side, 1.5, 1.5};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want[k], 1e-12) << k;
}

// ---- Text boxes ------------------------------------------------------------------------------

class ExtentTexts : public ExtentDispatch {
protected:
    static constexpr double WORLD[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A text item at (x, y) along the angle, its box w wide and h high with descent e.
    struct Text {
        double x, y, angle, w, h, e;
        std::vector<std::string> lines = {"Bore"};
    };
    entity_tag block(std::int32_t class_code, std::int32_t subtype,
                     const std::vector<Text>& texts) {
        const entity_tag tag = make(class_code, subtype);
        for (const Text& t : texts) {
            annotation_text_item item = {0, 1, 0, {1.0, t.angle, t.x, t.y, t.w, t.h, t.e, 1, 1, 1}};
            std::vector<const char*> lines;
            for (const std::string& line : t.lines) lines.push_back(line.c_str());
            annotation_text_item_append(&tag, &item, static_cast<std::int32_t>(lines.size()),
                                        lines.data());
        }
        return tag;
    }
    // The box of the texts' corners, worked out here from the baseline: from e - h below it to e
    // above, w along it; in the plane of the frame (axes one after another) at the depth.
    static Box expected(const std::vector<Text>& texts, const double* m,
                        const double* axes = WORLD, double depth = 0.0) {
        Box box;
        for (const Text& t : texts) {
            const double c = std::cos(t.angle), s = std::sin(t.angle);
            for (const double along : {0.0, t.w})
                for (const double across : {t.e - t.h, t.e}) {
                    const double local[3] = {t.x + along * c - across * s,
                                             t.y + along * s + across * c, depth};
                    double p[3], q[3];
                    for (int k = 0; k < 3; ++k)
                        p[k] = local[0] * axes[k] + local[1] * axes[3 + k] + local[2] * axes[6 + k];
                    mapped(m, p, q);
                    for (int axis = 0; axis < 3; ++axis) {
                        box.v[2 * axis] = std::min(box.v[2 * axis], q[axis]);
                        box.v[2 * axis + 1] = std::max(box.v[2 * axis + 1], q[axis]);
                    }
                }
        }
        return box;
    }
    static void expect_same(const Box& box, const Box& want) {
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box.v[k], want.v[k], 1e-9) << k;
    }
};

TEST_F(ExtentTexts, ATextAndAnAnnotationAddTheCornersOfTheirTextBoxes) {
    const std::vector<Text> one = {{2.0, 3.0, 0.5, 4.0, 1.5, 0.5}};
    const std::vector<Text> two = {{-1.0, 0.5, 0.0, 3.0, 1.0, 0.25},
                                   {6.0, -4.0, 2.0, 1.5, 0.75, 0.0, {"12.5", "+0.1"}}};
    struct Case {
        const char* what;
        std::int32_t class_code, subtype;
        const std::vector<Text>* texts;
    } cases[] = {
        {"a text", CLASS_NOTE.value, NOTE_PLAIN, &one},
        {"a note of two texts", CLASS_NOTE.value, NOTE_TEXT, &two},
        {"an annotation", CLASS_DIMENSION.value, DIMENSION_ALIGNED, &two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag tag = block(c.class_code, c.subtype, *c.texts);
        for (const double* m : {IDENTITY, VIEW}) {
            Box box;
            EXPECT_EQ(accumulate(tag, m, &box), 1);
            expect_same(box, expected(*c.texts, m));
        }
        // As a member of a group it adds the same box.
        const entity_tag group = make(CLASS_MEMBER_GROUP.value);
        members(group, {tag});
        Box member_box;
        EXPECT_EQ(accumulate(group, VIEW, &member_box), 1);
        expect_same(member_box, expected(*c.texts, VIEW));
    }
}

// A note placed in a turned frame lies in that frame's plane, at the depth of its placed values.
TEST_F(ExtentTexts, ANoteInATurnedFrameLiesInItsPlaneAtItsDepth) {
    // Notes of this model keep a frame of their own.
    const std::uint32_t flags = entity_type_flag_word(CLASS_NOTE.value);
    entity_type_flag_word_set(CLASS_NOTE.value, flags | TYPE_FLAG_FRAME_HANDLE);
    const double c = std::cos(0.7), s = std::sin(0.7);
    const double turned[9] = {c, 0, -s, 0, 1, 0, s, 0, c};  // about the y axis
    entity_tag frame = 0;
    (void)frame_entity_find_or_create({model.id, turned, 3, &frame});
    const std::vector<Text> texts = {{2.0, 3.0, 0.5, 4.0, 1.5, 0.5},
                                     {-1.0, 0.5, 0.0, 3.0, 1.0, 0.25}};
    for (const double depth : {0.0, 2.5}) {
        SCOPED_TRACE(depth);
        const entity_tag note = block(CLASS_NOTE.value, NOTE_TEXT, texts);
        entity_frame_handle_set(note, frame);
        const double placed[3] = {4.0, -6.0, depth};
        annotation_reals_put(&note, placed);
        for (const double* m : {IDENTITY, VIEW}) {
            Box box;
            EXPECT_EQ(accumulate(note, m, &box), 1);
            expect_same(box, expected(texts, m, turned, depth));
        }
    }
    // The depth is the frame's third axis: the note reaches out of the world's x-y plane.
    const entity_tag note = block(CLASS_NOTE.value, NOTE_TEXT, texts);
    entity_frame_handle_set(note, frame);
    Box flat;
    (void)accumulate(note, IDENTITY, &flat);
    EXPECT_GT(flat.v[5] - flat.v[4], 1.0);
    entity_type_flag_word_set(CLASS_NOTE.value, flags);
}

TEST_F(ExtentTexts, BlankPlainNotesAndNotesWithoutTextsAddNothing) {
    const Text blank = {0, 0, 0, 2, 1, 0, {"", "\r\n", "\x03"}};
    Text shown = blank;
    shown.lines.push_back("A");
    Text three = blank;
    three.lines = {"\r\n\r"};  // three characters show
    struct Case {
        const char* what;
        std::int32_t class_code, subtype;
        std::vector<Text> texts;
        std::int32_t included;
    } cases[] = {
        {"plain note of blank lines", CLASS_NOTE.value, NOTE_PLAIN, {blank, blank}, 0},
        {"plain note without texts", CLASS_NOTE.value, NOTE_PLAIN, {}, 0},
        {"plain note with one visible line", CLASS_NOTE.value, NOTE_PLAIN, {blank, shown}, 1},
        {"plain note of a long control line", CLASS_NOTE.value, NOTE_PLAIN, {three}, 1},
        {"other note of blank lines", CLASS_NOTE.value, NOTE_TEXT, {blank}, 1},
        {"annotation of blank lines", CLASS_DIMENSION.value, DIMENSION_RADIUS, {blank}, 1},
        {"annotation without texts", CLASS_DIMENSION.value, DIMENSION_RADIUS, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag tag = block(c.class_code, c.subtype, c.texts);
        EXPECT_EQ(annotation_text_is_blank(&tag), c.included == 0 && c.class_code == 25 &&
                                                      c.subtype == NOTE_PLAIN);
        Box box;
        EXPECT_EQ(accumulate(tag, IDENTITY, &box), c.included);
        EXPECT_EQ(box.empty(), c.included == 0);
        if (c.included != 0) expect_same(box, expected(c.texts, IDENTITY));
    }
}

TEST_F(ExtentTexts, ATextBoxCornerOutsideTheRangeAddsNothing) {
    const Text inside = {0, 0, 0, 2, 1, 0};
    const Text far_along = {EXTENT_TEXT_UPPER - 1.0, 0, 0, 2, 1, 0};  // its right corners pass
    const Text far_below = {0, -EXTENT_TEXT_UPPER + 0.5, 0, 2, 1, 0};  // its lower corners reach
    const Text not_a_number = {0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 1, 0};
    for (const Text& bad : {far_along, far_below, not_a_number}) {
        const entity_tag tag = block(CLASS_NOTE.value, NOTE_TEXT, {inside, bad});
        Box box;
        EXPECT_EQ(accumulate(tag, IDENTITY, &box), 0);
        EXPECT_TRUE(box.empty());
        const entity_tag group = make(CLASS_MEMBER_GROUP.value);
        members(group, {tag});
        EXPECT_EQ(accumulate(group, IDENTITY, &box), 0);
        EXPECT_TRUE(box.empty());
    }
    // Just inside the range the box is added.
    const Text edge = {EXTENT_TEXT_UPPER - 3.0, 0, 0, 2, 1, 0};
    Box box;
    EXPECT_EQ(accumulate(block(CLASS_NOTE.value, NOTE_TEXT, {edge}), IDENTITY, &box), 1);
}

TEST(ExtentKernelBodies, BodiesAndTheirMembersGiveTheKernelsBoxes) {
    model_builder_start();
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("box 1 1  1 2 3  4 5 6\ncylinder 1 1  0 0 0  0 0 1  2 5\n",
                                        &entities, &error))
        << error.message;
    testsupport::TempDir dir("extents.");
    std::uint32_t model = 0;
    ASSERT_EQ(model_build(entities, dir.file("bodies.mdl"), &model), 0);
    std::vector<entity_tag> bodies;
    for (const entity_tag tag : builder_testing::of_class(model, CLASS_COMPOUND.value))
        if (entity_subtype_code(&tag) == COMPOUND_GROUP) bodies.push_back(tag);
    ASSERT_EQ(bodies.size(), 2u);
    const double exact[2][6] = {{1, 5, 2, 7, 3, 9}, {-2, 2, -2, 2, 0, 5}};
    set_current_container_raw(model);
    persistent_object* record = container_object_of_id(model);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        SCOPED_TRACE("body " + std::to_string(b));
        Box box;
        EXPECT_EQ(accumulate(bodies[b], IDENTITY, &box), 1);
        double kernel_box[6];
        get_entity_box_scaled(bodies[b], kernel_box);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_DOUBLE_EQ(box.v[2 * axis], kernel_box[axis]);
            EXPECT_DOUBLE_EQ(box.v[2 * axis + 1], kernel_box[3 + axis]);
            // The kernel's box holds the body and is at most a little wider.
            EXPECT_LE(box.v[2 * axis], exact[b][2 * axis] + 1e-9);
            EXPECT_GE(box.v[2 * axis], exact[b][2 * axis] - 1e-3);
            EXPECT_GE(box.v[2 * axis + 1], exact[b][2 * axis + 1] - 1e-9);
            EXPECT_LE(box.v[2 * axis + 1], exact[b][2 * axis + 1] + 1e-3);
        }
        // As compound members, the body and each of its faces and edges add their boxes.
        std::int32_t count = 0;
        entity_tag* parts = nullptr;
        class70_group_members_get(bodies[b], 0, &count, &parts);
        ASSERT_GT(count, 0);
        std::vector<entity_tag> listed = {bodies[b]};
        listed.insert(listed.end(), parts, parts + count);
        mem_free(parts);
        const entity_tag group =
            entity_record_tag(container_new_entity(record, CLASS_MEMBER_GROUP.value, 0));
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        const auto rows = static_cast<std::int32_t>(listed.size());
        std::int32_t first = 0;
        attr_append_refs(&group, &key, &inverse, &rows, listed.data(), &first);
        Box member_box;
        EXPECT_EQ(accumulate(group, IDENTITY, &member_box), 1);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(member_box.v[k], box.v[k], 1e-9) << k;
        // A face alone through the dispatcher adds nothing; as a member it adds its own box.
        const entity_tag face = listed[1];
        ASSERT_EQ(entity_subtype_code(&face), COMPOUND_CLASS_MEMBER);
        Box alone;
        (void)accumulate(face, IDENTITY, &alone);
        EXPECT_TRUE(alone.empty());
    }
}

// ---- Kernel items ----------------------------------------------------------------------------

// The item handlers on the items of a box body of the model builder: its vertices, edges and
// faces. The box runs from (1, 2, 3) to (5, 7, 9); every item's point is one of its corners.
class ExtentKernelItems : public testing::Test {
protected:
    void SetUp() override {
        model_builder_start();
        std::vector<described_entity> entities;
        description_error error;
        ASSERT_TRUE(model_description_parse("box 1 1  1 2 3  4 5 6\n", &entities, &error))
            << error.message;
        ASSERT_EQ(model_build(entities, dir.file("items.mdl"), &model), 0);
        set_current_container_raw(model);
        for (const entity_tag tag : builder_testing::of_class(model, CLASS_COMPOUND.value))
            if (entity_subtype_code(&tag) == COMPOUND_GROUP) body = tag;
        ASSERT_NE(body, 0u);
        std::int32_t count = 0;
        entity_tag* parts = nullptr;
        class70_group_members_get(body, 0, &count, &parts);
        for (std::int32_t k = 0; k < count; ++k) {
            std::int32_t kind = 0;
            if (kernel_entity_class(entity_kernel_tag(parts[k]), &kind) != 0) continue;
            if (kind == KERNEL_FACE) faces.push_back(parts[k]);
            if (kind == KERNEL_EDGE) edges.push_back(parts[k]);
        }
        mem_free(parts);
        ASSERT_EQ(faces.size(), 6u);
        ASSERT_EQ(edges.size(), 12u);
    }
    // A new entity that stands for the kernel object (a compound link keeps a kernel tag).
    entity_tag standing_for(std::int32_t object) {
        const entity_tag tag = entity_record_tag(container_new_entity(
            container_object_of_id(model), CLASS_COMPOUND.value, COMPOUND_LINK));
        entity_first_data_word_set(&tag, &object);
        return tag;
    }
    // Runs the handler of the kind on the entity.
    static std::int32_t run(std::int32_t kind, entity_tag tag, Box* box,
                            std::int32_t subtype = 0) {
        std::int32_t view = 0, c = entity_class_code(&tag), included = -1;
        EXPECT_EQ(extent_kind_run(kind, &view, &tag, &c, &subtype, IDENTITY, box->v, &included),
                  0);
        return included;
    }
    // Every point of the box is a corner of the body; the box is flat on the axes of fixed.
    static void expect_corners(const Box& box, const std::vector<int>& flat = {}) {
        ASSERT_FALSE(box.empty());
        for (int axis = 0; axis < 3; ++axis) {
            const double low = LOW[axis], high = HIGH[axis];
            const bool is_flat = std::find(flat.begin(), flat.end(), axis) != flat.end();
            for (const double v : {box.v[2 * axis], box.v[2 * axis + 1]})
                EXPECT_TRUE(std::fabs(v - low) < 1e-9 || std::fabs(v - high) < 1e-9) << v;
            EXPECT_EQ(std::fabs(box.v[2 * axis + 1] - box.v[2 * axis]) < 1e-9, is_flat)
                << "axis " << axis;
        }
    }
    static constexpr double LOW[3] = {1, 2, 3}, HIGH[3] = {5, 7, 9};
    testsupport::TempDir dir{"items."};
    std::uint32_t model = 0;
    entity_tag body = 0;
    std::vector<entity_tag> faces, edges;
};

TEST_F(ExtentKernelItems, ItemsHavePointsOnlyAtVertices) {
    const std::vector<std::int32_t> vertices = item_list_get_a(entity_kernel_tag(body));
    ASSERT_EQ(vertices.size(), 8u);
    Box corners;
    for (const std::int32_t vertex : vertices) {
        double p[3] = {};
        ASSERT_EQ(item_point_get(vertex, p), 0);
        extent_box_add_point(p, IDENTITY, corners.v);
    }
    expect_corners(corners);
    for (const std::int32_t none :
         {0, -1, entity_kernel_tag(body), entity_kernel_tag(faces[0]), entity_kernel_tag(edges[0])}) {
        double p[3] = {-7, -7, -7};
        EXPECT_EQ(item_point_get(none, p), 1) << none;
        EXPECT_EQ(p[0], -7);
    }
    // The second list holds the ends of each edge: two for an edge, eight for a face's four edges.
    EXPECT_EQ(item_list_get_b(entity_kernel_tag(edges[0])).size(), 2u);
    EXPECT_EQ(item_list_get_b(entity_kernel_tag(faces[0])).size(), 8u);
    EXPECT_EQ(item_list_get_b(entity_kernel_tag(body)).size(), 24u);
    EXPECT_TRUE(item_list_get_a(0).empty());
    EXPECT_TRUE(item_list_get_b(-1).empty());
}

TEST_F(ExtentKernelItems, ItemListsGiveTheBoxesOfBodiesFacesAndEdges) {
    struct Case {
        const char* what;
        entity_tag tag;
        std::size_t flat_axes;
    };
    std::vector<Case> cases = {{"body", body, 0}};
    for (const entity_tag face : faces) cases.push_back({"face", face, 1});
    for (const entity_tag edge : edges) cases.push_back({"edge", edge, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::int32_t kind : {10, 6}) {
            Box box;
            EXPECT_EQ(run(kind, c.tag, &box), 1);
            ASSERT_FALSE(box.empty());
            std::vector<int> flat;
            for (int axis = 0; axis < 3; ++axis)
                if (std::fabs(box.v[2 * axis + 1] - box.v[2 * axis]) < 1e-9) flat.push_back(axis);
            EXPECT_EQ(flat.size(), c.flat_axes) << "kind " << kind;
            expect_corners(box, flat);
        }
    }
    // An entity without a kernel object adds nothing.
    Box none;
    EXPECT_EQ(run(10, standing_for(0), &none), 1);
    EXPECT_EQ(run(6, standing_for(0), &none), 1);
    EXPECT_TRUE(none.empty());
}

TEST_F(ExtentKernelItems, AnItemsOwnPointAndThePointsOfPairedRows) {
    const std::vector<std::int32_t> vertices = item_list_get_a(entity_kernel_tag(body));
    ASSERT_EQ(vertices.size(), 8u);
    double p[3][3];
    for (int k = 0; k < 3; ++k) ASSERT_EQ(item_point_get(vertices[k], p[k]), 0);
    // Kind 13: the vertex's own point; a face has none.
    Box own;
    EXPECT_EQ(run(13, standing_for(vertices[0]), &own), 1);
    const double want[6] = {p[0][0], p[0][0], p[0][1], p[0][1], p[0][2], p[0][2]};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(own.v[k], want[k]) << k;
    Box face_point;
    (void)run(13, faces[0], &face_point);
    EXPECT_TRUE(face_point.empty());
    // Kind 19: rows in pairs; the third row has no partner and adds nothing.
    const entity_tag pairs = entity_record_tag(
        container_new_entity(container_object_of_id(model), CLASS_MEMBER_GROUP.value, 0));
    const std::vector<entity_tag> rows = {standing_for(vertices[0]), standing_for(vertices[1]),
                                          standing_for(vertices[2])};
    const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
    const auto count = static_cast<std::int32_t>(rows.size());
    std::int32_t first = 0;
    attr_append_refs(&pairs, &key, &inverse, &count, rows.data(), &first);
    Box paired, expected;
    EXPECT_EQ(run(19, pairs, &paired), 1);
    extent_box_add_point(p[0], IDENTITY, expected.v);
    extent_box_add_point(p[1], IDENTITY, expected.v);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(paired.v[k], expected.v[k]) << k;
}

TEST_F(ExtentKernelItems, KernelPointWalksBySubtype) {
    const std::int32_t object = entity_kernel_tag(body), face = entity_kernel_tag(faces[0]);
    const kernel_item_walk over_body = {object, KERNEL_FACE, KERNEL_VERTEX, 0};
    const kernel_item_walk over_face = {face, KERNEL_EDGE, KERNEL_VERTEX, 0};
    Box face_box;
    (void)run(10, faces[0], &face_box);
    struct Case {
        std::int32_t subtype, included;
        const Box* want;  // null: the whole body
    } const cases[] = {
        {KERNEL_WALK_LISTS, 1, nullptr}, {KERNEL_WALK_LISTS_B, 1, nullptr},
        {KERNEL_WALK_NONE, 0, nullptr},  {KERNEL_WALK_ALTERNATIVE, 1, &face_box},
        {0, 1, nullptr},                 {1, 1, nullptr},
    };
    const entity_tag points = standing_for(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        kernel_item_walk_prepare(&over_body, &over_face);
        Box box;
        EXPECT_EQ(run(15, points, &box, c.subtype), c.included);
        if (c.included == 0) {
            EXPECT_TRUE(box.empty());
            continue;
        }
        if (c.want == nullptr) {
            expect_corners(box);
        } else {
            for (int k = 0; k < 6; ++k) EXPECT_EQ(box.v[k], c.want->v[k]) << k;
        }
    }
    // The alternative settings serve one walk; the prepared walk is there again after it.
    kernel_item_walk_prepare(&over_body, &over_face);
    Box alternative, items;
    EXPECT_EQ(run(15, points, &alternative, KERNEL_WALK_ALTERNATIVE), 1);
    EXPECT_EQ(run(15, points, &items, 0), 1);
    expect_corners(items);
    // A walk that has run to its end, or over objects without points, adds nothing.
    Box done;
    EXPECT_EQ(run(15, points, &done, 0), 0);
    const kernel_item_walk over_faces = {object, KERNEL_FACE, KERNEL_FACE, 0};
    kernel_item_walk_prepare(&over_faces, &over_faces);
    EXPECT_EQ(run(15, points, &done, 0), 0);
    const kernel_item_walk over_nothing = {0, KERNEL_FACE, KERNEL_VERTEX, 0};
    kernel_item_walk_prepare(&over_nothing, &over_nothing);
    EXPECT_EQ(run(15, points, &done, KERNEL_WALK_LISTS), 0);
    EXPECT_TRUE(done.empty());
}

TEST_F(ExtentKernelItems, TheKernelBoxAndTheEndsOfAnEdge) {
    // Kind 14: the kernel's box of the body; an entity without a kernel object reports nothing.
    Box box;
    EXPECT_EQ(run(14, body, &box), 1);
    double kernel_box[6];
    get_entity_box_scaled(body, kernel_box);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_DOUBLE_EQ(box.v[2 * axis], kernel_box[axis]);
        EXPECT_DOUBLE_EQ(box.v[2 * axis + 1], kernel_box[3 + axis]);
    }
    Box none;
    EXPECT_EQ(run(14, standing_for(0), &none), 0);
    EXPECT_TRUE(none.empty());
    // Kind 21: an edge's two ends, the same box as its vertices; a face adds nothing.
    for (const entity_tag edge : edges) {
        Box ends, vertices;
        EXPECT_EQ(run(21, edge, &ends), 1);
        (void)run(10, edge, &vertices);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(ends.v[k], vertices.v[k], 1e-9) << k;
    }
    Box face_ends;
    EXPECT_EQ(run(21, faces[0], &face_ends), 1);
    EXPECT_TRUE(face_ends.empty());
}

}  // namespace

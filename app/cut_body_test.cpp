// The cutting body on the real kernel against a block of the model: each form of closing gives
// a body whose corners are the chain's points and the points its closing adds, through the
// model's whole depth along the viewing direction (an open chain from its own depth); every
// lateral face of a member carries the member's label and the members keep their geometry; a
// kernel step that fails on real input reports its code and leaves no kernel object behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/user_attributes.h"
#include "access/compound.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_view.h"
#include "app/section_cut.h"
#include "app/section_items.h"
#include "app/view_projection.h"
#include "occurrence/occurrence.h"
#include "archive/archive_test_support.h"
#include "runtime/paged.h"
#include "curves/curves.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "services/shared/section_boundary.h"
#include "testsupport/files.h"
#include "testsupport/occurrence_double.h"
#include "testsupport/raised.h"

namespace {

using P = std::array<double, 3>;

constexpr double EPS = 1e-7;

// The block of the model: (0, 0, 0) to (10, 8, 6). Seen along z with A = x and B = y, its ranges
// widened by the margin are x -0.5 to 10.5, y -0.4 to 8.4 and z -0.3 to 6.3.
const double BLOCK_CORNER[3] = {0, 0, 0}, BLOCK_SIZE[3] = {10, 8, 6};
const double LOW_B = -0.4, LOW_D = -0.3, HIGH_D = 6.3;
const double VIEW_AXES[VIEW_AXES_REALS] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class CutBody : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("cut.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
        kernel_tag block = 0;
        ASSERT_EQ(kernel_block_make(BLOCK_CORNER, BLOCK_SIZE, &block), KERNEL_OK);
        ASSERT_EQ(body_entity_with_items(&block, &block_entity), 0);
        entity_create_done(&block_entity);
    }
    void TearDown() override {
        for (std::int32_t* tag : {&members, &body}) {
            std::int32_t error = 0;
            if (*tag != 0) kernel_entry_086(tag, &error);
        }
        archive_testing::session_models_unload();
    }

    // Lines through the points in turn, at depth z, as the member list.
    void chain(const std::vector<P>& points) {
        lines.clear();
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            entity_tag line = 0;
            line_entity_create(points[k].data(), points[k + 1].data(), &line);
            lines.push_back(line);
        }
        std::int32_t error = 0;
        kernel_list_create(&KERNEL_LIST_INTS, &members, &error);
        for (const entity_tag line : lines) {
            const std::int32_t append = 0, one = 1, value = static_cast<std::int32_t>(line);
            kernel_list_ints_add(&members, &append, &one, &value, &error);
        }
        ends_before = ends();
    }
    std::vector<double> ends() const {
        std::vector<double> out;
        for (entity_tag line : lines) {
            double e[6];
            line_endpoints_get(&line, e);
            out.insert(out.end(), e, e + 6);
        }
        return out;
    }
    message_code build(std::int32_t kind) {
        const entity_tag binding = 0;
        return testsupport::raised(
            [&] { cut_body_build(&kind, &members, &binding, &block_entity, VIEW_AXES, &body); });
    }
    message_code build_from_box(std::int32_t kind, const double box[6], const P& a, const P& b,
                                const P& d, const P& p1) {
        const entity_tag binding = 0;
        return testsupport::raised([&] {
            cut_body_from_box(&kind, &members, &binding, box, a.data(), b.data(), d.data(),
                              p1.data(), &body);
        });
    }

    static std::vector<std::int32_t> related(std::int32_t tag, std::int32_t kind) {
        std::int32_t list = 0, count = 0, error = 0;
        kernel_entity_list_of_kind(&tag, &kind, &list, &count, &error);
        std::vector<std::int32_t> out(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_list_tags_get(&list, &first, &count, out.data(), &error);
        kernel_entry_086(&list, &error);
        return out;
    }
    std::vector<P> vertices() const { return vertices_of(body); }
    static std::vector<P> vertices_of(std::int32_t solid) {
        std::vector<P> out;
        for (const std::int32_t vertex : related(solid, KERNEL_VERTEX)) {
            std::int32_t status = 1;
            kernel_point_record record{};
            kernel_point_query(vertex, &status, &record);
            out.push_back({record.position[0], record.position[1], record.position[2]});
        }
        return out;
    }
    std::int32_t body_type() const {
        std::int32_t type = 0, error = 0;
        kernel_body_type(&body, &type, &error);
        return type;
    }
    // The value of a face's label of the code (0: none): the member it names or its source.
    static std::int32_t label_of(std::int32_t tag, std::int32_t code) {
        const std::int32_t definition = kernel_attribute_definition(&code);
        kernel_tag attribute = 0;
        if (kernel_entity_attrib_find(tag, definition, &attribute) != 0 || attribute == 0) return 0;
        std::int32_t value = 0;
        (void)kernel_attrib_int_get(attribute, 0, 0, &value);
        return value;
    }
    static std::int32_t face_label(std::int32_t face) {
        return label_of(face, CUT_MEMBER_LABEL_CODE);
    }
    static void box_of(std::int32_t tag, double box[6]) {
        std::int32_t error = 0;
        kernel_entry_094(&tag, box, &error);
    }

    testsupport::TempDir dir{"cut."};
    entitydb_test::Model model{};
    entity_tag block_entity = 0;
    std::vector<entity_tag> lines;
    std::vector<double> ends_before;
    std::int32_t members = 0;
    std::int32_t body = 0;
};

// The section's corners at both ends of the depth: every expected point is a vertex of the body
// and every vertex is an expected point.
void expect_corners(const std::vector<P>& got, const std::vector<std::array<double, 2>>& section,
                    double z0, double z1, const std::string& what) {
    std::vector<P> expected;
    for (const auto& xy : section)
        for (const double z : {z0, z1}) expected.push_back({xy[0], xy[1], z});
    auto near = [](const P& a, const P& b) {
        return std::fabs(a[0] - b[0]) < EPS && std::fabs(a[1] - b[1]) < EPS &&
               std::fabs(a[2] - b[2]) < EPS;
    };
    EXPECT_EQ(got.size(), expected.size()) << what;
    for (const P& e : expected)
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const P& g) { return near(g, e); }))
            << what << ": no corner at " << e[0] << ", " << e[1] << ", " << e[2];
    for (const P& g : got)
        EXPECT_TRUE(
            std::any_of(expected.begin(), expected.end(), [&](const P& e) { return near(g, e); }))
            << what << ": a corner at " << g[0] << ", " << g[1] << ", " << g[2];
}

TEST_F(CutBody, EachClosingGivesTheRegionBetweenTheChainAndItsClosingThroughTheDepth) {
    struct Case {
        const char* what;
        std::int32_t kind;
        std::vector<P> chain;
        std::vector<std::array<double, 2>> section;  // the corners across D
        std::int32_t type;
        double z0, z1;
    };
    const Case cases[] = {
        {"a two-line chain closed to the low plane of B",
         CUT_FORM_LOW_PLANE,
         {{2, 5, 3}, {5, 3, 3}, {8, 5, 3}},
         {{2, 5}, {5, 3}, {8, 5}, {2, LOW_B}, {8, LOW_B}},
         KERNEL_SOLID,
         LOW_D,
         HIGH_D},
        {"one member is both first and last",
         CUT_FORM_LOW_PLANE_B,
         {{2, 5, 1}, {8, 3, 1}},
         {{2, 5}, {8, 3}, {2, LOW_B}, {8, LOW_B}},
         KERNEL_SOLID,
         LOW_D,
         HIGH_D},
        {"a member below the B range stretches it by 1",
         CUT_FORM_LOW_PLANE,
         {{2, -3, 3}, {5, 3, 3}, {8, 5, 3}},
         {{2, -3}, {5, 3}, {8, 5}, {2, -4}, {8, -4}},
         KERNEL_SOLID,
         LOW_D,
         HIGH_D},
        {"an L along B and A, the last member clipped to the low plane",
         CUT_FORM_L,
         {{2, 5, 3}, {6, 5, 3}, {6, 2, 3}},
         {{2, 5}, {6, 5}, {6, LOW_B}, {2, LOW_B}},
         KERNEL_SOLID,
         LOW_D,
         HIGH_D},
        {"an open chain stays a sheet at its own depth",
         CUT_FORM_OPEN,
         {{2, 5, 3}, {5, 3, 3}, {8, 5, 3}},
         {{2, 5}, {5, 3}, {8, 5}},
         KERNEL_SHEET,
         3,
         HIGH_D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chain(c.chain);
        ASSERT_EQ(build(c.kind), 0);
        ASSERT_NE(body, 0);
        EXPECT_EQ(body_type(), c.type);
        expect_corners(vertices(), c.section, c.z0, c.z1, c.what);
        EXPECT_EQ(ends(), ends_before) << "the members keep their geometry";
        std::int32_t error = 0;
        kernel_entry_086(&body, &error);
        kernel_entry_086(&members, &error);
        body = members = 0;
    }
}

TEST_F(CutBody, EveryLateralFaceOfAMemberCarriesItsLabel) {
    chain({{2, 5, 3}, {5, 3, 3}, {8, 5, 3}});
    ASSERT_EQ(build(CUT_FORM_LOW_PLANE), 0);
    std::vector<std::int32_t> labelled;
    for (const std::int32_t face : related(body, KERNEL_FACE)) {
        const std::int32_t member = face_label(face);
        if (member == 0) continue;
        labelled.push_back(member);
        // The face lies over its member: the member's ends bound it across D.
        double ends[6], box[6];
        const auto line = static_cast<entity_tag>(member);
        line_endpoints_get(&line, ends);
        box_of(face, box);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(box[k], std::min(ends[k], ends[3 + k]), EPS);
            EXPECT_NEAR(box[3 + k], std::max(ends[k], ends[3 + k]), EPS);
        }
        EXPECT_NEAR(box[2], LOW_D, EPS);
        EXPECT_NEAR(box[5], HIGH_D, EPS);
    }
    std::sort(labelled.begin(), labelled.end());
    std::vector<std::int32_t> expected(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(labelled, expected) << "one labelled face per member";
}

TEST_F(CutBody, AnArcMemberBoundsTheBodyAlongItsCurveUnderItsLabel) {
    // A line, a half circle below the line's level about (5, 5) of radius 1, and a line.
    entity_tag first = 0, arc = 0, last = 0;
    const double first_ends[6] = {2, 5, 3, 4, 5, 3}, last_ends[6] = {6, 5, 3, 8, 5, 3};
    const double block[6] = {std::acos(-1.0), 2 * std::acos(-1.0), 5, 5, 3, 1};
    line_entity_create(first_ends, first_ends + 3, &first);
    arc_entity_create_plain(block, 0, &arc);
    line_entity_create(last_ends, last_ends + 3, &last);
    lines = {first, arc, last};
    std::int32_t error = 0;
    kernel_list_create(&KERNEL_LIST_INTS, &members, &error);
    for (const entity_tag member : lines) {
        const std::int32_t append = 0, one = 1, value = static_cast<std::int32_t>(member);
        kernel_list_ints_add(&members, &append, &one, &value, &error);
    }
    ASSERT_EQ(build(CUT_FORM_LOW_PLANE), 0);
    EXPECT_EQ(body_type(), KERNEL_SOLID);
    expect_corners(vertices(), {{2, 5}, {4, 5}, {6, 5}, {8, 5}, {2, LOW_B}, {8, LOW_B}}, LOW_D,
                   HIGH_D, "a line, an arc and a line");
    bool arc_face = false;
    for (const std::int32_t face : related(body, KERNEL_FACE)) {
        if (face_label(face) != static_cast<std::int32_t>(arc)) continue;
        arc_face = true;
        double box[6];
        box_of(face, box);
        EXPECT_NEAR(box[0], 4, EPS);
        EXPECT_NEAR(box[1], 4, EPS) << "the face reaches the arc's lowest point";
        EXPECT_NEAR(box[3], 6, EPS);
        EXPECT_NEAR(box[4], 5, EPS);
    }
    EXPECT_TRUE(arc_face);
    double after[6];
    entity_geometry_block_get_ref(&arc, after);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], block[k]) << "the arc keeps its block";
}

TEST_F(CutBody, AChainWithAGapGetsNoCapAndLeavesNothingBehind) {
    (void)kernel_attribute_definition(&CUT_MEMBER_LABEL_CODE);
    entity_tag first = 0, second = 0;
    const double a[6] = {2, 5, 3, 5, 3, 3}, b[6] = {6, 3, 3, 8, 5, 3};
    line_entity_create(a, a + 3, &first);
    line_entity_create(b, b + 3, &second);
    lines = {first, second};
    std::int32_t error = 0;
    kernel_list_create(&KERNEL_LIST_INTS, &members, &error);
    for (const entity_tag member : lines) {
        const std::int32_t append = 0, one = 1, value = static_cast<std::int32_t>(member);
        kernel_list_ints_add(&members, &append, &one, &value, &error);
    }
    const std::int64_t before = kernel_live_objects();
    EXPECT_EQ(build(CUT_FORM_LOW_PLANE), CUT_CAP_FAILED) << "the profile does not close";
    EXPECT_EQ(body, 0);
    EXPECT_EQ(kernel_live_objects(), before);
}

// Stepped chains in a plane across D, written in the plane's own axes (those of
// frame_from_normal for D) from an origin that may lie far from the model's.
class SteppedCutBody : public CutBody {
protected:
    void plane(const P& origin) {
        double axes[9];
        frame_from_normal(d.data(), axes);
        for (int k = 0; k < 3; ++k) {
            e1[k] = axes[k];
            e2[k] = axes[3 + k];
        }
        o = origin;
    }
    P at(double x, double y) const {
        P p;
        for (int k = 0; k < 3; ++k) p[k] = o[k] + x * e1[k] + y * e2[k] + depth * d[k];
        return p;
    }
    std::vector<P> points(const std::vector<std::array<double, 2>>& xy) const {
        std::vector<P> out;
        for (const auto& q : xy) out.push_back(at(q[0], q[1]));
        return out;
    }
    // The corners expected: the plane points at the two ends of the depth.
    std::vector<P> corners(const std::vector<std::array<double, 2>>& xy, double z0,
                           double z1) const {
        std::vector<P> out;
        for (const auto& q : xy)
            for (const double z : {z0, z1}) {
                P p = at(q[0], q[1]);
                for (int k = 0; k < 3; ++k) p[k] += (z - depth) * d[k];
                out.push_back(p);
            }
        return out;
    }
    message_code build_stepped(const P& p1) {
        // The model's box around the chain: depth 0 to 6 along D.
        double box[6];
        for (int k = 0; k < 3; ++k) {
            box[k] = o[k] - 50.0;
            box[3 + k] = o[k] + 50.0;
        }
        box[2] = 0.0;
        box[5] = 6.0;
        P a, b;
        for (int k = 0; k < 3; ++k) {
            a[k] = e1[k];
            b[k] = e2[k];
        }
        return build_from_box(CUT_FORM_STEPPED, box, a, b, d, p1);
    }
    static void expect_same_points(const std::vector<P>& got, const std::vector<P>& expected,
                                   const std::string& what) {
        auto near = [](const P& a, const P& b) {
            return std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6 &&
                   std::fabs(a[2] - b[2]) < 1e-6;
        };
        EXPECT_EQ(got.size(), expected.size()) << what;
        for (const P& e : expected)
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const P& g) { return near(g, e); }))
                << what << ": no corner at " << e[0] << ", " << e[1] << ", " << e[2];
    }

    P d{0, 0, 1};
    P e1{}, e2{}, o{};
    double depth = 3.0;
};

TEST_F(SteppedCutBody, AChainClosesThroughTheSquareOrAsToTheLowPlane) {
    const P origins[] = {{0, 0, 0}, {1000, -1000, 0}};
    for (const P& origin : origins) {
        plane(origin);
        const std::string where = origin[0] == 0 ? "near the origin" : "1,000 units away";
        const double low_d = -0.3, high_d = 6.3;  // the depth 0 to 6 widened

        // First and last members on one line: closed to the low plane of B, like kind 1 (the
        // B range of the box, -50 to 50 about the origin, widened by 5 at each end).
        chain(points({{0, 5}, {3, 5}, {4, 3}, {5, 5}, {8, 5}}));
        ASSERT_EQ(build_stepped(at(0, 5)), 0) << where;
        expect_same_points(
            vertices(),
            corners({{0, 5}, {3, 5}, {4, 3}, {5, 5}, {8, 5}, {0, -55}, {8, -55}}, low_d, high_d),
            "collinear ends " + where);
        EXPECT_EQ(body_type(), KERNEL_SOLID);
        std::int32_t error = 0;
        kernel_entry_086(&body, &error);
        kernel_entry_086(&members, &error);
        body = members = 0;

        // The extended first and last members meet before the square: the corner shortcut.
        chain(points({{5, 5}, {2, 5}, {2, 1}, {8, 1}, {8, 3}}));
        ASSERT_EQ(build_stepped(at(5, 5)), 0) << where;
        expect_same_points(vertices(),
                           corners({{5, 5}, {2, 5}, {2, 1}, {8, 1}, {8, 3}, {8, 5}}, low_d, high_d),
                           "corner shortcut " + where);
        EXPECT_EQ(body_type(), KERNEL_SOLID);
        kernel_entry_086(&body, &error);
        kernel_entry_086(&members, &error);
        body = members = 0;

        // A step: the first member ends on the square's side 3, the last on side 1, and the walk
        // from side 3 goes on with side 0. The square is centred between the chain's two ends,
        // (8, 5) and (0, 2), with half size 4 times the chain's far distance from its first
        // point (to (0, 2)).
        chain(points({{8, 5}, {5, 5}, {5, 2}, {0, 2}}));
        ASSERT_EQ(build_stepped(at(8, 5)), 0) << where;
        const double h = 4.0 * std::sqrt(64.0 + 9.0), cx = 4.0, cy = 3.5;
        expect_same_points(vertices(),
                           corners({{8, 5},
                                    {5, 5},
                                    {5, 2},
                                    {0, 2},
                                    {cx + h, 5},
                                    {cx - h, 2},
                                    {cx + h, cy + h},
                                    {cx - h, cy + h}},
                                   low_d, high_d),
                           "square walk " + where);
        EXPECT_EQ(body_type(), KERNEL_SOLID);
        EXPECT_EQ(ends(), ends_before);
        kernel_entry_086(&body, &error);
        kernel_entry_086(&members, &error);
        body = members = 0;

        // Two members give no third point: the plane is still the chain's own, and the walk
        // goes from side 3 over sides 0 and 1 to side 2.
        chain(points({{8, 5}, {5, 5}, {5, 0}}));
        ASSERT_EQ(build_stepped(at(8, 5)), 0) << where;
        const double h2 = 4.0 * std::sqrt(9.0 + 25.0), mx = 6.5, my = 2.5;
        expect_same_points(vertices(),
                           corners({{8, 5},
                                    {5, 5},
                                    {5, 0},
                                    {mx + h2, 5},
                                    {5, my - h2},
                                    {mx + h2, my + h2},
                                    {mx - h2, my + h2},
                                    {mx - h2, my - h2}},
                                   low_d, high_d),
                           "two members " + where);
        kernel_entry_086(&body, &error);
        kernel_entry_086(&members, &error);
        body = members = 0;
    }
}

TEST_F(SteppedCutBody, ASweepShorterThanTheMinimumSweepsByTheUnitDirection) {
    plane({0, 0, 0});
    chain(points({{0, 5}, {3, 5}, {4, 3}, {5, 5}, {8, 5}}));
    // A box without depth: the ranges along D are 0 to 0.
    const double box[6] = {-50, -50, 0, 50, 50, 0};
    ASSERT_EQ(build_from_box(CUT_FORM_LOW_PLANE, box, {1, 0, 0}, {0, 1, 0}, d, {0, 0, 0}), 0);
    double extent[6];
    box_of(body, extent);
    EXPECT_NEAR(extent[2], 0.0, EPS);
    EXPECT_NEAR(extent[5], 1.0, EPS);
}

TEST_F(SteppedCutBody, AFailingKernelStepReportsItsCodeAndLeavesNothingBehind) {
    plane({0, 0, 0});
    // The attribute definition of the labels lives for the run: made once beforehand.
    (void)kernel_attribute_definition(&CUT_MEMBER_LABEL_CODE);
    struct Case {
        const char* what;
        std::int32_t kind;
        std::vector<std::array<double, 2>> chain;
        message_code code;
    };
    const Case cases[] = {
        {"a member of no length",
         CUT_FORM_LOW_PLANE,
         {{0, 5}, {3, 5}, {3, 5}, {8, 5}},
         CUT_BODY_STEP_FAILED},
        {"three points on one line give no plane",
         CUT_FORM_STEPPED,
         {{8, 5}, {5, 5}, {3, 5}, {3, 0}},
         GENERIC_ERROR_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chain(points(c.chain));
        const std::int64_t before = kernel_live_objects();
        const double box[6] = {-50, -50, 0, 50, 50, 6};
        EXPECT_EQ(build_from_box(c.kind, box, {1, 0, 0}, {0, 1, 0}, d, at(c.chain[0][0], 5)),
                  c.code);
        EXPECT_EQ(body, 0);
        EXPECT_EQ(kernel_live_objects(), before) << "no kernel list or body is left";
        EXPECT_EQ(ends(), ends_before) << "the members keep their geometry";
        std::int32_t error = 0;
        kernel_entry_086(&members, &error);
        members = 0;
    }
}

// The section cut of the model's block by cutting bodies and by plain kernel boxes.
class SectionCut : public CutBody {
protected:
    std::int32_t block_body() const {
        std::int32_t word = 0;
        entity_first_data_word(&block_entity, &word);
        return word;
    }
    message_code cut(std::int32_t tool, std::int32_t* result) {
        return testsupport::raised(
            [&] { (void)section_cut_apply(&block_entity, &block_entity, &tool, result); });
    }
};

TEST_F(SectionCut, TheBlocksCopyLosesTheRegionUnderTheChainAndItsFacesNameTheirSources) {
    chain({{2, 5, 3}, {5, 3, 3}, {8, 5, 3}});
    ASSERT_EQ(build(CUT_FORM_LOW_PLANE), 0);
    const std::int32_t faces_before =
        static_cast<std::int32_t>(related(block_body(), KERNEL_FACE).size());
    std::int32_t result = 0;
    ASSERT_EQ(cut(body, &result), 0);
    ASSERT_NE(result, 0);
    EXPECT_NE(result, block_body()) << "a copy is cut";
    EXPECT_EQ(static_cast<std::int32_t>(related(block_body(), KERNEL_FACE).size()), faces_before);
    std::int32_t type = 0, error = 0;
    kernel_body_type(&result, &type, &error);
    EXPECT_EQ(type, KERNEL_SOLID);
    // The copy's corners: the block's and the chain's and where the closing meets y 0, at both
    // faces of the block's depth.
    expect_corners(vertices_of(result),
                   {{0, 0}, {10, 0}, {10, 8}, {0, 8}, {2, 5}, {5, 3}, {8, 5}, {2, 0}, {8, 0}}, 0, 6,
                   "the cut block");
    std::vector<std::int32_t> block_faces;
    for (std::int32_t face : related(block_body(), KERNEL_FACE)) {
        entity_tag entity = 0;
        (void)entity_of_kernel_tag(&face, &entity);
        block_faces.push_back(static_cast<std::int32_t>(entity));
    }
    std::int32_t section_faces = 0, closing_faces = 0;
    for (const std::int32_t face : related(result, KERNEL_FACE)) {
        const std::int32_t member = label_of(face, CUT_MEMBER_LABEL_CODE);
        const std::int32_t source = label_of(face, CUT_SOURCE_LABEL_CODE);
        if (member != 0) {
            ++section_faces;
            EXPECT_EQ(source, 0);
            double ends[6], extent[6];
            const auto line = static_cast<entity_tag>(member);
            line_endpoints_get(&line, ends);
            box_of(face, extent);
            EXPECT_NEAR(extent[0], std::min(ends[0], ends[3]), EPS);
            EXPECT_NEAR(extent[3], std::max(ends[0], ends[3]), EPS);
            EXPECT_NEAR(extent[2], 0, EPS) << "the section face spans the block's depth";
            EXPECT_NEAR(extent[5], 6, EPS);
        } else if (source == 0) {
            // The cutting body's closing sides carry no member: the cut's sides at x 2 and 8.
            ++closing_faces;
            double extent[6];
            box_of(face, extent);
            EXPECT_NEAR(extent[0], extent[3], EPS);
            EXPECT_TRUE(std::fabs(extent[0] - 2) < EPS || std::fabs(extent[0] - 8) < EPS);
        } else {
            EXPECT_TRUE(std::find(block_faces.begin(), block_faces.end(), source) !=
                        block_faces.end())
                << "every other face names the block's face it comes from";
        }
    }
    EXPECT_EQ(closing_faces, 2);
    EXPECT_EQ(section_faces, 2) << "one section face per member";
    kernel_entry_086(&result, &error);
}

TEST_F(SectionCut, AToolApartGivesNoResultAndABodyInsideItIsReported) {
    (void)kernel_attribute_definition(&CUT_SOURCE_LABEL_CODE);
    struct Case {
        const char* what;
        double corner[3], size[3];
        message_code code;
    };
    const Case cases[] = {
        {"apart", {20, 20, 20}, {5, 5, 5}, 0},
        {"around", {-1, -1, -1}, {12, 10, 8}, CUT_SUBTRACTION_TOLERANCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kernel_tag tool = 0;
        ASSERT_EQ(kernel_block_make(c.corner, c.size, &tool), KERNEL_OK);
        const std::int64_t before = kernel_live_objects();
        std::int32_t result = -1;
        EXPECT_EQ(cut(tool, &result), c.code);
        if (c.code == 0) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_EQ(kernel_live_objects(), before) << "the copy goes again";
        std::int32_t error = 0;
        kernel_entry_086(&tool, &error);
    }
}

TEST_F(SectionCut, ABodyOfManyFacesIsLabelledInBatches) {
    // A chain of 60 members zigzagging across the block makes a cutting body of 65 faces; as an
    // entity of the model its copy's faces are labelled with its faces' entities place by place.
    std::vector<P> points;
    for (int k = 0; k <= 60; ++k) points.push_back({0.1 * k + 1, k % 2 == 0 ? 5.0 : 6.0, 3});
    chain(points);
    ASSERT_EQ(build(CUT_FORM_LOW_PLANE), 0);
    entity_tag entity = 0;
    ASSERT_EQ(body_entity_with_items(&body, &entity), 0);
    const std::vector<std::int32_t> faces = related(body, KERNEL_FACE);
    ASSERT_GT(faces.size(), 50u);
    std::int32_t copy = 0, error = 0;
    kernel_entity_copy(&body, &copy, &error);
    ASSERT_EQ(error, 0);
    const std::int32_t kind = KERNEL_FACE;
    ASSERT_EQ(testsupport::raised(
                  [&] { (void)subentities_label_with_sources(&entity, &body, copy, &kind); }),
              0);
    const std::vector<std::int32_t> copied = related(copy, KERNEL_FACE);
    ASSERT_EQ(copied.size(), faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
        std::int32_t face = faces[k];
        entity_tag source = 0;
        (void)entity_of_kernel_tag(&face, &source);
        EXPECT_NE(source, 0u);
        EXPECT_EQ(label_of(copied[k], CUT_SOURCE_LABEL_CODE), static_cast<std::int32_t>(source))
            << "face " << k;
    }
    kernel_entry_086(&copy, &error);
}

// A block placed by an occurrence: the stand-in's body is cut where the placement puts it.
TEST_F(SectionCut, TheExposedFacesAreTheResultsFacesUnderAMember) {
    chain({{2, 5, 3}, {5, 3, 3}, {8, 5, 3}});
    ASSERT_EQ(build(CUT_FORM_LOW_PLANE), 0);
    std::int32_t result = 0;
    ASSERT_EQ(cut(body, &result), 0);
    ASSERT_NE(result, 0);
    const auto collect = [](std::int32_t of, std::int32_t* list, std::int32_t* count) {
        return testsupport::raised([&] { section_faces_collect(&of, list, count); });
    };
    // The count is added to: two faces of the section, one under each member, each spanning its
    // member's x range through the block's depth.
    std::int32_t list = 0, count = 3, error = 0;
    ASSERT_EQ(collect(result, &list, &count), 0);
    ASSERT_NE(list, 0);
    EXPECT_EQ(count, 5);
    std::int32_t length = 0;
    kernel_list_length(&list, &length, &error);
    ASSERT_EQ(length, 2);
    std::int32_t faces[2] = {0, 0};
    const std::int32_t first = 1;
    kernel_list_tags_get(&list, &first, &length, faces, &error);
    std::vector<entity_tag> members_seen;
    for (const std::int32_t face : faces) {
        const auto member = static_cast<entity_tag>(face_label(face));
        ASSERT_NE(std::find(lines.begin(), lines.end(), member), lines.end());
        members_seen.push_back(member);
        double ends[6], extent[6];
        line_endpoints_get(&member, ends);
        box_of(face, extent);
        EXPECT_NEAR(extent[0], std::min(ends[0], ends[3]), EPS);
        EXPECT_NEAR(extent[3], std::max(ends[0], ends[3]), EPS);
        EXPECT_NEAR(extent[1], std::min(ends[1], ends[4]), EPS);
        EXPECT_NEAR(extent[4], std::max(ends[1], ends[4]), EPS);
        EXPECT_NEAR(extent[2], 0, EPS);
        EXPECT_NEAR(extent[5], 6, EPS);
    }
    EXPECT_NE(members_seen[0], members_seen[1]) << "one face per member";
    kernel_entry_086(&list, &error);

    // No result: an empty list and the count as it was.
    const std::int64_t live = kernel_live_objects();
    count = 0;
    ASSERT_EQ(collect(0, &list, &count), 0);
    kernel_list_length(&list, &length, &error);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(count, 0);
    kernel_entry_086(&list, &error);
    EXPECT_EQ(kernel_live_objects(), live);

    // A result deleted under the caller: reported, and neither list is left behind.
    kernel_entry_086(&result, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::int64_t left = kernel_live_objects();
    list = 7;
    EXPECT_EQ(collect(result, &list, &count), CUT_BODY_STEP_FAILED);
    EXPECT_EQ(list, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kernel_live_objects(), left);
}

class PlacedSectionCut : public SectionCut {
protected:
    void SetUp() override {
        occurrence_double::compound_flags_set();
        SectionCut::SetUp();
        occurrence_double::compound_flags_set();
    }
    struct Placed {
        kernel_tag body = 0;
        entity_tag instance = 0, occurrence = 0;
        entity_tag definition = 0;  // the model the block was made in
    };
    // The block made in a model of its own and placed in this one by an occurrence moved by the
    // offset.
    void place_block(occurrence_double::Occurrences& occurrences, const char* name,
                     const double (&offset)[3], Placed* out) {
        const entitydb_test::Model definition = entitydb_test::model(name);
        set_current_container_quiet(definition.id);
        ASSERT_EQ(kernel_block_make(BLOCK_CORNER, BLOCK_SIZE, &out->body), KERNEL_OK);
        entity_tag placed = 0;
        ASSERT_EQ(body_entity_with_items(&out->body, &placed), 0);
        entity_create_done(&placed);
        set_current_container_quiet(entity_container_id(model.tag));
        out->definition = definition.tag;
        out->instance = occurrences.instance(model.tag, definition.tag);
        out->occurrence = proxy_resolve_ptr(out->instance, placed);
        ASSERT_NE(out->occurrence, 0u);
        occurrences.place(out->occurrence, occurrence_double::placement(0, offset, 1.0));
    }
};

TEST_F(PlacedSectionCut, AnOccurrencesBodyIsCutInPlaceAndLabelledWithItsInstances) {
    occurrence_double::Occurrences occurrences;
    Placed block;
    ASSERT_NO_FATAL_FAILURE(place_block(occurrences, "placed block", {100.0, 0.0, 0.0}, &block));
    const kernel_tag placed_body = block.body;
    const entity_tag instance = block.instance, occurrence = block.occurrence;

    // A tool over x 95 to 105: it misses the block where it was made and halves the placed one.
    const double corner[3] = {95, -1, -1}, size[3] = {10, 10, 8};
    kernel_tag tool = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &tool), KERNEL_OK);
    std::int32_t result = 0;
    ASSERT_EQ(testsupport::raised(
                  [&] { (void)section_cut_apply(&occurrence, &occurrence, &tool, &result); }),
              0);
    ASSERT_NE(result, 0);
    double extent[6];
    box_of(result, extent);
    const double expected[6] = {105, 0, 0, 110, 8, 6};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(extent[k], expected[k], EPS) << k;

    // Every face that comes from the block names the stand-in of the block's face.
    std::vector<std::int32_t> stand_ins;
    for (std::int32_t face : related(placed_body, KERNEL_FACE)) {
        entity_tag entity = 0;
        (void)entity_of_kernel_tag(&face, &entity);
        stand_ins.push_back(static_cast<std::int32_t>(proxy_resolve_ptr(instance, entity)));
    }
    std::int32_t named = 0;
    for (const std::int32_t face : related(result, KERNEL_FACE)) {
        const std::int32_t source = label_of(face, CUT_SOURCE_LABEL_CODE);
        if (source == 0) continue;  // the face of the cut
        ++named;
        EXPECT_TRUE(std::find(stand_ins.begin(), stand_ins.end(), source) != stand_ins.end())
            << source;
    }
    EXPECT_EQ(named, 5);
    std::int32_t error = 0;
    kernel_entry_086(&result, &error);
    kernel_entry_086(&tool, &error);
}

// The model box of a cut build: the block where it is and the occurrence's block where its
// placement puts it, read from a member file; a body whose kernel body is gone is reported and
// leaves the box zero and no kernel object behind.
TEST_F(PlacedSectionCut, TheModelBoxHoldsEveryMemberBodyWherePlaced) {
    occurrence_double::Occurrences occurrences;
    Placed block;
    ASSERT_NO_FATAL_FAILURE(place_block(occurrences, "boxed block", {100.0, 0.0, 20.0}, &block));
    const entity_tag occurrence = block.occurrence;

    const std::int32_t one = 1, none = 0;
    std::int32_t unit = 0;
    paged_file_open("CUTMBX", &one, &none, &unit);
    const auto write_members = [&](const std::vector<entity_tag>& bodies) {
        std::int32_t record = 1, count = static_cast<std::int32_t>(bodies.size());
        paged_file_write_record(&unit, &record, &count, nullptr);
        for (const entity_tag body_entity : bodies) {
            ++record;
            const auto word = static_cast<std::int32_t>(body_entity);
            paged_file_write_record(&unit, &record, &word, nullptr);
        }
    };
    const std::int64_t live = kernel_live_objects();
    write_members({block_entity, occurrence});
    ASSERT_EQ(testsupport::raised([&] { cut_model_box_compute(&unit); }), 0);
    double box[6];
    cut_model_box_get(box);
    const double expected[6] = {0, 0, 0, 110, 8, 26};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], expected[k], EPS) << k;
    EXPECT_EQ(kernel_live_objects(), live);

    // The block's kernel body deleted: the build is refused and keeps nothing of the last box.
    std::int32_t block_body = 0, error = 0;
    entity_first_data_word(&block_entity, &block_body);
    kernel_entry_086(&block_body, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::int64_t left = kernel_live_objects();
    write_members({occurrence, block_entity});
    EXPECT_EQ(testsupport::raised([&] { cut_model_box_compute(&unit); }), CUT_BODY_STEP_FAILED);
    cut_model_box_get(box);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], 0.0) << k;
    EXPECT_EQ(kernel_live_objects(), left);

    write_members({});
    ASSERT_EQ(testsupport::raised([&] { cut_model_box_compute(&unit); }), 0);
    cut_model_box_get(box);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], 0.0) << k;
    paged_file_close(&unit);
}

// The member collection of a cut view with the occurrence switch on: an occurrence is not taken
// as a member; when the model record of its definition carries the copy mark, its body is copied
// where its placement puts it and recorded as a copied body of the occurrence, and the section the
// occurrence had in the view joins the working set; any other entity is taken; with the switch off
// the occurrence is taken too.
TEST_F(PlacedSectionCut, AnOccurrenceIsCopiedInPlaceInsteadOfCollected) {
    occurrence_double::Occurrences occurrences;
    Placed block;
    ASSERT_NO_FATAL_FAILURE(place_block(occurrences, "copied block", {100.0, 0.0, 0.0}, &block));
    entity_tag occurrence = block.occurrence;
    copied_body_lists_open();
    EXPECT_TRUE(cut_member_accept(occurrence, nullptr)) << "the switch is off";
    EXPECT_EQ(copied_body_count(), 0);
    cut_occurrence_copy_set(1);
    EXPECT_TRUE(cut_member_accept(block_entity, nullptr));
    EXPECT_FALSE(cut_member_accept(occurrence, nullptr)) << "not taken, even unmarked";
    EXPECT_EQ(copied_body_count(), 0) << "its model does not ask for copies";

    // The definition's model record marked (an integer of the name is no mark).
    std::uint32_t container = entity_container_id(block.definition);
    const std::int32_t record_class = CLASS_MODEL_RECORD.value;
    entity_tag record = 0;
    class_iter_next(&container, &record_class, &record);
    if (record == 0)
        record = entity_create_in_container(block.definition, CLASS_MODEL_RECORD.value, 0, 0);
    user_attribute_value integer{USER_ATTR_INT, {1, 0}, 0.0, nullptr};
    user_attr_set(record, CUT_COPY_MARK_NAME, integer);
    EXPECT_FALSE(cut_member_accept(occurrence, nullptr));
    EXPECT_EQ(copied_body_count(), 0) << "an integer mark";
    char yes[] = "yes";
    user_attribute_value text{USER_ATTR_TEXT, {0, 0}, 0.0, yes};
    user_attr_set(record, CUT_COPY_MARK_NAME, text);

    // The occurrence's section in the view from an earlier cut goes to the working set.
    const entity_tag view = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    section_boundary_open(view);
    const entity_tag section = section_entity_make(view, occurrence);
    section_boundary_close();
    ASSERT_EQ(section_entity_find(view, occurrence), section);
    set_select(1);
    set_restart();
    entity_tag viewed = view;
    EXPECT_FALSE(cut_member_accept(occurrence, &viewed));
    ASSERT_EQ(copied_body_count(), 1);
    EXPECT_NE(set_member_lookup(section), nullptr) << "the old section";
    std::int32_t copy = 0, source = 0, error = 0;
    const std::int32_t first = 1, one = 1;
    const std::int32_t copies = copied_bodies_get(), sources = copied_sources_get();
    kernel_list_tags_get(&copies, &first, &one, &copy, &error);
    kernel_list_tags_get(&sources, &first, &one, &source, &error);
    EXPECT_EQ(static_cast<entity_tag>(source), occurrence);
    double extent[6];
    box_of(copy, extent);
    const double expected[6] = {100, 0, 0, 110, 8, 6};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(extent[k], expected[k], EPS) << k;
    const std::int64_t live = kernel_live_objects();
    copied_body_lists_close();
    EXPECT_LT(kernel_live_objects(), live) << "the copy goes with the lists";
    cut_occurrence_copy_set(0);
}

}  // namespace

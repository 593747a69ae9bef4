// Edges added to bodies along curves: a new body for body 0, a body that grows in place and keeps
// its entities' tags (listed as a full listing of its grown shape lists it), vertices joined under
// option 18, closed and periodic curves, and the refusals (points off the curve, no length, a
// face without a cut, tags of the wrong kind). Faces cut along a placed cut's iso-parameter line.
// Curves imprinted on a sheet cut it down to the region that holds a point.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::face_of_kind;
using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

class KernelConstruction : public KernelTest {};

using Point = std::array<double, 3>;

kernel_tag line_through(const Point& point, const Point& direction) {
    std::int32_t line = 0, error = -1;
    kernel_entry_059(point.data(), direction.data(), &line, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return line;
}

// A cubic B-spline curve with four poles (clamped, open) from (0, 0, 0) to (3, 0, 0).
kernel_tag cubic_curve() {
    const double controls[12] = {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 0, 0};
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const std::int32_t dimension = 3, order = 4, count = 4, periodic = 0, marker = 0;
    std::int32_t curve = 0, error = -1;
    kernel_entry_029(&dimension, &order, &count, controls, knots, &periodic, &marker, &curve,
                     &error);
    EXPECT_EQ(error, KERNEL_OK);
    return curve;
}

struct Added {
    std::int32_t error = -1;
    std::vector<kernel_tag> edges;
    std::vector<kernel_tag> bodies;
};

Added edge_add(kernel_tag body, kernel_tag curve, const Point& start, const Point& end) {
    Added added;
    std::int32_t count = -1, list = -1, body_count = -1, body_list = -1;
    kernel_entry_223(&body, &curve, start.data(), end.data(), &count, &list, &body_count,
                     &body_list, &added.error);
    if (added.error != KERNEL_OK) return added;
    EXPECT_EQ(count, 1);
    added.edges = list_tags(list);
    if (body_count > 0) added.bodies = list_tags(body_list);
    EXPECT_EQ(body_list == 0, body_count == 0) << "a list only for bodies made";
    return added;
}

// The ends of an edge along its curve: the two points and parameters.
struct Ends {
    Point start{}, end{};
    double t0 = 0, t1 = 0;
};
Ends ends_of(kernel_tag edge) {
    Ends ends;
    std::int32_t curve = 0, kind = 0, sense = 0, error = -1;
    const std::int32_t flag = 0;
    kernel_entry_175(&edge, &flag, &curve, &kind, ends.start.data(), &ends.t0, ends.end.data(),
                     &ends.t1, &sense, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return ends;
}

void expect_point(const Point& got, const Point& want) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-9) << "coordinate " << c;
}

TEST_F(KernelConstruction, AnEdgeOnACurveWithoutABodyMakesABodyOfItsOwn) {
    const kernel_tag curve = cubic_curve();
    const Added added = edge_add(0, curve, {0, 0, 0}, {3, 0, 0});
    ASSERT_EQ(added.error, KERNEL_OK);
    ASSERT_EQ(added.bodies.size(), 1u);
    ASSERT_EQ(added.edges.size(), 1u);
    const kernel_tag body = added.bodies[0];
    EXPECT_EQ(related(body, KERNEL_EDGE), added.edges);
    EXPECT_EQ(related(body, KERNEL_VERTEX).size(), 2u);
    const Ends ends = ends_of(added.edges[0]);
    expect_point(ends.start, {0, 0, 0});
    expect_point(ends.end, {3, 0, 0});
    EXPECT_NEAR(ends.t0, 0.0, 1e-12);
    EXPECT_NEAR(ends.t1, 1.0, 1e-12);

    // The curve stays free and the edge has a copy of its own: deleting the curve leaves the
    // edge whole.
    std::int32_t error = -1;
    kernel_entry_086(&curve, &error);
    EXPECT_EQ(error, KERNEL_OK);
    expect_point(ends_of(added.edges[0]).end, {3, 0, 0});
}

TEST_F(KernelConstruction, ABodyGrowsInPlaceKeepingItsTagsAndJoinsUnderOption18) {
    std::int32_t body = 0, error = -1;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const kernel_tag along_x = line_through({0, 0, 0}, {1, 0, 0});
    const kernel_tag along_y = line_through({2, 0, 0}, {0, 1, 0});
    const kernel_tag back = line_through({2, 2, 0}, {-1, 0, 0});

    const Added first = edge_add(body, along_x, {0, 0, 0}, {2, 0, 0});
    ASSERT_EQ(first.error, KERNEL_OK);
    EXPECT_TRUE(first.bodies.empty()) << "the body given grows; none is made";
    const std::vector<kernel_tag> vertices = related(body, KERNEL_VERTEX);
    ASSERT_EQ(vertices.size(), 2u);

    // Apart: the second edge brings two vertices of its own.
    const Added apart = edge_add(body, along_y, {2, 0, 0}, {2, 2, 0});
    ASSERT_EQ(apart.error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_EDGE),
              (std::vector<kernel_tag>{first.edges[0], apart.edges[0]}));
    EXPECT_EQ(related(body, KERNEL_VERTEX).size(), 4u);
    expect_point(ends_of(first.edges[0]).end, {2, 0, 0});  // the old tag names the old edge

    // Joined: the third edge starts at the vertex the second one ends at.
    const std::int32_t join = 18, on = 1, off = 0;
    const double no_value = 0.0;
    kernel_entry_226(&join, &on, &no_value, &error);
    const Added joined = edge_add(body, back, {2, 2, 0}, {0, 2, 0});
    kernel_entry_226(&join, &off, &no_value, &error);
    ASSERT_EQ(joined.error, KERNEL_OK);
    const std::vector<kernel_tag> now = related(body, KERNEL_VERTEX);
    EXPECT_EQ(now.size(), 5u);
    const std::vector<kernel_tag> shared = related(joined.edges[0], KERNEL_VERTEX);
    const std::vector<kernel_tag> second_ends = related(apart.edges[0], KERNEL_VERTEX);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_NE(std::find(second_ends.begin(), second_ends.end(), shared[0]) == second_ends.end(),
              std::find(second_ends.begin(), second_ends.end(), shared[1]) == second_ends.end())
        << "exactly one vertex is shared with the second edge";
    for (const kernel_tag vertex : vertices)
        EXPECT_NE(std::find(now.begin(), now.end(), vertex), now.end()) << "vertex tags stay";
}

// Where a tag is listed: its kind and place in its body (the body itself: kind body, place 0).
std::pair<kobj, std::int32_t> listed_at(kernel_tag tag) {
    TopoRef ref{};
    std::int32_t code = KERNEL_OK;
    EXPECT_TRUE(topo_of(tag, &ref, &code)) << "tag " << tag;
    return {ref.kind, ref.index};
}

// The report of the last operation by listed places rather than tags.
std::vector<std::pair<std::int32_t, std::pair<kobj, std::int32_t>>> report_by_place() {
    std::vector<std::pair<std::int32_t, std::pair<kobj, std::int32_t>>> places;
    for (const kernel_testing::Change& change : kernel_testing::change_report_read())
        places.push_back({change.kind, listed_at(change.entity)});
    return places;
}

// Two listings of one shape agree entity by entity: shapes (coedges with their sense), holders
// and relations both ways.
void expect_same_listing(const Body& got, const Body& want) {
    EXPECT_EQ(got.type, want.type);
    for (int k = 0; k < TOPO_KINDS; ++k) {
        ASSERT_EQ(got.items[k].size(), want.items[k].size()) << "kind " << k;
        for (std::size_t i = 0; i < got.items[k].size(); ++i) {
            const TopoItem &a = got.items[k][i], &b = want.items[k][i];
            EXPECT_TRUE(a.shape.IsSame(b.shape)) << "kind " << k << " place " << i;
            EXPECT_EQ(a.shape.Orientation(), b.shape.Orientation()) << "kind " << k;
            EXPECT_EQ(a.parent, b.parent) << "kind " << k << " place " << i;
            if (a.tag != 0) {
                EXPECT_EQ(listed_at(a.tag), std::make_pair(topo_kind(k),
                                                           static_cast<std::int32_t>(i)));
            }
        }
    }
    EXPECT_EQ(got.children, want.children);
    EXPECT_EQ(got.coedge_edge, want.coedge_edge);
    EXPECT_EQ(got.edge_coedges, want.edge_coedges);
    EXPECT_EQ(got.vertex_edges, want.vertex_edges);
}

// A body grown edge by edge is listed as a full listing of its shape lists it, each step keeps
// the tags it had and reports what a full re-listing reports: edges apart and joined under
// option 18, a closed circle with one vertex, a curve run backwards, on an empty body and on a
// sheet that has a face already.
TEST_F(KernelConstruction, ABodyGrownEdgeByEdgeListsAsAFullListingOfItsShape) {
    const double centre[3] = {5, 5, 0}, normal[3] = {0, 0, 1}, radius = 1.0;
    std::int32_t circle = 0, error = -1;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, KERNEL_OK);
    struct Step {
        kernel_tag curve;
        Point start, end;
        bool joined;
    };
    const std::vector<Step> steps = {
        {line_through({0, 0, 0}, {1, 0, 0}), {0, 0, 0}, {2, 0, 0}, false},
        {line_through({2, 0, 0}, {0, 1, 0}), {2, 0, 0}, {2, 2, 0}, true},
        {line_through({2, 2, 0}, {-1, 0, 0}), {2, 2, 0}, {0, 2, 0}, false},
        {circle, {6, 5, 0}, {6, 5, 0}, true},
        {line_through({0, 2, 0}, {0, -1, 0}), {0, 2, 0}, {0, 0, 0}, true},
        {line_through({0, 0, 0}, {1, 1, 0}), {2, 2, 0}, {0, 0, 0}, true},
    };
    std::int32_t empty = 0;
    kernel_entry_061(&empty, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const kernel_tag sheet = body_register(BRepBuilderAPI_MakeFace(gp_Pln(), 3, 4, 3, 4).Face());
    const std::int32_t join = 18, off = 0;
    const double no_value = 0.0;
    for (const kernel_tag grown : {empty, sheet}) {
        SCOPED_TRACE(grown == sheet ? "on a sheet" : "on an empty body");
        // The same shapes listed again in full, step by step, on a body of their own.
        std::int32_t code = KERNEL_OK;
        const kernel_tag relisted = body_register(body_of(grown, &code)->shape);
        for (std::size_t at = 0; at < steps.size(); ++at) {
            SCOPED_TRACE("step " + std::to_string(at));
            const Step& step = steps[at];
            const std::vector<kernel_tag> before =
                kernel_testing::related(grown, KERNEL_VERTEX);
            const std::int32_t option = step.joined ? 1 : 0;
            kernel_entry_226(&join, &option, &no_value, &error);
            const Added added = edge_add(grown, step.curve, step.start, step.end);
            kernel_entry_226(&join, &off, &no_value, &error);
            ASSERT_EQ(added.error, KERNEL_OK);
            const auto report = report_by_place();

            Body& body = *body_of(grown, &code);
            Body& full = *body_of(relisted, &code);
            change_report_begin();
            body_restructure(full, body.shape);
            EXPECT_EQ(report, report_by_place());
            expect_same_listing(body, full);
            const std::vector<kernel_tag> after = kernel_testing::related(grown, KERNEL_VERTEX);
            ASSERT_GE(after.size(), before.size());
            EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()))
                << "the vertices there were keep their tags and places";
            EXPECT_EQ(listed_at(added.edges[0]).second,
                      static_cast<std::int32_t>(body.items[topo_index(kobj::edge)].size()) - 1);
        }
        Body fresh;
        fresh.shape = body_of(grown, &code)->shape;
        topology_list(fresh);
        fresh.type = body_of(grown, &code)->type;
        expect_same_listing(*body_of(grown, &code), fresh);
    }
}

TEST_F(KernelConstruction, ClosedAndPeriodicCurvesRunTheirOwnWay) {
    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1}, radius = 1.0;
    std::int32_t circle = 0, error = -1;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, KERNEL_OK);

    const Added whole = edge_add(0, circle, {1, 0, 0}, {1, 0, 0});
    ASSERT_EQ(whole.error, KERNEL_OK);
    const Ends round = ends_of(whole.edges[0]);
    EXPECT_NEAR(round.t1 - round.t0, 2 * M_PI, 1e-9) << "the whole circle";
    EXPECT_EQ(related(whole.bodies[0], KERNEL_VERTEX).size(), 1u);

    // From a quarter turn to the start: three quarters past the seam.
    const Added past = edge_add(0, circle, {0, 1, 0}, {1, 0, 0});
    ASSERT_EQ(past.error, KERNEL_OK);
    const Ends three_quarters = ends_of(past.edges[0]);
    EXPECT_NEAR(three_quarters.t1 - three_quarters.t0, 1.5 * M_PI, 1e-9);
    expect_point(three_quarters.start, {0, 1, 0});
}

TEST_F(KernelConstruction, RefusalsLeaveTheOutputsAlone) {
    const kernel_tag curve = cubic_curve();
    const kernel_tag box = box_body();
    const kernel_tag face = related(box, KERNEL_FACE)[0];
    const kernel_tag edge = related(box, KERNEL_EDGE)[0];
    std::int32_t plane = 0, error = -1;
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    kernel_entry_063(origin, z, &plane, &error);
    struct Case {
        const char* what;
        kernel_tag target, geometry;
        Point start, end;
        std::int32_t error;
    };
    const Case cases[] = {
        {"a point off the curve", 0, curve, {0, 0, 0}, {3, 0, 0.01}, KERNEL_BAD_ARGUMENT},
        {"no length between the points", 0, curve, {3, 0, 0}, {3, 0, 0}, KERNEL_BAD_ARGUMENT},
        {"a face and no cut", face, 0, {0, 0, 0}, {3, 0, 0}, KERNEL_BAD_ARGUMENT},
        {"an edge as the target", edge, curve, {0, 0, 0}, {3, 0, 0}, KERNEL_WRONG_KIND},
        {"a dead target", 99999, curve, {0, 0, 0}, {3, 0, 0}, KERNEL_BAD_TAG},
        {"a surface as the geometry", 0, plane, {0, 0, 0}, {3, 0, 0}, KERNEL_WRONG_KIND},
    };
    for (const Case& c : cases) {
        std::int32_t count = -7, list = -7, bodies = -7, body_list = -7;
        error = -1;
        kernel_entry_223(&c.target, &c.geometry, c.start.data(), c.end.data(), &count, &list,
                         &bodies, &body_list, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(count, -7) << c.what;
        EXPECT_EQ(list, -7) << c.what;
        EXPECT_EQ(bodies, -7) << c.what;
    }
    EXPECT_EQ(related(box, KERNEL_EDGE).size(), 12u) << "the box is untouched";
}

TEST_F(KernelConstruction, GeometryAnswersForTheBodyThatHoldsIt) {
    const kernel_tag box = box_body();
    const kernel_tag edge = related(box, KERNEL_EDGE)[0];
    std::int32_t curve = 0, sense = 0, error = -1;
    kernel_entry_141(&edge, &curve, &sense, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::int32_t body_kind = KERNEL_BODY;
    std::int32_t value = -1;
    kernel_entry_139(&curve, &body_kind, &value, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(value, box);

    std::int32_t copy = 0;
    kernel_entry_027(&curve, &copy, &error);
    value = -1;
    kernel_entry_139(&copy, &body_kind, &value, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(value, 0) << "a free copy: no body holds it";
}

// A cut placed on a face, and the face cut with it (-1 while not placed): the error, the new
// faces.
struct Cut {
    std::int32_t place_error = -1, error = -1;
    std::vector<kernel_tag> faces;
};
Cut face_cut(kernel_tag face, std::int32_t option, double at) {
    Cut cut;
    std::int32_t handle = 0;
    kernel_entry_038(&face, &option, &at, &handle, &cut.place_error);
    if (cut.place_error != KERNEL_OK) return cut;
    const Point unused{};
    std::int32_t count = -1, list = -1;
    kernel_entry_223(&face, &handle, unused.data(), unused.data(), &count, &list, nullptr, nullptr,
                     &cut.error);
    if (cut.error == KERNEL_OK) cut.faces = list_tags(list);
    return cut;
}

std::array<double, 4> box_of(kernel_tag face) {
    std::array<double, 4> box{};
    std::int32_t error = -1;
    kernel_parameter_box(&face, &box[0], &box[2], &error);
    EXPECT_EQ(error, KERNEL_OK);
    return box;
}

TEST_F(KernelConstruction, AFaceIsCutAlongAPlacedCutAndTheBodyKeepsItsTags) {
    const kernel_tag body = cylinder_body(1, 2);
    const kernel_tag side = face_of_kind(body, KERNEL_CYLINDER);
    const kernel_tag plane = face_of_kind(body, KERNEL_PLANE);
    const std::vector<kernel_tag> faces_before = related(body, KERNEL_FACE);
    const std::vector<kernel_tag> vertices_before = related(body, KERNEL_VERTEX);
    const std::array<double, 4> whole = box_of(side);

    // At the seam (the face's u bound) the line lies on the face's edge: no new face.
    Cut at_seam = face_cut(side, 13715, whole[0]);
    EXPECT_EQ(at_seam.place_error, KERNEL_OK);
    EXPECT_EQ(at_seam.error, KERNEL_OK);
    EXPECT_TRUE(at_seam.faces.empty());
    EXPECT_EQ(related(body, KERNEL_FACE), faces_before);

    // Half way round the period, the side falls in two halves whose boxes differ.
    const double middle = (whole[0] + whole[1]) / 2;
    Cut halves = face_cut(side, 13715, middle);
    ASSERT_EQ(halves.error, KERNEL_OK);
    ASSERT_EQ(halves.faces.size(), 1u);
    const std::array<double, 4> kept = box_of(side), other = box_of(halves.faces[0]);
    EXPECT_NEAR(kept[1] - kept[0], (whole[1] - whole[0]) / 2, 1e-9);
    EXPECT_NEAR(other[1] - other[0], (whole[1] - whole[0]) / 2, 1e-9);
    EXPECT_NE(kept[0], other[0]);
    const std::vector<kernel_tag> faces_after = related(body, KERNEL_FACE);
    EXPECT_EQ(faces_after.size(), faces_before.size() + 1);
    for (const kernel_tag face : faces_before)
        EXPECT_NE(std::find(faces_after.begin(), faces_after.end(), face), faces_after.end())
            << "every face keeps its tag";
    const std::vector<kernel_tag> vertices_after = related(body, KERNEL_VERTEX);
    for (const kernel_tag vertex : vertices_before)
        EXPECT_NE(std::find(vertices_after.begin(), vertices_after.end(), vertex),
                  vertices_after.end());

    // A cut in v across the middle of a half.
    Cut across = face_cut(halves.faces[0], 13716, (other[2] + other[3]) / 2);
    ASSERT_EQ(across.error, KERNEL_OK);
    EXPECT_EQ(across.faces.size(), 1u);

    // A plane is never cut; a face cut at a value outside its range is left whole; refusals.
    EXPECT_EQ(face_cut(plane, 13716, 0.5).place_error, 532);
    EXPECT_EQ(face_cut(side, 13716, whole[3] + 1).error, 54);
    EXPECT_EQ(face_cut(side, 7, 0.5).place_error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(face_cut(body, 13715, 0.5).place_error, KERNEL_WRONG_KIND);
    EXPECT_EQ(face_cut(99999, 13715, 0.5).place_error, KERNEL_BAD_TAG);
}

// A planar sheet of 100 x 100 about the origin in z = 0 and the curves of a 40 x 20 rectangle at
// (10, 5) imprinted on it through a point: inside, the sheet becomes the rectangle (one face, four
// edges on the curves, the sheet's tag and its face's tag kept); outside it keeps the frame round
// the hole (one face, the four sides and the four curves); a point off the sheet or an open chain that cuts nothing off is 73 and leaves
// the sheet as it was.
TEST_F(KernelConstruction, CurvesImprintedOnASheetKeepThePieceHoldingThePoint) {
    const auto sheet = [] {
        const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
        std::int32_t plane = 0, error = -1;
        kernel_entry_063(origin, normal, &plane, &error);
        const std::vector<double> range = {-50, 50};
        std::int32_t ranges[2] = {};
        for (std::int32_t& list : ranges) {
            const std::int32_t kind = KERNEL_LIST_REALS, at = 0, two = 2;
            kernel_entry_060(&kind, &list, &error);
            kernel_entry_205(&list, &at, &two, range.data(), &error);
        }
        const std::int32_t none = 0;
        std::int32_t body = 0;
        kernel_entry_032(&plane, &none, nullptr, ranges, &body, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return body;
    };
    const std::vector<Point> corners = {{10, 5, 0}, {50, 5, 0}, {50, 25, 0}, {10, 25, 0}};
    const auto imprint = [&](kernel_tag body, std::size_t sides, const Point& point) {
        std::vector<kernel_tag> lines;
        std::vector<double> ends;
        for (std::size_t k = 0; k < sides; ++k) {
            const Point& a = corners[k];
            const Point& b = corners[(k + 1) % corners.size()];
            lines.push_back(line_through(a, {b[0] - a[0], b[1] - a[1], b[2] - a[2]}));
            ends.insert(ends.end(), a.begin(), a.end());
            ends.insert(ends.end(), b.begin(), b.end());
        }
        std::int32_t curves = 0, reals = 0, error = -1;
        const std::int32_t tags = KERNEL_LIST_TAGS, real = KERNEL_LIST_REALS, at = 0;
        const std::int32_t count = static_cast<std::int32_t>(lines.size());
        const std::int32_t values = static_cast<std::int32_t>(ends.size());
        kernel_entry_060(&tags, &curves, &error);
        kernel_entry_206(&curves, &at, &count, lines.data(), &error);
        kernel_entry_060(&real, &reals, &error);
        kernel_entry_205(&reals, &at, &values, ends.data(), &error);
        const double gap = 1e-6;
        kernel_sheet_imprint(&body, &curves, &reals, point.data(), &gap, &error);
        return error;
    };
    const auto box = [](kernel_tag body) {
        std::array<double, 6> corners_of{};
        std::int32_t error = -1;
        kernel_entry_094(&body, corners_of.data(), &error);
        return corners_of;
    };

    const kernel_tag inner = sheet();
    const kernel_tag face = related(inner, KERNEL_FACE).front();
    ASSERT_EQ(imprint(inner, 4, {30, 15, 0}), KERNEL_OK);
    ASSERT_EQ(related(inner, KERNEL_FACE).size(), 1u);
    EXPECT_EQ(related(inner, KERNEL_FACE).front(), face);
    EXPECT_EQ(related(inner, KERNEL_EDGE).size(), 4u);
    const std::array<double, 6> cut = box(inner);
    const std::array<double, 6> rectangle = {10, 5, 0, 50, 25, 0};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(cut[k], rectangle[k], 1e-6) << k;

    const kernel_tag outer = sheet();
    ASSERT_EQ(imprint(outer, 4, {-40, -40, 0}), KERNEL_OK);
    EXPECT_EQ(related(outer, KERNEL_EDGE).size(), 8u);
    EXPECT_EQ(related(outer, KERNEL_FACE).size(), 1u);
    EXPECT_NEAR(box(outer)[3], 50, 1e-6);

    const kernel_tag missed = sheet();
    EXPECT_EQ(imprint(missed, 4, {80, 80, 0}), KERNEL_IMPRINT_FAILED);
    EXPECT_EQ(imprint(missed, 2, {30, 15, 0}), KERNEL_OK)
        << "an open chain across the sheet leaves it whole, the point on it";
    EXPECT_EQ(related(missed, KERNEL_FACE).size(), 1u);
    EXPECT_NEAR(box(missed)[0], -50, 1e-6);
}

}  // namespace

// Profiles made solid: a closed profile bound to a plane becomes its face and sweeps into a
// solid whose lateral faces come one to one from the profile's edges; an open chain sweeps into a
// sheet; a vector of no length, a surface that is no plane and a body without edges are refused.
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Iterator.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"
#include "services/kernel/table_inner.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

using Point = std::array<double, 3>;

class KernelSweeps : public KernelTest {
protected:
    // A profile through the points, edge by edge, its vertices joined.
    kernel_tag profile(const std::vector<Point>& points) {
        const std::int32_t join = 18, on = 1, off = 0;
        const double no_value = 0.0;
        std::int32_t error = -1;
        kernel_entry_226(&join, &on, &no_value, &error);
        kernel_tag body = 0;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Point& a = points[k];
            const Point& b = points[k + 1];
            const Point along = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            std::int32_t line = 0;
            kernel_entry_059(a.data(), along.data(), &line, &error);
            std::int32_t count = 0, list = 0, body_count = 0, body_list = 0;
            kernel_entry_223(&body, &line, a.data(), b.data(), &count, &list, &body_count,
                             &body_list, &error);
            EXPECT_EQ(error, KERNEL_OK);
            if (body == 0) body = list_tags(body_list).front();
        }
        kernel_entry_226(&join, &off, &no_value, &error);
        return body;
    }
    static std::int32_t plane_bind(kernel_tag body, const Point& point, const Point& normal) {
        std::int32_t plane = 0, error = -1;
        kernel_entry_063(point.data(), normal.data(), &plane, &error);
        EXPECT_EQ(error, KERNEL_OK);
        const std::int32_t flag = 1;
        kernel_entry_005(&body, &plane, &flag, &error);
        return error;
    }
    struct Swept {
        std::int32_t error = -1;
        std::vector<kernel_tag> faces, sources, ends;
        std::int32_t count = -1;
    };
    static Swept sweep(kernel_tag body, const Point& vector) {
        Swept swept;
        std::int32_t faces = 0, sources = 0, ends = 0;
        kernel_entry_240(&body, vector.data(), &faces, &sources, &ends, &swept.count, &swept.error);
        if (swept.error != KERNEL_OK) return swept;
        swept.faces = list_tags(faces);
        swept.sources = list_tags(sources);
        swept.ends = list_tags(ends);
        return swept;
    }
    static Swept turn(kernel_tag body, const Point& point, const Point& axis, double angle) {
        Swept swept;
        std::int32_t faces = 0, sources = 0, ends = 0;
        kernel_entry_241(&body, point.data(), axis.data(), &angle, &faces, &sources, &ends,
                         &swept.count, &swept.error);
        if (swept.error != KERNEL_OK) return swept;
        swept.faces = list_tags(faces);
        swept.sources = list_tags(sources);
        swept.ends = list_tags(ends);
        return swept;
    }
    static double volume(kernel_tag body) {
        double value = -1;
        std::int32_t error = -1;
        kernel_body_volume(&body, &value, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return value;
    }
    static std::int32_t body_type(kernel_tag body) {
        std::int32_t type = 0, error = -1;
        kernel_body_type(&body, &type, &error);
        return type;
    }
};

TEST_F(KernelSweeps, AClosedProfileOnItsPlaneSweepsIntoASolidWithAFacePerEdge) {
    const kernel_tag body = profile({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 0}});
    const std::vector<kernel_tag> edges = related(body, KERNEL_EDGE);
    ASSERT_EQ(edges.size(), 4u);
    ASSERT_EQ(plane_bind(body, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 1u) << "the profile's face";
    EXPECT_EQ(related(body, KERNEL_EDGE), edges) << "the edges keep their tags";

    const Swept swept = sweep(body, {0, 0, 5});
    ASSERT_EQ(swept.error, KERNEL_OK);
    EXPECT_EQ(swept.count, 4);
    EXPECT_EQ(swept.sources, edges) << "one lateral face per profile edge, same positions";
    ASSERT_EQ(swept.faces.size(), 4u);
    EXPECT_EQ(swept.ends.size(), 1u);
    EXPECT_EQ(body_type(body), 5601) << "a solid";
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 6u);
    for (std::size_t k = 0; k < swept.faces.size(); ++k) {
        const std::vector<kernel_tag> bounds = related(swept.faces[k], KERNEL_EDGE);
        EXPECT_NE(std::find(bounds.begin(), bounds.end(), swept.sources[k]), bounds.end())
            << "lateral face " << k << " is bounded by the edge it was swept from";
    }
    double box[6] = {};
    std::int32_t error = -1;
    kernel_entry_094(&body, box, &error);
    const double expected[6] = {0, 0, 0, 2, 3, 5};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], expected[k], 1e-6) << k;
}

// A face of a solid swept makes the solid grow from it: the 2 x 3 x 5 prism's top face swept 4
// further up and then turned a quarter about the line x = 6 in the top plane. The solid keeps its
// tag and the faces it had keep theirs but the swept face (now inside); the lateral faces come
// from the face's edges; the far face is where the face arrived. A whole turn of a face, and a
// face of a sheet, are refused.
TEST_F(KernelSweeps, AFaceOfASolidSweptMakesTheSolidGrowFromIt) {
    const kernel_tag body = profile({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 0}});
    ASSERT_EQ(plane_bind(body, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
    const Swept first = sweep(body, {0, 0, 5});
    ASSERT_EQ(first.error, KERNEL_OK);
    ASSERT_EQ(first.ends.size(), 1u);
    const kernel_tag top = first.ends.front();
    const std::vector<kernel_tag> top_edges = related(top, KERNEL_EDGE);
    const Swept second = sweep(top, {0, 0, 4});
    ASSERT_EQ(second.error, KERNEL_OK);
    EXPECT_EQ(second.count, 4);
    EXPECT_EQ(second.sources, top_edges);
    ASSERT_EQ(second.ends.size(), 1u);
    EXPECT_EQ(body_type(body), KERNEL_SOLID);
    EXPECT_NEAR(volume(body), 2 * 3 * 9, 1e-6);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    EXPECT_EQ(faces.size(), 10u) << "the two prisms' sides, bottom and top";
    for (const kernel_tag face : first.faces)
        EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end());
    EXPECT_EQ(std::find(faces.begin(), faces.end(), top), faces.end()) << "the swept face is inside";
    for (std::size_t k = 0; k < second.faces.size(); ++k) {
        const std::vector<kernel_tag> bounds = related(second.faces[k], KERNEL_EDGE);
        EXPECT_NE(std::find(bounds.begin(), bounds.end(), second.sources[k]), bounds.end()) << k;
    }

    // A quarter turn of the top face about the axis through (6, 0, 9) along y: a quarter ring of
    // the 2 x 3 section at radii 4 to 6.
    const Swept turned = turn(second.ends.front(), {6, 0, 9}, {0, 1, 0}, M_PI / 2);
    ASSERT_EQ(turned.error, KERNEL_OK);
    EXPECT_EQ(turned.count, 4);
    EXPECT_NEAR(volume(body), 54 + 3 * M_PI / 4 * (36 - 16), 1e-6);
    EXPECT_EQ(turn(turned.ends.front(), {6, 0, 9}, {0, 1, 0}, 2 * M_PI).error, KERNEL_BAD_ARGUMENT);
    const kernel_tag sheet = profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    ASSERT_EQ(plane_bind(sheet, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
    EXPECT_EQ(sweep(related(sheet, KERNEL_FACE).front(), {0, 0, 1}).error, KERNEL_WRONG_KIND);
}

// An edge's own tolerance is at least the linear resolution; an edge shorter than the asked
// length answers 1043 (the kernel does not join its ends), a longer one an empty list; other
// entities are refused.
TEST_F(KernelSweeps, AnEdgeAnswersItsToleranceAndWhetherItIsShort) {
    const kernel_tag body = profile({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}});
    const kernel_tag edge = related(body, KERNEL_EDGE).front();
    double tolerance = -1;
    std::int32_t error = -1;
    kernel_entry_194(&edge, &tolerance, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_GE(tolerance, KERNEL_LINEAR_RESOLUTION);
    EXPECT_LT(tolerance, 1e-3);
    const struct {
        double length;
        std::int32_t error;
    } cases[] = {{1.0, KERNEL_OK}, {2.5, KERNEL_EDGE_KEPT}};
    for (const auto& c : cases) {
        std::int32_t list = 0, count = -1;
        kernel_entry_229(&edge, &c.length, &list, &count, &error);
        EXPECT_EQ(error, c.error) << c.length;
        if (error == KERNEL_OK) {
            EXPECT_EQ(count, 0);
        }
        if (list != 0) kernel_entry_086(&list, &error);
    }
    kernel_entry_194(&body, &tolerance, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
}

TEST_F(KernelSweeps, AnOpenChainStaysAChainOnItsPlaneAndSweepsIntoASheet) {
    const kernel_tag body = profile({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}});
    EXPECT_EQ(plane_bind(body, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
    EXPECT_TRUE(related(body, KERNEL_FACE).empty());
    const std::vector<kernel_tag> edges = related(body, KERNEL_EDGE);
    const Swept swept = sweep(body, {0, 0, -2});
    ASSERT_EQ(swept.error, KERNEL_OK);
    EXPECT_EQ(swept.count, 2);
    EXPECT_EQ(swept.sources, edges);
    EXPECT_EQ(body_type(body), 5602) << "a sheet";
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 2u);
}

TEST_F(KernelSweeps, WhatCannotBeSweptOrBoundIsRefused) {
    const kernel_tag body = profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    EXPECT_EQ(sweep(body, {0, 0, 0}).error, KERNEL_BAD_ARGUMENT) << "a vector of no length";
    std::int32_t cylinder = 0, error = -1;
    const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, radius = 1;
    kernel_entry_041(origin, axis, &radius, &cylinder, &error);
    const std::int32_t flag = 1;
    kernel_entry_005(&body, &cylinder, &flag, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND) << "a surface that is no plane";
    std::int32_t empty = 0;
    kernel_entry_061(&empty, &error);
    EXPECT_EQ(sweep(empty, {0, 0, 1}).error, KERNEL_WRONG_KIND) << "a body without edges";
}

// A unit square 2 to 3 from the axis turned about it: a full turn is a closed ring of four faces
// and volume pi (3^2 - 2^2); half a turn half of it with two planar caps; a square with an edge on
// the axis makes no face of that edge.
TEST_F(KernelSweeps, AProfileTurnedAboutAnAxisGivesTheSolidOfRevolution) {
    const double pi = 3.14159265358979323846;
    const struct {
        double angle;
        std::size_t faces, ends;
        double volume;
    } cases[] = {{2 * pi, 4, 0, 5 * pi}, {pi, 6, 1, 2.5 * pi}, {-pi / 2, 6, 1, 1.25 * pi}};
    for (const auto& c : cases) {
        const kernel_tag body = profile({{2, 0, 0}, {3, 0, 0}, {3, 0, 1}, {2, 0, 1}, {2, 0, 0}});
        const std::vector<kernel_tag> edges = related(body, KERNEL_EDGE);
        ASSERT_EQ(plane_bind(body, {0, 0, 0}, {0, 1, 0}), KERNEL_OK);
        const Swept swept = turn(body, {0, 0, 0}, {0, 0, 1}, c.angle);
        ASSERT_EQ(swept.error, KERNEL_OK) << c.angle;
        EXPECT_EQ(swept.count, 4);
        EXPECT_EQ(std::count(swept.faces.begin(), swept.faces.end(), 0), 0) << c.angle;
        EXPECT_EQ(swept.sources, edges) << "one face per profile edge, in the profile's order";
        EXPECT_EQ(body_type(body), 5601) << c.angle;
        EXPECT_EQ(related(body, KERNEL_FACE).size(), c.faces) << c.angle;
        EXPECT_EQ(swept.ends.size(), c.ends) << c.angle;
        EXPECT_NEAR(volume(body), c.volume, 1e-6) << c.angle;
    }
    const kernel_tag on_axis = profile({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}});
    ASSERT_EQ(plane_bind(on_axis, {0, 0, 0}, {0, 1, 0}), KERNEL_OK);
    const Swept cylinder = turn(on_axis, {0, 0, 0}, {0, 0, 1}, 2 * pi);
    ASSERT_EQ(cylinder.error, KERNEL_OK);
    EXPECT_EQ(std::count(cylinder.faces.begin(), cylinder.faces.end(), 0), 1)
        << "the edge on the axis keeps its place with no face";
    EXPECT_NEAR(volume(on_axis), pi, 1e-6);
    EXPECT_EQ(turn(on_axis, {0, 0, 0}, {0, 0, 1}, 0.0).error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(turn(on_axis, {0, 0, 0}, {0, 0, 0}, pi).error, KERNEL_BAD_ARGUMENT);
}

// The prism of a 2 x 3 rectangle swept 5 encloses 30.
TEST_F(KernelSweeps, APrismEnclosesItsBaseTimesItsHeight) {
    const kernel_tag body = profile({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 0}});
    ASSERT_EQ(plane_bind(body, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
    ASSERT_EQ(sweep(body, {0, 0, 5}).error, KERNEL_OK);
    EXPECT_NEAR(volume(body), 30.0, 1e-9);
}

// Without a surface a closed profile is bound to the plane it lies in, whatever that plane; a
// loop that lies in no plane is refused.
TEST_F(KernelSweeps, AClosedProfileIsBoundToItsOwnPlaneWithoutASurface) {
    const kernel_tag tilted = profile({{0, 0, 0}, {2, 0, 2}, {2, 3, 2}, {0, 3, 0}, {0, 0, 0}});
    const std::int32_t own_plane = 0, flag = 1;
    std::int32_t error = -1;
    kernel_entry_005(&tilted, &own_plane, &flag, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(tilted, KERNEL_FACE).size(), 1u);
    const kernel_tag twisted = profile({{0, 0, 0}, {2, 0, 0}, {2, 3, 1}, {0, 3, 0}, {0, 0, 0}});
    kernel_entry_005(&twisted, &own_plane, &flag, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_TRUE(related(twisted, KERNEL_FACE).empty());
}

// The four sides of a 4 x 4 x 2 prism drafted by 5 degrees about its base: a positive angle leans
// the sides inward, so the top shrinks by 2 tan 5 degrees on each side and the base stays; the
// faces keep their tags.
TEST_F(KernelSweeps, DraftedSidesLeanAboutTheNeutralPlane) {
    const double pi = 3.14159265358979323846;
    const kernel_tag body = profile({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}});
    ASSERT_EQ(plane_bind(body, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
    const Swept swept = sweep(body, {0, 0, 2});
    ASSERT_EQ(swept.error, KERNEL_OK);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    std::int32_t list = 0, error = -1;
    const std::int32_t kind = KERNEL_LIST_TAGS, append = 0, four = 4;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_206(&list, &append, &four, swept.faces.data(), &error);
    const double point[3] = {0, 0, 0}, pull[3] = {0, 0, 1}, angle = 5 * pi / 180;
    std::int32_t piece = -1, out = -1, status = 0;
    kernel_entry_242(&list, point, pull, &angle, &piece, &out, &status, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(status, KERNEL_ANSWER_OK);
    EXPECT_EQ(related(body, KERNEL_FACE), faces) << "the faces keep their tags";
    const double step = 2 * std::tan(angle);
    double box[6] = {};
    kernel_entry_094(&swept.ends.front(), box, &error);
    const double top[6] = {step, step, 2, 4 - step, 4 - step, 2};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], top[k], 1e-6) << k;
    const double a = 4, b = 4 - 2 * step;
    EXPECT_NEAR(volume(body), 2.0 / 3.0 * (a * a + a * b + b * b), 1e-6) << "a frustum";
    kernel_entry_242(&list, point, point, &angle, &piece, &out, &status, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT) << "a pull of no length";
}

// A tool body swept along a direction by a distance, against closed forms: a unit cube gives
// the box it passes through (along an axis) or adds its shadow times the distance (slanted), a
// square sheet its prism; the work offset moves the start; the tool stays as it was.
TEST_F(KernelSweeps, AToolBodySweptByADistanceEnclosesWhatItPassesThrough) {
    const double root2 = std::sqrt(2.0);
    struct Case {
        const char* what;
        bool sheet;
        double direction[3], work[3], distance;
        double volume;
        std::size_t faces;
        double low_x;
    };
    const Case cases[] = {
        {"along x", false, {1, 0, 0}, {0, 0, 0}, 2, 3, 6, 0},
        {"back along x", false, {2, 0, 0}, {0, 0, 0}, -2, 3, 6, -2},
        {"moved first", false, {0, 0, 1}, {5, 0, 0}, 1, 2, 6, 5},
        {"slanted", false, {1, 1, 0}, {0, 0, 0}, 2, 1 + 2 * root2, 8, 0},
        {"sheet", true, {0, 0, 1}, {0, 0, 0}, 3, 3, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_tag tool =
            c.sheet ? profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}})
                    : kernel_testing::box_body(1, 1, 1);
        if (c.sheet) {
            ASSERT_EQ(plane_bind(tool, {0, 0, 0}, {0, 0, 1}), KERNEL_OK);
        }
        std::int32_t result = -1, count = -1, answer = -1, error = -1;
        kernel_entry_242(&tool, c.direction, c.work, &c.distance, &result, &count, &answer,
                         &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ(answer, KERNEL_ANSWER_OK);
        ASSERT_EQ(count, 1);
        EXPECT_NEAR(volume(result), c.volume, 1e-6);
        EXPECT_EQ(related(result, KERNEL_FACE).size(), c.faces);
        double box[6] = {};
        kernel_entry_094(&result, box, &error);
        EXPECT_NEAR(box[0], c.low_x, 1e-6);
        if (!c.sheet) {
            EXPECT_NEAR(volume(tool), 1, 1e-9) << "the tool stays as it was";
        }
    }
    const kernel_tag cube = kernel_testing::box_body(1, 1, 1);
    const double along[3] = {1, 0, 0}, none[3] = {0, 0, 0}, zero = 0, one = 1;
    std::int32_t result = -1, count = -1, answer = -1, error = -1;
    kernel_entry_242(&cube, along, none, &zero, &result, &count, &answer, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT) << "a distance of none";
    kernel_entry_242(&cube, none, none, &one, &result, &count, &answer, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT) << "a direction of no length";
    EXPECT_EQ(answer, -1) << "a refused call leaves its outputs";
}

// The wire of a profile body runs as the library's join of its edges then walked from the first
// runs, whichever order and sense the body holds its edges in.
TEST_F(KernelSweeps, AProfilesWireRunsAsTheLibrarysJoinOfItsEdgesWalked) {
    using Side = std::array<Point, 2>;
    std::vector<Side> gon;
    for (int k = 0; k < 100; ++k) {
        const double a = 2 * M_PI * k / 100, b = 2 * M_PI * (k + 1) / 100;
        gon.push_back({Point{50 * std::cos(a), 50 * std::sin(a), 0},
                       Point{50 * std::cos(b), 50 * std::sin(b), 0}});
    }
    const Point p0{0, 0, 0}, p1{4, 0, 0}, p2{4, 4, 0}, p3{0, 4, 0}, mid{2, 2, 0};
    const struct {
        const char* name;
        std::vector<Side> sides;
    } cases[] = {
        {"square in order", {{p0, p1}, {p1, p2}, {p2, p3}, {p3, p0}}},
        {"square out of order", {{p0, p1}, {p2, p3}, {p1, p2}, {p3, p0}}},
        {"square with a side run backwards", {{p0, p1}, {p2, p1}, {p2, p3}, {p3, p0}}},
        {"open chain", {{p0, p1}, {p1, p2}, {p2, p3}}},
        {"hundred sides", gon},
        {"figure of eight through one corner",
         {{p0, mid}, {mid, p1}, {p1, p2}, {p2, mid}, {mid, p3}, {p3, p0}}},
    };
    const std::int32_t join = 18, on = 1, off = 0;
    const double no_value = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t error = -1;
        kernel_entry_226(&join, &on, &no_value, &error);
        kernel_tag body = 0;
        for (const Side& side : c.sides) {
            const Point along = {side[1][0] - side[0][0], side[1][1] - side[0][1], 0};
            std::int32_t line = 0, count = 0, list = 0, body_count = 0, body_list = 0;
            kernel_entry_059(side[0].data(), along.data(), &line, &error);
            kernel_entry_223(&body, &line, side[0].data(), side[1].data(), &count, &list,
                             &body_count, &body_list, &error);
            ASSERT_EQ(error, KERNEL_OK);
            if (body == 0) body = list_tags(body_list).front();
        }
        kernel_entry_226(&join, &off, &no_value, &error);
        std::int32_t code = KERNEL_OK;
        const Body* held = body_of(body, &code);
        ASSERT_NE(held, nullptr);
        TopTools_ListOfShape edges;
        for (const TopoItem& item : held->items[topo_index(kobj::edge)]) edges.Append(item.shape);
        BRepBuilderAPI_MakeWire joined;
        joined.Add(edges);
        ASSERT_TRUE(joined.IsDone());
        std::vector<TopoDS_Shape> want;
        for (BRepTools_WireExplorer edge(joined.Wire()); edge.More(); edge.Next())
            want.push_back(edge.Current());
        const TopoDS_Wire wire = profile_wire(*held);
        ASSERT_FALSE(wire.IsNull());
        EXPECT_EQ(wire.Closed(), joined.Wire().Closed());
        std::vector<TopoDS_Shape> got;
        for (TopoDS_Iterator edge(wire); edge.More(); edge.Next()) got.push_back(edge.Value());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_TRUE(got[k].IsSame(want[k])) << k;
            EXPECT_EQ(got[k].Orientation(), want[k].Orientation()) << k;
        }
        std::int32_t deleted = -1;
        kernel_entry_086(&body, &deleted);
    }
}

}  // namespace

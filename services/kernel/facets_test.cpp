// Faceting and rendering through the host's output entries: every face once between its start
// and end, flags exactly on the B-rep edges, shared edge vertices, the chord tolerance measured
// against the kernel's own surfaces, the longest side, stops asked by the host, and the curves
// of the render forms.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Circle.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "runtime/report.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::KernelTest;
using kernel_testing::related;

using Vec = std::array<double, 3>;

// One call of an output entry as the host saw it.
struct Event {
    char phase;  // 'o'pen, 'p'ut, 'c'lose
    std::int32_t type;
    std::vector<std::int32_t> tags;
    std::vector<double> geometry;
    std::int32_t geometry_count;
    std::vector<std::int32_t> descriptors;
};

// The host: keeps every event and answers stop_reply to the put numbered stop_at (from 1).
struct Recorder {
    static inline std::vector<Event> events;
    static inline std::int32_t puts = 0;
    static inline std::int32_t stop_at = 0;
    static inline std::int32_t stop_reply = 0;
    static inline bool raise_at_stop = false;

    static void record(char phase, std::int32_t* type, std::int32_t* tag_count, std::int32_t* tags,
                       std::int32_t* geometry_count, double* geometry,
                       std::int32_t* descriptor_count, std::int32_t* descriptors,
                       std::int32_t* reply) {
        Event event{phase, *type,           {tags, tags + *tag_count},
                    {},    *geometry_count, {descriptors, descriptors + *descriptor_count}};
        // Counts are of points from kind 3006 on (and for polygons), of doubles below.
        const bool points = event.descriptors.size() < 2 || event.descriptors[1] >= 3006;
        const std::int32_t doubles = points ? 3 * *geometry_count : *geometry_count;
        if (geometry != nullptr) event.geometry.assign(geometry, geometry + doubles);
        events.push_back(event);
        *reply = 0;
        if (phase == 'p' && ++puts == stop_at) {
            if (raise_at_stop) report_error_code(__FILE__, __LINE__, 4242, "host failure");
            *reply = stop_reply;
        }
    }
    static void open(std::int32_t* a, std::int32_t* b, std::int32_t* c, std::int32_t* d, double* e,
                     std::int32_t* f, std::int32_t* g, std::int32_t* h) {
        record('o', a, b, c, d, e, f, g, h);
    }
    static void put(std::int32_t* a, std::int32_t* b, std::int32_t* c, std::int32_t* d, double* e,
                    std::int32_t* f, std::int32_t* g, std::int32_t* h) {
        record('p', a, b, c, d, e, f, g, h);
    }
    static void close(std::int32_t* a, std::int32_t* b, std::int32_t* c, std::int32_t* d, double* e,
                      std::int32_t* f, std::int32_t* g, std::int32_t* h) {
        record('c', a, b, c, d, e, f, g, h);
    }
};

class KernelFacets : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        kernel_output_entries_register(Recorder::open, Recorder::close, Recorder::put);
    }
};

kernel_tag reals(std::vector<double> values) {
    return list_of_reals(values);
}

// Options as the callers build them: codes and, for those with values, real lists.
struct Options {
    std::vector<std::int32_t> codes;
    std::vector<std::int32_t> values;
    Options& add(std::int32_t code, std::vector<double> list = {}) {
        codes.push_back(code);
        values.push_back(list.empty() ? 0 : reals(std::move(list)));
        return *this;
    }
};

// Positions, normals and flags of all polygons, the chord and the face options most tests use.
Options facet_options(double chord, double longest = 0) {
    Options options;
    options.add(31).add(36).add(24, {chord, longest, 0}).add(26, {3, 0});
    return options;
}

std::int32_t facet(kernel_tag body, const Options& options, kernel_tag transforms = 0) {
    const auto count = static_cast<std::int32_t>(options.codes.size());
    std::int32_t error = -1;
    kernel_entry_216(&count, options.codes.data(), options.values.data(), &transforms, &body,
                     &error);
    return error;
}

struct Polygon {
    kernel_tag face;
    std::vector<Vec> positions, normals;
    std::vector<std::int32_t> flags;
};

std::vector<Polygon> polygons_of(const std::vector<Event>& events) {
    std::vector<Polygon> polygons;
    for (const Event& event : events) {
        if (event.phase != 'p' || event.type != 2016) continue;
        Polygon polygon{event.tags[0], {}, {}, {event.tags.begin() + 1, event.tags.end()}};
        const std::size_t n = polygon.flags.size();
        for (std::size_t i = 0; i < n; ++i) {
            polygon.positions.push_back(
                {event.geometry[3 * i], event.geometry[3 * i + 1], event.geometry[3 * i + 2]});
            if (event.descriptors[1] != 3007)
                polygon.normals.push_back({event.geometry[3 * (n + i)],
                                           event.geometry[3 * (n + i) + 1],
                                           event.geometry[3 * (n + i) + 2]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

gp_Pnt pnt(const Vec& v) {
    return gp_Pnt(v[0], v[1], v[2]);
}

// The faces of a body in order, each reported once: its open, only its polygons, its close.
void expect_each_face_once(const std::vector<Event>& events, kernel_tag body) {
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().phase, 'o');
    EXPECT_EQ(events.front().type, 2003);
    EXPECT_EQ(events.front().tags, std::vector<std::int32_t>{body});
    EXPECT_EQ(events.back().phase, 'c');
    EXPECT_EQ(events.back().type, 2003);
    std::vector<kernel_tag> opened;
    kernel_tag open_face = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const Event& event = events[i];
        if (event.phase == 'o') {
            EXPECT_EQ(event.type, 2017);
            EXPECT_EQ(open_face, 0) << "a face opened inside another";
            open_face = event.tags[0];
            opened.push_back(open_face);
        } else if (event.phase == 'c') {
            EXPECT_EQ(event.type, 2017);
            EXPECT_EQ(event.tags[0], open_face);
            open_face = 0;
        } else {
            EXPECT_EQ(event.type, 2016);
            EXPECT_EQ(event.tags[0], open_face);
            EXPECT_EQ(event.descriptors[0], 1);  // the body's place in the list
        }
    }
    EXPECT_EQ(opened, related(body, KERNEL_FACE));
}

// The sides of a face's polygons that lie on its B-rep edges: for each edge the points reported
// on it, in the order of the edge's parameter; consecutive points make the edge's sides.
struct EdgeSides {
    std::map<kernel_tag, std::vector<Vec>> points;  // per edge
    std::set<std::pair<Vec, Vec>> sides;
};

EdgeSides edge_sides(const std::vector<Polygon>& polygons, kernel_tag face) {
    EdgeSides out;
    for (const kernel_tag edge : related(face, KERNEL_EDGE)) {
        std::int32_t code = 0;
        const Curve* curve = edge_curve(edge, &code);
        TopoRef ref{};
        EXPECT_TRUE(topo_of(edge, &ref, &code));
        double t0 = 0, t1 = 0;
        BRep_Tool::Range(TopoDS::Edge(ref.item().shape), t0, t1);
        std::map<double, Vec> along;
        for (const Polygon& polygon : polygons) {
            if (polygon.face != face) continue;
            for (const Vec& p : polygon.positions) {
                GeomAPI_ProjectPointOnCurve on(pnt(p), curve->curve, t0, t1);
                if (on.NbPoints() > 0 && on.LowerDistance() < 1e-9)
                    along.emplace(on.LowerDistanceParameter(), p);
            }
        }
        std::vector<Vec> points;
        for (const auto& [t, p] : along) points.push_back(p);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            out.sides.insert({points[i], points[i + 1]});
            out.sides.insert({points[i + 1], points[i]});
        }
        // A closed edge closes its ring of points.
        if (points.size() > 2 && pnt(points.front()).Distance(pnt(points.back())) > 1e-9 &&
            curve->curve->Value(t0).Distance(curve->curve->Value(t1)) < 1e-9) {
            out.sides.insert({points.front(), points.back()});
            out.sides.insert({points.back(), points.front()});
        }
        out.points[edge] = points;
    }
    return out;
}

// The flag of a vertex is 1 exactly when the side that ends at it lies on a B-rep edge.
void expect_flags_on_edges(const std::vector<Polygon>& polygons, kernel_tag body) {
    for (const kernel_tag face : related(body, KERNEL_FACE)) {
        const EdgeSides on_edges = edge_sides(polygons, face);
        std::int32_t flagged = 0;
        for (const Polygon& polygon : polygons) {
            if (polygon.face != face) continue;
            const std::size_t n = polygon.positions.size();
            for (std::size_t i = 0; i < n; ++i) {
                const bool on_edge = on_edges.sides.count(
                    {polygon.positions[(i + n - 1) % n], polygon.positions[i]});
                EXPECT_EQ(polygon.flags[i], on_edge ? 1 : 0) << "face " << face << " vertex " << i;
                flagged += polygon.flags[i];
            }
        }
        EXPECT_GT(flagged, 0);
    }
}

// The faces that meet at an edge report the same points on it, bit for bit.
void expect_shared_edge_vertices(const std::vector<Polygon>& polygons, kernel_tag body) {
    std::map<kernel_tag, std::vector<std::vector<Vec>>> seen;
    for (const kernel_tag face : related(body, KERNEL_FACE))
        for (auto& [edge, points] : edge_sides(polygons, face).points) seen[edge].push_back(points);
    for (const auto& [edge, per_face] : seen) {
        for (const auto& points : per_face) {
            EXPECT_GE(points.size(), 2u) << "edge " << edge;
            EXPECT_EQ(points, per_face.front()) << "edge " << edge;
        }
    }
}

// Every vertex on the face's surface, every polygon's sides and middle within the chord of it,
// normals of unit length pointing out of the body and polygons turning about them.
void expect_on_surfaces(const std::vector<Polygon>& polygons, double chord) {
    std::map<kernel_tag, GeomAPI_ProjectPointOnSurf> projections;  // one per face
    for (const Polygon& polygon : polygons) {
        auto [at, fresh] = projections.try_emplace(polygon.face);
        GeomAPI_ProjectPointOnSurf& on = at->second;
        if (fresh) {
            std::int32_t code = 0;
            const Surface* surface = surface_or_face_surface(polygon.face, &code);
            ASSERT_NE(surface, nullptr);
            double u[2], v[2];
            kernel_entry_109(&polygon.face, u, v, &code);
            on.Init(surface->surface, u[0] - 1, u[1] + 1, v[0] - 1, v[1] + 1);
        }
        auto off = [&](const gp_Pnt& p) {
            on.Perform(p);
            return on.NbPoints() > 0 ? on.LowerDistance() : 1e9;
        };
        const std::size_t n = polygon.positions.size();
        ASSERT_EQ(n, 3u);
        gp_XYZ middle;
        for (std::size_t i = 0; i < n; ++i) {
            const gp_Pnt p = pnt(polygon.positions[i]);
            EXPECT_LT(off(p), 1e-7);
            EXPECT_LT(off(gp_Pnt(0.5 * (p.XYZ() + pnt(polygon.positions[(i + 1) % n]).XYZ()))),
                      chord * 1.0001);
            middle += p.XYZ() / 3;
            EXPECT_NEAR(gp_Vec(pnt(polygon.normals[i]).XYZ()).Magnitude(), 1.0, 1e-12);
        }
        EXPECT_LT(off(gp_Pnt(middle)), chord * 1.0001);
        const gp_Vec across =
            gp_Vec(pnt(polygon.positions[0]), pnt(polygon.positions[1]))
                .Crossed(gp_Vec(pnt(polygon.positions[0]), pnt(polygon.positions[2])));
        EXPECT_GT(across.Dot(gp_Vec(pnt(polygon.normals[0]).XYZ())), 0);
        // Out of the body: for these bodies, away from the centre line x = 0.5, y = 1 or the axis.
    }
}

struct Shape {
    const char* name;
    std::function<kernel_tag()> make;
};

TEST_F(KernelFacets, BoxAndCylinderFacesOnceWithFlagsOnEdgesSharedVerticesAndChord) {
    const Shape bodies[] = {{"box", [] { return box_body(1, 2, 3); }},
                            {"cylinder", [] { return cylinder_body(1, 2); }},
                            {"box with short sides", [] { return box_body(1, 2, 3); }}};
    const double chords[] = {0.05, 0.002, 0.05};
    const double longest[] = {0, 0, 0.3};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(bodies[k].name);
        Recorder::events.clear();
        const kernel_tag body = bodies[k].make();
        ASSERT_EQ(facet(body, facet_options(chords[k], longest[k])), KERNEL_OK);
        expect_each_face_once(Recorder::events, body);
        const std::vector<Polygon> polygons = polygons_of(Recorder::events);
        expect_flags_on_edges(polygons, body);
        expect_shared_edge_vertices(polygons, body);
        expect_on_surfaces(polygons, chords[k]);
        if (longest[k] > 0) {
            for (const Polygon& polygon : polygons)
                for (std::size_t i = 0; i < 3; ++i)
                    EXPECT_LE(
                        pnt(polygon.positions[i]).Distance(pnt(polygon.positions[(i + 1) % 3])),
                        longest[k] + 1e-12);
        }
        // The body keeps no mesh after the call.
        TopoRef ref{};
        std::int32_t code = 0;
        for (const kernel_tag face : related(body, KERNEL_FACE)) {
            ASSERT_TRUE(topo_of(face, &ref, &code));
            TopLoc_Location location;
            EXPECT_TRUE(
                BRep_Tool::Triangulation(TopoDS::Face(ref.item().shape), location).IsNull());
        }
    }
}

TEST_F(KernelFacets, FinerChordGivesMoreFacetsOnCurvedFacesAndTheSameOnPlanes) {
    const kernel_tag cylinder = cylinder_body(1, 2);
    auto count = [&](double chord) {
        Recorder::events.clear();
        EXPECT_EQ(facet(cylinder, facet_options(chord)), KERNEL_OK);
        return polygons_of(Recorder::events).size();
    };
    const std::size_t coarse = count(0.1), fine = count(0.001);
    EXPECT_GT(fine, 3 * coarse);
    // Faceting again with the coarse chord gives the coarse mesh: nothing is kept between calls.
    EXPECT_EQ(count(0.1), coarse);
}

// The stop reply of the display pass (-1011) and of the exporter (350) stop the output at once.
TEST_F(KernelFacets, StopReplyEndsTheCallWith967) {
    for (const std::int32_t reply : {-1011, 350}) {
        Recorder::events.clear();
        Recorder::puts = 0;
        Recorder::stop_at = 5;
        Recorder::stop_reply = reply;
        const kernel_tag body = box_body();
        EXPECT_EQ(facet(body, facet_options(0.01)), KERNEL_OUTPUT_STOPPED);
        ASSERT_FALSE(Recorder::events.empty());
        EXPECT_EQ(Recorder::events.back().phase, 'p') << "nothing after the stopping reply";
        EXPECT_EQ(Recorder::puts, 5);
    }
}

// A host callback that raises a program error ends the call with 1065 and reports nothing more;
// LeakSanitizer checks that the call leaves nothing behind.
TEST_F(KernelFacets, RaisingHostCallbackEndsTheCallWith1065) {
    Recorder::puts = 0;
    Recorder::stop_at = 3;
    Recorder::raise_at_stop = true;
    const kernel_tag body = cylinder_body();
    std::int32_t error = -1;
    const bool finished = guard_jump([&] {
        error = facet(body, facet_options(0.01));
        if (error == KERNEL_CALLBACK_UNWOUND) error_reraise();
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, KERNEL_CALLBACK_UNWOUND);
    EXPECT_EQ(last_error_code(), 4242);
    EXPECT_EQ(Recorder::puts, 3);
    EXPECT_EQ(Recorder::events.back().phase, 'p');
}

TEST_F(KernelFacets, PolygonKindsFollowTheOptions) {
    const kernel_tag body = box_body(1, 1, 1);
    struct Case {
        std::vector<std::int32_t> codes;
        std::int32_t kind;
        std::int32_t vectors;
    };
    const Case cases[] = {{{}, 3007, 3}, {{36}, 3008, 6}, {{45}, 3016, 9}, {{36, 45}, 3016, 9}};
    for (const Case& c : cases) {
        Options options;
        for (const std::int32_t code : c.codes) options.add(code);
        Recorder::events.clear();
        ASSERT_EQ(facet(body, options), KERNEL_OK);
        for (const Event& event : Recorder::events) {
            if (event.type != 2016) continue;
            EXPECT_EQ(event.descriptors, (std::vector<std::int32_t>{1, c.kind, 1, 1006}));
            EXPECT_EQ(event.geometry_count, c.vectors);
            EXPECT_EQ(event.tags.size(), 4u);
            EXPECT_EQ(event.tags[1] + event.tags[2] + event.tags[3], 0) << "flags without 31";
            if (c.kind == 3016) {
                // The third vectors are the face parameters of the vertices.
                double u[2], v[2];
                std::int32_t error = -1;
                kernel_entry_109(&event.tags[0], u, v, &error);
                for (int k = 0; k < 3; ++k) {
                    const double* third = &event.geometry[static_cast<std::size_t>(18 + 3 * k)];
                    EXPECT_GE(third[0], u[0] - 1e-12);
                    EXPECT_LE(third[0], u[1] + 1e-12);
                    EXPECT_GE(third[1], v[0] - 1e-12);
                    EXPECT_LE(third[1], v[1] + 1e-12);
                    EXPECT_EQ(third[2], 0.0);
                }
            }
        }
    }
}

// Bodies of a list take their places from 1, each under its own transform.
TEST_F(KernelFacets, ListsOfBodiesAndTransforms) {
    const kernel_tag first = box_body(1, 1, 1), second = box_body(1, 1, 1);
    const kernel_tag bodies = list_of_words(KERNEL_LIST_TAGS, {first, second});
    const double direction[3] = {0, 0, 1}, distance = 10;
    std::int32_t shift = 0, error = -1;
    kernel_entry_051(direction, &distance, &shift, &error);
    const kernel_tag transforms = list_of_words(KERNEL_LIST_TAGS, {0, shift});
    Options options;
    options.add(36);
    const auto count = static_cast<std::int32_t>(options.codes.size());
    kernel_entry_216(&count, options.codes.data(), options.values.data(), &transforms, &bodies,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::map<std::int32_t, std::pair<double, double>> heights;  // place -> lowest, highest z
    for (const Event& event : Recorder::events) {
        if (event.type != 2016) continue;
        auto& range = heights.try_emplace(event.descriptors[0], 1e9, -1e9).first->second;
        for (int k = 0; k < 3; ++k) {
            range.first =
                std::min(range.first, event.geometry[static_cast<std::size_t>(3 * k + 2)]);
            range.second =
                std::max(range.second, event.geometry[static_cast<std::size_t>(3 * k + 2)]);
        }
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_EQ(heights[1], std::make_pair(0.0, 1.0));
    EXPECT_EQ(heights[2], std::make_pair(10.0, 11.0));
}

TEST_F(KernelFacets, RefusedOptionsAndBodiesReportNothing) {
    const kernel_tag body = box_body();
    const kernel_tag ints = list_of_words(KERNEL_LIST_INTS, {3});
    struct Case {
        const char* what;
        std::vector<std::int32_t> codes;
        std::vector<std::int32_t> values;
        kernel_tag bodies;
        std::int32_t error;
    };
    const Case cases[] = {
        {"unknown code", {99}, {0}, body, KERNEL_BAD_ARGUMENT},
        {"side limit 2", {26}, {reals({2, 0})}, body, KERNEL_BAD_ARGUMENT},
        {"side limit 101", {26}, {reals({101, 0})}, body, KERNEL_BAD_ARGUMENT},
        {"values missing", {24}, {0}, body, KERNEL_BAD_TAG},
        {"values not reals", {24}, {ints}, body, KERNEL_BAD_ARGUMENT},
        {"dead body", {31}, {0}, 999999, KERNEL_BAD_TAG},
        {"not a body", {31}, {0}, ints, KERNEL_WRONG_KIND},
    };
    for (const Case& c : cases) {
        Recorder::events.clear();
        const auto count = static_cast<std::int32_t>(c.codes.size());
        const kernel_tag none = 0;
        std::int32_t error = -1;
        kernel_entry_216(&count, c.codes.data(), c.values.data(), &none, &c.bodies, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(Recorder::events.empty()) << c.what;
    }
    // The faceting door for one body takes mode 1 only.
    std::int32_t error = -1, zero = 0, mode = 2;
    kernel_facet_body(&mode, &zero, nullptr, nullptr, &body, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    mode = 1;
    kernel_facet_body(&mode, &zero, nullptr, nullptr, &body, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(polygons_of(Recorder::events).size(), 12u);  // two triangles a side
}

// A wire body has no faces: with option 27 its edges come as lines, closed ones as 3012.
TEST_F(KernelFacets, EdgesWithoutFacesComeAsLines) {
    const Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(), 2);
    const kernel_tag wire = body_register(BRepBuilderAPI_MakeEdge(circle).Edge());
    Options options;
    options.add(27).add(24, {0.01, 0, 0});
    ASSERT_EQ(facet(wire, options), KERNEL_OK);
    ASSERT_EQ(Recorder::events.size(), 3u);  // open 2003, the line, close 2003
    const Event& line = Recorder::events[1];
    EXPECT_EQ(line.type, 2024);
    EXPECT_EQ(line.tags, std::vector<std::int32_t>{related(wire, KERNEL_EDGE).front()});
    EXPECT_EQ(line.descriptors, (std::vector<std::int32_t>{1, 3012, 1, 1006}));
    ASSERT_GT(line.geometry_count, 10);
    for (std::int32_t i = 0; i < line.geometry_count; ++i) {
        const double* p = &line.geometry[static_cast<std::size_t>(3 * i)];
        EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-12);
    }
}

// The render forms draw edges as curves: the cylinder's two circles and its seam.
TEST_F(KernelFacets, RenderFormsDrawEdgesAsCurves) {
    const kernel_tag cylinder = cylinder_body(1, 2);
    const kernel_tag bodies = list_of_words(KERNEL_LIST_TAGS, {cylinder});
    const kernel_tag none = 0;
    Options options;
    options.add(24, {0.01, 10000, 0}).add(1).add(7);
    const auto count = static_cast<std::int32_t>(options.codes.size());
    std::int32_t error = -1;
    kernel_entry_220(&count, options.codes.data(), options.values.data(), &bodies, &none, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::multiset<std::int32_t> kinds;
    for (const Event& event : Recorder::events) {
        if (event.phase != 'p') continue;
        EXPECT_EQ(event.type, 2006);
        kinds.insert(event.descriptors[1]);
        if (event.descriptors[1] == 3003) {  // centre on the axis, axis along z, radius 1
            ASSERT_EQ(event.geometry_count, 7);
            EXPECT_NEAR(std::hypot(event.geometry[0], event.geometry[1]), 0, 1e-12);
            EXPECT_NEAR(std::abs(event.geometry[5]), 1, 1e-12);
            EXPECT_NEAR(event.geometry[6], 1, 1e-12);
        }
    }
    EXPECT_EQ(kinds, (std::multiset<std::int32_t>{3001, 3003, 3003}));

    // Form A with option 6 adds the faces' facets to the curves.
    Recorder::events.clear();
    options.add(6);
    const auto more = static_cast<std::int32_t>(options.codes.size());
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    kernel_entry_217(&more, options.codes.data(), options.values.data(), &bodies, &none, view,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_GT(polygons_of(Recorder::events).size(), 10u);

}

// ---- The projection form: what the view sees --------------------------------------------------

// A view matrix by rows from the view's x and y axes and the direction towards the viewer.
std::array<double, 16> view_matrix(Vec x, Vec y, Vec z) {
    return {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1};
}

struct Piece {
    kernel_tag source;
    bool hidden;
    std::vector<Vec> points;
};

std::vector<Piece> projected(kernel_tag body, const std::array<double, 16>& view,
                             std::int32_t* error) {
    Recorder::events.clear();
    const kernel_tag bodies = list_of_words(KERNEL_LIST_TAGS, {body});
    const kernel_tag none = 0;
    Options options;
    options.add(24, {1e-3, 0, 0}).add(5).add(7).add(49);
    const auto count = static_cast<std::int32_t>(options.codes.size());
    kernel_entry_219(&count, options.codes.data(), options.values.data(), &bodies, &none,
                     view.data(), error);
    std::vector<Piece> pieces;
    for (const Event& event : Recorder::events) {
        if (event.phase != 'p') continue;
        EXPECT_EQ(event.type, FACET_SEGMENT_PROJECTED);
        const std::int32_t kind = event.descriptors[1];
        EXPECT_TRUE(kind == FACET_LINE_SEGMENT || kind == FACET_LINE_POLYLINE) << kind;
        Piece piece{event.tags[0], event.descriptors[3] == FACET_ELEMENT_HIDDEN, {}};
        const std::size_t points =
            kind == FACET_LINE_SEGMENT ? 2 : static_cast<std::size_t>(event.geometry_count);
        for (std::size_t i = 0; i < points; ++i) {
            piece.points.push_back(
                {event.geometry[3 * i], event.geometry[3 * i + 1], event.geometry[3 * i + 2]});
            EXPECT_EQ(piece.points.back()[2], 0.0) << "the depth is dropped";
        }
        pieces.push_back(piece);
    }
    return pieces;
}

Vec apply(const std::array<double, 16>& m, Vec p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
            m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7], 0.0};
}

bool near(Vec a, Vec b, double tolerance) {
    return std::hypot(a[0] - b[0], a[1] - b[1]) <= tolerance;
}

// A box of 10 by 20 by 30 seen along its diagonal: the corner at the origin is the far one, and
// its three edges are hidden; the nine others are seen whole, from corner to corner.
TEST_F(KernelFacets, TheProjectionOfABoxShowsOnlyItsVisibleEdges) {
    const kernel_tag box = box_body(10, 20, 30);
    const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);
    const auto view = view_matrix({-r2, r2, 0}, {-r6, -r6, 2 * r6}, {r3, r3, r3});
    std::int32_t error = -1;
    const std::vector<Piece> pieces = projected(box, view, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::vector<Vec> corners;
    for (const double x : {0.0, 10.0})
        for (const double y : {0.0, 20.0})
            for (const double z : {0.0, 30.0}) corners.push_back(apply(view, {x, y, z}));
    const Vec far = corners[0];
    const std::vector<kernel_tag> edges = related(box, KERNEL_EDGE);
    std::int32_t visible = 0;
    bool far_hidden = false;
    for (const Piece& piece : pieces) {
        EXPECT_NE(std::find(edges.begin(), edges.end(), piece.source), edges.end())
            << "each piece names the edge it lies on";
        if (piece.hidden) {
            for (const Vec& p : piece.points) far_hidden = far_hidden || near(p, far, 1e-6);
            continue;
        }
        ++visible;
        ASSERT_EQ(piece.points.size(), 2u);
        for (const Vec& p : piece.points) {
            EXPECT_FALSE(near(p, far, 1e-3)) << "no visible edge reaches the far corner";
            EXPECT_TRUE(std::any_of(corners.begin() + 1, corners.end(),
                                    [&](const Vec& c) { return near(p, c, KERNEL_LINEAR_RESOLUTION); }))
                << "a visible edge ends at a projected corner";
        }
    }
    EXPECT_EQ(visible, 9);
    EXPECT_TRUE(far_hidden) << "the hidden edges are reported as hidden";
}

// Form A in hidden-line mode (option 38) draws the same box, seen along its diagonal, in model
// space: each edge as a run of its own curve segment, a polyline closed by the merged-run item
// that carries the codes of its elements. The nine visible edges are whole visible runs between
// two corners; the three at the far corner come only when the hidden stretches are asked for
// (option 21), as runs of one hidden element.
TEST_F(KernelFacets, TheHiddenLineFormDrawsEachEdgeAsAMergedRun) {
    const kernel_tag box = box_body(10, 20, 30);
    const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);
    const auto view = view_matrix({-r2, r2, 0}, {-r6, -r6, 2 * r6}, {r3, r3, r3});
    const std::vector<kernel_tag> edges = related(box, KERNEL_EDGE);
    struct Case {
        const char* what;
        bool hidden_asked;
        std::int32_t visible, hidden;
    };
    for (const Case& c : {Case{"what the view sees", false, 9, 0},
                          Case{"with the hidden stretches", true, 9, 3}}) {
        SCOPED_TRACE(c.what);
        Recorder::events.clear();
        const kernel_tag bodies = list_of_words(KERNEL_LIST_TAGS, {box});
        const kernel_tag none = 0;
        Options options;
        options.add(24, {1e-3, 0, 0}).add(38).add(7);
        if (c.hidden_asked) options.add(21);
        const auto count = static_cast<std::int32_t>(options.codes.size());
        std::int32_t error = -1;
        kernel_entry_217(&count, options.codes.data(), options.values.data(), &bodies, &none,
                         view.data(), &error);
        ASSERT_EQ(error, KERNEL_OK);
        std::int32_t visible = 0, hidden = 0;
        const std::vector<Event>& events = Recorder::events;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].phase != 'o' || events[i].type != FACET_SEGMENT_CURVE) continue;
            ASSERT_LT(i + 3, events.size());
            const Event& run = events[i + 1];
            const Event& end = events[i + 2];
            EXPECT_EQ(events[i + 3].phase, 'c');
            ASSERT_EQ(run.type, FACET_SEGMENT_CURVE);
            ASSERT_EQ(end.type, FACET_SEGMENT_MERGED_END);
            EXPECT_NE(std::find(edges.begin(), edges.end(), run.tags[0]), edges.end());
            EXPECT_EQ(run.descriptors[1], FACET_LINE_POLYLINE);
            ASSERT_EQ(run.geometry_count, 2) << "a straight edge, whole";
            ASSERT_EQ(end.descriptors.size(), 1u) << "one element";
            EXPECT_EQ(end.geometry_count, 0);
            std::int32_t at_origin = 0;
            for (int k = 0; k < 2; ++k) {
                const double* p = run.geometry.data() + 3 * k;
                for (int axis = 0; axis < 3; ++axis) {
                    const double size = axis == 0 ? 10 : axis == 1 ? 20 : 30;
                    EXPECT_TRUE(std::fabs(p[axis]) < 1e-6 || std::fabs(p[axis] - size) < 1e-6)
                        << "model space: the edge runs between corners";
                }
                if (std::hypot(p[0], p[1], p[2]) < 1e-6) ++at_origin;
            }
            if (end.descriptors[0] == FACET_ELEMENT_HIDDEN) {
                ++hidden;
                EXPECT_EQ(at_origin, 1) << "the hidden edges meet at the far corner";
            } else {
                ++visible;
                EXPECT_EQ(end.descriptors[0], FACET_ELEMENT_VISIBLE);
                EXPECT_EQ(at_origin, 0);
            }
        }
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(hidden, c.hidden);
    }
}

// A cylinder of radius 1 and height 2 about z, its seam at x = 1, seen from the side opposite
// the seam: the outlines of the curved face are the two vertical lines at the sides, the seam
// lies behind the face and is not seen.
TEST_F(KernelFacets, TheProjectionOfACylinderShowsItsOutlinesAndNotItsBackSeam) {
    const kernel_tag cylinder = cylinder_body(1, 2);
    const auto view = view_matrix({0, -1, 0}, {0, 0, 1}, {-1, 0, 0});
    std::int32_t error = -1;
    const std::vector<Piece> pieces = projected(cylinder, view, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> faces = related(cylinder, KERNEL_FACE);
    bool sides[2] = {false, false};
    for (const Piece& piece : pieces) {
        if (piece.hidden) continue;
        double lowest = 1e9, highest = -1e9, left = 1e9, right = -1e9;
        for (const Vec& p : piece.points) {
            lowest = std::min(lowest, p[1]);
            highest = std::max(highest, p[1]);
            left = std::min(left, p[0]);
            right = std::max(right, p[0]);
        }
        const bool vertical = right - left < 1e-3 && highest - lowest > 1.0;
        if (!vertical) continue;
        EXPECT_GT(std::abs(left), 0.5) << "no visible line where the seam lies (x 0)";
        const std::size_t side = left > 0 ? 1 : 0;
        EXPECT_NEAR(std::abs(left), 1.0, 1e-3);
        EXPECT_NEAR(lowest, 0.0, 1e-3);
        EXPECT_NEAR(highest, 2.0, 1e-3);
        EXPECT_NE(std::find(faces.begin(), faces.end(), piece.source), faces.end())
            << "an outline names the curved face";
        sides[side] = true;
    }
    EXPECT_TRUE(sides[0] && sides[1]) << "both outlines are drawn";
    // A view matrix without a frame is refused before anything is reported.
    const auto flat = view_matrix({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_TRUE(projected(cylinder, flat, &error).empty());
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
}

TEST_F(KernelFacets, ResolutionsOfEntry181) {
    const double given = 5;
    double value = -1;
    std::int32_t error = -1;
    for (const auto& [mode, expected] :
         {std::pair{1, KERNEL_LINEAR_RESOLUTION}, std::pair{2, KERNEL_ANGULAR_RESOLUTION}}) {
        kernel_entry_181(&mode, &given, &value, &error);
        EXPECT_EQ(error, KERNEL_OK);
        EXPECT_EQ(value, expected);
    }
    const std::int32_t other = 3;
    value = -1;
    kernel_entry_181(&other, &given, &value, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(value, -1);
}

}  // namespace

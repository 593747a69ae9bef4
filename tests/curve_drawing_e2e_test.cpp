// The built program on curves made by the model builder: each drawing, read back by the
// independent reader, is compared with the curve's own evaluation (the curve layer's evaluator of
// the model entity, on the archive the program read). A sampled curve's polyline starts and ends
// where the curve does and every one of its vertices lies on the curve; an arc is drawn over the
// half of its circle that the curve runs through.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "services/model_data/model_data.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/program_run.h"
#include "tools/model_builder.h"

namespace fs = std::filesystem;
using dxf_listing::Listed;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path builder = fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model";

using Point = std::array<double, 3>;

// Where the drawing's samples are taken exactly: a vertex off the curve by more than this part
// of the curve's size is a fault, and so is an end off the curve's end by more than rounding.
// The drawing writes ten decimals, so half a unit of the last one is added to each.
constexpr double ON_CURVE = 1e-9;
constexpr double EXACT = 1e-12;
constexpr double WRITTEN = 0.5e-10;

Point point_of(const std::string& text) {
    Point p{};
    std::sscanf(text.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
    return p;
}

double distance(const Point& a, const Point& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The model's one curve of the class, evaluated by the curve layer on the archive as the
// program reads it.
class ModelCurve {
public:
    ModelCurve(const std::string& archive, std::int32_t class_code) {
        model_data_start();
        std::int32_t handle = 0;
        model_status_list list;
        opened_ = input_model_open(archive.c_str(), &handle, &list) == 0;
        model_status_list_release(&list);
        if (!opened_) return;
        const auto model = static_cast<std::uint32_t>(handle);
        entity_tag curve = 0;
        class_iter_next(&model, &class_code, &curve);
        if (curve != 0) evaluator_ = curve_evaluator_create(curve);
    }
    ~ModelCurve() {
        if (evaluator_ != nullptr) curve_evaluator_free(evaluator_);
        if (opened_) input_model_close();
    }
    ModelCurve(const ModelCurve&) = delete;
    ModelCurve& operator=(const ModelCurve&) = delete;

    bool usable() const { return evaluator_ != nullptr; }
    double start() const { return evaluator_->start; }
    double end() const { return evaluator_->start + evaluator_->span; }
    Point at(double t, Point* first = nullptr, Point* second = nullptr) const {
        curve_eval_result result{};
        curve_evaluate(evaluator_, /*order=*/2, t, &result);
        const double* v = result.values;
        if (first != nullptr) *first = {v[3], v[4], v[5]};
        if (second != nullptr) *second = {v[6], v[7], v[8]};
        return {v[0], v[1], v[2]};
    }
    // The distance from the point to the curve: the nearest of many parameters, then Newton's
    // steps on the foot of the perpendicular.
    double distance_to(const Point& p) const {
        constexpr int SCAN = 4000;
        double best_t = start(), best = std::numeric_limits<double>::infinity();
        for (int k = 0; k <= SCAN; ++k) {
            const double t = start() + (end() - start()) * k / SCAN;
            const double d = distance(at(t), p);
            if (d < best) best = d, best_t = t;
        }
        double t = best_t;
        for (int step = 0; step < 50; ++step) {
            Point d1{}, d2{};
            const Point c = at(t, &d1, &d2);
            double f = 0.0, slope = 0.0;
            for (int i = 0; i < 3; ++i) {
                f += (c[i] - p[i]) * d1[i];
                slope += d1[i] * d1[i] + (c[i] - p[i]) * d2[i];
            }
            if (slope <= 0.0) break;
            t = std::clamp(t - f / slope, start(), end());
        }
        return std::min(best, distance(at(t), p));
    }

private:
    bool opened_ = false;
    curve_evaluator* evaluator_ = nullptr;
};

// Builds the description into dir/case.mdl with the model builder's command.
bool built(const testsupport::TempDir& dir, const std::string& description) {
    testsupport::write_file(dir.file("case.model"), description);
    const program_output run = program_run(
        {{dir.file("case.model"), dir.file("case.mdl")}, dir.file(""), {}, {}, builder.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0;
}

// Converts dir/case.mdl; the entities of the drawing as the independent reader lists them (none
// when the audit does not pass).
std::vector<Listed> converted(const testsupport::TempDir& dir, program_output* run) {
    *run = program_run(
        {{"M=convert", dir.file("case.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    int audit = -1;
    std::vector<Listed> drawn = dxf_listing::read_back(dir.file("case.dxf"), &audit);
    EXPECT_EQ(audit, 0) << run->out;
    return drawn;
}

// The vertices of the drawing's one polyline.
std::vector<Point> polyline_of(const std::vector<Listed>& drawn) {
    const std::vector<Listed> polylines = dxf_listing::of(drawn, "*Model_Space", "POLYLINE");
    EXPECT_EQ(polylines.size(), 1u);
    std::vector<Point> vertices;
    if (polylines.size() == 1)
        for (const std::string& value : polylines[0].values) vertices.push_back(point_of(value));
    return vertices;
}

// The curve's size: the largest coordinate of its ends and vertices, at least 1.
double size_of(const std::vector<Point>& vertices) {
    double size = 1.0;
    for (const Point& p : vertices)
        for (double c : p) size = std::max(size, std::fabs(c));
    return size;
}

struct SampledCase {
    const char* what;
    std::int32_t class_code;
    const char* description;
    std::size_t samples;         // vertices of the polyline
    std::vector<Point> corners;  // points the polyline passes through exactly
};

// Each fault that a case caught, and how its numbers were found:
// - the hyperbola's stored parameters are the angles of its points (a / cos t, b tan t): it was
//   drawn between 3 tan(3 tan t) instead of 3 tan t, ends (324.5, -/+74.65) for (209.25, -/+4.67);
// - splines whose knots are not clamped were drawn by extrapolating their first and last spans
//   over the whole knot vector instead of over their valid range (knot 4 to knot n + 1): the
//   order-4 spline of knots 0 to 9 started at (-380, -430) instead of (11.67, 16.67), and the
//   closed uniform cubic (its last three points its first three) missed its own start;
// - a linear spline got one sample interval a knot step and cut its corners: 4 samples instead of
//   8 a step through each corner, and a linear spline of one step became a single line;
// - the piecewise curve of the curves sample was drawn closed, back to (0, -20, 0), its closure
//   code written as 0 by the model builder.
const SampledCase SAMPLED_CASES[] = {
    {"hyperbola", 6, "conic 9 3 hyperbola 200 0 0 5 3 0 -1 1\n", 17, {}},
    {"ellipse arc", 6, "conic 1 4 ellipse 60 0 0 20 10 30 0 3.14159265358979\n", 26, {}},
    {"parabola", 6, "conic 2 6 parabola 0 -40 0 0.1 0 0 -2 2\n", 17, {}},
    {"unclamped cubic spline",
     9,
     "spline 1 2 4 6  0 0 0 1  10 20 0 1  30 20 0 1  40 0 0 1  50 10 0 2  60 0 0 1"
     "  0 1 2 3 4 5 6 7 8 9\n",
     25,
     {}},
    {"closed uniform cubic",
     9,
     "spline 1 2 4 7  0 0 0 1  100 0 0 1  100 100 0 1  0 100 0 1  0 0 0 1  100 0 0 1"
     "  100 100 0 1  0 1 2 3 4 5 6 7 8 9 10\n",
     33,
     {}},
    {"linear spline",
     9,
     "spline 1 2 2 4  0 0 0 1  1 1 0 1  2 0 0 1  3 2 0 1  0 0 .3 .6 1 1\n",
     25,
     {{1, 1, 0}, {2, 0, 0}}},
    {"linear spline of one step", 9, "spline 1 2 2 2  0 0 0 1  4 2 0 1  0 0 1 1\n", 3, {}},
    {"open piecewise curve",
     8,
     "piecewise 3 1 3  0 0 -20 0 1 0 0  1 10 -15 0 1 1 0  2 20 -20 0 1 -1 0\n",
     17,
     {}},
};

TEST(CurveDrawing, SampledCurvesRunOverTheCurveFromItsStartToItsEnd) {
    for (const SampledCase& c : SAMPLED_CASES) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir("curve.");
        if (!built(dir, c.description)) continue;
        program_output run;
        const std::vector<Point> vertices = polyline_of(converted(dir, &run));
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_EQ(vertices.size(), c.samples) << run.out;

        const ModelCurve curve(dir.file("case.mdl"), c.class_code);
        ASSERT_TRUE(curve.usable());
        const double size = size_of(vertices);
        EXPECT_LE(distance(vertices.front(), curve.at(curve.start())), EXACT * size + WRITTEN);
        EXPECT_LE(distance(vertices.back(), curve.at(curve.end())), EXACT * size + WRITTEN);
        for (const Point& p : vertices)
            EXPECT_LE(curve.distance_to(p), ON_CURVE * size + WRITTEN) << p[0] << ", " << p[1];
        for (const Point& corner : c.corners)
            EXPECT_TRUE(std::any_of(
                vertices.begin(), vertices.end(),
                [&](const Point& p) { return distance(p, corner) <= EXACT * size + WRITTEN; }))
                << "corner " << corner[0] << ", " << corner[1];
    }
}

// The piecewise curve's closure code, as the model stores it: 1 open, 2 closed (drawn back to its
// start); any other code is refused with the message that names it, and the rest of the model is
// drawn. The curve is made through the model builder's own routines, which describe open curves
// only, with the code given here.
TEST(CurveDrawing, APiecewiseCurveIsOpenOrClosedByItsClosureCodeAndNothingElse) {
    struct Case {
        std::int32_t closure;
        bool drawn;
        Point last;  // the polyline's end
    };
    const Case cases[] = {
        {1, true, {20, -20, 0}}, {2, true, {0, -20, 0}}, {0, false, {}}, {3, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closure);
        testsupport::TempDir dir("closure.");
        std::vector<described_entity> entities;
        description_error error;
        ASSERT_TRUE(model_description_parse(
            "line 1 1  0 0 0  5 5 0\n"
            "piecewise 3 1 3  0 0 -20 0 1 0 0  1 10 -15 0 1 1 0  2 20 -20 0 1 -1 0\n",
            &entities, &error));
        entities[1].subtype = c.closure;
        model_builder_start();
        ASSERT_EQ(model_build(entities, dir.file("case.mdl"), nullptr), 0);

        program_output run;
        const std::vector<Listed> drawn = converted(dir, &run);
        EXPECT_EQ(dxf_listing::of(drawn, "*Model_Space", "LINE").size(), 1u) << run.out;
        const std::vector<Listed> polylines = dxf_listing::of(drawn, "*Model_Space", "POLYLINE");
        const std::string refusal = "closure code is neither 1 (open) nor 2 (closed)";
        if (!c.drawn) {
            EXPECT_TRUE(polylines.empty());
            EXPECT_NE(run.out.find("(class 8, subclass " + std::to_string(c.closure) + ")"),
                      std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find(refusal), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.out.find(refusal), std::string::npos) << run.out;
        const std::vector<Point> vertices = polyline_of(drawn);
        ASSERT_EQ(vertices.size(), 17u);
        EXPECT_LE(distance(vertices.front(), {0, -20, 0}), EXACT * 20 + WRITTEN);
        EXPECT_LE(distance(vertices.back(), c.last), EXACT * 20 + WRITTEN);
    }
}

// An arc is drawn counter-clockwise from its start angle to its end angle. An arc stored from a
// larger angle to a smaller one runs the other way round, through the angles between them: the
// arc from 270 to 90 degrees is the left half of its circle (it was drawn as the right half).
TEST(CurveDrawing, AnArcIsDrawnOverTheAnglesItRunsThrough) {
    struct Case {
        const char* angles;  // start and end, degrees
        double mid;          // an angle of the curve between its ends
    };
    const Case cases[] = {
        {"270 90", 180}, {"90 270", 180}, {"30 120", 75}, {"120 30", 75}, {"-90 90", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angles);
        testsupport::TempDir dir("arc.");
        if (!built(dir, std::string("arc 1 1  5 -3 0  10  ") + c.angles + "\n")) continue;
        program_output run;
        const std::vector<Listed> drawn = converted(dir, &run);
        const std::vector<Listed> arcs = dxf_listing::of(drawn, "*Model_Space", "ARC");
        ASSERT_EQ(arcs.size(), 1u) << run.out;
        double start = 0.0, end = 0.0;
        ASSERT_EQ(std::sscanf(arcs[0].values.at(2).c_str(), "%lf", &start), 1);
        ASSERT_EQ(std::sscanf(arcs[0].values.at(3).c_str(), "%lf", &end), 1);

        const ModelCurve curve(dir.file("case.mdl"), 5);
        ASSERT_TRUE(curve.usable());
        const auto on_drawn_arc = [&](const Point& p) {
            const double degrees = std::atan2(p[1] + 3, p[0] - 5) * 180 / M_PI;
            const double from_start = std::fmod(degrees - start + 720, 360);
            return from_start <= std::fmod(end - start + 720, 360) + 1e-9;
        };
        const double mid = c.mid * M_PI / 180;
        EXPECT_TRUE(on_drawn_arc(curve.at(mid))) << "the curve's point at " << c.mid;
        const auto drawn_end = [&](double degrees) {
            const double a = degrees * M_PI / 180;
            return Point{5 + 10 * std::cos(a), -3 + 10 * std::sin(a), 0};
        };
        const Point ends[2] = {curve.at(curve.start()), curve.at(curve.end())};
        const Point drawn_ends[2] = {drawn_end(start), drawn_end(end)};
        const bool same =
            distance(ends[0], drawn_ends[0]) < 1e-9 && distance(ends[1], drawn_ends[1]) < 1e-9;
        const bool swapped =
            distance(ends[0], drawn_ends[1]) < 1e-9 && distance(ends[1], drawn_ends[0]) < 1e-9;
        EXPECT_TRUE(same || swapped) << start << " to " << end;
    }
}

}  // namespace

// The built program on the hole features sample (samples/holes.model: a plate drilled by a
// counterbored hole and a hole with a cone tip, each made by the creation handler of its body
// definition and cut from the plate by the result-body rebuild). The drawing passes the
// independent reader's audit, and the plate's faces show each hole's surfaces where its geometry
// puts them: points of the counterbore's and the holes' cylinders at their radii from the axis
// over their depths, and points of the cone tips inside the radius below the holes' depths, down
// to the tip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/sample_drawing.h"

namespace fs = std::filesystem;

namespace {

constexpr double ROUNDING = 1e-6;

struct Point {
    double x, y, z;
};

// The points of the plate's faces (layer 1) in the drawing.
std::vector<Point> plate_points(const std::vector<dxf_listing::Listed>& listed) {
    std::vector<Point> points;
    for (const dxf_listing::Listed& entity : listed) {
        if (entity.type != "POLYLINE" || !entity.in("*Model_Space") || entity.layer != "1")
            continue;
        for (const std::string& value : entity.values) {
            Point p{};
            if (std::sscanf(value.c_str(), "%lf,%lf,%lf", &p.x, &p.y, &p.z) == 3)
                points.push_back(p);
        }
    }
    return points;
}

TEST(HoleFeatureDrawing, TheHolesSurfacesLieAtTheirRadiiAndDepths) {
    testsupport::TempDir dir("holes.");
    program_output run;
    int audit = -1;
    const std::vector<dxf_listing::Listed> listed =
        sample_drawing::converted("holes", dir, &run, &audit);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(audit, 0);
    const std::vector<Point> points = plate_points(listed);
    ASSERT_FALSE(points.empty());

    // The top face is at z 20; a hole goes down its axis from there.
    const double tip_drop_per_radius = 1.0 / std::tan(118.0 / 2 * 3.141592653589793 / 180);
    const struct {
        const char* what;
        double cx, cy;
        double radius;
        double top, bottom;  // the z range of the cylinder
        bool cone_below;     // a cone tip below the bottom
    } surfaces[] = {
        {"counterbore", 15, 15, 4.5, 16, 20, false},
        {"counterbored hole", 15, 15, 2.5, 4, 16, true},
        {"cone-tip hole", 45, 15, 3.0, 8, 20, true},
    };
    for (const auto& s : surfaces) {
        SCOPED_TRACE(s.what);
        int on_cylinder = 0, on_cone = 0, beyond = 0;
        double lowest = 1e9;
        for (const Point& p : points) {
            const double r = std::hypot(p.x - s.cx, p.y - s.cy);
            if (std::fabs(r - s.radius) < ROUNDING && p.z > s.top - ROUNDING &&
                p.z < s.bottom + ROUNDING)
                ++on_cylinder;
            if (!s.cone_below || r > s.radius + ROUNDING || p.z > s.top + ROUNDING) continue;
            if (p.z < s.top - ROUNDING) {
                // On the cone: as far below the hole's bottom as its radius allows.
                const double expected = s.top - (s.radius - r) * tip_drop_per_radius;
                if (std::fabs(p.z - expected) < 1e-4)
                    ++on_cone;
                else
                    ++beyond;
            }
            lowest = std::min(lowest, p.z);
        }
        EXPECT_GE(on_cylinder, 4);
        if (s.cone_below) {
            EXPECT_GE(on_cone, 2);
            EXPECT_EQ(beyond, 0);
            EXPECT_NEAR(lowest, s.top - s.radius * tip_drop_per_radius, 1e-4);
        }
    }
}

}  // namespace

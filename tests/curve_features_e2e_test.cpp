// The built program on the curve features sample (samples/sweeps.model: an L-shaped profile swept
// upwards on layer 1, a rectangle turned a quarter about an axis on layer 2, both made by the
// curve features' creation handler in the model builder). Each body comes into the drawing as its
// faces (with the demonstration's parameters, which write solids as their faces), the drawing
// passes the independent reader's audit, and the faces of each body fill the box its motion
// sweeps: every vertex inside it, its corners reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/sample_drawing.h"

namespace fs = std::filesystem;

namespace {


// A rounding allowance for the drawing's numbers; the turned body's faces are meshes of their
// surfaces' points, which reach the box's corners exactly at the ends of the turn.
constexpr double ROUNDING = 1e-6;

using Box = std::array<double, 6>;

TEST(CurveFeatureDrawing, SweptAndTurnedProfilesDrawTheirFacesInTheirBoxes) {
    testsupport::TempDir dir("sweeps.");
    program_output run;
    int audit = -1;
    const std::vector<dxf_listing::Listed> listed =
        sample_drawing::converted("sweeps", dir, &run, &audit);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(audit, 0);

    const double far = std::numeric_limits<double>::infinity();
    std::map<std::string, Box> boxes;
    std::map<std::string, int> faces;
    for (const dxf_listing::Listed& entity : listed) {
        if (entity.type != "POLYLINE" || !entity.in("*Model_Space")) continue;
        ++faces[entity.layer];
        Box& box =
            boxes.try_emplace(entity.layer, Box{far, far, far, -far, -far, -far}).first->second;
        for (const std::string& value : entity.values) {
            double p[3];
            if (std::sscanf(value.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) != 3) continue;
            for (int k = 0; k < 3; ++k) {
                box[k] = std::min(box[k], p[k]);
                box[3 + k] = std::max(box[3 + k], p[k]);
            }
        }
    }
    const struct {
        const char* layer;
        int faces;  // the sides of the profile and its two ends
        Box box;
    } bodies[] = {
        {"1", 8, {0, 0, 0, 30, 25, 15}},
        {"2", 6, {60, 0, -20, 80, 20, 0}},
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.layer);
        EXPECT_EQ(faces[body.layer], body.faces);
        ASSERT_EQ(boxes.count(body.layer), 1u);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(boxes[body.layer][k], body.box[k], ROUNDING) << k;
    }
}

}  // namespace

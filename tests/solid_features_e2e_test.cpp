// The built program on the solid features sample (samples/features.model: one solid feature of
// each kind, made over named curves by the creation handler of solid features in the model
// builder). Each body comes into the drawing as its faces (with the demonstration's parameters,
// which write solids as their faces), the drawing passes the independent reader's audit, each body
// has the faces the kernel made, and every vertex lies where the feature's geometry puts it: in
// the box its motion sweeps, on the radii of a turn or a tube, the thin wall's inner faces inside
// its outer ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/sample_drawing.h"

namespace fs = std::filesystem;

namespace {

// A rounding allowance for the drawing's numbers; the faces are meshes of their surfaces' points.
constexpr double ROUNDING = 1e-6;

using Point = std::array<double, 3>;
using Box = std::array<double, 6>;
using Face = std::vector<Point>;

// The faces of each layer's body, each as the points of its mesh.
std::map<std::string, std::vector<Face>> faces_by_layer(
    const std::vector<dxf_listing::Listed>& all) {
    std::map<std::string, std::vector<Face>> faces;
    for (const dxf_listing::Listed& entity : all) {
        if (entity.type != "POLYLINE" || !entity.in("*Model_Space")) continue;
        Face face;
        for (const std::string& value : entity.values) {
            Point p{};
            if (std::sscanf(value.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) == 3)
                face.push_back(p);
        }
        faces[entity.layer].push_back(face);
    }
    return faces;
}

Box box_of(const std::vector<Face>& faces) {
    const double far = std::numeric_limits<double>::infinity();
    Box box{far, far, far, -far, -far, -far};
    for (const Face& face : faces)
        for (const Point& p : face)
            for (int k = 0; k < 3; ++k) {
                box[k] = std::min(box[k], p[k]);
                box[3 + k] = std::max(box[3 + k], p[k]);
            }
    return box;
}

void expect_box(const Box& got, const Box& wanted, const char* what) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], wanted[k], ROUNDING) << what << " " << k;
}

// The distance of a point from the line through `at` along the unit axis.
double radius_about(const Point& p, const Point& at, const Point& axis) {
    const Point d{p[0] - at[0], p[1] - at[1], p[2] - at[2]};
    const double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    return std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along));
}

// A face drawn as the mesh of a curved surface; a planar face is drawn as the four corners of its
// box in its plane.
bool curved(const Face& face) {
    return face.size() > 4;
}

// Every vertex of the curved faces lies between the two radii about the axis; both radii are
// reached.
void expect_radii(const std::vector<Face>& faces, const Point& at, const Point& axis, double inner,
                  double outer, const char* what) {
    double least = std::numeric_limits<double>::infinity(), most = 0.0;
    for (const Face& face : faces)
        for (const Point& p : face) {
            if (!curved(face)) break;
            const double r = radius_about(p, at, axis);
            least = std::min(least, r);
            most = std::max(most, r);
        }
    EXPECT_NEAR(least, inner, ROUNDING) << what;
    EXPECT_NEAR(most, outer, ROUNDING) << what;
}

class SolidFeatureDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::TempDir dir("features.");
        program_output run;
        faces_ = faces_by_layer(sample_drawing::converted("features", dir, &run, &audit_));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    static int audit_;
    static std::map<std::string, std::vector<Face>> faces_;
};
int SolidFeatureDrawing::audit_ = -1;
std::map<std::string, std::vector<Face>> SolidFeatureDrawing::faces_;

// The audit passes and each body has the faces the kernel made of its feature: the sides of its
// profile and its two caps; the thin wall its outer and inner sides; the tube its two cylinders
// and two rings; the edged block its six sides, the blend's face and the chamfer's.
TEST_F(SolidFeatureDrawing, EachBodyHasTheFacesTheKernelMade) {
    EXPECT_EQ(audit_, 0);
    const struct {
        const char* layer;
        std::size_t faces;
    } bodies[] = {{"1", 6}, {"2", 10}, {"3", 6}, {"4", 10}, {"5", 4}, {"6", 6}, {"7", 6}, {"8", 8}};
    for (const auto& body : bodies) EXPECT_EQ(faces_[body.layer].size(), body.faces) << body.layer;
}

// The swept block, the wall and the post fill the boxes their sweeps reach: the wall 2 outside
// its profile, the post from its profile at z = -30 up to the block's bottom face at z = 0 and on
// by the block's diagonal. The wall's inner sides lie on the profile, its outer ones 2 outside,
// and nothing of it lies inside the profile.
TEST_F(SolidFeatureDrawing, SweptBodiesFillTheBoxesTheirSweepsReach) {
    expect_box(box_of(faces_["1"]), {0, 0, 0, 40, 20, 10}, "block");
    expect_box(box_of(faces_["2"]), {58, -2, 0, 102, 22, 10}, "wall");
    const double diagonal = std::sqrt(40.0 * 40 + 20 * 20 + 10 * 10);
    expect_box(box_of(faces_["6"]), {10, 5, -30, 20, 15, diagonal}, "post");

    int inner = 0, outer = 0;
    for (const Face& face : faces_["2"]) {
        const Box side = box_of({face});
        if (side[5] - side[2] < ROUNDING) continue;  // a cap
        const bool on_profile = side[0] >= 60 - ROUNDING && side[3] <= 100 + ROUNDING &&
                                side[1] >= -ROUNDING && side[4] <= 20 + ROUNDING;
        (on_profile ? inner : outer)++;
        for (const Point& p : face)
            EXPECT_FALSE(p[0] > 60 + ROUNDING && p[0] < 100 - ROUNDING && p[1] > ROUNDING &&
                         p[1] < 20 - ROUNDING)
                << "a wall vertex inside the profile";
    }
    EXPECT_EQ(inner, 4);
    EXPECT_EQ(outer, 4);
}

// The tapered square keeps its base and leans its sides in by 5 degrees: its top is the square
// taken in by 10 tan 5 on every side.
TEST_F(SolidFeatureDrawing, TheTaperedSweepNarrowsToItsTop) {
    expect_box(box_of(faces_["7"]), {120, 0, 0, 130, 10, 10}, "tapered");
    const double in = 10 * std::tan(5 * std::numbers::pi / 180);
    std::vector<Face> top;
    for (const Face& face : faces_["7"])
        if (const Box b = box_of({face}); b[2] > 10 - ROUNDING) top.push_back(face);
    ASSERT_EQ(top.size(), 1u);
    expect_box(box_of(top), {120 + in, in, 10, 130 - in, 10 - in, 10}, "top");
}

// The turned rectangle's curved faces lie on radii 5 and 10 of its axis, the whole 0 to 8 high on
// one side of the plane it started in (half a turn); the bent square's curved faces lie between
// radii 19 and 21 of the arc's axis, the tube's on its two radii about the rail; each body fills
// the box its motion sweeps.
TEST_F(SolidFeatureDrawing, TurnedAndPathBodiesLieOnTheirRadii) {
    const std::vector<Face>& ring = faces_["3"];
    expect_radii(ring, {0, 50, 0}, {0, 0, 1}, 5, 10, "ring");
    const Box ring_box = box_of(ring);
    EXPECT_TRUE(ring_box[1] > 50 - ROUNDING || ring_box[4] < 50 + ROUNDING)
        << "half a turn stays on one side of the plane y = 50";
    if (ring_box[1] > 50 - ROUNDING)
        expect_box(ring_box, {-10, 50, 0, 10, 60, 8}, "ring");
    else
        expect_box(ring_box, {-10, 40, 0, 10, 50, 8}, "ring");

    expect_box(box_of(faces_["4"]), {0, 79, -1, 31, 100, 1}, "bent");
    std::vector<Face> bend;
    for (const Face& face : faces_["4"])
        if (const Box b = box_of({face}); b[0] > 10 - ROUNDING && curved(face))
            bend.push_back(face);
    ASSERT_FALSE(bend.empty());
    for (const Face& face : bend)
        for (const Point& p : face) {
            const double r = radius_about(p, {10, 100, 0}, {0, 0, 1});
            EXPECT_GE(r, 19 - ROUNDING);
            EXPECT_LE(r, 21 + ROUNDING);
        }

    const std::vector<Face>& tube = faces_["5"];
    expect_radii(tube, {0, 140, 0}, {1, 0, 0}, 1.5, 3, "tube");
    expect_box(box_of(tube), {0, 137, -3, 20, 143, 3}, "tube");
}

// The edged block's blend: its curved face's mesh lies on radius 3 about the axis 3 in from the
// rounded edge, over the block's height, and the sides it joins stop 3 short of the corner; the
// chamfer's face runs from 2 along one side to 2 along the other.
TEST_F(SolidFeatureDrawing, TheBlendAndTheChamferLieWhereTheirSizesPutThem) {
    const std::vector<Face>& faces = faces_["8"];
    expect_box(box_of(faces), {0, -40, 0, 30, -20, 10}, "edged block");
    std::vector<Face> blend, chamfer;
    for (const Face& face : faces) {
        const Box b = box_of({face});
        if (curved(face)) blend.push_back(face);
        if (!curved(face) && b[0] > 28 - ROUNDING && b[4] > -22 - ROUNDING &&
            b[3] - b[0] > ROUNDING && b[4] - b[1] > ROUNDING)
            chamfer.push_back(face);
    }
    ASSERT_EQ(blend.size(), 1u);
    expect_radii(blend, {3, -37, 0}, {0, 0, 1}, 3, 3, "blend");
    expect_box(box_of(blend), {0, -40, 0, 3, -37, 10}, "blend");
    ASSERT_EQ(chamfer.size(), 1u);
    expect_box(box_of(chamfer), {28, -22, 0, 30, -20, 10}, "chamfer");
}

// The part's two features were made at the origin and moved by the part transform: the block's
// mesh fills the turned and moved box, the cylinder's lies on radius 3 about the moved axis.
TEST_F(SolidFeatureDrawing, APartsFeaturesAreDrawnWhereThePartWasMoved) {
    expect_box(box_of(faces_["9"]), {-70, 0, 0, -60, 20, 5}, "moved block");
    const std::vector<Face>& cylinder = faces_["10"];
    const Box around = box_of(cylinder);
    EXPECT_NEAR(around[2], 5, ROUNDING);
    EXPECT_NEAR(around[5], 13, ROUNDING);
    std::vector<Face> side;
    for (const Face& face : cylinder)
        if (curved(face)) side.push_back(face);
    ASSERT_FALSE(side.empty());
    expect_radii(side, {-65, 5, 0}, {0, 0, 1}, 3, 3, "moved cylinder");
}

}  // namespace

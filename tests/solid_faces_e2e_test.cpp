// The built program on the solids sample (samples/solids.model: a block, a standing cylinder, a
// B-spline sheet and a body swept from a B-spline sheet) with solids written as their faces: each
// face comes into the drawing as a mesh of its surface's points, the drawing passes the
// independent reader's audit, and every mesh vertex lies on a surface of the model's bodies
// within the export tolerance, as the kernel measures it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "access/compound.h"
#include "services/kernel/kernel.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_data.h"
#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path samples = fs::path(MDDXF_BINARY_DIR) / "samples";

// The tolerance the faces' B-spline forms keep to (the export tolerance of a millimetre model
// without a tolerance parameter), and a rounding allowance for the drawing's numbers.
constexpr double TOLERANCE = 0.001;
constexpr double ROUNDING = 1e-9;

using Point = std::array<double, 3>;

std::vector<Point> vertices_of(const dxf_listing::Listed& entity) {
    std::vector<Point> points;
    for (const std::string& value : entity.values) {
        Point p{};
        if (std::sscanf(value.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) == 3)
            points.push_back(p);
    }
    return points;
}

// The surfaces of every face of the model's bodies.
std::vector<std::int32_t> face_surfaces() {
    std::vector<std::int32_t> surfaces;
    entity_tag entity = 0;
    for (model_entity_next(&entity, MODEL_KIND_COMPOUND); entity != 0;
         model_entity_next(&entity, MODEL_KIND_COMPOUND)) {
        std::int32_t face = face_kernel_tag(&entity);
        if (face == 0) continue;
        std::int32_t surface = 0, sense = 0, error = 0;
        kernel_geometry_of(&face, &surface, &sense, &error);
        if (error == 0) surfaces.push_back(surface);
    }
    return surfaces;
}

// The distance from the point to the nearest of the surfaces, projected by the kernel.
double distance_to(const Point& point, const std::vector<std::int32_t>& surfaces) {
    double nearest = std::numeric_limits<double>::infinity();
    for (std::int32_t surface : surfaces) {
        const std::int32_t no_limits = 0;
        std::int32_t hits = 0, points = 0, parameters = 0, error = 0;
        double parameter = 0.0, foot[3] = {};
        kernel_entry_021(point.data(), &surface, &no_limits, nullptr, nullptr, nullptr, &hits,
                         &points, &parameters, &parameter, foot, &error);
        if (error != 0) continue;
        for (std::int32_t list : {hits, points, parameters}) {
            std::int32_t ignored = 0;
            if (list != 0) kernel_delete_a(&list, &ignored);
        }
        nearest = std::min(nearest,
                           std::hypot(point[0] - foot[0], point[1] - foot[1], point[2] - foot[2]));
    }
    return nearest;
}

TEST(SolidFaces, TheSamplesFacesAreDrawnAsMeshesOnTheirSurfaces) {
    testsupport::TempDir dir("solidfaces.");
    const fs::path model = dir.file("solids.mdl");
    fs::copy_file(samples / "solids.mdl", model);
    const fs::path parameters = dir.file("run.par");
    std::ofstream(parameters) << "solid_output=surfaces\nsurface_mode=0\n";
    const program_output run =
        program_run({{"M=convert", "D=" + parameters.string(), model.string()},
                     dir.file(""),
                     {{"MDDXF_HOME", home.string()}}});
    const std::string printed = run.out + run.err;
    ASSERT_EQ(run.status, 0) << printed;
    EXPECT_EQ(printed.find("does not pass its check"), std::string::npos) << printed;

    int audit = -1;
    const std::vector<dxf_listing::Listed> drawn =
        dxf_listing::read_back(dir.file("solids.dxf"), &audit);
    ASSERT_EQ(audit, 0) << "the reader's audit finds the drawing clean";
    // Meshes are polylines of at least four vertices (two-vertex polylines are edge curves).
    std::vector<std::vector<Point>> meshes;
    for (const dxf_listing::Listed& entity : drawn) {
        std::vector<Point> points = vertices_of(entity);
        if (entity.type == "3DFACE" || (entity.type == "POLYLINE" && points.size() >= 4))
            meshes.push_back(std::move(points));
    }
    // The block's six faces, the cylinder's three, the sheet's one and the swept body's faces.
    ASSERT_GE(meshes.size(), 11u) << printed;

    model_data_start();
    std::int32_t handle = 0;
    model_status_list list;
    ASSERT_EQ(input_model_open(model.c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    const std::vector<std::int32_t> surfaces = face_surfaces();
    ASSERT_GE(surfaces.size(), 11u);
    std::size_t vertices = 0;
    for (const std::vector<Point>& mesh : meshes) {
        for (const Point& p : mesh) {
            ++vertices;
            EXPECT_LE(distance_to(p, surfaces), TOLERANCE + ROUNDING)
                << p[0] << ", " << p[1] << ", " << p[2];
        }
    }
    EXPECT_GT(vertices, 100u);
    input_model_close();
}

}  // namespace

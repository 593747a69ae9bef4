// The built program on the solids sample (samples/solids.model: a block on layer 1, a standing
// cylinder on layer 2, a B-spline sheet on layer 3 and a body swept from a B-spline sheet on layer
// 4). With solids written as their faces each face comes into the drawing as a mesh of its
// surface's points, the drawing passes the independent reader's audit, and every mesh vertex lies
// on a surface of the model's bodies within the export tolerance, as the kernel measures it. In
// facet mode the solids come as their facets, each within the chord tolerance of the surfaces.
// Every setting of the solid output draws what it stands for, each body on its own layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "services/kernel/kernel.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_data.h"
#include "startup/startup.h"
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

// The surfaces of every face of the model's bodies; with a layer, of the faces of the body on
// that layer only.
std::vector<std::int32_t> face_surfaces(std::int32_t layer = 0) {
    std::vector<std::int32_t> surfaces;
    entity_tag entity = 0;
    for (model_entity_next(&entity, CLASS_COMPOUND.value); entity != 0;
         model_entity_next(&entity, CLASS_COMPOUND.value)) {
        std::int32_t face = face_kernel_tag(&entity);
        if (face == 0 || (layer != 0 && model_entity_layer(&entity) != layer)) continue;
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

// The solid output settings of the facet runs: facets within 0.2 of their faces, their sides
// turning by at most half a radian.
constexpr double CHORD = 0.2;
constexpr const char* FACET_SETTINGS = "facet_opt24_v1 0.2\nfacet_opt29_v1 0.5\n";

// The solids sample converted with the parameters (and the solid output settings) given, read back
// by the independent reader.
std::vector<dxf_listing::Listed> solids_drawn(const testsupport::TempDir& dir,
                                              const std::string& parameters) {
    const fs::path model = dir.file("solids.mdl");
    if (!fs::exists(model)) fs::copy_file(samples / "solids.mdl", model);
    std::ofstream(dir.file("facets.set")) << FACET_SETTINGS;
    const fs::path file = dir.file("run.par");
    std::ofstream(file) << parameters << "solid_settings=" << dir.file("facets.set") << "\n";
    const program_output run = program_run({{"M=convert", "D=" + file.string(), model.string()},
                                            dir.file(""),
                                            {{"MDDXF_HOME", home.string()}}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    int audit = -1;
    std::vector<dxf_listing::Listed> drawn = dxf_listing::read_back(dir.file("solids.dxf"), &audit);
    EXPECT_EQ(audit, 0);
    return drawn;
}

// The drawn entities by kind and layer ("MESH 2": the polyline meshes on layer 2).
std::map<std::string, int> kinds_of(const std::vector<dxf_listing::Listed>& drawn) {
    std::map<std::string, int> kinds;
    for (const dxf_listing::Listed& entity : drawn) {
        if (!entity.in("*Model_Space")) continue;
        const bool mesh = entity.type == "POLYLINE" && vertices_of(entity).size() >= 4;
        ++kinds[(mesh ? std::string("MESH") : entity.type) + " " + entity.layer];
    }
    return kinds;
}

// Each setting of the solid output (none, facets, surfaces, edges) and of the facet mode, by the
// kinds of entities it draws on each body's layer. A count of -1 asks for some. Faults caught:
// every setting gave one drawing, the faces of the solids met on the model's walk, all of them on
// layer 1 (the layer of none of the bodies but the block); no facet was ever drawn; the swept
// solid's two sides at the ends of its sheet's u were drawn as single lines (1 x 2 meshes).
TEST(SolidFaces, EachSolidOutputAndFacetModeDrawsWhatItStandsFor) {
    using Kinds = std::map<std::string, int>;
    const Kinds faces = {
        {"MESH 1", 6}, {"LINE 1", 24}, {"MESH 2", 3}, {"CIRCLE 2", 2}, {"MESH 4", 6}};
    Kinds faces_and_sheet = faces;
    faces_and_sheet["MESH 3"] = 1;
    const Kinds facets = {{"3DFACE 1", 12}, {"3DFACE 2", -1}, {"3DFACE 4", -1}};
    Kinds facets_and_sheet = facets;
    facets_and_sheet["MESH 3"] = 1;
    Kinds both = faces_and_sheet;
    both.insert(facets.begin(), facets.end());
    struct Case {
        const char* parameters;
        Kinds drawn;
    };
    const Case cases[] = {
        {"solid_output=none\n", {}},
        {"solid_output=facets\n", {}},
        {"solid_output=edges\n", {}},
        {"solid_output=surfaces\n", faces},
        {"solid_output=surfaces\nsurface_mode=0\n", faces_and_sheet},
        {"facet_mode=1\n", facets},
        {"facet_mode=2\nsurface_mode=0\n", facets_and_sheet},
        {"solid_output=facets\nfacet_mode=1\n", facets},
        {"solid_output=surfaces\nsurface_mode=0\nfacet_mode=1\n", both},
    };
    testsupport::TempDir dir("solidkinds.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Kinds found = kinds_of(solids_drawn(dir, c.parameters));
        for (auto& [kind, count] : found)
            if (c.drawn.count(kind) != 0 && c.drawn.at(kind) == -1 && count > 0) count = -1;
        EXPECT_EQ(found, c.drawn);
    }
}

// In facet mode every facet lies on the surfaces of the solid it comes from (the body on the
// facet's layer) within the chord tolerance: its corners and its middle.
TEST(SolidFaces, FacetsLieOnTheSolidsWithinTheChordTolerance) {
    testsupport::TempDir dir("solidfacets.");
    const std::vector<dxf_listing::Listed> drawn = solids_drawn(dir, "facet_mode=1\n");

    model_data_start();
    std::int32_t handle = 0;
    model_status_list list;
    ASSERT_EQ(input_model_open(dir.file("solids.mdl").c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    std::map<std::string, std::vector<std::int32_t>> surfaces;
    for (const char* layer : {"1", "2", "4"}) surfaces[layer] = face_surfaces(std::stoi(layer));
    std::size_t faces = 0;
    for (const dxf_listing::Listed& entity : dxf_listing::of(drawn, "*Model_Space", "3DFACE")) {
        const std::vector<Point> corners = vertices_of(entity);
        ASSERT_EQ(corners.size(), 4u);
        const auto body = surfaces.find(entity.layer);
        ASSERT_NE(body, surfaces.end()) << "a facet on layer " << entity.layer;
        Point middle{};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < 3; ++i) middle[i] += corners[k][i] / 3;
        for (const Point& p : {corners[0], corners[1], corners[2], middle})
            EXPECT_LE(distance_to(p, body->second), CHORD + ROUNDING)
                << p[0] << ", " << p[1] << ", " << p[2];
        ++faces;
    }
    EXPECT_GT(faces, 12u);
    input_model_close();
}

}  // namespace

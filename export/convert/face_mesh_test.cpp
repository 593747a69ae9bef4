// Kernel faces drawn as meshes: grid sizes by surface class, planar faces with their edges, faces
// without a mesh, and a face resolved twice.
#include <gtest/gtest.h>

#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/face_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/resolve.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/derived.h"
#include "runtime/heap.h"

namespace {

using neutral_fixture::elements;
using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::IDENTITY;
using neutral_fixture::list_of_class;
using neutral_fixture::PI;
using neutral_fixture::put;

neutral_entity* face_on(neutral_entity* geometry, neutral_param_range u, neutral_param_range v) {
    neutral_entity* face = entity_in(1, 710);
    put<neutral_entity*>(face, nattr_geometry_ref, {geometry});
    put<neutral_param_range>(face, nattr_param_ranges, {u, v});
    return face;
}

neutral_entity* marked(neutral_entity* entity) {
    EXPECT_EQ(neutral_entity_set_mark(entity, 2), NEUTRAL_OK);
    return entity;
}

neutral_entity* point_curve(neutral_point p) {
    neutral_entity* point = marked(entity_in(1, 20));
    put<neutral_point>(point, nattr_points, {p});
    return point;
}

neutral_mesh_header header_of(const neutral_entity* mesh) {
    return get<neutral_mesh_header>(mesh, nattr_mesh_header, 1);
}

class FaceMesh : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    }
};

TEST_F(FaceMesh, LinearBsplineFaceOfOneSpanIsTwoByTwo) {
    neutral_entity* sheet = marked(entity_in(1, 430));
    put<neutral_surface_header>(sheet, nattr_surface_header, {{2, 2, 2, 2}});
    put<double>(sheet, nattr_knots_u, {0, 0, 1, 1});
    put<double>(sheet, nattr_knots_v, {0, 0, 1, 1});
    put<neutral_control_point>(sheet, nattr_control_points,
                               {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 3, 0, 1}, {2, 3, 1, 1}});
    neutral_entity* face = face_on(sheet, {0, 1}, {0, 1});
    neutral_entity* mesh = nullptr;
    ASSERT_EQ(resolve_kernel_face(face, 0, 0, IDENTITY, 2, &mesh), 0);
    ASSERT_NE(mesh, nullptr);
    const neutral_mesh_header header = header_of(mesh);
    EXPECT_EQ(header.sixteen, 16);
    EXPECT_EQ(header.nu, 2);
    EXPECT_EQ(header.nv, 2);
    // Rows of constant u follow each other: (0,0), (0,1), (1,0), (1,1).
    const auto points = elements<neutral_point>(mesh, nattr_points);
    ASSERT_EQ(points.size(), 4u);
    const double expected[4][3] = {{0, 0, 0}, {0, 3, 0}, {2, 0, 0}, {2, 3, 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(points[k].x, expected[k][0]);
        EXPECT_DOUBLE_EQ(points[k].y, expected[k][1]);
        EXPECT_DOUBLE_EQ(points[k].z, expected[k][2]);
    }
}

TEST_F(FaceMesh, FaceResolvedTwiceUnderTwoPlacementsGivesTheSameMesh) {
    // A surface of class 420 (a point turned about z) once made the resolution exchange the
    // face's ranges and re-class the geometry in place, so a second resolution of the same face
    // (a placed model drawn twice) sampled other parameters. The handler now works on copies.
    neutral_entity* torus = marked(entity_in(1, 420));
    put<neutral_entity*>(torus, nattr_sub_entities, {point_curve({2, 0, 0})});
    put<neutral_point>(torus, nattr_points, {{0, 0, 0}, {0, 0, 1}});
    put<double>(torus, nattr_radius, {2.0, 1.0});
    neutral_entity* face = face_on(torus, {0, PI}, {0, 1});
    const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};

    neutral_entity* first = nullptr;
    neutral_entity* second = nullptr;
    ASSERT_EQ(resolve_kernel_face(face, 1, 0, IDENTITY, 2, &first), 0);
    ASSERT_EQ(resolve_kernel_face(face, 1, 0, moved, 2, &second), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(header_of(first).nu, header_of(second).nu);
    EXPECT_EQ(header_of(first).nv, header_of(second).nv);
    const auto a = elements<neutral_point>(first, nattr_points);
    const auto b = elements<neutral_point>(second, nattr_points);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_DOUBLE_EQ(b[k].x, a[k].x + 10);
        EXPECT_DOUBLE_EQ(b[k].y, a[k].y + 20);
        EXPECT_DOUBLE_EQ(b[k].z, a[k].z + 30);
    }
    // The points lie on the circle of radius 2, and the face and its geometry are as they were.
    for (const neutral_point& p : a) EXPECT_NEAR(p.x * p.x + p.y * p.y, 4.0, 1e-12);
    EXPECT_EQ(neutral_fixture::class_of(torus), 420);
    const neutral_param_range u = get<neutral_param_range>(face, nattr_param_ranges, 1);
    EXPECT_EQ(u.end, PI);
}

TEST_F(FaceMesh, PlanarFacePassesItsEdgesOn) {
    neutral_entity* plane = marked(entity_in(1, 220));
    put<neutral_point>(plane, nattr_points,
                       {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    neutral_entity* face = face_on(plane, {0, 1}, {0, 1});
    ASSERT_EQ(neutral_entity_set_mark(face, 2), NEUTRAL_OK);  // resolved by the test itself

    // Without edges: the mesh of the four corners, status 0.
    neutral_entity* mesh = nullptr;
    ASSERT_EQ(resolve_kernel_face(face, 0, 0, IDENTITY, 2, &mesh), 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(neutral_fixture::class_of(mesh), 401);
    const auto corners = elements<neutral_point>(mesh, nattr_points);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[1].y, 1.0);  // (u low, v high) second: rows of constant u
    EXPECT_EQ(corners[2].x, 1.0);

    // With edges: the output of the last edge curve is the handler's.
    neutral_entity* first_edge = marked(entity_in(1, 30));
    put<neutral_point>(first_edge, nattr_points, {{0, 0, 0}, {1, 0, 0}});
    neutral_entity* last_edge = marked(entity_in(1, 30));
    put<neutral_point>(last_edge, nattr_points, {{1, 0, 0}, {1, 1, 0}});
    neutral_entity* loop = marked(entity_in(1, 720));
    put<neutral_target_ref>(loop, nattr_target_refs, {{first_edge, 0, 1}, {last_edge, 0, 1}});
    put<neutral_entity*>(face, nattr_edge_refs, {loop});
    neutral_entity* kept = nullptr;
    derived_registrations_extra_set(nullptr);
    ASSERT_EQ(derived_pass_run("planar"), NEUTRAL_OK);  // builds the handler table
    ASSERT_EQ(resolve_kernel_face(face, 1, 0, IDENTITY, 2, &kept), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(neutral_fixture::class_of(kept), 30);
    EXPECT_EQ(get<neutral_point>(kept, nattr_points, 2).y, 1.0);
}

TEST_F(FaceMesh, GridSizesAndFacesWithoutAMesh) {
    // Two point curves ruled together: one sample each, so a single row of two points.
    neutral_entity* ruled = marked(entity_in(1, 210));
    put<neutral_entity*>(ruled, nattr_sub_entities,
                         {point_curve({0, 0, 0}), point_curve({0, 0, 5})});
    neutral_entity* mesh = nullptr;
    ASSERT_EQ(resolve_kernel_face(face_on(ruled, {0, 1}, {0, 1}), 0, 0, IDENTITY, 2, &mesh), 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(header_of(mesh).nu, 1);
    EXPECT_EQ(header_of(mesh).nv, 2);
    EXPECT_EQ(get<neutral_point>(mesh, nattr_points, 2).z, 5.0);

    // Geometry classes without a sub-handler, or without an evaluator, draw nothing.
    for (std::int32_t class_number : {650, 2760, 240}) {
        neutral_entity* geometry = marked(entity_in(1, class_number));
        neutral_entity* none = reinterpret_cast<neutral_entity*>(1);
        EXPECT_EQ(resolve_kernel_face(face_on(geometry, {0, 1}, {0, 1}), 0, 0, IDENTITY, 2, &none),
                  0)
            << class_number;
        EXPECT_EQ(none, nullptr) << class_number;
    }
    EXPECT_EQ(list_of_class(2, 401).size(), 1u);
}

}  // namespace

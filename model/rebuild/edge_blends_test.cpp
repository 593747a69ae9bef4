// Edge blends and chamfers of blocks on the real kernel: the blend's face measured against its
// radius, constant and variable blends told apart by their faces, the codes of the refusals, and
// chamfers measured by the volume they cut and the corner they leave.
#include "model/rebuild/edge_blends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/blend_sets.h"

namespace {

constexpr double ORIGIN[3] = {0, 0, 0};
constexpr double UP[3] = {0, 0, 10};  // the vertical edge of the block at the origin

class EdgeBlends : public nodes_test::CurrentModel {
protected:
    void TearDown() override { blend_sets_clear(); }

    static kernel_tag block(double x0 = 0) {
        const double corner[3] = {x0, 0, 0}, size[3] = {10, 10, 10};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    // A node of the type with a definition whose words 0, 1 and 2 hold the values given, in the
    // mode.
    persistent_object* feature(const fixed_text& type, std::vector<double> values,
                               std::int32_t mode = 0) {
        persistent_object* made = new_node();
        node_type_name_set(made, type.text);
        persistent_object* definition = object_create(definition_class(1));
        for (std::size_t k = 0; k < values.size(); ++k)
            object_ref_set(definition, static_cast<std::int32_t>(k),
                           rebuild_test::parameter(values[k]));
        object_ref_set(made, NODE_DEFINITION, definition);
        object_word_set(made, MODEL_NODE_SIDE_MODE, static_cast<std::uint32_t>(mode) << 16);
        return made;
    }
    static kernel_tag edge_between(kernel_tag body, const double* a, const double* b) {
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        EXPECT_EQ(kernel_entity_items_a(body, &count, &edges), 0);
        kernel_tag found = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
            const std::int32_t flag = 0;
            double start[3], end[3], t0 = 0, t1 = 0;
            kernel_entry_175(&edges[k], &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
            const auto same = [](const double* p, const double* q) {
                return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < 1e-9;
            };
            if ((same(start, a) && same(end, b)) || (same(start, b) && same(end, a)))
                found = edges[k];
        }
        mem_free(edges);
        EXPECT_NE(found, 0);
        return found;
    }
    static std::int32_t edge_list(std::vector<kernel_tag> edges) {
        return rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, edges);
    }
    // The radius of the body's cylindrical face, 0 when it has none.
    static double cylinder_radius(kernel_tag body) {
        for (const kernel_tag face : rebuild_test::faces_of(body)) {
            kernel_tag surface = 0;
            std::uint8_t orientation = 0;
            EXPECT_EQ(kernel_entity_sense(face, &surface, &orientation), 0);
            std::int32_t kind = 0, frame_sense = 0, error = 0;
            double origin[3], axis[3], first = 0, second = 0;
            kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &frame_sense, &error);
            if (error == 0 && kind == KERNEL_CYLINDER) return first;
        }
        return 0.0;
    }
    static std::vector<kernel_tag> vertices_of(kernel_tag edge) {
        std::int32_t list = 0, count = 0, error = 0;
        const std::int32_t kind = KERNEL_VERTEX;
        kernel_entry_131(&edge, &kind, &list, &count, &error);
        std::vector<kernel_tag> tags = rebuild_test::kernel_list_words(list);
        kernel_entry_086(&list, &error);
        return tags;
    }
    // Every face of the body named by the node through its own slot (1, 2, ...), so that each
    // edge has a two-ended link between its faces.
    static void faces_linked(persistent_object* owner, kernel_tag body) {
        std::int32_t slot = 1;
        for (const kernel_tag face : rebuild_test::faces_of(body))
            node_link_attribute_set(face, owner, slot++, 0);
    }
    // The corner a chamfer of the vertical edge at the origin leaves on the x = 0 face and on the
    // y = 0 face: how far from the edge each cut runs.
    static std::pair<double, double> cut_along_faces(kernel_tag body) {
        double on_x = 100, on_y = 100;  // the cut's reach along y on x = 0, along x on y = 0
        std::int32_t list = 0, count = 0, error = 0;
        const std::int32_t kind = KERNEL_VERTEX;
        kernel_entry_131(&body, &kind, &list, &count, &error);
        for (const kernel_tag vertex : rebuild_test::kernel_list_words(list)) {
            std::int32_t status = 1;
            kernel_point_record point{};
            kernel_point_query(vertex, &status, &point);
            const double* p = point.position;
            if (std::fabs(p[2]) > 1e-9) continue;
            if (std::fabs(p[0]) < 1e-9 && p[1] > 1e-9) on_x = std::min(on_x, p[1]);
            if (std::fabs(p[1]) < 1e-9 && p[0] > 1e-9) on_y = std::min(on_y, p[0]);
        }
        kernel_entry_086(&list, &error);
        return {on_x, on_y};
    }
};

TEST_F(EdgeBlends, ConstantBlendOfAnEdgeListAddsACylinderOfTheRadius) {
    const kernel_tag body = block();
    blend_set_add(BLEND_SET_EDGE_LIST, edge_list({edge_between(body, ORIGIN, UP)}));
    std::int32_t edges = 0, status = -1;
    edge_blend_apply(feature(type_name_blend, {2.0}), &edges, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(cylinder_radius(body), 2.0, 1e-9);
    EXPECT_NEAR(rebuild_test::volume_of(body), 1000.0 - (4.0 - M_PI) * 10.0, 1e-6);
    EXPECT_EQ(pending_blend_sets(), nullptr) << "the sets are done with";
}

// Vertex radii decide between the two blends: equal ones give the definition's constant radius,
// different ones a radius that runs from one end's to the other's.
TEST_F(EdgeBlends, VertexRadiiChooseTheConstantOrTheVariableBlend) {
    struct Case {
        double first, second;  // the radii at the edge's two vertices
        double cylinder;       // the cylinder the blend makes, 0 for none
    };
    for (const Case c : {Case{3.0, 3.0, 2.0}, Case{1.0, 3.0, 0.0}}) {
        const kernel_tag body = block();
        const kernel_tag edge = edge_between(body, ORIGIN, UP);
        blend_set_record* set = blend_set_add(BLEND_SET_ONE_EDGE, edge);
        const std::vector<kernel_tag> ends = vertices_of(edge);
        ASSERT_EQ(ends.size(), 2u);
        blend_vertex_add(set, ends[0], rebuild_test::parameter(c.first));
        blend_vertex_add(set, ends[1], rebuild_test::parameter(c.second));
        std::int32_t edges = 0, status = -1;
        edge_blend_apply(feature(type_name_blend, {2.0}), &edges, &status);
        EXPECT_EQ(status, 0) << c.first << " " << c.second;
        EXPECT_NEAR(cylinder_radius(body), c.cylinder, 1e-9) << c.first << " " << c.second;
        const double removed = 1000.0 - rebuild_test::volume_of(body);
        if (c.cylinder == 0.0) {  // exact: no cylinder expected
            EXPECT_GT(removed, (1.0 - M_PI / 4) * 10.0);
            EXPECT_LT(removed, (9.0 - 9.0 * M_PI / 4) * 10.0);
        }
    }
}

TEST_F(EdgeBlends, RefusalsAnswerTheirCodesAndLeaveTheBody) {
    // No pending set and a zero value; a set and a zero value; a radius the faces cannot hold.
    {
        std::int32_t edges = 0, status = -1;
        edge_blend_apply(feature(type_name_blend, {0.0}), &edges, &status);
        EXPECT_EQ(status, BLEND_VALUE_NOT_POSITIVE);
    }
    const kernel_tag body = block();
    const kernel_tag edge = edge_between(body, ORIGIN, UP);
    for (const auto& [value, code] :
         {std::pair{0.0, BLEND_VALUE_NOT_POSITIVE}, std::pair{20.0, BLEND_CONSTANT_REFUSED}}) {
        blend_set_add(BLEND_SET_EDGE_LIST, edge_list({edge}));
        std::int32_t edges = 0, status = -1;
        edge_blend_apply(feature(type_name_blend, {value}), &edges, &status);
        EXPECT_EQ(status, code) << value;
        EXPECT_EQ(rebuild_test::faces_of(body).size(), 6u);
        EXPECT_NEAR(rebuild_test::volume_of(body), 1000.0, 1e-6);
        blend_sets_clear();
    }
    // A vertex radius of no size in a variable blend.
    blend_set_record* set = blend_set_add(BLEND_SET_ONE_EDGE, edge);
    const std::vector<kernel_tag> ends = vertices_of(edge);
    blend_vertex_add(set, ends[0], rebuild_test::parameter(0.0));
    blend_vertex_add(set, ends[1], rebuild_test::parameter(1.0));
    std::int32_t edges = 0, status = -1;
    edge_blend_apply(feature(type_name_blend, {1.0}), &edges, &status);
    EXPECT_EQ(status, BLEND_VALUE_NOT_POSITIVE);
    // A set whose own radius is the minimum is passed over.
    blend_sets_clear();
    blend_set_record* skipped = blend_set_add(BLEND_SET_EDGE_LIST, edge_list({edge}));
    skipped->value = rebuild_test::parameter(BLEND_RADIUS_MIN);
    edge_blend_apply(feature(type_name_blend, {1.0}), &edges, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(rebuild_test::volume_of(body), 1000.0, 1e-6);
}

// Mode 1 cuts the first distance along the edge's first face; mode 2 mirrors it; mode 3 with 45
// degrees cuts the first distance along both faces of a right-angled edge.
TEST_F(EdgeBlends, ChamferModesCutTheirDistances) {
    struct Case {
        std::int32_t mode;
        double first, second, angle;
    };
    std::pair<double, double> mode_1{};
    for (const Case c : {Case{1, 1.0, 3.0, 0.0}, Case{2, 1.0, 3.0, 0.0}, Case{3, 2.0, 0.0, 45.0}}) {
        const kernel_tag body = block();
        persistent_object* owner = new_node();
        object_word_set(owner, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        faces_linked(owner, body);
        std::int32_t status = 0, edges = edge_list({edge_between(body, ORIGIN, UP)});
        // A node of another type than the blend's is chamfered by the definition it has.
        edge_blend_apply(feature(type_name_t6, {c.first, c.second, c.angle}, c.mode), &edges,
                         &status);
        ASSERT_EQ(status, 0) << "mode " << c.mode;
        const std::pair<double, double> cut = cut_along_faces(body);
        if (c.mode == 1) {
            mode_1 = cut;
            EXPECT_NEAR(std::min(cut.first, cut.second), 1.0, 1e-9);
            EXPECT_NEAR(std::max(cut.first, cut.second), 3.0, 1e-9);
        } else if (c.mode == 2) {
            EXPECT_NEAR(cut.first, mode_1.second, 1e-9);
            EXPECT_NEAR(cut.second, mode_1.first, 1e-9);
        } else {
            EXPECT_NEAR(cut.first, 2.0, 1e-9);
            EXPECT_NEAR(cut.second, 2.0, 1e-9);
        }
    }
}

TEST_F(EdgeBlends, FlatEdgeIsRefusedUnlessTheChamferIsSquare) {
    // Two blocks united side by side keep the top face split along x = 10: a flat edge.
    const kernel_tag body = block(0), other = block(10);
    std::int32_t pieces = rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {other});
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_248(&body, &pieces, &list, &count, &error);
    ASSERT_EQ(error, 0);
    const double a[3] = {10, 0, 10}, b[3] = {10, 10, 10};
    const kernel_tag flat = edge_between(body, a, b);
    double angle = 0, degrees = 0;
    EXPECT_EQ(edge_dihedral_angle(flat, &angle, &degrees), 0);
    EXPECT_NEAR(degrees, 180.0, 1e-9);
    EXPECT_EQ(edge_dihedral_angle(edge_between(body, ORIGIN, UP), &angle, &degrees), 0);
    EXPECT_NEAR(degrees, 90.0, 1e-9);

    std::int32_t status = 0;
    persistent_object* node = feature(type_name_t6, {1.0, 1.0}, CHAMFER_MODE_DISTANCES);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    edge_chamfer_apply(node, definition, edge_list({flat}), &status);
    EXPECT_EQ(status, GEOMETRY_AT_LIMIT);
    // A square chamfer asks for no angle: the flat edge is not found flat, the kernel refuses it.
    status = KERNEL_REBUILD_MODEL_CHANGED;
    edge_chamfer_apply(node, definition, edge_list({flat}), &status);
    EXPECT_EQ(status, CHAMFER_REFUSED);
}

TEST_F(EdgeBlends, ChamferOfUnlinkedFacesIsRefusedOutsideModeOne) {
    const kernel_tag body = block();
    persistent_object* node = feature(type_name_t6, {1.0, 2.0}, CHAMFER_MODE_SWAPPED);
    std::int32_t status = 0;
    edge_chamfer_apply(node, object_ref(node, NODE_DEFINITION),
                       edge_list({edge_between(body, ORIGIN, UP)}), &status);
    EXPECT_EQ(status, ENTITY_WITHOUT_LINKS);
    EXPECT_NEAR(rebuild_test::volume_of(body), 1000.0, 1e-6);
}

}  // namespace

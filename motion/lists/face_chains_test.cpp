// Face chains and wall sections on real kernel bodies: the sides of prisms swept from closed
// profiles (squares, a house-shaped pentagon, circles cut into arcs), their faces and edges
// carried by compound entities. Ordering follows the shared edges, rings close, pairs sharing two
// edges give two connections, faces of two bodies are refused before the kernel is asked; the
// wall sections lie just inside the wall's ends, move down where a face is shorter, follow the
// chain from face to face and leave the kernel as they found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "kernel_if/kernel_if.h"
#include "motion/lists/face_chains.h"
#include "motion/lists/profiles.h"
#include "occurrence/occurrence.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"

namespace {

using Point = std::array<double, 3>;

std::vector<std::int32_t> kernel_list_items(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<std::int32_t> items(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, items.data(), &error);
    kernel_entry_086(&list, &error);
    return items;
}

std::vector<std::int32_t> related(std::int32_t tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_131(&tag, &kind, &list, &count, &error);
    EXPECT_EQ(error, 0);
    return kernel_list_items(list);
}

class FaceChainBodies : public kernel_entity_test::Carriers {
protected:
    void SetUp() override {
        for (const std::int32_t type : {CLASS_LINE.value, CLASS_ARC.value, CLASS_CONIC.value,
                                        CLASS_PIECEWISE.value, CLASS_SPLINE.value})
            entity_type_flag_word_set(type, TYPE_FLAG_PROPERTY_CLASS);
        Carriers::SetUp();
        pool = node_pool_create(16, "face chains", __LINE__, __FILE__);
    }

    // The prism a closed profile of straight sides (through the points, the first repeated
    // last) sweeps along the vector: its side faces as entities in the order of the sides.
    std::vector<entity_tag> prism(const std::vector<Point>& points, const Point& vector) {
        const std::int32_t join = 18, on = 1, off = 0;
        const double no_value = 0.0;
        std::int32_t error = -1;
        kernel_entry_226(&join, &on, &no_value, &error);
        std::int32_t body = 0;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Point& a = points[k];
            const Point& b = points[k + 1];
            const Point along = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            std::int32_t line = 0;
            kernel_entry_059(a.data(), along.data(), &line, &error);
            add_edge(&body, line, a, b);
        }
        kernel_entry_226(&join, &off, &no_value, &error);
        return swept(body, vector);
    }

    // The cylinder of radius r about the z axis from z = 0 up to the height, its side cut into
    // `pieces` faces at equal angles from the x axis, in order of angle.
    std::vector<entity_tag> cut_cylinder(double r, double height, std::int32_t pieces) {
        const std::int32_t join = 18, on = 1, off = 0;
        const double no_value = 0.0;
        std::int32_t error = -1;
        kernel_entry_226(&join, &on, &no_value, &error);
        const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
        std::int32_t body = 0;
        for (std::int32_t k = 0; k < pieces; ++k) {
            std::int32_t circle = 0;
            kernel_entry_034(centre, normal, &r, &circle, &error);
            add_edge(&body, circle, on_circle(r, k, pieces), on_circle(r, k + 1, pieces));
        }
        kernel_entry_226(&join, &off, &no_value, &error);
        return swept(body, {0, 0, height});
    }

    static Point on_circle(double r, std::int32_t k, std::int32_t pieces) {
        const double angle = 2 * std::numbers::pi * k / pieces;
        return {r * std::cos(angle), r * std::sin(angle), 0.0};
    }

    static void add_edge(std::int32_t* body, std::int32_t curve, const Point& a, const Point& b) {
        std::int32_t count = 0, list = 0, bodies = 0, body_list = 0, error = -1;
        kernel_entry_223(body, &curve, a.data(), b.data(), &count, &list, &bodies, &body_list,
                         &error);
        ASSERT_EQ(error, 0);
        kernel_list_items(list);
        if (*body == 0) *body = kernel_list_items(body_list).front();
    }

    // The profile bound to its own plane and swept; every entity of the solid carried by a
    // compound entity. The side faces in the order of the profile's edges.
    std::vector<entity_tag> swept(std::int32_t body, const Point& vector) {
        const std::int32_t own_plane = 0, flag = 1;
        std::int32_t error = -1;
        kernel_entry_005(&body, &own_plane, &flag, &error);
        EXPECT_EQ(error, 0);
        std::int32_t faces = 0, sources = 0, ends = 0, count = 0;
        kernel_entry_240(&body, vector.data(), &faces, &sources, &ends, &count, &error);
        EXPECT_EQ(error, 0);
        kernel_list_items(sources);
        kernel_list_items(ends);
        carry(body);
        std::vector<entity_tag> sides;
        for (const std::int32_t face : kernel_list_items(faces)) sides.push_back(of[face]);
        return sides;
    }

    void carry(std::int32_t body) {
        of[body] = indexed(COMPOUND_GROUP, body);
        for (const std::int32_t face : related(body, KERNEL_FACE))
            of[face] = indexed(COMPOUND_CLASS_MEMBER, face);
        for (const std::int32_t edge : related(body, KERNEL_EDGE))
            of[edge] = indexed(COMPOUND_KIND_MEMBER, edge);
    }

    face_chain* chain_of(const std::vector<entity_tag>& faces, const double* frame = nullptr) {
        face_chain* chain = face_chain_create(pool, frame);
        for (const entity_tag face : faces) face_chain_append(chain, face, nullptr, nullptr);
        return chain;
    }

    // The sections of the chain's faces near both ends: their number at each (0 when the number
    // differs or the sections fail); the two lists deleted again.
    static std::size_t sections_of(face_chain* chain, double upper_point[3], double lower_point[3]) {
        std::int32_t upper_list = 0, lower_list = 0, error = 0;
        const std::int32_t ints = KERNEL_LIST_INTS;
        kernel_entry_060(&ints, &upper_list, &error);
        kernel_entry_060(&ints, &lower_list, &error);
        const bool made = face_chain_sections(chain, upper_list, lower_list, upper_point,
                                              lower_point) == 1;
        const std::size_t upper = kernel_list_items(upper_list).size();
        const std::size_t lower = kernel_list_items(lower_list).size();
        return made && upper == lower ? upper : 0;
    }

    static std::vector<entity_tag> faces_of(const face_chain* chain) {
        std::vector<entity_tag> faces;
        for (const node_list_node* node = chain->first; node != nullptr; node = node->next)
            faces.push_back(face_node_of(node)->face);
        return faces;
    }

    // The point of a piece's curve at its start or end.
    static Point piece_point(const profile_piece* piece, int end) {
        Point p{};
        EXPECT_EQ(profile_curve_point_at(piece->entity, piece->parameters[end], p.data()), 1);
        return p;
    }

    std::map<std::int32_t, entity_tag> of;  // kernel tag -> entity
    node_pool* pool = nullptr;
};

using FaceChains = FaceChainBodies;
using WallSections = FaceChainBodies;

const std::vector<Point> SQUARE = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};

// Each face follows one it shares an edge with: given A, C, B of a square prism's sides the
// chain comes out A, B, C; four sides given shuffled come out round the ring (either way) and the
// ring closes; a single face orders as it is.
TEST_F(FaceChains, FacesFollowTheEdgesTheyShare) {
    const std::vector<entity_tag> s = prism(SQUARE, {0, 0, 3});
    ASSERT_EQ(s.size(), 4u);
    const struct {
        std::vector<entity_tag> given;
        std::vector<std::vector<entity_tag>> allowed;
        bool closed;
    } cases[] = {
        {{s[0], s[2], s[1]}, {{s[0], s[1], s[2]}}, false},
        {{s[0], s[2], s[3], s[1]}, {{s[0], s[1], s[2], s[3]}, {s[0], s[3], s[2], s[1]}}, true},
        {{s[2], s[0], s[1], s[3]}, {{s[2], s[1], s[0], s[3]}, {s[2], s[3], s[0], s[1]}}, true},
        {{s[1]}, {{s[1]}}, false},
    };
    for (const auto& c : cases) {
        face_chain* chain = chain_of(c.given);
        ASSERT_EQ(face_chain_order(chain, false, nullptr, nullptr), 1);
        EXPECT_EQ(status_get(), 0);
        const std::vector<entity_tag> got = faces_of(chain);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), got), c.allowed.end())
            << "order of " << c.given.size() << " faces";
        if (c.given.size() > 1) {
            EXPECT_EQ(face_chain_is_closed(chain), c.closed);
        }
        node_list_destroy(chain);
    }
}

// A gap in an open run: without insertion the order fails with 997503 and keeps what it had;
// with insertion the face across the first face's end side edge goes in behind it, is reported
// to the callback, and the run is whole.
TEST_F(FaceChains, AGapIsBridgedOnlyWhereInsertionIsAllowed) {
    const std::vector<entity_tag> s = prism(SQUARE, {0, 0, 3});
    face_chain* chain = chain_of({s[0], s[2]});
    EXPECT_EQ(face_chain_order(chain, false, nullptr, nullptr), 0);
    EXPECT_EQ(status_get(), FACE_CHAIN_UNORDERED);
    EXPECT_EQ(faces_of(chain), (std::vector<entity_tag>{s[0], s[2]}));

    struct Reported {
        std::vector<entity_tag> faces;
    } reported;
    auto note = [](face_chain*, node_list_node* node, void* user) {
        static_cast<Reported*>(user)->faces.push_back(face_node_of(node)->face);
    };
    ASSERT_EQ(face_chain_order(chain, true, note, &reported), 1);
    ASSERT_EQ(reported.faces.size(), 1u);
    const entity_tag bridge = reported.faces[0];
    EXPECT_TRUE(bridge == s[1] || bridge == s[3]);
    EXPECT_EQ(faces_of(chain), (std::vector<entity_tag>{s[0], bridge, s[2]}));
    // The bridge sits across the first face's end side edge.
    entity_tag e1 = 0, e2 = 0;
    ASSERT_EQ(face_side_edges_start(chain, chain->first, &e1, &e2), 1);
    entity_tag shared[3] = {};
    ASSERT_EQ(face_chain_shared_edges(s[0], bridge, shared), 1);
    EXPECT_EQ(shared[0], e2);
}

// Connections: one per shared edge, the second carrying both; faces of two bodies are refused
// with 997508 before any kernel question, and the chain is left as it was.
TEST_F(FaceChains, ConnectionsCountSharedEdgesAndBodiesMustAgree) {
    const std::vector<entity_tag> halves = cut_cylinder(2.0, 3.0, 2);
    ASSERT_EQ(halves.size(), 2u);
    face_chain* chain = chain_of(halves);
    node_list* connections = node_list_create(nullptr, NODE_LIST_FLAT, pool);
    ASSERT_EQ(face_chain_connections_add(connections, chain->first, chain->last), 1);
    ASSERT_EQ(connections->count, 2);
    const auto* first = static_cast<const face_connection*>(connections->first->payload);
    const auto* second = static_cast<const face_connection*>(connections->last->payload);
    EXPECT_NE(first->first_edge, 0u);
    EXPECT_EQ(first->second_edge, 0u);
    EXPECT_EQ(second->first_edge, first->first_edge);
    EXPECT_NE(second->second_edge, 0u);
    EXPECT_NE(second->second_edge, first->first_edge);
    EXPECT_EQ(face_chain_order(chain, false, nullptr, nullptr), 1);
    EXPECT_TRUE(face_chain_is_closed(chain)) << "two faces closing on two edges";

    const std::vector<entity_tag> other = prism(SQUARE, {0, 0, 1});
    face_chain* mixed = chain_of({halves[0], other[0], halves[1]});
    const std::int64_t before = kernel_live_objects();
    EXPECT_EQ(face_chain_order(mixed, true, nullptr, nullptr), 0);
    EXPECT_EQ(status_get(), FACE_CHAIN_TWO_BODIES);
    EXPECT_EQ(faces_of(mixed), (std::vector<entity_tag>{halves[0], other[0], halves[1]}));
    EXPECT_EQ(kernel_live_objects(), before);

    EXPECT_EQ(face_chain_create(nullptr, nullptr), nullptr);
    EXPECT_EQ(status_get(), FACE_CHAIN_REFUSED);
}

// A block 4 x 4 x 4 with two small blocks united onto its top, flush with its front: the top and
// the front now share three pieces of their edge, which no chain can take (997502); the chain is
// left as it was.
TEST_F(FaceChains, FacesSharingThreeEdgesAreRefused) {
    const double corner[3] = {0, 0, 0}, size[3] = {4, 4, 4};
    const double first_corner[3] = {1, 0, 4}, second_corner[3] = {3, 0, 4};
    const double first_size[3] = {1, 1, 1}, second_size[3] = {0.5, 1, 1};
    std::int32_t block = 0, first = 0, second = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    ASSERT_EQ(kernel_block_make(first_corner, first_size, &first), 0);
    ASSERT_EQ(kernel_block_make(second_corner, second_size, &second), 0);
    std::int32_t pieces = 0, error = -1, brought = 0, count = 0;
    const std::int32_t tags = KERNEL_LIST_TAGS, append = 0, two = 2;
    const std::int32_t both[2] = {first, second};
    kernel_entry_060(&tags, &pieces, &error);
    kernel_entry_206(&pieces, &append, &two, both, &error);
    kernel_entry_248(&block, &pieces, &brought, &count, &error);
    ASSERT_EQ(error, 0);
    kernel_list_items(pieces);
    if (brought != 0) kernel_list_items(brought);
    carry(block);
    entity_tag top = 0, front = 0;
    for (const auto& [tag, entity] : of) {
        std::int32_t kind = 0;
        if (kernel_entity_class(tag, &kind) != 0 || kind != KERNEL_FACE) continue;
        double box[6];
        kernel_entry_094(&tag, box, &error);
        if (box[2] > 4 - 1e-9 && box[5] < 4 + 1e-9 && box[3] - box[0] > 3.9) top = entity;
        if (box[4] < 1e-9 && box[5] < 4 + 1e-9) front = entity;
    }
    ASSERT_NE(top, 0u);
    ASSERT_NE(front, 0u);
    entity_tag shared[3] = {};
    EXPECT_EQ(face_chain_shared_edges(top, front, shared), 3);
    face_chain* chain = chain_of({front, top});
    EXPECT_EQ(face_chain_order(chain, false, nullptr, nullptr), 0);
    EXPECT_EQ(status_get(), FACE_CHAIN_EDGES_SHARED);
    EXPECT_EQ(faces_of(chain), (std::vector<entity_tag>{front, top}));
}

// A chain made without a frame stands on the world origin with the wall axis (0, 0, 1) and the
// defaults of its record.
TEST_F(FaceChains, AChainWithoutAFrameTakesTheWorldAxis) {
    face_chain* chain = face_chain_create(pool, nullptr);
    ASSERT_NE(chain, nullptr);
    double origin[3], axes[9];
    face_chain_frame_get(chain, origin, axes);
    EXPECT_EQ(std::vector<double>(origin, origin + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(std::vector<double>(axes + 6, axes + 9), (std::vector<double>{0, 0, 1}));
    const face_chain_record* r = face_chain_record_of(chain);
    EXPECT_EQ(r->open, 1);
    EXPECT_EQ(r->range[0], 0.0);
    EXPECT_EQ(r->range[1], 1.0);
    EXPECT_EQ(r->upper, nullptr);
    EXPECT_EQ(r->direction, 0);
}

// The side edges: three edges still give two (the seam and a circle of a plain cylinder's side),
// two edges are refused with 997501; a given edge is completed by the other axial one.
TEST_F(WallSections, AxialEdgesOfFacesWithFewEdges) {
    const std::vector<entity_tag> quarters = cut_cylinder(1.0, 2.0, 4);
    face_chain* chain = chain_of(quarters);
    entity_tag e1 = 0, e2 = 0;
    ASSERT_EQ(face_axial_edges(chain, quarters[0], &e1, &e2), 1);
    double a[3], b[3];
    for (const entity_tag e : {e1, e2}) {
        get_entity_end_points(e, a, b);
        EXPECT_NEAR(std::fabs(a[2] - b[2]), 2.0, 1e-9) << "a side along the axis";
    }
    entity_tag given = e2, other = 0;
    ASSERT_EQ(face_axial_edges(chain, quarters[0], &other, &given), 1);
    EXPECT_EQ(other, e1);

    const double base[3] = {5, 5, 0}, axis[3] = {0, 0, 1};
    std::int32_t plain = 0;
    ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &plain), 0);
    carry(plain);
    entity_tag side = 0, disk = 0;
    for (const std::int32_t face : related(plain, KERNEL_FACE)) {
        double box[6];
        std::int32_t error = 0;
        kernel_entry_094(&face, box, &error);
        if (box[5] - box[2] > 1.0) side = of[face];
    }
    ASSERT_NE(side, 0u);
    e1 = e2 = 0;
    ASSERT_EQ(face_axial_edges(chain, side, &e1, &e2), 1) << "seam and a circle";
    get_entity_end_points(e1, a, b);
    EXPECT_NEAR(std::fabs(a[2] - b[2]), 2.0, 1e-9) << "the seam first";

    // The top of the two-arc cylinder has two edges.
    cut_cylinder(1.0, 1.0, 2);
    for (const auto& [tag, entity] : of) {
        std::int32_t kind = 0;
        if (kernel_entity_class(tag, &kind) != 0 || kind != KERNEL_FACE) continue;
        if (related(tag, KERNEL_EDGE).size() == 2) disk = entity;
    }
    ASSERT_NE(disk, 0u);
    e1 = e2 = 0;
    EXPECT_EQ(face_axial_edges(chain, disk, &e1, &e2), 0);
    EXPECT_EQ(status_get(), FACE_CHAIN_REFUSED);
}

// A square prism 4 x 4 x 3: every side reaches both ends, so the planes lie 1e-10 inside them
// (the sections at the ends within the kernel's resolution) with no retry; one piece per face, each running from the side it shares with the face before,
// the ring closed, the profile's plane through its first piece's start; the kernel holds as many
// objects afterwards as before.
TEST_F(WallSections, APrismIsCutJustInsideItsEndsAndThePiecesFollowTheChain) {
    const std::vector<entity_tag> s = prism(SQUARE, {0, 0, 3});
    face_chain* chain = chain_of(s);
    ASSERT_EQ(face_chain_order(chain, false, nullptr, nullptr), 1);
    // The kernel gives an edge's curve a tag of its own when first asked, and keeps it with the
    // edge: ask for every edge first, so that the census counts only what the build makes.
    for (const auto& [tag, entity] : of) {
        std::int32_t kind = 0;
        double a[3], b[3];
        if (kernel_entity_class(tag, &kind) == 0 && kind == KERNEL_EDGE)
            get_entity_end_points(entity, a, b);
    }
    // Every side reaches both ends: no retry moves the planes.
    double upper_point[3], lower_point[3];
    ASSERT_EQ(sections_of(chain, upper_point, lower_point), 4u);
    EXPECT_EQ(upper_point[2], 3.0 - 1e-10);
    EXPECT_EQ(lower_point[2], 1e-10);

    const std::int64_t before = kernel_live_objects();
    std::int32_t pieces_seen = 0;
    auto count_pieces = [](face_chain*, node_list_node*, node_list_node*, node_list_node*,
                           void* user) { ++*static_cast<std::int32_t*>(user); };
    ASSERT_EQ(face_chain_profiles_build(chain, nullptr, count_pieces, &pieces_seen), 1);
    EXPECT_EQ(status_get(), 0);
    EXPECT_EQ(kernel_live_objects(), before) << "lists and planes deleted";
    EXPECT_EQ(pieces_seen, 4);
    const face_chain_record* r = face_chain_record_of(chain);
    EXPECT_EQ(r->open, 0) << "a ring";
    const struct {
        profile* p;
        double height;
    } levels[] = {{r->upper, 3.0 - 1e-10}, {r->lower, 1e-10}};
    for (const auto& level : levels) {
        ASSERT_EQ(level.p->count, 4);
        EXPECT_EQ(profile_open_flag_get(level.p), 0);
        for (node_list_node* node = level.p->first; node != nullptr; node = node->next) {
            const profile_piece* piece = piece_of(node);
            const node_list_node* following = node->next != nullptr ? node->next : level.p->first;
            const Point end = piece_point(piece, 1);
            const Point next_start = piece_point(piece_of(following), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(end[k], next_start[k], 1e-9);
            // Within the kernel's resolution: a plane this close to the end meets the end edge.
            EXPECT_NEAR(end[2], level.height, 1e-7);
            EXPECT_NEAR(std::hypot(end[0] - 2.0, end[1] - 2.0), 2.0 * std::sqrt(2.0), 1e-9)
                << "a corner of the square";
        }
        double origin[3], axes[9];
        profile_placement_get(level.p, origin, axes);
        const Point start = piece_point(piece_of(level.p->first), 0);
        double off_plane = 0.0;
        for (int k = 0; k < 3; ++k) off_plane += (start[k] - origin[k]) * axes[6 + k];
        EXPECT_NEAR(off_plane, 0.0, 1e-12);
    }
    for (node_list_node* node = chain->first; node != nullptr; node = node->next) {
        EXPECT_NE(face_node_of(node)->upper, 0u);
        EXPECT_NE(face_node_of(node)->lower, 0u);
    }
}

// A house-shaped prism (walls 2.9 high under a roof peaking at 3, swept 5 along y): its two
// gable ends reach the peak, its walls do not, so the upper plane moves down by 3 x 0.01 at each
// start until it cuts the walls (four moves: 2.88 - 1e-10); the lower plane stays 1e-10 up.
TEST_F(WallSections, AShorterFaceMovesItsPlaneByTheRetryDistance) {
    const std::vector<Point> house = {{0, 0, 0}, {4, 0, 0}, {4, 0, 2.9}, {2, 0, 3},
                                      {0, 0, 2.9}, {0, 0, 0}};
    const std::vector<entity_tag> sides = prism(house, {0, 5, 0});
    // The ring about the z axis: the gable at y = 0, the wall x = 4, the far gable, the wall x = 0.
    entity_tag near_gable = 0, far_gable = 0;
    for (const auto& [tag, entity] : of) {
        std::int32_t kind = 0;
        if (kernel_entity_class(tag, &kind) != 0 || kind != KERNEL_FACE) continue;
        double box[6];
        std::int32_t error = 0;
        kernel_entry_094(&tag, box, &error);
        if (box[4] - box[1] < 1e-9) (box[1] < 1.0 ? near_gable : far_gable) = entity;
    }
    ASSERT_NE(near_gable, 0u);
    ASSERT_NE(far_gable, 0u);
    face_chain* chain = chain_of({near_gable, sides[1], far_gable, sides[4]});
    ASSERT_EQ(face_chain_order(chain, false, nullptr, nullptr), 1);
    double upper_point[3], lower_point[3];
    ASSERT_EQ(sections_of(chain, upper_point, lower_point), 4u);
    EXPECT_NEAR(upper_point[2], 3.0 - 1e-10 - 4 * 0.03, 1e-12);
    EXPECT_NEAR(lower_point[2], 1e-10, 1e-15);
    // The gables' sections of the levels given up are not left in the model.
    std::int32_t lines = 0;
    entity_tag cursor = 0;
    const std::int32_t line_class = CLASS_LINE.value;
    for (class_iter_next(&model.id, &line_class, &cursor); cursor != 0;
         class_iter_next(&model.id, &line_class, &cursor))
        ++lines;
    EXPECT_EQ(lines, 8);
}

// A cylinder cut into four quarter faces: one arc per face at each end, each running on from
// where the one before ends, round to the first; the ring closes.
TEST_F(WallSections, ACutCylinderGivesArcsRoundTheRing) {
    const std::vector<entity_tag> q = cut_cylinder(2.0, 3.0, 4);
    face_chain* chain = chain_of({q[0], q[2], q[1], q[3]});
    ASSERT_EQ(face_chain_order(chain, false, nullptr, nullptr), 1);
    ASSERT_EQ(face_chain_profiles_build(chain, nullptr, nullptr, nullptr), 1);
    const face_chain_record* r = face_chain_record_of(chain);
    EXPECT_EQ(r->open, 0);
    for (profile* p : {r->upper, r->lower}) {
        ASSERT_EQ(p->count, 4);
        for (node_list_node* node = p->first; node != nullptr; node = node->next) {
            const node_list_node* following = node->next != nullptr ? node->next : p->first;
            const Point end = piece_point(piece_of(node), 1);
            const Point next_start = piece_point(piece_of(following), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(end[k], next_start[k], 1e-9);
            EXPECT_NEAR(std::hypot(end[0], end[1]), 2.0, 1e-9);
            // A quarter of the circle: start and end a quarter turn apart.
            const Point start = piece_point(piece_of(node), 0);
            EXPECT_NEAR(std::hypot(end[0] - start[0], end[1] - start[1]), 2.0 * std::sqrt(2.0),
                        1e-9);
        }
    }
}

// Two half cylinders of radius 2 sharing their two sides at (2, 0) and (-2, 0), the reference
// point at (5, 0, 0): the first face runs from the side farther from it, the second face back
// from the nearer one, so each level's two arcs close the circle.
TEST_F(WallSections, TwoFacesOnTwoSidesRunFromTheFartherSide) {
    const std::vector<entity_tag> halves = cut_cylinder(2.0, 3.0, 2);
    face_chain* chain = chain_of(halves);
    face_chain_reference_point_set(chain, 5, 0, 0);
    ASSERT_EQ(face_chain_order(chain, false, nullptr, nullptr), 1);
    ASSERT_EQ(face_chain_profiles_build(chain, nullptr, nullptr, nullptr), 1);
    const face_chain_record* r = face_chain_record_of(chain);
    EXPECT_EQ(r->open, 0);
    for (profile* p : {r->upper, r->lower}) {
        ASSERT_EQ(p->count, 2);
        const Point first_start = piece_point(piece_of(p->first), 0);
        const Point first_end = piece_point(piece_of(p->first), 1);
        const Point second_start = piece_point(piece_of(p->last), 0);
        const Point second_end = piece_point(piece_of(p->last), 1);
        EXPECT_NEAR(first_start[0], -2.0, 1e-9);
        EXPECT_NEAR(first_end[0], 2.0, 1e-9);
        EXPECT_NEAR(second_start[0], 2.0, 1e-9);
        EXPECT_NEAR(second_end[0], -2.0, 1e-9);
        for (const Point& q : {first_start, first_end, second_start, second_end})
            EXPECT_NEAR(q[1], 0.0, 1e-9);
    }
}

}  // namespace

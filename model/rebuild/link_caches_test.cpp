// The result caches of two-ended links on the real kernel, store and entity database: entries per
// key, the data read back against the edge's own geometry, the codes a failed computation
// answers and the entry that stays to be computed again, invalidation, transform, re-keying,
// removal and deletion with the link.
#include "model/rebuild/link_caches.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/edge_link_queries.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

// A solid's edge with its two ends in the edge's own sense.
struct edge_ends {
    kernel_tag edge = 0;
    double start[3] = {};
    double end[3] = {};
    std::int32_t kind = 0;
};

class LinkCaches : public nodes_test::CurrentContainer {
protected:
    // The node that made the body, with links on the body's faces.
    persistent_object* maker(kernel_tag body) {
        persistent_object* node = new_node();
        EXPECT_EQ(rebuild_test::body_maker_init(node, body), 0);
        return node;
    }
    static std::vector<edge_ends> edges_of(kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        EXPECT_EQ(kernel_entity_items_a(body, &count, &edges), 0);
        std::vector<edge_ends> out;
        for (std::int32_t k = 0; k < count; ++k) {
            edge_ends e;
            e.edge = edges[k];
            std::int32_t curve = 0, sense = 0, error = 0;
            const std::int32_t flag = 0;
            double t0 = 0, t1 = 0, start[3], end[3];
            kernel_entry_175(&e.edge, &flag, &curve, &e.kind, start, &t0, end, &t1, &sense, &error);
            EXPECT_EQ(error, 0);
            for (int i = 0; i < 3; ++i) {
                e.start[i] = sense != 0 ? start[i] : end[i];
                e.end[i] = sense != 0 ? end[i] : start[i];
            }
            out.push_back(e);
        }
        mem_free(edges);
        return out;
    }
    // The two-ended link of the edge, bound to it.
    static persistent_object* link_of(kernel_tag edge) {
        persistent_object* link = edge_link_get(edge);
        EXPECT_NE(link, nullptr);
        if (link != nullptr) node_reference2_set(link, edge);
        return link;
    }
    static std::int32_t chain_length(const persistent_object* link) {
        std::int32_t length = 0;
        for (const persistent_object* e = object_ref(link, LINK_TWO_CACHES); e != nullptr;
             e = object_ref(e, LINK_CACHE_NEXT))
            ++length;
        return length;
    }
    static double distance(const double* a, const double* b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    }
    // A block 10 x 20 x 30 and a cylinder of radius 4, each with its maker.
    kernel_tag block() {
        const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        block_node = maker(made);
        return made;
    }
    kernel_tag cylinder() {
        const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, 4.0, 10.0, &made), 0);
        cylinder_node = maker(made);
        return made;
    }
    persistent_object* block_node = nullptr;
    persistent_object* cylinder_node = nullptr;
};

TEST_F(LinkCaches, TwoKeysMakeTwoEntriesAndARepeatedKeyReusesOne) {
    const edge_ends e = edges_of(block()).front();
    persistent_object* link = link_of(e.edge);
    persistent_object* key_a = new_node();
    persistent_object* key_b = new_node();
    EXPECT_EQ(link_cache_has_key(link, key_a), 0);
    EXPECT_EQ(link_cache_entry_get_or_make(LINK_CACHE_POINTS, link, key_a), 0);
    EXPECT_EQ(link_cache_entry_get_or_make(LINK_CACHE_POINTS, link, key_b), 0);
    EXPECT_EQ(chain_length(link), 2);
    EXPECT_EQ(link_cache_entry_get_or_make(LINK_CACHE_POINTS, link, key_a), 0);
    EXPECT_EQ(chain_length(link), 2) << "a repeated key reuses its entry";
    EXPECT_EQ(link_cache_has_key(link, key_a), 1);
    EXPECT_EQ(link_cache_has_key(block_node, key_a), 0) << "a node keeps no cache chain";
    // An entry of another kind for the same key, and a kind without a class, are refused.
    EXPECT_EQ(testsupport::raised(
                  [&] { (void)link_cache_entry_get_or_make(LINK_CACHE_DIRECTION, link, key_a); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(testsupport::raised([&] { (void)link_cache_entry_get_or_make(5, link, key_a); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(chain_length(link), 2);
}

// The points, direction and point-and-direction of every edge of a block, read against the edge's
// own ends; a second read of a computed entry does not ask the kernel again (the body is gone).
TEST_F(LinkCaches, AStraightEdgeGivesItsEndsAndDirection) {
    const kernel_tag body = block();
    for (const edge_ends& e : edges_of(body)) {
        persistent_object* link = link_of(e.edge);
        std::int32_t count = -1;
        double p1[3], p2[3], direction[3], point[3], along[3];
        EXPECT_EQ(node_result_guarded(link, block_node), 0) << "the facets of a real edge";
        ASSERT_EQ(link_cache_points_get(link, new_node(), &count, p1, p2), 0);
        EXPECT_EQ(count, 2);
        EXPECT_LT(std::fmin(distance(p1, e.start), distance(p1, e.end)), 1e-9);
        EXPECT_LT(std::fmin(distance(p2, e.start), distance(p2, e.end)), 1e-9);
        EXPECT_GT(distance(p1, p2), 9.0);
        ASSERT_EQ(link_cache_direction_get(link, cylinder_node, direction), 0);
        const double length = distance(e.start, e.end);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(direction[i], (e.end[i] - e.start[i]) / length, 1e-12)
                << "the edge's own sense";
        ASSERT_EQ(link_cache_point_direction_get(link, new_node(), point, along), 0);
        // The point lies on the edge's line.
        const double to_point[3] = {point[0] - e.start[0], point[1] - e.start[1],
                                    point[2] - e.start[2]};
        const double cross[3] = {to_point[1] * along[2] - to_point[2] * along[1],
                                 to_point[2] * along[0] - to_point[0] * along[2],
                                 to_point[0] * along[1] - to_point[1] * along[0]};
        EXPECT_LT(std::hypot(cross[0], cross[1], cross[2]), 1e-9);
        EXPECT_NEAR(along[0] * direction[0] + along[1] * direction[1] + along[2] * direction[2],
                    1.0, 1e-12);
    }
}

// A curved edge: 670015 to the direction and point-and-direction readers, which accept it; the
// entry stays and is computed again on the next read (and fails again). Its points are its one
// or two vertices.
TEST_F(LinkCaches, ACurvedEdgeIsNoLineToTheDirectionReaders) {
    const kernel_tag body = cylinder();
    bool curved_seen = false;
    for (const edge_ends& e : edges_of(body)) {
        if (e.kind != KERNEL_CIRCLE) continue;
        curved_seen = true;
        persistent_object* link = link_of(e.edge);
        double direction[3] = {1, 1, 1}, point[3];
        EXPECT_EQ(link_cache_direction_get(link, cylinder_node, direction), LINK_EDGE_NOT_LINE);
        EXPECT_EQ(link_cache_has_key(link, cylinder_node), 1);
        EXPECT_EQ(link_cache_direction_get(link, cylinder_node, direction), LINK_EDGE_NOT_LINE);
        EXPECT_EQ(direction[0], 0.0);
        EXPECT_EQ(link_cache_point_direction_get(link, new_node(), point, direction),
                  LINK_EDGE_NOT_LINE);
        EXPECT_EQ(link_cache_entry_get_or_make(LINK_CACHE_DIRECTION, link, new_node()),
                  LINK_EDGE_NOT_LINE);
        std::int32_t count = -1;
        double p1[3], p2[3];
        ASSERT_EQ(link_cache_points_get(link, new_node(), &count, p1, p2), 0);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, LINK_CACHE_POINT_ROOM);
        for (std::int32_t k = 0; k < count; ++k)
            EXPECT_NEAR(std::hypot((k == 0 ? p1 : p2)[0], (k == 0 ? p1 : p2)[1]), 4.0, 1e-9);
    }
    EXPECT_TRUE(curved_seen);
}

// The facet entity of an edge: a polyline whose ends are the edge's ends and whose points lie on
// the edge: a straight edge's two ends, a circle's points on its radius.
TEST_F(LinkCaches, TheFacetsOfAnEdgeFollowIt) {
    const kernel_tag body = cylinder();
    const double tolerance = 0.01;
    const auto bits = std::bit_cast<std::uint64_t>(tolerance);
    cache_facet_tolerance_set(static_cast<std::uint32_t>(bits),
                              static_cast<std::uint32_t>(bits >> 32));
    for (const edge_ends& e : edges_of(body)) {
        persistent_object* link = link_of(e.edge);
        std::uint32_t facets = 0;
        ASSERT_EQ(link_cache_facets_get(link, cylinder_node, &facets), 0);
        ASSERT_NE(facets, 0u);
        const std::int32_t curve = entity_kernel_tag(facets);
        ASSERT_GT(curve, 0);
        std::int32_t kind = 0, sense = 0, error = 0, fcurve = 0;
        const std::int32_t flag = 0;
        double start[3], end[3], t0 = 0, t1 = 0;
        kernel_entry_175(&curve, &flag, &fcurve, &kind, start, &t0, end, &t1, &sense, &error);
        ASSERT_EQ(error, 0);
        EXPECT_LT(distance(start, e.start), 1e-9);
        EXPECT_LT(distance(end, e.end), 1e-9);
        if (e.kind != KERNEL_CIRCLE) continue;
        for (double t = t0; t <= t1; t += (t1 - t0) / 7) {
            double at[3];
            const std::int32_t derivatives = 0;
            kernel_entry_113(&fcurve, &t, &derivatives, at, &error);
            ASSERT_EQ(error, 0);
            const double r = std::hypot(at[0], at[1]);
            EXPECT_LE(r, 4.0 + 1e-9);
            EXPECT_GT(r, 4.0 - tolerance - 1e-9) << "the chord stays within the tolerance";
        }
    }
}

// Invalidation makes the next read compute again: a cached end stays where it was when the body
// moves, and follows it once the entry was invalidated.
TEST_F(LinkCaches, InvalidationMakesTheNextReadComputeAgain) {
    const kernel_tag body = block();
    const edge_ends e = edges_of(body).front();
    persistent_object* link = link_of(e.edge);
    std::int32_t count = 0;
    double before[3], p2[3], after[3];
    ASSERT_EQ(link_cache_points_get(link, block_node, &count, before, p2), 0);
    const double shift[16] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::int32_t transform = 0, error = 0;
    kernel_entry_050(shift, &transform, &error);
    kernel_entry_003(&body, &transform, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(link_cache_points_get(link, block_node, &count, after, p2), 0);
    EXPECT_EQ(distance(before, after), 0.0) << "a computed entry is read as it stands";
    link_cache_invalidate(link);
    ASSERT_EQ(link_cache_points_get(link, block_node, &count, after, p2), 0);
    EXPECT_NEAR(after[0] - before[0], 100.0, 1e-9);
}

// The transform moves points by the whole matrix and directions by its rotation only.
TEST_F(LinkCaches, TheTransformMovesPointsAndTurnsDirections) {
    const kernel_tag body = block();
    edge_ends e;
    for (const edge_ends& candidate : edges_of(body))
        if (std::fabs(candidate.end[0] - candidate.start[0]) > 1) e = candidate;
    persistent_object* link = link_of(e.edge);
    persistent_object* key = new_node();
    std::int32_t count = 0;
    double p1[3], p2[3], direction[3], moved1[3], moved2[3], turned[3];
    ASSERT_EQ(link_cache_points_get(link, block_node, &count, p1, p2), 0);
    ASSERT_EQ(link_cache_direction_get(link, key, direction), 0);
    // A quarter turn about z, then a shift along z.
    const double matrix[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
    link_cache_transform(link, matrix);
    ASSERT_EQ(link_cache_points_get(link, block_node, &count, moved1, moved2), 0);
    ASSERT_EQ(link_cache_direction_get(link, key, turned), 0);
    const double factor = current_unit_factor();
    EXPECT_NEAR(moved1[0], -p1[1], 1e-9);
    EXPECT_NEAR(moved1[1], p1[0], 1e-9);
    EXPECT_NEAR(moved1[2], p1[2] + 5 * factor, 1e-9);
    EXPECT_NEAR(turned[0], -direction[1], 1e-12);
    EXPECT_NEAR(turned[1], direction[0], 1e-12);
    EXPECT_NEAR(turned[2], direction[2], 1e-12);
}

TEST_F(LinkCaches, RekeyingMovesOnlyAnEntryToAFreeKey) {
    const edge_ends e = edges_of(block()).front();
    persistent_object* link = link_of(e.edge);
    persistent_object* held = new_node();
    persistent_object* other = new_node();
    persistent_object* free_key = new_node();
    ASSERT_EQ(link_cache_entry_get_or_make(LINK_CACHE_POINTS, link, held), 0);
    ASSERT_EQ(link_cache_entry_get_or_make(LINK_CACHE_POINTS, link, other), 0);
    link_cache_rekey(link, held, free_key);
    EXPECT_EQ(link_cache_has_key(link, held), 0);
    EXPECT_EQ(link_cache_has_key(link, free_key), 1);
    link_cache_rekey(link, held, free_key);  // only the new key has one: nothing changes
    EXPECT_EQ(link_cache_has_key(link, free_key), 1);
    EXPECT_EQ(testsupport::raised([&] { link_cache_rekey(link, free_key, other); }),
              GENERIC_ERROR_CODE)
        << "both keys have entries";
    EXPECT_EQ(testsupport::raised([&] { link_cache_rekey(link, held, new_node()); }),
              GENERIC_ERROR_CODE)
        << "neither key has one";
    EXPECT_EQ(chain_length(link), 2);
}

// Removal of the middle, the head and the last entry keeps the rest of the chain; deleting the
// link deletes what its chain still holds.
TEST_F(LinkCaches, EntriesGoWhenRemovedAndWithTheirLink) {
    const edge_ends e = edges_of(block()).front();
    persistent_object* link = link_of(e.edge);
    std::vector<persistent_object*> keys, entries;
    for (int k = 0; k < 4; ++k) {
        keys.push_back(new_node());
        ASSERT_EQ(link_cache_entry_get_or_make(LINK_CACHE_POINTS, link, keys.back()), 0);
        entries.push_back(object_ref(link, LINK_TWO_CACHES));
    }
    link_cache_remove(link, keys[1]);
    link_cache_remove(link, keys[3]);     // the head
    link_cache_remove(link, keys[0]);     // the last
    link_cache_remove(link, new_node());  // no entry: nothing
    EXPECT_EQ(chain_length(link), 1);
    EXPECT_EQ(link_cache_has_key(link, keys[2]), 1);
    for (const int k : {0, 1, 3}) EXPECT_EQ(object_is_valid(entries[k]), 0);
    persistent_object* cell = link;
    object_unlink_relations(&cell);
    EXPECT_EQ(object_is_valid(entries[2]), 0) << "the chain goes with its link";
}

// What the readers answer when the link cannot give an edge: an object that is no two-ended link
// names no kernel entity (670019); an end node in a marked chain is being updated (670020).
TEST_F(LinkCaches, ALinkWithoutAnEdgeNowAnswersItsCode) {
    const edge_ends e = edges_of(block()).front();
    persistent_object* link = link_of(e.edge);
    std::uint32_t facets = 7;
    EXPECT_EQ(link_cache_facets_get(block_node, new_node(), &facets), LINK_NO_KERNEL_ENTITY);
    EXPECT_EQ(facets, 0u);
    EXPECT_EQ(node_result_guarded(block_node, new_node()), NODE_RESULT_FAILED);
    object_word_set(block_node, MODEL_NODE_FLAGS, object_word(block_node, MODEL_NODE_FLAGS) | 1u);
    std::int32_t count = -1;
    double p1[3], p2[3];
    EXPECT_EQ(link_cache_points_get(link, new_node(), &count, p1, p2), LINK_END_NODE_UPDATING);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(link_kernel_edge_get_b(link), 0);
    object_word_set(block_node, MODEL_NODE_FLAGS,
                    object_word(block_node, MODEL_NODE_FLAGS) & ~0xFFu);
    EXPECT_EQ(link_kernel_edge_get_b(link), e.edge);
    EXPECT_EQ(link_end_item_test(link), 1);
}

}  // namespace

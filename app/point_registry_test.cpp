// Point registries: a lookup finds an entry within the tolerance on every axis wherever the points
// lie against the grid's cells, an insert after a found lookup does nothing, blocks are added as
// they fill, and clearing and freeing delete what the registry filed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "app/app.h"
#include "services/objstore/objstore.h"

namespace {

using point = std::array<double, 3>;

// The words of a registry and of its blocks that the tests read (see point_registry.cpp).
constexpr std::int32_t REGISTRY_HEAD = 3;
constexpr std::int32_t BLOCK_NEXT = 0;
constexpr std::int32_t BLOCK_TOTAL = 1 + 3 * 11027;
constexpr double CELL = 4096 / 100000.0;  // the cell size in model units

class_id point_class() {
    const class_id known = class_by_name("registry test point");
    if (known != CLASS_NONE) return known;
    return class_define("registry test point", CLASS_NONE, 7);  // a word, then x, y, z
}

persistent_object* point_object(const point& p) {
    persistent_object* object = object_create(point_class());
    for (int k = 0; k < 3; ++k) object_double_set(object, 1 + 2 * k, p[k]);
    return object;
}

bool near(const point& a, const point& b, double tolerance) {
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(a[k] - b[k]) < tolerance)) return false;
    return true;
}

// Registers the points in order as the callers do (lookup, then insert when nothing was found)
// and answers, per point, the index of the point whose entry the lookup found (-1 for none).
std::vector<int> register_all(double tolerance, const std::vector<point>& points) {
    persistent_object* registry = registry_new(tolerance);
    std::vector<persistent_object*> entries;
    std::vector<int> found;
    for (const point& p : points) {
        persistent_object* object = point_object(p);
        persistent_object* hit = registry_lookup_point(object, registry);
        int index = -1;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (hit != nullptr && entries[i] == hit) index = static_cast<int>(i);
        found.push_back(index);
        if (hit == nullptr) {
            registry_insert(object, registry);
            entries.push_back(object);
        } else {
            entries.push_back(nullptr);  // keeps the indexes of the points
            object_delete(object);
        }
    }
    registry_free(registry);
    return found;
}

int block_count(const persistent_object* registry) {
    int blocks = 0;
    for (persistent_object* block = object_ref(registry, REGISTRY_HEAD); block != nullptr;
         block = object_ref(block, BLOCK_NEXT))
        ++blocks;
    return blocks;
}

TEST(PointRegistry, FindsAnEntryWithinTheToleranceAcrossCells) {
    struct Case {
        const char* what;
        double tolerance;
        std::vector<point> points;
        std::vector<int> found;
    };
    const double t = 1e-6;
    const double edge = CELL;        // a cell boundary on each axis
    const double band = 1023 / 1e5;  // just inside the low margin of a cell
    const std::vector<Case> cases = {
        {"the same point", t, {{1, 2, 3}, {1, 2, 3}}, {-1, 0}},
        {"across a cell boundary",
         t,
         {{edge - 4e-7, 0.02, 0.02}, {edge + 4e-7, 0.02, 0.02}},
         {-1, 0}},
        {"across a cell corner",
         t,
         {{edge - 4e-7, edge - 4e-7, edge - 4e-7}, {edge + 4e-7, edge + 4e-7, edge + 4e-7}},
         {-1, 0}},
        {"across zero on every axis", t, {{4e-7, 4e-7, 4e-7}, {-4e-7, -4e-7, -4e-7}}, {-1, 0}},
        // The first point lies in the margin band and searches the cell below as well; the second
        // lies just outside the band and searches its home cell only, where the first is filed.
        {"from inside the margin band to just outside it",
         1e-3,
         {{edge + band - 1e-4, 0.02, 0.02}, {edge + band + 5e-4, 0.02, 0.02}},
         {-1, 0}},
        {"the tolerance itself is too far", 0.005, {{0, 0, 0}, {0.005, 0, 0}}, {-1, -1}},
        {"near on two axes only", t, {{0, 0, 0}, {1e-7, 1e-7, 2e-6}}, {-1, -1}},
        {"far out points in the outermost cells",
         t,
         {{1e300, 0, 0}, {1e300, 0, 0}, {-1e300, 5, 5}, {-1e300, 5, 5}},
         {-1, 0, -1, 2}},
        {"a tolerance of zero finds nothing", 0.0, {{1, 1, 1}, {1, 1, 1}}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(register_all(c.tolerance, c.points), c.found);
    }
}

TEST(PointRegistry, FindsAMatchWheneverOneIsRegisteredOnAClusteredCloud) {
    // Vertices of neighbouring facets repeat with small errors, many of them near cell edges.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-2.0, 2.0);
    for (const double tolerance : {1e-6, 1e-3, registry_tolerance_limit()}) {
        SCOPED_TRACE(tolerance);
        std::uniform_real_distribution<double> jitter(-1.2 * tolerance, 1.2 * tolerance);
        std::vector<point> points;
        for (int i = 0; i < 400; ++i) {
            point centre{place(random), place(random), place(random)};
            if (i % 2 == 0) centre[i % 3] = std::round(centre[i % 3] / CELL) * CELL;
            for (int copy = 0; copy < 3; ++copy)
                points.push_back({centre[0] + jitter(random), centre[1] + jitter(random),
                                  centre[2] + jitter(random)});
        }
        const std::vector<int> found = register_all(tolerance, points);
        std::vector<int> kept;
        for (std::size_t i = 0; i < points.size(); ++i) {
            bool any = false;
            for (int k : kept) any = any || near(points[i], points[k], tolerance);
            ASSERT_EQ(found[i] >= 0, any) << "point " << i;
            if (found[i] < 0) {
                kept.push_back(static_cast<int>(i));
                continue;
            }
            EXPECT_TRUE(near(points[i], points[static_cast<std::size_t>(found[i])], tolerance));
        }
    }
}

TEST(PointRegistry, AnInsertAfterAFoundLookupDoesNothing) {
    persistent_object* registry = registry_new_default();
    persistent_object* first = point_object({1, 2, 3});
    EXPECT_EQ(registry_lookup_point(first, registry), nullptr);
    registry_insert(first, registry);
    persistent_object* again = point_object({1, 2, 3});
    EXPECT_EQ(registry_lookup_point(again, registry), first);
    persistent_object* elsewhere = point_object({5, 5, 5});
    registry_insert(elsewhere, registry);  // no lookup left a slot: nothing is filed
    EXPECT_EQ(registry_lookup_point(elsewhere, registry), nullptr);
    EXPECT_EQ(object_word(object_ref(registry, REGISTRY_HEAD), BLOCK_TOTAL), 1u);
    object_delete(again);
    object_delete(elsewhere);
    registry_free(registry);
    EXPECT_FALSE(object_is_valid(first));
}

TEST(PointRegistry, OpensABlockAfterTheLimitAndClearsAndFreesWhatItFiled) {
    // 8822 entries fit the first block; the 8823rd lookup finds it over full and opens another.
    persistent_object* registry = registry_new_default();
    std::vector<persistent_object*> entries;
    for (int i = 0; i < 8830; ++i) {
        persistent_object* entry = point_object({0.1 * (i % 97), 0.1 * (i / 97), 1.0});
        ASSERT_EQ(registry_lookup_point(entry, registry), nullptr) << i;
        registry_insert(entry, registry);
        entries.push_back(entry);
        EXPECT_EQ(block_count(registry), i < 8822 ? 1 : 2) << i;
    }
    persistent_object* first_block = object_ref(object_ref(registry, REGISTRY_HEAD), BLOCK_NEXT);
    EXPECT_EQ(object_word(first_block, BLOCK_TOTAL), 8822u);
    for (std::size_t i = 0; i < entries.size(); i += 7) {
        persistent_object* probe = point_object({0.1 * (i % 97), 0.1 * (i / 97), 1.0});
        EXPECT_EQ(registry_lookup_point(probe, registry), entries[i]) << i;
        object_delete(probe);
    }

    persistent_object* head = object_ref(registry, REGISTRY_HEAD);
    registry_clear(registry);
    EXPECT_EQ(block_count(registry), 1);
    EXPECT_EQ(object_ref(registry, REGISTRY_HEAD), first_block);
    EXPECT_FALSE(object_is_valid(head));
    EXPECT_EQ(object_word(first_block, BLOCK_TOTAL), 0u);
    for (persistent_object* entry : entries) EXPECT_FALSE(object_is_valid(entry));
    persistent_object* fresh = point_object({0, 0, 1.0});
    EXPECT_EQ(registry_lookup_point(fresh, registry), nullptr);
    registry_insert(fresh, registry);
    EXPECT_EQ(registry_lookup_point(fresh, registry), fresh);

    registry_free(registry);
    EXPECT_FALSE(object_is_valid(fresh));
    EXPECT_FALSE(object_is_valid(first_block));
    EXPECT_FALSE(object_is_valid(registry));
}

TEST(PointRegistry, PointsBeyondTheGridLieInItsOutermostCells) {
    // A scaled coordinate past 32 bits used to be cast as it was, which is undefined (the machine
    // gave the lowest cell for points far out on either side).
    constexpr std::uint32_t top = 0x7FFFF000u;     // the highest cell
    constexpr std::uint32_t bottom = 0x80000000u;  // the lowest
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        point p;
        std::array<std::uint32_t, 3> cell;
    };
    const Case cases[] = {
        {{3e4, -3e4, 0.05}, {top, bottom, 4096}},
        {{1e300, -1e300, -0.05}, {top, bottom, static_cast<std::uint32_t>(-8192)}},
        {{nan, 21474.83, -21474.83}, {0, top, bottom}},
    };
    for (const Case& c : cases) {
        std::uint32_t key[4];
        registry_cell_key(c.p.data(), key);
        EXPECT_EQ(key[0], c.cell[0]);
        EXPECT_EQ(key[1], c.cell[1]);
        EXPECT_EQ(key[2], c.cell[2]);
        EXPECT_EQ(key[3], 0u);
    }
    // Just inside and just beyond the range, within the tolerance: one entry.
    EXPECT_EQ(register_all(1e-3, {{21474.8364, 0, 0}, {21474.8368, 0, 0}}),
              (std::vector<int>{-1, 0}));
}

TEST(PointRegistry, CellHashMixesTheHalvesOfTheKey) {
    // Worked by hand. Key (0, 0, 0, 0): r = 13, 169, 2197, then 28561 mod 11027 = 6507.
    // Key (1, 0, 0, 0): r = (2 x 13) xor 1 = 27, then 351, 4563, 59319 mod 11027 = 4184.
    const std::uint32_t zero[4] = {0, 0, 0, 0};
    const std::uint32_t one[4] = {1, 0, 0, 0};
    EXPECT_EQ(registry_cell_hash(zero), 6507);
    EXPECT_EQ(registry_cell_hash(one), 4184);
}

}  // namespace

// Point registries: a lookup finds the entry inserted first among those within the tolerance on
// every axis, wherever the points lie against each other, and answers as a walk of every entry
// in insertion order would.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "app/app.h"
#include "services/objstore/objstore.h"

namespace {

using point = std::array<double, 3>;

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
            if (entries[i] == hit) index = static_cast<int>(i);
        found.push_back(hit == nullptr ? -1 : index);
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

// What a walk of every entry in insertion order answers.
std::vector<int> register_by_walk(double tolerance, const std::vector<point>& points) {
    std::vector<int> kept;
    std::vector<int> found;
    for (std::size_t i = 0; i < points.size(); ++i) {
        int hit = -1;
        for (int k : kept) {
            bool near = true;
            for (int a = 0; a < 3; ++a)
                near = near && std::fabs(points[i][a] - points[k][a]) < tolerance;
            if (near) {
                hit = k;
                break;
            }
        }
        found.push_back(hit);
        if (hit < 0) kept.push_back(static_cast<int>(i));
    }
    return found;
}

TEST(PointRegistry, FindsTheFirstEntryWithinTheToleranceOnEveryAxis) {
    struct Case {
        const char* what;
        double tolerance;
        std::vector<point> points;
        std::vector<int> found;
    };
    const double t = 0.01;
    const std::vector<Case> cases = {
        {"the same point", t, {{1, 2, 3}, {1, 2, 3}}, {-1, 0}},
        {"across a cell boundary", t, {{0.0099, 0, 0}, {0.0101, 0, 0}}, {-1, 0}},
        {"across zero on every axis",
         t,
         {{0.004, 0.004, 0.004}, {-0.004, -0.004, -0.004}},
         {-1, 0}},
        {"the tolerance itself is too far", 0.5, {{0, 0, 0}, {0.5, 0, 0}}, {-1, -1}},
        {"near on two axes only", t, {{0, 0, 0}, {0.001, 0.001, 0.02}}, {-1, -1}},
        {"the first inserted of two near ones",
         t,
         {{0.0, 0, 0}, {0.015, 0, 0}, {0.008, 0, 0}},
         {-1, -1, 0}},
        {"the first inserted though in a farther cell",
         t,
         {{0.019, 0, 0}, {0.001, 0, 0}, {0.0105, 0, 0}},
         {-1, -1, 0}},
        {"far out points", t, {{1e300, 0, 0}, {1e300, 0, 0}, {-1e300, 5, 5}}, {-1, 0, -1}},
        {"far out beside near points",
         1e290,
         {{1e300, 0, 0}, {0, 0, 0}, {1.00000000005e300, 0, 0}},
         {-1, -1, 0}},
        {"a tolerance of zero finds nothing", 0.0, {{1, 1, 1}, {1, 1, 1}}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(register_all(c.tolerance, c.points), c.found);
        EXPECT_EQ(register_by_walk(c.tolerance, c.points), c.found);
    }
}

TEST(PointRegistry, AnswersAsTheWalkOfEveryEntryOnAClusteredCloud) {
    // Vertices of neighbouring facets repeat with small errors, some right at cell sizes.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-1.0, 1.0);
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    for (const double tolerance : {0.01, 0.001, 0.25}) {
        SCOPED_TRACE(tolerance);
        std::vector<point> points;
        for (int i = 0; i < 400; ++i) {
            const point centre{place(random), place(random), place(random)};
            for (int copy = 0; copy < 3; ++copy)
                points.push_back({centre[0] + jitter(random), centre[1] + jitter(random),
                                  centre[2] + jitter(random)});
        }
        EXPECT_EQ(register_all(tolerance, points), register_by_walk(tolerance, points));
    }
}

}  // namespace

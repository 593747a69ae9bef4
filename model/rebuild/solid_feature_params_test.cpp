// The flags a combining rebuild takes from a solid feature: simple and merged by sub-kind, and
// checked after when simple and its distance (pair A's first value) is not below its length
// tolerance, converted from kernel units. Nodes without pair A have distance 0.
#include <gtest/gtest.h>

#include <cmath>

#include "archive/entries.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/body_rebuild_inner.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"

namespace {

// The fixture adds no state to its base. Its single test runs a table of sub-kinds through
// feature_distance_get, feature_params_get and body_flags_of, then repeats the first two calls on
// a node with no solid definition.
class SolidFeatureParams : public nodes_test::CurrentContainer {};

TEST_F(SolidFeatureParams, DistanceAndToleranceDecideTheCheckAfterCombination) {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double tolerance = 0.01;  // kernel units
    struct Case {
        const char* what;
        std::int32_t sub_kind;
        double distance;  // pair A's first value; 0: none stored
        std::int32_t simple, merged;
        bool check_after;
    };
    // The boundary rows scale with from_kernel because the tolerance is stored in kernel units but
    // compared after conversion. Half of 0.01 falls below the threshold and is not checked;
    // exactly 0.01 is. The -12.0 row expects a check too, so a negative distance counts by its
    // size.
    const Case cases[] = {
        {"a simple feature extended far", 105, -12.0, 1, 0, true},
        {"a simple feature within its tolerance", 106, 0.5 * tolerance * from_kernel, 1, 0, false},
        {"exactly the tolerance is checked", 202, tolerance * from_kernel, 1, 0, true},
        {"simple and merged", 203, 5.0, 1, 1, true},
        {"merged, not simple: never checked", 107, 5.0, 0, 1, false},
        {"another sub-kind", 101, 5.0, 0, 0, false},
        {"no pair A", 300, 0.0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* feature =
            rebuild_test::solid_feature_of(node(1, type_name_t7.text), c.sub_kind);
        persistent_object* definition = rebuild_test::definition_of(feature);
        object_double_set(definition, SOLID_TOLERANCES, tolerance);
        // The block that holds pair A depends on the sub-kind's group. Sub-kinds 101 and 300 land
        // on the group-1 block as well, but 300 has distance 0, so nothing is stored for it.
        const std::int32_t pair_word =
            solid_sub_kind_is_group2(c.sub_kind) ? SOLID_GROUP2_BLOCK : SOLID_GROUP1_BLOCK;
        if (c.distance != 0.0) {
            object_ref_set(definition, pair_word, rebuild_test::parameter(c.distance));
            // The second value differs from the literal distances -12.0 and 5.0, so reading the
            // wrong half of the pair shows up there.
            object_ref_set(definition, pair_word + 1, rebuild_test::parameter(7.0));
        }
        EXPECT_EQ(feature_distance_get(feature), c.distance);
        feature_params params{};
        feature_params_get(feature, &params);
        // Without a value pair feature_params_get returns before it reads the tolerances, so the
        // threshold stays 0 and the converted tolerance cannot be expected for sub-kind 300.
        if (c.sub_kind != 300) {
            EXPECT_EQ(params.distances[0], c.distance);
            EXPECT_NEAR(params.threshold, tolerance * from_kernel, 1e-15);
        }
        const body_rebuild_inner::BodyFlags flags =
            body_rebuild_inner::body_flags_of(feature, type_name_tn5q, 32);
        EXPECT_EQ(flags.simple, c.simple);
        EXPECT_EQ(flags.merged, c.merged);
        EXPECT_EQ(flags.check_after, c.check_after);
    }
    // A node that yields no value pair must give distance 0 and a zeroed record, not an error.
    persistent_object* plain = new_node();
    EXPECT_EQ(feature_distance_get(plain), 0.0);
    feature_params params{};
    feature_params_get(plain, &params);
    EXPECT_EQ(params.threshold, 0.0);
}

}  // namespace

// Class geometry readers on the entity database: what each reads of its class's rows, the same
// seen through a placed occurrence, and the forward link of a linked compound entity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "testsupport/occurrence_double.h"

namespace {

using Values = std::vector<double>;

// Each test builds entities by hand in a fresh model, appends the rows that a reader expects, and
// compares the result with numbers worked out on paper. Where placement matters, the same entity
// is read again through a proxy from placed_occurrence_of, so the two results differ by just the
// turn, shift and divisor of that one placement.
class ClassReaders : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("class readers");
        occurrences = std::make_unique<occurrence_double::Occurrences>();
    }
    // An occurrence under an instance placed with a quarter turn about z, a shift and a divisor
    // of 2: points (x, y, z) go to ((1 - y) / 2, (2 + x) / 2, (3 + z) / 2), vectors (-y, x, z).
    entity_tag placed_occurrence_of(entity_tag target) {
        const entity_tag instance = occurrences->instance(model.tag, target);
        // For example the point (1, 0, 1) goes to ((1 - 0) / 2, (2 + 1) / 2, (3 + 1) / 2) = (0.5,
        // 1.5, 2).
        occurrences->place(instance, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
        return occurrences->proxy(instance, target);
    }
    // Members are destroyed in reverse order, so the occurrences go before the model they were
    // built on.
    entitydb_test::Model model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
};

TEST_F(ClassReaders, TwoPointEntitiesAndTheirAxisThroughAnOccurrence) {
    const entity_tag two = entitydb_test::make(model, 196);
    entitydb_test::append_reals(two, access_keys::POINTS, {1, 0, 1, 1, 4, 1});
    double out[6];
    // The axis is the first point followed by the unit direction to the second: (1, 4, 1) - (1, 0,
    // 1) = (0, 4, 0), which normalises to (0, 1, 0).
    class196_axis_get(&two, out);
    EXPECT_EQ(Values(out, out + 6), (Values{1, 0, 1, 0, 1, 0}));
    const entity_tag proxy = placed_occurrence_of(two);
    class196_points_get(&proxy, out);
    EXPECT_EQ(Values(out, out + 6), (Values{0.5, 1.5, 2, -1.5, 1.5, 2}));
    class196_axis_get(&proxy, out);
    EXPECT_EQ(Values(out, out + 3), (Values{0.5, 1.5, 2}));
    // The placed points differ by (-2, 0, 0). Normalising removes the divisor, and its rounding is
    // why a tolerance is used here.
    EXPECT_NEAR(out[3], -1.0, 1e-15) << "the unit direction between the placed points";
    EXPECT_NEAR(out[4], 0.0, 1e-15);
}

TEST_F(ClassReaders, PlacedDefinitionsAndPointAxesThroughAnOccurrence) {
    const entity_tag definition = entitydb_test::make(model, 10, 2);
    entitydb_test::append_reals(definition, access_keys::POINTS, {3, 4, 5});
    entitydb_test::append_reals(definition, access_keys::FRAME, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The twelve reals are a point, (1, 1, 1), and then three vectors of length 2.
    entitydb_test::append_reals(definition, access_keys::POINT_AXES,
                                {1, 1, 1, 2, 0, 0, 0, 2, 0, 0, 0, 2});
    const entity_tag proxy = placed_occurrence_of(definition);
    double axes[9], point[3], block[12];
    class10_frame_get(&proxy, axes, point);
    // The axes are turned but keep length 1, so the divisor does not reach them: (1, 0, 0) becomes
    // (0, 1, 0).
    EXPECT_EQ(Values(axes, axes + 9), (Values{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Values(point, point + 3), (Values{-1.5, 2.5, 4}));
    class10_point_get(&definition, point);
    EXPECT_EQ(Values(point, point + 3), (Values{3, 4, 5}));
    // The vector (2, 0, 0) turns to (0, 2, 0) and is then multiplied by 2, while the point of the
    // same block is divided by 2.
    entity_point_axes_get_placed(&proxy, block);
    EXPECT_EQ(Values(block, block + 3), (Values{0, 1.5, 2}));
    // Vectors are turned and scaled by the divisor.
    EXPECT_EQ(Values(block + 3, block + 6), (Values{0, 4, 0}));
}

TEST_F(ClassReaders, LinkedEntitiesNameTheClassTheyStandFor) {
    const entity_tag compound = entitydb_test::make(model, 70, 4);
    entitydb_test::append_ints(compound, access_keys::WORDS, {70, 4, 8, 9});
    std::int32_t class_code = 0, subtype = 0, w2 = 0, w3 = 0;
    link_class_get(&compound, &class_code, &subtype, &w2, &w3);
    EXPECT_EQ((std::vector<std::int32_t>{class_code, subtype, w2, w3}),
              (std::vector<std::int32_t>{70, 4, 8, 9}))
        << "no forward link: its own header words";

    const entity_tag arc = entitydb_test::make(model, 5, 1);
    const attribute_key key = access_keys::FORWARD_LINK, inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    // The link is added only now, so the first read above shows the answer without it and the next
    // one the answer with it.
    attr_append_refs(&compound, &key, &inverse, &one, &arc, &row);
    // Class and subtype now come from the arc, while the last two words are still the compound's
    // own 8 and 9.
    link_class_get(&compound, &class_code, &subtype, &w2, &w3);
    EXPECT_EQ((std::vector<std::int32_t>{class_code, subtype, w2, w3}),
              (std::vector<std::int32_t>{5, 1, 8, 9}));

    // The sign of the third argument picks the end that is filled: 1 fills q from p, -1 fills p
    // from q, and 0 leaves p as it was.
    entity_tag p = compound, q = 0;
    const std::int32_t forward = 1, back = -1, other = 0;
    entity_link_follow(&p, &q, &forward);
    EXPECT_EQ(q, arc);
    // Clearing p first proves that the backward step fills it.
    p = 0;
    entity_link_follow(&p, &q, &back);
    EXPECT_EQ(p, compound);
    entity_link_follow(&p, &q, &other);
    EXPECT_EQ(p, compound);
    // Going forward from a null entity gives null.
    entity_tag none = 0;
    entity_link_follow(&none, &q, &forward);
    EXPECT_EQ(q, 0u);
}

}  // namespace

// Points, lines, arcs and block entities on the entity database: what the creators write and the
// readers give back, the class each accessor insists on, writers refusing occurrences, and the
// geometry seen through a placed occurrence (an arc's centre kept in its frame).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "services/shared/model_services.h"
#include "testsupport/occurrence_double.h"

namespace {

using entitydb_test::raised;
using Values = std::vector<double>;

constexpr std::int32_t BLOCK = 71;
// A tilted right-handed frame: e1, e2 and their cross product e3.
constexpr double TILTED[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0.0, 0.48, 0.64, 0.6};

class Geometry : public testing::Test {
protected:
    void SetUp() override {
        // Frames take part in occurrences: a proxy's frame has an occurrence of its own.
        entity_type_flag_word_set(55, entity_type_flag_word(55) | TYPE_FLAG_REFRESH_OWNER);
        model = entitydb_test::model_current("geometry");
        set_current_second_raw(model.id);
        occurrences = std::make_unique<occurrence_double::Occurrences>();
    }
    // An occurrence of the entity under an instance placed with a quarter turn about z, a shift
    // and a divisor of 2 (or not placed at all).
    entity_tag occurrence_of(entity_tag target, bool placed = true) {
        const entity_tag instance = occurrences->instance(model.tag, target);
        if (placed)
            occurrences->place(instance, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
        return occurrences->proxy(instance, target);
    }
    entitydb_test::Model model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
};

TEST_F(Geometry, CreatorsAndReadersOfEachClass) {
    const double point[3] = {1.0, 2.0, 3.0};
    const double ends[6] = {0.0, 0.0, 0.0, 4.0, 5.0, 6.0};
    const double block[6] = {0.5, 2.5, 1.0, -1.0, 0.0, 7.0};
    entity_tag p = 0, line = 0, arc = 0, frame = 0;
    point_create_plain(point, &p);
    line_create_plain(ends, &line);
    frame_entity_find_or_create({model.id, TILTED, 3, &frame});
    arc_entity_create_plain(block, frame, &arc);

    double read[6];
    entity_point_get_ref(&p, read);
    EXPECT_EQ(Values(read, read + 3), Values(point, point + 3));
    entity_position_get(&p, read);
    EXPECT_EQ(read[2], 3.0);
    line_end_get(&line, read);
    EXPECT_EQ(Values(read, read + 3), Values(ends + 3, ends + 6));
    entity_geometry_block_get_ref(&arc, read);
    EXPECT_EQ(Values(read, read + 6), Values(block, block + 6));
    entity_tag linked = 0;
    entity_frame_handle_get_ref(&arc, &linked);
    EXPECT_EQ(linked, frame);

    // The arc in model coordinates: its centre carried out of the frame, x e1 + y e2 + z e3.
    arc_block_model_get(arc, read);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(read[2 + c], TILTED[c] - TILTED[3 + c], 1e-15) << c;
    EXPECT_EQ(read[5], 7.0);

    // Writers rewrite their part only.
    const double radius = 9.0, interval[2] = {0.0, 1.0};
    arc_radius_set(&arc, &radius);
    arc_interval_set(&arc, interval);
    entity_geometry_block_get_ref(&arc, read);
    EXPECT_EQ(Values(read, read + 6), (Values{0.0, 1.0, 1.0, -1.0, 0.0, 9.0}));
    const double start[3] = {-1.0, -1.0, -1.0};
    line_start_set(&line, start);
    line_endpoints_get(&line, read);
    EXPECT_EQ(Values(read, read + 6), (Values{-1, -1, -1, 4, 5, 6}));

    // Each accessor insists on its class.
    EXPECT_EQ(raised([&] { entity_point_get_ref(&line, read); }), GEOMETRY_WRONG_CLASS);
    EXPECT_EQ(raised([&] { entity_point_set_ref(&arc, point); }), GEOMETRY_WRONG_CLASS);
    std::int32_t word = 0;
    EXPECT_EQ(raised([&] { block_entity_int_get(&p, &word); }), GEOMETRY_WRONG_CLASS);
}

TEST_F(Geometry, BlockEntitiesAndDisplayBlocks) {
    const entity_tag block = entitydb_test::make(model, BLOCK);
    double out[12];
    std::fill(out, out + 12, -5.0);
    std::int32_t found = -1;
    block_entity_reals_get(&block, out, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(out[0], -5.0) << "nothing found leaves the output alone";
    const double values[12] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    block_entity_reals_set(&block, values);
    block_entity_reals_get(&block, out, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Values(out, out + 12), Values(values, values + 12));
    const std::int32_t word = 70000;  // kept as a short integer
    block_entity_int_set(&block, &word);
    std::int32_t read = 0;
    block_entity_int_get(&block, &read);
    EXPECT_EQ(read, static_cast<std::int16_t>(70000));

    // Through a placed occurrence the point is placed and the vectors turned.
    const entity_tag proxy = occurrence_of(block);
    block_entity_reals_get(&proxy, out, &found);
    EXPECT_EQ((Values{out[0], out[1], out[2]}), (Values{-0.5, 1.5, 3.0}));
    EXPECT_EQ((Values{out[3], out[4], out[5]}), (Values{0.0, 1.0, 0.0}));

    std::int32_t ints[8] = {1, 2, 3, 4, 5, 6, 7, 8}, ints_read[8];
    double reals[14] = {}, reals_read[14];
    reals[13] = 2.5;
    entity_display_block_set({block, ints, reals});
    entity_display_block_get({block, ints_read, reals_read});
    EXPECT_EQ(ints_read[7], 8);
    EXPECT_EQ(reals_read[13], 2.5);
}

TEST_F(Geometry, OccurrencesArePlacedOnReadAndRefusedOnWrite) {
    const double point[3] = {1.0, 2.0, 3.0};
    entity_tag p = 0;
    point_create_plain(point, &p);
    double read[6];
    const entity_tag unplaced = occurrence_of(p, false);
    entity_point_get_ref(&unplaced, read);
    EXPECT_EQ(Values(read, read + 3), Values(point, point + 3)) << "no placement: the point as is";
    const entity_tag placed = occurrence_of(p);
    entity_point_get_ref(&placed, read);
    EXPECT_EQ(Values(read, read + 3), (Values{-0.5, 1.5, 3.0}));

    // An arc through the placed occurrence: its centre is still read in its (placed) frame, so
    // carried out of the placed frame it is the placed model centre.
    entity_tag frame = 0, arc = 0;
    frame_entity_find_or_create({model.id, TILTED, 3, &frame});
    const double block[6] = {0.0, 1.0, 1.0, 2.0, 3.0, 4.0};
    arc_entity_create_plain(block, frame, &arc);
    const entity_tag proxy = occurrence_of(arc);
    double placed_block[6], model_block[6];
    entity_geometry_block_get_ref(&proxy, placed_block);
    arc_block_model_get(proxy, model_block);
    EXPECT_EQ(placed_block[5], 2.0) << "the radius scaled by the divisor";
    EXPECT_EQ(placed_block[0], 0.0);
    double axes[9];
    entity_orientation_matrix_get_ref(&proxy, axes);
    for (int c = 0; c < 3; ++c) {
        const double out_of_frame = placed_block[2] * axes[c] + placed_block[3] * axes[3 + c] +
                                    placed_block[4] * axes[6 + c];
        EXPECT_NEAR(out_of_frame, model_block[2 + c], 1e-12) << c;
    }

    // Writers refuse the occurrence and leave the target as it was.
    const double radius = 1.0;
    EXPECT_EQ(raised([&] { arc_radius_set(&proxy, &radius); }), ACCESS_PROXY_REFUSED);
    entity_geometry_block_get_ref(&arc, read);
    EXPECT_EQ(read[5], 4.0);
    EXPECT_EQ(raised([&] { entity_point_set_ref(&placed, point); }), ACCESS_PROXY_REFUSED);
}

}  // namespace

namespace {

// Lines carry display properties here: their records are of the property class.
class CreationFinish : public testing::Test {
protected:
    void SetUp() override {
        entity_type_flag_word_set(3, entity_type_flag_word(3) | TYPE_FLAG_PROPERTY_CLASS);
        model = entitydb_test::model_current("creation");
    }
    entity_tag open_entity(std::int32_t class_code) {
        return entity_create_in_container(model.tag, class_code, 0, 1);
    }
    static property_values record_of(entity_tag tag) {
        property_values record{};
        const std::int32_t all = 21;
        entity_get_property(&tag, &all, &record);
        return record;
    }
    entitydb_test::Model model;
};

TEST_F(CreationFinish, EmptyWordsTakeTheDefaultsOfTheModuleAndTheContainer) {
    const entity_tag line = open_entity(3);
    entity_creation_display_finish(&line);
    EXPECT_EQ(entity_state(&line), ENTITY_STATE_COMPLETE);
    std::int32_t first = 0, second = 0, third = 0;
    keyed_triple_lookup(model.id, 3, 0, 0, &first, &second, &third);
    const property_values record = record_of(line);
    EXPECT_EQ(record.second_value, 1) << "the module's default first word";
    EXPECT_EQ(record.first_value, first);
    EXPECT_EQ(record.value3, second);
    EXPECT_EQ(record.level, third);
    EXPECT_EQ(record.bit5, 0) << "a batch run binds no class to the current view";

    // Words already set are kept.
    const entity_tag kept = open_entity(3);
    property_values values{};
    values.second_value = 5;
    const std::int32_t first_code = 1, second_code = 2;
    entity_set_property(&kept, &first_code, &values);
    values.second_value = 12;
    entity_set_property(&kept, &second_code, &values);
    entity_creation_display_finish(&kept);
    EXPECT_EQ(record_of(kept).second_value, 5);
    EXPECT_EQ(record_of(kept).first_value, 12);

    // A class without display properties is only finished.
    const entity_tag frame = open_entity(55);
    entity_creation_display_finish(&frame);
    EXPECT_EQ(entity_state(&frame), ENTITY_STATE_COMPLETE);
}

TEST_F(CreationFinish, PropertiesAreAppliedFromOneEntityToAnother) {
    const entity_tag from = open_entity(3), to = open_entity(3), plain = open_entity(55);
    property_values values{};
    values.second_value = 9;
    const std::int32_t first_code = 1;
    entity_set_property(&from, &first_code, &values);
    EXPECT_EQ(entprop_apply(&from, &to), 0);
    EXPECT_EQ(record_of(to).second_value, 9);
    EXPECT_EQ(entprop_apply(&from, &plain), 1) << "nothing to copy onto";
    const std::int32_t line_class = 3;
    EXPECT_EQ(class_display_query(&line_class), 0);
}

}  // namespace

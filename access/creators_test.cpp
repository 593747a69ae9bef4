// Creators of points, lines, arcs and block entities with and without the container's display
// defaults, entities made in a frame or in another entity's container, block entities read
// through the compound member that stands for one, retyping, coordinate systems of the second
// current container, and the creation finish keyed by the body kind of a compound entity.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/compound.h"
#include "entitydb/defaults.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/curve_test_support.h"
#include "occurrence/occurrence_test_support.h"

namespace {

using occurrence_test::raised;
using Triple = std::array<std::int32_t, 3>;
using Values = std::vector<double>;

// The caller names the type before the kind, but the aggregate takes the three values first, then
// kind, then type. So plain(71, 4, 2, {12, 5, 0}) becomes {0, 12, 5, 0, 4, 71, 2, 0, nullptr, 0,
// nullptr}.
defaults_template plain(std::int16_t type, std::int16_t kind, std::uint8_t variant, Triple values) {
    return {0, values[0], values[1], values[2], kind, type, variant, 0, nullptr, 0, nullptr};
}

constexpr double AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The model's defaults: the general entry and entries of points, lines, arcs, block entities of
// subtype 4 (creation key 2) and compound groups of solid (key 1) and sheet (key 2) bodies.
class Creators : public occurrence_test::Model {
protected:
    // The base SetUp has to run first, because the lines after it use the tag and id of the model.
    void SetUp() override {
        Model::SetUp();
        // Static storage builds the array once and keeps it at the same address after SetUp
        // returns, for every test of the fixture.
        static const defaults_template templates[] = {
            plain(0, -1, 0, {5, 2, 1}),  plain(2, 0, 0, {7, 1, 0}), plain(3, 0, 0, {8, 3, 1}),
            plain(5, 0, 0, {9, 4, 2}),   plain(71, 4, 2, {12, 5, 0}), plain(70, 0, 1, {13, 6, 1}),
            plain(70, 0, 2, {14, 7, 2}), plain(45, 3, 0, {4, 1, 0})};
        // The count is written by hand and must equal the rows above; a row added there without
        // raising the 8 would not be registered.
        defaults_templates_register(templates, 8);
        defaults_table_fill(model.tag);
        // Creators that are given no container are expected to put their entities here; a test
        // that needs another container switches it again.
        set_current_second_raw(model.id);
        // The classes made here keep display properties.
        for (const std::int32_t type : {2, 3, 5, 45, 70, 71})
            entity_type_flag_word_set(type, entity_type_flag_word(type) | TYPE_FLAG_PROPERTY_CLASS);
    }
    // The triple starts as zeros, so {0, 0, 0} is also the answer when the getter writes nothing.
    static Triple display_of(entity_tag tag) {
        Triple got{};
        entity_property_triplet_get(&tag, &got[0], &got[1], &got[2]);
        return got;
    }
};

TEST_F(Creators, DisplayDefaultsFollowTheCreatorAndGeometryIsWritten) {
    const double point[3] = {1, 2, 3};
    const double ends[6] = {0, 0, 0, 4, 5, 6};
    // Start angle 0, end angle 1.5, centre (1, 2, 0) and radius 3, the layout curve_record_measure
    // reads; it would give this arc the length 3 * 1.5 = 4.5.
    const double block[6] = {0, 1.5, 1, 2, 0, 3};
    entity_tag frame = 0;
    frame_entity_find_or_create({model.id, AXES, 3, &frame});
    entity_tag p = 0, bare = 0, line = 0, line_default = 0, arc = 0, arc_default = 0, blocked = 0;
    point_create(point, &p);
    point_create_plain(point, &bare);
    // The 17 handed to line_create does not alter the display: both lines are expected to show {8,
    // 3, 1}.
    const std::int32_t value = 17;
    line_create(ends, &value, &line);
    line_create_default(ends, &line_default);
    arc_entity_create(block, &frame, &arc);
    arc_entity_create_default(block, &frame, &arc_default);
    const std::int32_t subtype = 4;
    block_entity_create(&subtype, &blocked);

    struct Case {
        entity_tag tag;
        std::int32_t class_code;
        Triple display;
    };
    // The first two points have the same class and coordinates, so {7, 1, 0} against {0, 0, 0}
    // comes from the choice of creator alone.
    const Case cases[] = {{p, 2, {7, 1, 0}},      {bare, 2, {0, 0, 0}},
                          {line, 3, {8, 3, 1}},   {line_default, 3, {8, 3, 1}},
                          {arc, 5, {9, 4, 2}},    {arc_default, 5, {9, 4, 2}},
                          {blocked, 71, {12, 5, 0}}};
    for (const Case& c : cases) {
        entity_tag tag = c.tag;
        EXPECT_EQ(entity_class_code(&tag), c.class_code) << tag;
        EXPECT_EQ(display_of(c.tag), c.display) << "class " << c.class_code;
    }
    // One buffer serves all three reads. The point is compared over three numbers, the line and
    // the arc over six, so it must hold the longest.
    double read[6];
    entity_point_get_ref(&p, read);
    EXPECT_EQ(Values(read, read + 3), Values(point, point + 3));
    line_endpoints_get(&line, read);
    EXPECT_EQ(Values(read, read + 6), Values(ends, ends + 6));
    entity_geometry_block_get_ref(&arc, read);
    EXPECT_EQ(Values(read, read + 6), Values(block, block + 6));
    entity_tag linked = 0;
    entity_frame_handle_get_ref(&arc, &linked);
    EXPECT_EQ(linked, frame);
    EXPECT_EQ(entity_subtype_code(&blocked), 4);
}

TEST_F(Creators, TheInFormsUseTheContainerOfTheGivenEntity) {
    const entitydb_test::Model other = entitydb_test::model("other");
    const entity_tag there = entitydb_test::make(other, 40);
    const double ends[6] = {0, 0, 0, 1, 1, 1};
    const double block[6] = {0, 1, 0, 0, 0, 2};
    entity_tag line = 0, here = 0, arc = 0;
    line_create_in(ends, &there, &line);
    // With entity 0 there is no container to take over, and the line is expected in the current
    // second container, which SetUp set to the model.
    const entity_tag none = 0, no_frame = 0;
    line_create_in(ends, &none, &here);
    // Frame 0 leaves the entity in the other container as the only argument that can decide where
    // the arc goes.
    arc_entity_create_in(block, &no_frame, &there, &arc);
    EXPECT_EQ(entity_container_id(line), other.id);
    EXPECT_EQ(entity_container_id(arc), other.id);
    EXPECT_EQ(entity_container_id(here), model.id);
}

TEST_F(Creators, EntitiesMadeInAFrame) {
    entity_tag frame = 0;
    frame_entity_find_or_create({model.id, AXES, 3, &frame});
    // Class 45 with subtype 3 matches the entry plain(45, 3, 0, {4, 1, 0}), which is where the
    // display expected below comes from.
    const std::int32_t systems = 45, conics = 6, subtype = 3, first = 2;
    entity_tag system = 0, conic = 0, loose = 0;
    entity_create_in_frame(&systems, &subtype, &first, &frame, nullptr, &system);
    entity_create_in_frame(&conics, &subtype, &first, &frame, nullptr, &conic);
    const entity_tag no_frame = 0;
    entity_create_in_frame(&systems, &subtype, &first, &no_frame, nullptr, &loose);

    entity_tag linked = 0;
    entity_frame_handle_get_ref(&system, &linked);
    EXPECT_EQ(linked, frame);
    entity_frame_handle_get_ref(&conic, &linked);
    EXPECT_EQ(linked, frame);
    // The variable still holds the frame from the read before, so the test passes only if the
    // getter itself writes 0 for an unlinked entity.
    entity_frame_handle_get_ref(&loose, &linked);
    EXPECT_EQ(linked, 0u) << "frame 0 links nothing";
    EXPECT_EQ(display_of(system), (Triple{4, 1, 0})) << "a class with display properties";
    property_values values{};
    // Property 1 gives back the 2 passed through first at creation, in second_value.
    const std::int32_t first_property = 1;
    entity_get_property(&system, &first_property, &values);
    EXPECT_EQ(values.second_value, 2) << "the caller's first property";
}

TEST_F(Creators, ABlockMemberReadsTheBlockEntityItStandsFor) {
    const entity_tag block = make(71);
    const double reals[12] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::int32_t word = 42;
    block_entity_reals_set(&block, reals);
    block_entity_int_set(&block, &word);
    const entity_tag member = make(70, 2);
    // The link is made by hand: one reference row from the member to the block entity, under the
    // frame slot's key and the inverse derived from it. The word and the reals are set on the
    // block entity alone, so the getters can find them only by following this row.
    const attribute_key key = attribute_key_table[KEY_SLOT_FRAME];
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&member, &key, &inverse, &one, &block, &row);

    std::int32_t got = 0, found = 0;
    block_entity_int_get(&member, &got);
    EXPECT_EQ(got, 42);
    double out[12] = {};
    block_entity_reals_get(&member, out, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Values(out, out + 12), Values(reals, reals + 12)) << "not placed: no occurrence";
    // This entity has the same class 70 but subtype 3 and no linked block entity, so the getter
    // must raise instead of answering.
    const entity_tag other = make(70, 3);
    EXPECT_EQ(raised([&] { block_entity_int_get(&other, &got); }), GEOMETRY_WRONG_CLASS);
}

TEST_F(Creators, RetypingAndCoordinateSystemsOfTheSecondContainer) {
    const entity_tag tag = make(40, 1);
    const std::int32_t class_code = 41, subtype = 2;
    entity_class_subtype_set_ref(&tag, &class_code, &subtype);
    entity_tag copy = tag;
    EXPECT_EQ(entity_class_code(&copy), 41);
    EXPECT_EQ(entity_subtype_code(&copy), 2);
    // The entity already has class 41 and subtype 2 here, so the request would change nothing; it
    // is refused because the handle is a proxy.
    const entity_tag instance = occurrences->instance(model.tag, tag);
    const entity_tag proxy = occurrences->proxy(instance, tag);
    EXPECT_EQ(raised([&] { entity_class_subtype_set_ref(&proxy, &class_code, &subtype); }),
              ACCESS_PROXY_REFUSED);

    const entitydb_test::Model second = entitydb_test::model("second");
    // The creator below takes no container argument, so this switch alone decides where the system
    // goes. The frame must be made in the same container.
    set_current_second_raw(second.id);
    entity_tag frame = 0, system = 0;
    frame_entity_find_or_create({second.id, AXES, 3, &frame});
    const double position[3] = {1, 2, 3};
    coordinate_system_create_second({3, position, frame, 0, &system});
    EXPECT_EQ(entity_container_id(system), second.id);
    EXPECT_EQ(entity_subtype_code(&system), 3);
    double read[3];
    entity_position_get(&system, read);
    EXPECT_EQ(Values(read, read + 3), Values(position, position + 3));
    entity_tag linked = 0;
    entity_frame_handle_get_ref(&system, &linked);
    EXPECT_EQ(linked, frame);
    entity_tag here = 0;
    // The axes are the same, but this frame lies in the first model while the second is still
    // current, and the creator must refuse that mix.
    frame_entity_find_or_create({model.id, AXES, 3, &here});
    EXPECT_EQ(raised([&] { coordinate_system_create_second({3, position, here, 0, &system}); }),
              FRAME_OTHER_CONTAINER);
}

TEST_F(Creators, FinishingACompoundEntityKeysItsDefaultsByItsBodyKind) {
    const std::vector<std::int32_t> stored = curve_test::stored_bodies();
    struct Case {
        std::int32_t body;
        Triple display;
    };
    // The first entry of the stored bodies is used unchecked, so that list must not be empty.
    const Case cases[] = {{stored[0], {13, 6, 1}},                    // a solid
                          {curve_test::cylinder_sheet(), {14, 7, 2}},  // a sheet
                          {0, {5, 2, 1}}};                             // no body: the general entry
    for (const Case& c : cases) {
        const entity_tag group = entity_create_in_container(model.tag, 70, 0, 1);
        // The body has to be stored before the finish, which picks the entry by its kind: key 1
        // gives {13, 6, 1}, key 2 gives {14, 7, 2}. No other entry for class 70 is registered, so
        // a group without a body falls back to {5, 2, 1}.
        if (c.body != 0) entity_first_data_word_set(&group, &c.body);
        entity_creation_display_finish(&group);
        EXPECT_EQ(display_of(group), c.display) << "body " << c.body;
    }
}

}  // namespace

// Named reference objects on real entities of the entity database: normalised names, the name
// check, the current mark, the frames and planes, and where lines lie against them.
#include "app/named_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/access.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "services/objstore/unit_kinds.h"

namespace {

std::string taken_text(char* text) {
    const std::string copy = text != nullptr ? text : "(null)";
    mem_free(text);
    return copy;
}

class NamedObjects : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("named"); }
    entity_tag line(double z0, double z1) {
        const double start[3] = {1.0, 2.0, z0}, end[3] = {-3.0, 0.5, z1};
        entity_tag made = 0;
        line_entity_create(start, end, &made);
        return made;
    }
    // A frame through (0, 0, 5) whose third axis is +z.
    std::uint32_t frame_at_five(const char* name) {
        const double point[3] = {0.0, 0.0, 5.0};
        const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return named_frame_create(model.id, name, point, axes);
    }

    entitydb_test::Model model;
};

TEST_F(NamedObjects, NamesAreLowerCasedExceptTheTwoFixedNames) {
    struct Case {
        const char* given;
        const char* stored;
    } const cases[] = {
        {"Datum_A", "datum_a"},
        {"ALREADY.lower", "already.lower"},
        {"WORLD_COORDINATES", "WORLD_COORDINATES"},
        {"MODEL_AXES", "MODEL_AXES"},
        {"Model_Axes", "model_axes"},  // only the fixed names as they stand keep their case
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string name = c.given;
        named_object_name_normalise(name.data());
        EXPECT_EQ(name, c.stored) << c.given;
    }
    const std::uint32_t plane = named_object_create(model.id, "Top_Plane", 0.0, 0.0, 1.0);
    const std::uint32_t world = frame_at_five("WORLD_COORDINATES");
    EXPECT_EQ(entity_type(plane), CLASS_NAMED_REFERENCE.value);
    EXPECT_EQ(named_object_subtype(plane), NAMED_REFERENCE_PLANE);
    EXPECT_EQ(named_object_subtype(world), NAMED_REFERENCE_FRAME);
    EXPECT_EQ(taken_text(entity_name_dup(plane)), "top_plane");
    EXPECT_EQ(taken_text(entity_name_dup(world)), "WORLD_COORDINATES");
    EXPECT_EQ(named_object_find(model.id, "TOP_PLANE"), plane);
    EXPECT_EQ(named_object_find(model.id, "WORLD_COORDINATES"), world);
    EXPECT_EQ(named_object_find(model.id, "world_coordinates"), 0u);
    named_object_rename(plane, "Upper");
    EXPECT_EQ(named_object_find(model.id, "upper"), plane);
    EXPECT_EQ(named_object_find(model.id, "top_plane"), 0u);
    EXPECT_EQ(entity_name_dup(line(0.0, 1.0)), nullptr);  // an entity without a name

    std::uint32_t* listed = nullptr;
    ASSERT_EQ(named_objects_list(model.id, &listed), 2);
    EXPECT_TRUE((listed[0] == plane && listed[1] == world) ||
                (listed[0] == world && listed[1] == plane));
    mem_free(listed);
}

TEST_F(NamedObjects, TheNameCheckAnswersEmptyRefusedInUseOrFree) {
    (void)named_object_create(model.id, "datum", 1.0, 0.0, 0.0);
    struct Case {
        const char* name;
        std::int32_t answer;
    } const cases[] = {
        {"", NAMED_NAME_EMPTY},
        {nullptr, NAMED_NAME_EMPTY},
        {"two words", NAMED_NAME_BAD_CHARACTER},
        {"star*", NAMED_NAME_BAD_CHARACTER},
        {"datum", NAMED_NAME_IN_USE},
        {"other", NAMED_NAME_FREE},
        {"DATUM", NAMED_NAME_FREE},  // names compare as stored, byte for byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(named_object_name_check(model.id, c.name), c.answer)
            << (c.name != nullptr ? c.name : "null");
    // The check works on a copy: a constant text is not made upper case.
    const char* constant = "lower";
    EXPECT_EQ(named_object_name_check(model.id, constant), NAMED_NAME_FREE);
    EXPECT_STREQ(constant, "lower");
}

TEST_F(NamedObjects, OneObjectOfAModelIsCurrentAtATime) {
    EXPECT_EQ(named_object_current(model.id), 0u);
    EXPECT_EQ(taken_text(named_object_current_name(model.id)), NAMED_OBJECT_NO_CURRENT);
    const std::uint32_t first = named_object_create(model.id, "first", 0.0, 1.0, 0.0);
    const std::uint32_t second = frame_at_five("second");
    EXPECT_EQ(named_object_current_set(model.id, first), 0);
    EXPECT_EQ(named_object_current(model.id), first);
    EXPECT_EQ(named_object_current_set(model.id, second), 0);
    EXPECT_EQ(named_object_current(model.id), second);
    EXPECT_EQ(taken_text(named_object_current_name(model.id)), "second");
    // The first one's mark was cleared: making the second current again leaves it alone.
    EXPECT_EQ(named_object_current_set(model.id, second), 0);
    EXPECT_EQ(named_object_current(model.id), second);
    named_objects_touch_all(model.id);
}

// Lines against the frame through (0, 0, 5) facing +z: clear of it on either side, crossing it and
// touching it; flipping the frame swaps the sides.
TEST_F(NamedObjects, LinesLieInFrontOfBehindOrAcrossANamedFrame) {
    const std::uint32_t frame = frame_at_five("frame");
    struct Case {
        const char* what;
        double z0, z1;
        std::uint8_t front, behind, side;
    } const cases[] = {
        {"above", 6.0, 8.0, 1, 0, 0},
        {"below", 1.0, 2.0, 0, 1, 0},
        {"across", 4.0, 6.0, 0, 0, 1},
        {"touching from above", 5.0, 7.0, 0, 0, 1},
        {"within the tolerance below", 4.9999999, 3.0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const entity_tag tested = line(c.z0, c.z1);
        EXPECT_EQ(entity_in_front_of(frame, tested), c.front) << c.what;
        EXPECT_EQ(entity_behind(frame, tested), c.behind) << c.what;
        EXPECT_EQ(entity_side_test(1.0e-6, frame, tested), c.side) << c.what;
    }
    const entity_tag above = line(6.0, 8.0);
    named_frame_flip(frame);
    EXPECT_EQ(entity_in_front_of(frame, above), 0);
    EXPECT_EQ(entity_behind(frame, above), 1);
    double point[3], axes[9];
    named_frame_get(frame, point, axes);
    EXPECT_EQ(axes[8], -1.0);
    EXPECT_EQ(point[2], 5.0);
    // An entity whose geometry the services do not read has no axes and lies on no side.
    EXPECT_EQ(entity_side_test(1.0e-6, frame, frame), 0);
    EXPECT_EQ(entity_in_front_of(frame, frame), 0);
    entity_axes axes_read{};
    EXPECT_FALSE(named_object_axes_probe(frame, &axes_read));
    ASSERT_TRUE(named_object_axes_probe(above, &axes_read));
    EXPECT_EQ(axes_read.origin[2], 6.0);
    EXPECT_EQ(axes_read.z_axis[2], 1.0);  // a line placed in no frame: the world's axes
}

// A plane object is the plane through the origin across its three values.
TEST_F(NamedObjects, APlaneObjectClassifiesThroughTheOrigin) {
    const std::uint32_t plane = named_object_create(model.id, "floor", 0.0, 0.0, 3.0);
    const entity_tag across = line(-1.0, 1.0), clear = line(2.0, 3.0), touching = line(0.0, 4.0);
    EXPECT_EQ(entity_named_classify(1.0e-6, plane, across), 1);
    EXPECT_EQ(entity_named_classify(1.0e-6, plane, clear), 0);
    EXPECT_EQ(entity_named_classify(1.0e-6, plane, touching), 1);
    EXPECT_EQ(entity_side_test(1.0e-6, plane, across), 1);
    EXPECT_EQ(entity_in_front_of(plane, clear), 1);
    EXPECT_EQ(entity_named_test_b(1.0e-6, plane, across), 0);
    EXPECT_EQ(entity_named_test_b(1.0e-6, plane, plane), 1);  // no geometry: -2
    // Made again from values of no length, it has no plane.
    named_object_geometry_set(plane, 0.0, 0.0, 0.0);
    EXPECT_EQ(entity_named_classify(1.0e-6, plane, across), PLANE_SIDE_NO_GEOMETRY);
    EXPECT_EQ(entity_in_front_of(plane, clear), 0);
}

TEST_F(NamedObjects, LengthsTakeTheFactorOfTheModelsUnits) {
    const entity_tag tested = line(0.0, 1.0);
    container_unit_kind_set(model.id, MODEL_UNIT_INCH);
    EXPECT_EQ(length_scale_a(2.0, tested), 50.8);
    EXPECT_EQ(length_scale_b(50.8, tested), 2.0);
    const double v[3] = {1.0, -2.0, 0.5};
    double out[3];
    vec3_scale_a(v, out, tested);
    EXPECT_EQ(out[1], -50.8);
    container_unit_kind_set(model.id, MODEL_UNIT_MILLIMETRE);
    EXPECT_EQ(length_scale_a(2.0, tested), 2.0);
    vec3_scale_b(v, out, tested);
    EXPECT_EQ(out[2], 0.5);
}

}  // namespace

// Frames on the entity database: frame entities shared by value within a container, the two
// forms of an entity's frame link with the counted references of the attached form, the refusals
// of the link writers, frames seen through a placed proxy, and the coordinate-system entities of
// which one per container is active.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_service.h"
#include "testsupport/occurrence_double.h"

namespace {

using entitydb_test::raised;

constexpr std::int32_t ARC = 5;
constexpr std::int32_t CONIC = 6;
constexpr std::int32_t LINE = 3;
constexpr std::int32_t FRAME = 55;
constexpr std::int32_t COORDINATE_SYSTEM = 45;

// A tilted right-handed frame: e1, e2 and their cross product e3.
constexpr double TILTED[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0.0, 0.48, 0.64, 0.6};
constexpr double WORLD[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::vector<entity_tag> of_class(std::uint32_t container, std::int32_t class_code) {
    std::vector<entity_tag> found;
    entity_tag tag = 0;
    for (std::uint8_t more = container_bucket_first_checked(container, class_code, &tag);
         more != 0 && tag != 0; more = entity_next_of_type(&tag))
        found.push_back(tag);
    return found;
}

std::int16_t counted(entity_tag tag) {
    return entity_record_counted_refs(handle_to_object(tag));
}

class Frames : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("frames");
        set_current_second_raw(model.id);
    }
    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(model, type, subtype);
    }
    entity_tag frame_of(const double* axes, std::int32_t* mode_out = nullptr) {
        entity_tag frame = 0;
        const std::int32_t mode = frame_entity_find_or_create({model.id, axes, 3, &frame});
        if (mode_out != nullptr) *mode_out = mode;
        return frame;
    }
    entitydb_test::Model model;
};

TEST_F(Frames, EqualFramesAreSharedWithinAContainer) {
    std::int32_t mode = 0;
    const entity_tag first = frame_of(TILTED, &mode);
    EXPECT_EQ(mode, 3);
    double near[9];
    std::copy(TILTED, TILTED + 9, near);
    near[0] += 5.0e-7;
    const entity_tag again = frame_of(near, &mode);
    EXPECT_EQ(again, first);
    EXPECT_EQ(mode, 3);
    const entity_tag world = frame_of(WORLD);
    EXPECT_NE(world, first);
    EXPECT_EQ(of_class(model.id, FRAME).size(), 2u);
    EXPECT_EQ(entity_state(&first), ENTITY_STATE_OPEN) << "frames are left open";

    // Mode 2 compares the third axis: the same one answers 1, a reversed one keeps mode 2.
    const double same_normal[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const double reversed[9] = {0, 1, 0, 1, 0, 0, 0, 0, -1};
    for (const auto& [axes, mode_wanted] : {std::pair{same_normal, 1}, std::pair{reversed, 2}}) {
        entity_tag by_normal = 0;
        EXPECT_EQ(frame_entity_find_or_create({model.id, axes, 2, &by_normal}), mode_wanted);
        EXPECT_EQ(by_normal, world);
    }

    // Another container has frames of its own.
    const entitydb_test::Model other = entitydb_test::model("other");
    entity_tag elsewhere = 0;
    frame_entity_find_or_create({other.id, TILTED, 3, &elsewhere});
    EXPECT_NE(elsewhere, first);
    EXPECT_EQ(entity_container_id(elsewhere), other.id);

    // The third axis is the cross product of the stored two, whatever the request held.
    double read[9];
    entity_frame_get(first, read);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(read[k], TILTED[k], 1e-15) << k;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(current_frame_get()[k], read[k]);
    EXPECT_TRUE(frame_entity_equal(first, near));
    near[4] += 2.0e-6;
    EXPECT_FALSE(frame_entity_equal(first, near));
}

TEST_F(Frames, LinksOfBothFormsAndTheirCounts) {
    const entity_tag tilted = frame_of(TILTED), world = frame_of(WORLD);
    // A conic holds its frame in the frame reference of its slot.
    const entity_tag conic = make(CONIC);
    entity_frame_handle_set(conic, tilted);
    entity_tag read = 0;
    entity_frame_handle_get_ref(&conic, &read);
    EXPECT_EQ(read, tilted);
    const attribute_key slot = attribute_key_table[KEY_SLOT_FRAME];
    EXPECT_EQ(attr_value_count(&conic, &slot), 1);
    double axes[9];
    entity_orientation_matrix_get_ref(&conic, axes);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(axes[k], TILTED[k], 1e-15);

    // An arc holds it as an attachment that counts the frame's users.
    const entity_tag arc = make(ARC), other_arc = make(ARC);
    const std::int16_t before = counted(tilted);
    entity_frame_handle_set(arc, tilted);
    entity_frame_handle_set(other_arc, tilted);
    EXPECT_EQ(counted(tilted), before + 2);
    EXPECT_EQ(attr_value_count(&arc, &slot), 0);
    entity_frame_handle_set(arc, tilted);
    EXPECT_EQ(counted(tilted), before + 2) << "the frame it holds already changes no count";
    entity_frame_handle_set(arc, world);
    EXPECT_EQ(counted(tilted), before + 1);
    EXPECT_EQ(counted(world), 1);
    entity_frame_handle_get_ref(&arc, &read);
    EXPECT_EQ(read, world);
    arc_frames_detach(model.id);
    entity_frame_handle_get_ref(&arc, &read);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(counted(tilted), before);

    // A class that is not framed has no frame, even with a frame reference in its slot.
    const entity_tag line = make(LINE);
    const attribute_key inverse = attribute_key_inverse(slot);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&line, &slot, &inverse, &one, &tilted, &row);
    entity_frame_handle_get_ref(&line, &read);
    EXPECT_EQ(read, 0u);
    entity_orientation_matrix_get_ref(&line, axes);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(axes[k], WORLD[k]);
}

TEST_F(Frames, FrameDoublesRelinkToAnEqualFrame) {
    const entity_tag existing = frame_of(TILTED);
    const entity_tag conic = make(CONIC);
    entity_frame_reals_put(&conic, TILTED);
    entity_tag read = 0;
    entity_frame_handle_get_ref(&conic, &read);
    EXPECT_EQ(read, existing);
    double stored[9];
    entity_frame_reals_get(&conic, stored);
    EXPECT_EQ(stored[3], TILTED[3]);
    entity_frame_reals_put(&conic, WORLD);
    entity_frame_handle_get_ref(&conic, &read);
    EXPECT_NE(read, existing);
    // Frames are left open: the one no entity refers to any more is gone.
    EXPECT_EQ(of_class(model.id, FRAME), std::vector<entity_tag>{read});
}

class FramesThroughAProxy : public Frames {
protected:
    void SetUp() override {
        // Frames take part in occurrences: a proxy's frame has an occurrence of its own.
        entity_type_flag_word_set(FRAME, entity_type_flag_word(FRAME) | TYPE_FLAG_REFRESH_OWNER);
        Frames::SetUp();
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        frame = frame_of(TILTED);
        arc = make(ARC);
        entity_frame_handle_set(arc, frame);
        const double block[6] = {0.0, 1.0, 1.0, 2.0, 3.0, 4.0};
        const attribute_key key = access_keys::REALS6;
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_doubles(&arc, &key, &one, block, &first);
        instance = occurrences->instance(model.tag, arc);
        proxy = occurrences->proxy(instance, arc);
        // The instance placed with a quarter turn about z, a shift and a divisor of 2: its proxies
        // take its placement.
        occurrences->place(instance, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
    }
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    entity_tag frame = 0, arc = 0, instance = 0, proxy = 0;
};

TEST_F(FramesThroughAProxy, WritersRefuseOccurrencesAndOtherContainers) {
    const entity_tag conic = make(CONIC);
    entity_tag frame_proxy = occurrences->proxy(instance, frame);
    EXPECT_EQ(raised([&] { entity_frame_handle_set(proxy, frame); }), ACCESS_PROXY_REFUSED);
    EXPECT_EQ(raised([&] { entity_frame_handle_set(conic, frame_proxy); }), FRAME_PROXY_REFUSED);
    const entitydb_test::Model other = entitydb_test::model("other");
    entity_tag foreign = 0;
    frame_entity_find_or_create({other.id, WORLD, 3, &foreign});
    EXPECT_EQ(raised([&] { entity_frame_handle_set(conic, foreign); }), FRAME_OTHER_CONTAINER);
    entity_tag read = 0;
    entity_frame_handle_get_ref(&conic, &read);
    EXPECT_EQ(read, 0u) << "nothing linked";
    const double axes[6] = {0, 1, 0, 1, 0, 0};
    EXPECT_EQ(raised([&] { frame_entity_set(frame_proxy, axes); }), ACCESS_PROXY_REFUSED);
}

TEST_F(FramesThroughAProxy, AProxyReportsItsFramesOccurrenceAndPlacesThroughIt) {
    entity_tag read = 0;
    entity_frame_handle_get_ref(&proxy, &read);
    EXPECT_NE(read, 0u);
    EXPECT_NE(read, frame) << "the occurrence of the frame under the proxy";
    EXPECT_EQ(proxy_target(read), frame);

    // The frame seen through the proxy: its axes turned a quarter about z.
    double axes[9];
    entity_orientation_matrix_get_ref(&proxy, axes);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(axes[3 * k], -TILTED[3 * k + 1], 1e-12);
        EXPECT_NEAR(axes[3 * k + 1], TILTED[3 * k], 1e-12);
        EXPECT_NEAR(axes[3 * k + 2], TILTED[3 * k + 2], 1e-12);
    }

    // A frame-local point through the proxy: placed in model coordinates, then read in the
    // placed frame, equals placing the model point directly.
    const double local[3] = {1.0, 2.0, 3.0};
    double through[3];
    frame_point_through_proxy(local, proxy, frame, through);
    double model_point[3], placed[3];
    for (int c = 0; c < 3; ++c)
        model_point[c] = local[0] * TILTED[c] + local[1] * TILTED[3 + c] + local[2] * TILTED[6 + c];
    transform_point_by_placement(model_point, proxy, placed);
    double back[3];
    for (int c = 0; c < 3; ++c)
        back[c] = through[0] * axes[c] + through[1] * axes[3 + c] + through[2] * axes[6 + c];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], placed[c], 1e-12) << c;

    double matrix[9];
    frame_matrix_build(frame, matrix);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(matrix[k], TILTED[k], 1e-15) << "axes as columns";
}

TEST_F(Frames, ExactlyOneActiveCoordinateSystemPerContainer) {
    EXPECT_EQ(coordinate_system_active_get(model.id), 0u);
    const double position[3] = {1.0, 2.0, 3.0};
    entity_tag a = 0, b = 0, c = 0;
    coordinate_system_create(position, TILTED, &a);
    coordinate_system_create(position, TILTED, &b);
    const std::int32_t open_subtype = 0;
    coordinate_system_create_at(frame_of(WORLD), &open_subtype, position, 0, &c);
    EXPECT_EQ(of_class(model.id, FRAME).size(), 2u) << "the two systems share their frame";
    entity_tag frame_a = 0;
    entity_frame_handle_get_ref(&a, &frame_a);
    EXPECT_EQ(frame_a, frame_of(TILTED));
    double read[3];
    entity_position_get(&a, read);
    EXPECT_EQ(read[2], 3.0);

    coordinate_system_activate(a);
    coordinate_system_activate(b);
    std::int32_t active = 0;
    for (entity_tag system : of_class(model.id, COORDINATE_SYSTEM))
        if (entity_subtype_code(&system) == 1) ++active;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(coordinate_system_active_get(model.id), b);
    EXPECT_EQ(class45_current_entity(), b);
}

// The entity database keeps references inside a container, so a frame of another container
// is refused when it is linked; the check finds nothing in what it let through.
TEST_F(Frames, FramesStayInTheirEntitysContainer) {
    const entity_tag conic = make(CONIC);
    const entitydb_test::Model other = entitydb_test::model("elsewhere");
    entity_tag foreign = 0;
    frame_entity_find_or_create({other.id, TILTED, 3, &foreign});
    EXPECT_NE(raised([&] { entity_frame_ref_set_unchecked(conic, foreign); }), 0);
    entity_frame_handle_set(conic, frame_of(TILTED));
    check_report report;
    EXPECT_EQ(frame_container_check(conic, &report), CHECK_NOTHING);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_NE(raised([&] { entity_in_current_container_check(foreign); }), 0);
    EXPECT_EQ(raised([&] { entity_in_current_container_check(conic); }), 0);
}

TEST_F(Frames, ReferenceListsAndTheContainerChain) {
    const entity_tag a = make(CONIC), b = make(LINE), c = make(LINE);
    entity_ref_row_append(&a, &b);
    entity_ref_row_append(&a, &c);
    const std::int32_t second = 2, third = 3;
    EXPECT_EQ(entity_ref_row_get_b(&a, &second), c);
    EXPECT_EQ(entity_ref_row_get_b(&a, &third), 0u);
    entity_ref_rows_copy(&a, &b);
    const std::int32_t first = 1;
    EXPECT_EQ(entity_ref_row_get_b(&b, &first), b);

    entity_tag* list = nullptr;
    const std::int32_t count = container_chain_list(model.tag, &list);
    EXPECT_EQ(count, container_chain_count(model.tag));
    ASSERT_EQ(count, 3);
    std::vector<entity_tag> chain(list, list + count);
    std::sort(chain.begin(), chain.end());
    EXPECT_EQ(chain, (std::vector<entity_tag>{a, b, c}));
    mem_free(list);
}

}  // namespace

// Rollback of kernel bodies: a body changed, made or deleted after a snapshot returns to its
// state at the snapshot when the snapshot is restored.
#include <gtest/gtest.h>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::decorated_bodies;
using kernel_testing::described;
using kernel_testing::KernelTest;
using kernel_testing::live_bodies;
using kernel_testing::related;

class KernelSnapshot : public KernelTest {};

TEST_F(KernelSnapshot, RestoreReturnsEveryBodyToItsState) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    std::vector<std::string> before;
    for (const kernel_tag body : bodies) before.push_back(described(body));
    const std::vector<kernel_tag> faces = related(bodies[0], KERNEL_FACE);
    std::int32_t surface = 0, sense = 0, error = -1;
    kernel_entry_141(&faces[0], &surface, &sense, &error);

    std::int32_t snapshot = 0;
    ASSERT_EQ(kernel_snapshot_take(&snapshot), 0);
    EXPECT_EQ(kernel_snapshot_check(snapshot), 0);
    const std::int32_t live = live_bodies();

    // Move the first body, put an attribute on one of its faces and take one off, delete the
    // second body, make a new one.
    const double x[3] = {1, 0, 0}, distance = 3;
    std::int32_t move = 0;
    kernel_entry_051(x, &distance, &move, &error);
    kernel_entry_003(&bodies[0], &move, &error);
    kernel_tag note = 0, attribute = 0;
    ASSERT_EQ(kernel_attrib_def_find("note", &note), KERNEL_OK);
    ASSERT_EQ(kernel_attrib_create(faces[1], note, &attribute), KERNEL_OK);
    kernel_tag colour = 0, old_attribute = 0;
    ASSERT_EQ(kernel_attrib_def_find("colour", &colour), KERNEL_OK);
    ASSERT_EQ(kernel_entity_attrib_find(faces.back(), colour, &old_attribute), KERNEL_OK);
    kernel_entry_086(&old_attribute, &error);
    kernel_entry_086(&bodies[1], &error);
    const kernel_tag made = box_body(5, 5, 5);
    ASSERT_NE(described(bodies[0]), before[0]);

    kernel_snapshot_restore(snapshot);
    EXPECT_EQ(live_bodies(), live);
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(described(bodies[i]), before[i]) << "body " << i;
    std::int32_t valid = -1;
    EXPECT_EQ(kernel_entity_is_valid(made, &valid), 0);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(kernel_entity_is_valid(attribute, &valid), 0);
    EXPECT_EQ(valid, 0);
    // Geometry handed out before the snapshot is its own again.
    double origin[3], axis[3], a = 0, b = 0;
    std::int32_t kind = 0, orientation = 0;
    kernel_entry_199(&surface, &kind, origin, axis, &a, &b, &orientation, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_NEAR(origin[0], 0, 1e-12);

    // A snapshot can be restored again, and is gone once freed.
    kernel_entry_086(&bodies[2], &error);
    kernel_snapshot_restore(snapshot);
    EXPECT_EQ(described(bodies[2]), before[2]);
    kernel_snapshot_free(snapshot);
    EXPECT_NE(kernel_snapshot_check(snapshot), 0);
    kernel_entry_086(&bodies[2], &error);
    kernel_snapshot_restore(snapshot);  // a freed snapshot restores nothing
    EXPECT_EQ(kernel_entity_is_valid(bodies[2], &valid), 0);
    EXPECT_EQ(valid, 0);
}

// The bodies a snapshot walks are the live ones in tag order, however they came to be: made,
// deleted, revived by a restore. A snapshot taken after a restore holds the revived bodies.
TEST_F(KernelSnapshot, LiveBodiesFollowEveryChange) {
    auto walked = [] {
        std::vector<kernel_tag> tags;
        for (std::size_t t = 0; t < kernel_table.slots.size(); ++t)
            if (kernel_table.slots[t].kind == kobj::body)
                tags.push_back(static_cast<kernel_tag>(t + 1));
        return tags;
    };
    const std::vector<kernel_tag> bodies = decorated_bodies();
    ASSERT_EQ(kernel_table.live_bodies, walked());
    std::int32_t first = 0, error = -1;
    ASSERT_EQ(kernel_snapshot_take(&first), 0);
    kernel_entry_086(&bodies[0], &error);
    const kernel_tag made = box_body(2, 3, 4);
    EXPECT_EQ(kernel_table.live_bodies, walked()) << "after a delete and a new body";
    kernel_snapshot_restore(first);
    EXPECT_EQ(kernel_table.live_bodies, walked()) << "after the restore";
    std::int32_t valid = -1;
    EXPECT_EQ(kernel_entity_is_valid(made, &valid), 0);
    EXPECT_EQ(valid, 0);

    // The revived first body is in the next snapshot: deleted again, it comes back again.
    std::int32_t second = 0;
    ASSERT_EQ(kernel_snapshot_take(&second), 0);
    kernel_snapshot_free(first);
    kernel_entry_086(&bodies[0], &error);
    kernel_snapshot_restore(second);
    EXPECT_EQ(kernel_table.live_bodies, walked()) << "after the second restore";
    EXPECT_EQ(kernel_entity_is_valid(bodies[0], &valid), 0);
    EXPECT_EQ(valid, 1);
    kernel_snapshot_free(second);
}

}  // namespace

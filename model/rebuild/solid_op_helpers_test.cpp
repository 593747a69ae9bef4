// The engine's helpers: the parameter words of each family (none for a sub-kind of no family),
// lists of lists read flat and deleted with the lists they hold and nothing else, the stored mode
// object kept in the store apart from the engine's one-slot mode stack, circles placed by their
// normal, and marking that leaves alone what the current working set holds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"

#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "runtime/heap.h"
#include "services/kernel/census.h"
#include "services/features/engine_mode.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using Words = std::vector<std::int32_t>;

class SolidOpHelpers : public nodes_test::CurrentContainer {
protected:
    static std::int32_t list_of(std::int32_t kind, const Words& words) {
        std::int32_t list = 0, error = -1;
        kernel_list_create(&kind, &list, &error);
        const std::int32_t append = 0, count = static_cast<std::int32_t>(words.size());
        if (count > 0) kernel_list_ints_add(&list, &append, &count, words.data(), &error);
        return list;
    }
};

TEST_F(SolidOpHelpers, EachFamilyKeepsItsParametersInItsOwnWords) {
    const struct {
        std::int32_t sub_kind;
        Words words;
    } cases[] = {{101, {43, 41, 42, 39, 40}}, {107, {43, 41, 42, 39, 40}},
                 {201, {0, 47, 48, 45, 46}},  {300, {0, 27, 28, 0, 0}},
                 {400, {0, 0, 0, 21, 22}},    {104, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        persistent_object* node = rebuild_test::solid_feature_of(this->node(1), c.sub_kind);
        std::int32_t slots[SOLID_OP_SLOTS] = {-1, -1, -1, -1, -1};
        parameter_slots_get(slots, node);
        EXPECT_EQ(Words(slots, slots + SOLID_OP_SLOTS), c.words) << c.sub_kind;
    }
    std::int32_t slots[SOLID_OP_SLOTS] = {-1, -1, -1, -1, -1};
    parameter_slots_get(slots, nullptr);
    EXPECT_EQ(Words(slots, slots + SOLID_OP_SLOTS), Words(5, 0));
}

// Two sublists (1 2) and (3) at position 1, one sublist (4 5 6) at position 2: flattened by
// position and whole; deleting the outer list takes every list with it and leaves the kernel as
// it was, and an empty outer list goes alone.
TEST_F(SolidOpHelpers, ListsOfListsAreReadFlatAndDeletedWithWhatTheyHold) {
    const std::int64_t before = kernel_live_objects();
    const std::int32_t a = list_of(KERNEL_LIST_INTS, {1, 2}), b = list_of(KERNEL_LIST_INTS, {3}),
                       c = list_of(KERNEL_LIST_INTS, {4, 5, 6});
    const std::int32_t first = list_of(KERNEL_LIST_TAGS, {a, b}),
                       second = list_of(KERNEL_LIST_TAGS, {c});
    const std::int32_t outer = list_of(KERNEL_LIST_TAGS, {first, second});
    std::int32_t total = -1, first_length = -1;
    std::int32_t* values = nullptr;
    list_of_lists_flatten_one(outer, 1, &total, &first_length, &values);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(first_length, 2);
    EXPECT_EQ(Words(values, values + total), (Words{1, 2, 3}));
    mem_free(values);
    list_of_lists_flatten_one(outer, 3, &total, &first_length, &values);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(values, nullptr);
    std::int32_t count = -1, count2 = -1;
    std::int32_t *lengths = nullptr, *lengths2 = nullptr;
    list_of_lists_flatten_all(outer, &count, &total, &lengths, &count2, &lengths2, &values);
    EXPECT_EQ(Words(lengths, lengths + count), (Words{2, 1}));
    EXPECT_EQ(Words(lengths2, lengths2 + count2), (Words{2, 1, 3}));
    EXPECT_EQ(Words(values, values + total), (Words{1, 2, 3, 4, 5, 6}));
    for (std::int32_t* array : {lengths, lengths2, values}) mem_free(array);
    list_of_lists_delete(outer);
    EXPECT_EQ(kernel_live_objects(), before);

    // The lists two levels down go; an integer in them that happens to be the tag of a live list
    // is a number, and that list stays.
    const std::int32_t bystander = list_of(KERNEL_LIST_INTS, {7});
    const std::int32_t numbers = list_of(KERNEL_LIST_INTS, {bystander});
    const std::int32_t holder = list_of(KERNEL_LIST_TAGS, {list_of(KERNEL_LIST_TAGS, {numbers})});
    list_of_lists_delete(holder);
    std::int32_t live = 0;
    ASSERT_EQ(kernel_entity_is_valid(numbers, &live), 0);
    EXPECT_EQ(live, 0) << "the lists it holds go";
    (void)kernel_entity_is_valid(bystander, &live);
    EXPECT_EQ(live, 1) << "a list named by a number stays";
    const std::int64_t kept = kernel_live_objects();
    list_of_lists_delete(list_of(KERNEL_LIST_TAGS, {}));
    EXPECT_EQ(kernel_live_objects(), kept);
    EXPECT_EQ(return_zero(), 0);
}

TEST_F(SolidOpHelpers, TheStoredModeValueLivesInItsOwnObjectUntilItIsDeleted) {
    const std::int32_t stack_before = mode_value_op(MODE_VALUE_GET);
    std::int32_t value = 0;
    mode_value_op(STORED_MODE_CREATE, &value);
    for (const std::int32_t stored : {7, -3, 0, 1 << 30}) {
        value = stored;
        mode_value_op(STORED_MODE_SET, &value);
        value = 12345;
        mode_value_op(STORED_MODE_GET, &value);
        EXPECT_EQ(value, stored);
    }
    EXPECT_EQ(mode_value_op(MODE_VALUE_GET), stack_before) << "the mode stack is another value";

    // A new create starts from 0 in a new object.
    mode_value_op(STORED_MODE_CREATE, &value);
    mode_value_op(STORED_MODE_GET, &value);
    EXPECT_EQ(value, 0);

    mode_value_op(STORED_MODE_DELETE, &value);
    EXPECT_EQ(testsupport::raised([&] { mode_value_op(STORED_MODE_DELETE, &value); }), 0)
        << "deleting it again does nothing";
    // With no object, sets and reads are refused and the value is left alone; operations outside
    // 1 to 4 are refused always.
    value = 99;
    for (const std::int32_t operation : {STORED_MODE_SET, STORED_MODE_GET, 0, 5, -1}) {
        EXPECT_NE(testsupport::raised([&] { mode_value_op(operation, &value); }), 0)
            << "operation " << operation;
        EXPECT_EQ(value, 99);
    }
}

TEST_F(SolidOpHelpers, ACircleLiesAboutItsPointInThePlaneOfItsNormal) {
    struct Case {
        const char* name;
        double point[3];
        double normal[3];
        double radius;
    };
    const Case cases[] = {
        {"normal along z, not of unit length", {1.0, 2.0, 3.0}, {0.0, 0.0, 2.0}, 3.0},
        {"tilted normal", {-4.0, 0.5, 7.0}, {1.0, 1.0, 1.0}, 6.0},
        {"normal along -x", {0.0, 0.0, 0.0}, {-5.0, 0.0, 0.0}, 1.5},
    };
    for (const Case& c : cases) {
        entity_tag arc = 0;
        circle_entity_create(c.point, c.normal, c.radius, &arc);
        ASSERT_NE(arc, 0u) << c.name;
        double block[6] = {};
        arc_block_model_get(arc, block);
        EXPECT_NEAR(block[0], 0.0, 1e-12) << c.name;
        EXPECT_NEAR(block[1], 2.0 * M_PI, 1e-12) << c.name << ": a whole turn";
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(block[2 + k], c.point[k], 1e-9) << c.name << ": centre " << k;
        EXPECT_NEAR(block[5], c.radius * SOLID_OP_PROBE_FALLBACK, 1e-12) << c.name;
        entity_tag frame = 0;
        entity_frame_handle_get_ref(&arc, &frame);
        ASSERT_NE(frame, 0u) << c.name;
        double axes[9] = {};
        frame_matrix_build(frame, axes);
        const double length =
            std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] +
                      c.normal[2] * c.normal[2]);
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(axes[6 + k], c.normal[k] / length, 1e-9)
                << c.name << ": the frame's third axis " << k;

        // A second circle about the same normal is placed in the same frame.
        entity_tag again = 0, frame_again = 0;
        const double elsewhere[3] = {9.0, -9.0, 9.0};
        circle_entity_create(elsewhere, c.normal, 1.0, &again);
        entity_frame_handle_get_ref(&again, &frame_again);
        EXPECT_EQ(frame_again, frame) << c.name;
    }
}

TEST_F(SolidOpHelpers, OnlyEntitiesOutsideTheCurrentSetAreMarked) {
    const entity_tag held = entitydb_test::make(container_, CLASS_LINE.value);
    const entity_tag outside = entitydb_test::make(container_, CLASS_LINE.value);
    set_begin_1();  // an open batch: marking collects in the pending set
    (void)set_select(0);
    (void)set_begin();
    set_member_add(held);
    const entity_tag entities[] = {0, held, outside};
    entities_mark_outside_set(3, entities);
    EXPECT_EQ(set_select(1), 0) << "the current set stays current";
    EXPECT_EQ(set_member_find(outside), 1);
    EXPECT_EQ(set_member_find(held), 0) << "an entity the current set holds is left alone";
    EXPECT_EQ(set_member_count(), 1);
    sets_clear_all();
}

}  // namespace

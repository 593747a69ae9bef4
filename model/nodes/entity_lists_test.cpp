// Node entity lists: the pending entity list of feature nodes (enabled, refused, made again when
// missing, processed), the spread of a change through references that loop back, and kernel
// lists of unequal lengths refused by the re-binding.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"

namespace {

class EntityLists : public nodes_test::CurrentModel {};

// A kernel error answers -1 instead of a count, so a failed read cannot pass for an empty list
// where the tests expect 0.
std::int32_t pending_count() {
    std::int32_t list = pending_entity_list_get(), count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    return error == 0 ? count : -1;
}

TEST_F(EntityLists, ThePendingListTakesFeatureNodesOnceWhileEnabled) {
    persistent_object* feature = new_node();
    node_type_name_set(feature, type_name_t2.text);
    persistent_object* plain = new_node();
    const std::uint32_t feature_handle = object_to_handle(feature);
    const std::uint32_t plain_handle = object_to_handle(plain);

    EXPECT_EQ(pending_entity_list_accepts(feature_handle), 0) << "off at start";
    EXPECT_EQ(feature_node_queue_take(feature_handle), 0);
    EXPECT_EQ(pending_entity_list_add(feature_handle), 0) << "no list and not enabled";

    pending_entity_list_enable();
    EXPECT_EQ(pending_entity_list_accepts(feature_handle), 1);
    EXPECT_EQ(pending_entity_list_accepts(plain_handle), 0);
    EXPECT_EQ(pending_entity_list_accepts(0), 0);
    EXPECT_EQ(feature_node_queue_take(plain_handle), 0) << "left to the entity nodes";
    EXPECT_EQ(feature_node_queue_take(feature_handle), 1) << "the missing list is made";
    // The second take answers 1 again although the node is already held, so the answer means that
    // the queue took charge of the node, not that the list grew.
    EXPECT_EQ(feature_node_queue_take(feature_handle), 1);
    EXPECT_EQ(pending_count(), 1) << "held once";

    pending_entity_list_reset();
    EXPECT_EQ(pending_count(), 0);
    pending_entity_list_disable();
    EXPECT_EQ(pending_entity_list_enabled(), 0);
    // The count after this call must be 0 and not -1, so whatever list the getter returns while
    // disabled still has to be readable by the kernel.
    pending_entity_list_reset();  // nothing while disabled
    EXPECT_EQ(pending_count(), 0);
}

TEST_F(EntityLists, AChangeSpreadsOnceAroundReferencesThatLoopBack) {
    // Three lines that refer to each other in a ring (counted references), each marked changed:
    // the spread clears every mark and ends, however the ring comes back.
    const entitydb_test::Model model = entitydb_test::model("spread_ring");
    set_current_container_raw(model.id);
    const entity_tag ring[3] = {entitydb_test::make(model, CLASS_LINE.value),
                                entitydb_test::make(model, CLASS_LINE.value),
                                entitydb_test::make(model, CLASS_LINE.value)};
    constexpr attribute_key NEXT = attribute_key_make_reference(45, 1, INVERSE_MODE_COUNTED);
    const attribute_key none = 0;
    const std::int32_t one = 1;
    for (std::int32_t k = 0; k < 3; ++k) {
        std::int32_t row = 0;
        // The modulo closes the ring: 0 refers to 1, 1 to 2 and 2 back to 0, so a spread that did
        // not stop at entities it had already cleared would not end.
        attr_append_refs(&ring[k], &NEXT, &none, &one, &ring[(k + 1) % 3], &row);
        entity_set_status_bit2(ring[k], 1);
    }
    // ring[0] refers directly to ring[1] alone, so clearing ring[2] below takes a spread that goes
    // further than direct references.
    EXPECT_EQ(entity_references_of(ring[0], true), std::vector<entity_tag>{ring[1]});
    entity_change_spread(ring[0]);
    for (const entity_tag tag : ring) EXPECT_EQ(entity_status_bit2(tag), 0) << tag;

    // The spread above left the ring unmarked, so ring[1] is now its one marked entity. Since
    // ring[0] refers to it directly, it would lose its mark if the propagation went on from an
    // unmarked start.
    entity_set_status_bit2(ring[1], 1);
    entity_change_propagate(ring[0]);  // ring[0] unmarked: nothing spreads
    EXPECT_EQ(entity_status_bit2(ring[1]), 1);
}

TEST_F(EntityLists, KernelListsOfUnequalLengthsAreNotRebound) {
    std::int32_t lists[6] = {};
    const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
    std::int32_t error = 0;
    kernel_entry_060(&kind, &lists[0], &error);
    const std::int32_t tags[2] = {1, 2};
    kernel_entry_206(&lists[0], &at_end, &two, tags, &error);
    std::int32_t out = 0;
    // Slot 0 holds a list of two tags while slot 3 is still 0, which makes the lengths differ.
    kernel_lists_rebind(lists, &out);
    EXPECT_EQ(out, KERNEL_LISTS_UNEQUAL);
    // Both slots now name the same kernel list, so the lengths are 2 and 2 and the re-binding gets
    // past its length check.
    lists[3] = lists[0];
    kernel_lists_rebind(lists, &out);
    EXPECT_EQ(out, 0) << "equal lengths, tags that name no entities";
}

TEST(CurveMembers, LinesArcsAndSplinesOfTheConstructionSubtypeAreNoMembers) {
    const entitydb_test::Model model = entitydb_test::model_current("curve_members");
    struct Case {
        std::int32_t type, subtype;
        std::uint8_t member, construction;
    };
    // The construction subtype turns a line or a spline from a member into construction, but a
    // conic of that subtype stays a member. The compound is neither, so the two answers are not
    // opposites of each other.
    const Case cases[] = {
        {CLASS_LINE.value, 0, 1, 0},     {CLASS_LINE.value, CURVE_CONSTRUCTION, 0, 1},
        {CLASS_ARC.value, 0, 1, 0},      {CLASS_SPLINE.value, CURVE_CONSTRUCTION, 0, 1},
        {CLASS_CONIC.value, 0, 1, 0},    {CLASS_CONIC.value, CURVE_CONSTRUCTION, 1, 0},
        {CLASS_COMPOUND.value, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const entity_tag tag = entitydb_test::make(model, c.type, c.subtype);
        EXPECT_EQ(entity_is_curve_member(tag), c.member) << c.type << "/" << c.subtype;
        EXPECT_EQ(entity_is_curve_construction(tag), c.construction) << c.type << "/" << c.subtype;
    }
    EXPECT_EQ(entity_is_curve_construction(0), 0);
}

}  // namespace

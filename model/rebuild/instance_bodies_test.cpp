// The bodies of a node's instances on real kernel bodies: each placed copy's box is the reference
// box moved by its instance's transform (scaled into kernel lengths), a suppressed instance has
// no copy, the first copy carries the instances' identity, and when every instance is suppressed
// no kernel object is left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "archive/archive.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using box = std::array<double, 6>;

class InstanceBodies : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        unit_factors_set(1.0, 1.0);
        const double corner[3] = {0.0, 0.0, 0.0};
        const double size[3] = {1.0, 2.0, 3.0};
        EXPECT_EQ(kernel_block_make(corner, size, &block), 0);
        pattern = new_node();
        object_word_set(pattern, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    }
    // An instance of the pattern placed by a translation; marked when suppressed.
    persistent_object* instance(double x, double y, double z, bool suppressed = false) {
        static const class_id cls = class_define("instance_bodies_test_definition", CLASS_NONE, 8);
        persistent_object* made = new_node();
        node_type_name_set(made, type_name_t9.text);
        persistent_object* definition = object_create(cls);
        persistent_object* own = new_node();
        object_ref_set(own, MODEL_NODE_REFERENCE, pattern);
        object_ref_set(definition, DEFINITION_OWN_NODE, own);
        std::array<double, 16> m{};
        matrix4_identity(m.data());
        m[3] = x;
        m[7] = y;
        m[11] = z;
        object_ref_set(definition, DEFINITION_PLACEMENT, placement_object_create(m.data()));
        object_ref_set(made, NODE_DEFINITION, definition);
        if (suppressed) object_word_set(made, MODEL_NODE_FLAGS, 1);
        std::uint32_t cell = object_word(pattern, MODEL_NODE_INSTANCES);
        object_list_append(made, &cell);
        object_word_set(pattern, MODEL_NODE_INSTANCES, cell);
        return made;
    }
    static box box_of(kernel_tag tag) {
        box b{};
        EXPECT_EQ(kernel_entity_box_checked(tag, b.data()), 0);
        return b;
    }
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
    }
    kernel_tag block = 0;
    persistent_object* pattern = nullptr;
};

void expect_moved(const box& moved, const box& base, double x, double y, double z) {
    const double shift[3] = {x, y, z};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(moved[k], base[k] + shift[k % 3], 1e-9) << k;
}

TEST_F(InstanceBodies, EachInstanceGetsAPlacedCopy) {
    const std::vector<std::array<double, 3>> shifts = {{10, 0, 0}, {0, 20, 0}, {5, 5, 5}};
    std::vector<persistent_object*> made;
    for (const auto& s : shifts) made.push_back(instance(s[0], s[1], s[2]));
    made.insert(made.begin() + 1, instance(7, 7, 7, true));
    // The marked one was appended last; put the list order in step with `made`.
    std::uint32_t cell = 0;
    for (persistent_object* m : made) object_list_append(m, &cell);
    object_word_set(pattern, MODEL_NODE_INSTANCES, cell);

    const box reference = box_of(block);
    kernel_tag* copies = nullptr;
    kernel_tag* items = nullptr;
    persistent_object** instances = nullptr;
    std::int32_t item_count = 0, per_copy = 0, count = 0, status = -1;
    instance_bodies_build(pattern, 0, &copies, &item_count, &items, &per_copy, &instances, &count,
                          &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(per_copy, 6);  // the faces of a block
    EXPECT_EQ(item_count, 24);
    EXPECT_EQ(copies[1], 0);
    for (std::int32_t j = 0; j < per_copy; ++j) EXPECT_EQ(items[per_copy + j], 0);
    const std::array<std::int32_t, 3> placed = {0, 2, 3};
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const std::int32_t at = placed[k];
        EXPECT_EQ(instances[at], made[static_cast<std::size_t>(at)]);
        ASSERT_NE(copies[at], 0);
        EXPECT_NE(copies[at], block);
        expect_moved(box_of(copies[at]), reference, shifts[k][0], shifts[k][1], shifts[k][2]);
        EXPECT_NE(object_word(instances[at], MODEL_NODE_IDENTITY_TAG), 0u) << at;
    }
    // Each copy carries an identity of its own that names its instance.
    EXPECT_NE(object_word(instances[0], MODEL_NODE_IDENTITY_TAG),
              object_word(instances[2], MODEL_NODE_IDENTITY_TAG));
    EXPECT_NE(object_word(instances[2], MODEL_NODE_IDENTITY_TAG),
              object_word(instances[3], MODEL_NODE_IDENTITY_TAG));
    for (const std::int32_t at : placed) {
        const auto identity =
            static_cast<std::int32_t>(object_word(instances[at], MODEL_NODE_IDENTITY_TAG));
        std::int32_t values[1] = {};
        std::int32_t got = 1, error = 0;
        node_attr_get_int(identity, node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE), values,
                          &got, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(static_cast<std::uint32_t>(values[0]), object_to_handle(instances[at])) << at;
    }
    expect_moved(box_of(block), reference, 0, 0, 0);  // the reference body stays
    mem_free(copies);
    mem_free(items);
    mem_free(instances);

    // The reduced form places the same copies; the translation goes into kernel lengths.
    unit_factors_set(1.0, 2.0);
    std::int32_t placed_count = 0;
    instance_bodies_place(pattern, &copies, &placed_count);
    ASSERT_EQ(placed_count, 4);
    EXPECT_EQ(copies[1], 0);
    expect_moved(box_of(copies[2]), reference, 0, 40, 0);
    mem_free(copies);
}

TEST_F(InstanceBodies, AllSuppressedLeavesNoCopy) {
    instance(1, 0, 0, true);
    instance(2, 0, 0, true);
    // The live kernel objects before and after: the same.
    kernel_tag probe = 0;
    ASSERT_EQ(kernel_entity_copy_checked(block, &probe), 0);
    const auto live_tags = [&] {
        std::vector<kernel_tag> out;
        for (kernel_tag tag = 1; tag < probe + 400; ++tag)
            if (live(tag)) out.push_back(tag);
        return out;
    };
    const std::vector<kernel_tag> before = live_tags();
    kernel_tag* copies = nullptr;
    kernel_tag* items = nullptr;
    persistent_object** instances = nullptr;
    std::int32_t item_count = 0, per_copy = 0, count = 0, status = -1;
    instance_bodies_build(pattern, 0, &copies, &item_count, &items, &per_copy, &instances, &count,
                          &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(copies[0], 0);
    EXPECT_EQ(copies[1], 0);
    for (std::int32_t j = 0; j < item_count; ++j) EXPECT_EQ(items[j], 0);
    EXPECT_EQ(live_tags(), before);
    mem_free(copies);
    mem_free(items);
    mem_free(instances);
}

// An instance with relation records is filled by its second evaluator while its copy is its
// kernel body, and the body word is reset afterwards; an error of the model layer raised in the
// fill ends the build with that status instead of unwinding. The kernel entities the fill made
// for its own use are released once the instance is placed, and so is the record's node list.
struct FillSeen {
    std::int32_t calls = 0;
    persistent_object* node = nullptr;
    std::uint32_t body = 0;  // the node's kernel body while it was filled
    message_code raise = 0;
    kernel_tag scratch = 0;  // a kernel entity the fill made and left in the work record
};
FillSeen fill_seen;
void fill_probe(persistent_object* node, const double*, void* work_record) {
    ++fill_seen.calls;
    fill_seen.node = node;
    fill_seen.body = object_word(node, MODEL_NODE_RESULT);
    EXPECT_NE(work_record, nullptr);
    auto* record = static_cast<frame_record*>(work_record);
    const double corner[3] = {5.0, 5.0, 5.0}, size[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(kernel_block_make(corner, size, &fill_seen.scratch), 0);
    record->items[record->item_count++] = fill_seen.scratch;
    object_list_append(node, &record->changed_list);
    if (fill_seen.raise != 0)
        report_error_code(__FILE__, __LINE__, fill_seen.raise, "the fill failed");
}

TEST_F(InstanceBodies, RelatedInstancesAreFilledByTheirSecondEvaluator) {
    instance(10, 0, 0);
    persistent_object* related = instance(0, 20, 0);
    std::uint32_t relations = 0;
    object_list_append(new_node(), &relations);
    object_word_set(related, MODEL_NODE_RELATIONS, relations);
    (void)node_result_fill_register(fill_probe);
    fill_seen = {};

    kernel_tag* copies = nullptr;
    kernel_tag* items = nullptr;
    persistent_object** instances = nullptr;
    std::int32_t item_count = 0, per_copy = 0, count = 0, status = -1;
    instance_bodies_build(pattern, 0, &copies, &item_count, &items, &per_copy, &instances, &count,
                          &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(fill_seen.calls, 1) << "only the instance with relation records";
    EXPECT_EQ(fill_seen.node, related);
    EXPECT_EQ(fill_seen.body, static_cast<std::uint32_t>(copies[1]));
    EXPECT_EQ(object_word(related, MODEL_NODE_RESULT), 0u);
    expect_moved(box_of(copies[1]), box_of(block), 0, 20, 0);
    EXPECT_FALSE(live(fill_seen.scratch)) << "the evaluation's own entity is released";
    EXPECT_TRUE(live(copies[1])) << "the instance's copy is not";
    mem_free(copies);
    mem_free(items);
    mem_free(instances);

    fill_seen = {};
    fill_seen.raise = 670500;
    status = 0;
    instance_bodies_build(pattern, 0, &copies, &item_count, &items, &per_copy, &instances, &count,
                          &status);
    EXPECT_EQ(status, 670500);
    EXPECT_EQ(fill_seen.calls, 1);
    mem_free(copies);
    mem_free(items);
    mem_free(instances);
    (void)node_result_fill_register(nullptr);
}

// Releasing a work record deletes the kernel entities it still names, leaves one already gone
// alone, and empties its item list; a record claiming more items than it holds is refused.
TEST_F(InstanceBodies, AWorkRecordReleasesItsOwnKernelEntities) {
    const double corner[3] = {0.0, 0.0, 0.0}, size[3] = {1.0, 1.0, 1.0};
    kernel_tag kept = 0, gone = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &kept), 0);
    ASSERT_EQ(kernel_block_make(corner, size, &gone), 0);
    ASSERT_EQ(kernel_entities_delete(1, &gone), 0);
    frame_record record;
    record.items[0] = gone;
    record.items[1] = kept;
    record.item_count = 2;
    frame_record_release(&record, new_node());
    EXPECT_EQ(record.item_count, 0);
    EXPECT_FALSE(live(kept));
    EXPECT_TRUE(live(block)) << "nothing outside the record";

    record.item_count = FRAME_RECORD_ITEMS_MAX + 1;
    EXPECT_EQ(testsupport::raised([&] { frame_record_release(&record, nullptr); }),
              GENERIC_ERROR_CODE);
}

// An instance of an instance node moves on by the transform of the node at the end of the first
// link of the instance node's definition; an instance of any other node keeps its transform.
TEST_F(InstanceBodies, InstancesOfAnInstanceNodeFollowTheLinkedNodesTransform) {
    persistent_object* placed = instance(1.0, 2.0, 3.0);
    double plain[16];
    node_transform_get(placed, plain);
    double adjusted[16];
    std::copy(plain, plain + 16, adjusted);
    instance_transform_adjust(placed, adjusted);
    EXPECT_TRUE(std::equal(plain, plain + 16, adjusted)) << "the pattern is no instance node";

    static const class_id cls = class_define("instance_adjust_test_definition", CLASS_NONE, 12);
    persistent_object* end = new_node();
    node_type_name_set(end, type_name_t9.text);
    persistent_object* end_definition = object_create(cls);
    std::array<double, 16> lift{};
    matrix4_identity(lift.data());
    lift[11] = 5.0;
    object_ref_set(end_definition, DEFINITION_PLACEMENT, placement_object_create(lift.data()));
    object_ref_set(end, NODE_DEFINITION, end_definition);
    persistent_object* link = nullptr;
    link_lookup_or_create(end, 1, 0, &link);
    std::uint32_t links = 0;
    object_list_append(link, &links);
    persistent_object* definition = object_create(cls);
    object_word_set(definition, T8_DEFINITION_REFERENCE, links);
    node_type_name_set(pattern, type_name_t8.text);
    object_ref_set(pattern, NODE_DEFINITION, definition);

    instance_transform_adjust(placed, adjusted);
    EXPECT_EQ(adjusted[3], 1.0);
    EXPECT_EQ(adjusted[7], 2.0);
    EXPECT_EQ(adjusted[11], 8.0) << "lifted by the linked node's 5";
}

// The base copy of an entity-list reference: a driving pattern keeps the copy's link records
// with their values reset to 1; any other node starts it without node attributes.
TEST_F(InstanceBodies, TheBaseCopyOfAnEntityListKeepsItsLinksOnlyForADrivingPattern) {
    node_type_name_set(pattern, type_name_t5.text);
    const std::int32_t link = node_attribute_definition(NODE_ATTRIBUTE_LINK);
    const std::int32_t link_value = node_attribute_definition(NODE_ATTRIBUTE_LINK_VALUE);
    const std::int32_t record[2] = {static_cast<std::int32_t>(object_to_handle(pattern)), 2};
    std::int32_t error = 0;
    node_attr_set_raw(block, link, record, 2, &error);
    ASSERT_EQ(error, 0);
    const auto records_on = [&](kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* records = nullptr;
        EXPECT_EQ(kernel_entity_attribs_by_def_a(body, link, &count, &records), 0);
        std::vector<kernel_tag> out(records, records + count);
        mem_free(records);
        return out;
    };

    persistent_object* driving = new_node();
    node_type_name_set(driving, type_name_t15.text);
    const kernel_tag kept = instance_base_copy(driving, pattern);
    const std::vector<kernel_tag> records = records_on(kept);
    ASSERT_EQ(records.size(), 1u);
    std::int32_t value[1] = {};
    std::int32_t read = 1;
    node_attr_get_int(records[0], link_value, value, &read, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(value[0], 1);

    const kernel_tag cleared = instance_base_copy(new_node(), pattern);
    EXPECT_TRUE(records_on(cleared).empty());
}

}  // namespace

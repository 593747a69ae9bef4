// What a solid feature hands to a command's output, on the real kernel: the live kernel entities a
// tag names (itself when it is topology, the items of a list it names) and, after a failed taper,
// the items of one list that another lacks. The output hook of the core library is wrapped here,
// so that the items handed to it are counted.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cassert>
#include <cstdint>
#include <vector>

#include "model/features/solid_body_pairs.h"
#include "model/features/solid_feature_create.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_op.h"
#include "objdb/command_marks.h"
#include "runtime/hooks.h"
#include "services/kernel/kernel.h"
#include "services/shared/body_pairs.h"

static std::vector<std::int32_t> output_items;  // the items handed to the hook, in order
void output_item_hook(const void* first, const void* second, const void* third, const void* value,
                      const void* other_value) {
    using Hook = void (*)(const void*, const void*, const void*, const void*, const void*);
    static const Hook library_hook =
        reinterpret_cast<Hook>(dlsym(RTLD_NEXT, "_Z16output_item_hookPKvS0_S0_S0_S0_"));
    assert(library_hook != nullptr && "the core library defines the hook");
    output_items.push_back(*static_cast<const std::int32_t*>(first));
    library_hook(first, second, third, value, other_value);
}

namespace {

class SolidFeatureOutput : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        nodes_test::CurrentContainer::SetUp();
        ASSERT_NE(command_output_mode(), OUTPUT_MODE_SILENT) << "a batch run shows its output";
        output_items.clear();
    }
};

// A face is handed over itself, a list as its items (the live ones), a deleted body and the tag 0
// not at all.
TEST_F(SolidFeatureOutput, TheLiveEntitiesATagNamesGoToTheOutput) {
    const kernel_tag block = rebuild_test::unit_block();
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(block);
    kernel_entity_tags_process(faces[2]);
    EXPECT_EQ(output_items, (std::vector<std::int32_t>{faces[2]}));

    output_items.clear();
    std::int32_t list =
        rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {faces[0], faces[3], faces[5]});
    kernel_entity_tags_process(list);
    EXPECT_EQ(output_items, (std::vector<std::int32_t>{faces[0], faces[3], faces[5]}));

    output_items.clear();
    kernel_tag other = rebuild_test::unit_block();
    std::int32_t error = 0;
    kernel_delete_a(&other, &error);
    kernel_entity_tags_process(other);
    kernel_entity_tags_process(0);
    EXPECT_TRUE(output_items.empty());
    solid_op_tag_delete(&list);
}

// The pair operation keeps the taper's point and direction as the session's last pair; with the
// other list, the items of the list that it lacks go to the output in their order, and without it
// none.
TEST_F(SolidFeatureOutput, ThePairOperationKeepsThePairAndOutputsTheMissingItems) {
    const kernel_tag block = rebuild_test::unit_block();
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(block);
    std::int32_t list =
        rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {faces[0], faces[1], faces[2], faces[4]});
    std::int32_t other = rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {faces[1], faces[4]});
    const double point[3] = {1, 2, 3}, direction[3] = {0, 0, 1};
    kernel_body_pair_op(list, 0, point, direction);
    EXPECT_TRUE(output_items.empty());
    double kept_point[3] = {}, kept_direction[3] = {};
    ASSERT_EQ(body_pair_last(kept_point, kept_direction), 1);
    EXPECT_EQ(std::vector<double>(kept_point, kept_point + 3),
              std::vector<double>(point, point + 3));
    EXPECT_EQ(std::vector<double>(kept_direction, kept_direction + 3),
              std::vector<double>(direction, direction + 3));

    kernel_body_pair_op(list, other, point, direction);
    EXPECT_EQ(output_items, (std::vector<std::int32_t>{faces[0], faces[2]}));
    solid_op_tag_delete(&list);
    solid_op_tag_delete(&other);
}

}  // namespace

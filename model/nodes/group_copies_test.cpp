// Group copies on the real store and kernel: a group of two related nodes is copied, the copy's
// head node and numbered item stand for the group's body, and the old group, its members and
// their relation stay word for word as they were; a number that names no group makes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

// The object's words apart from its place in the model's chain, which new items extend.
std::vector<std::uint32_t> words_of(const persistent_object* object) {
    std::vector<std::uint32_t> words;
    for (std::uint32_t word = 0; word < object->word_count; ++word)
        if (word != ITEM_PREVIOUS && word != ITEM_NEXT)
            words.push_back(object_word(object, static_cast<std::int32_t>(word)));
    return words;
}

class GroupCopies : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        const double corner[3] = {0.0, 0.0, 0.0};
        const double size[3] = {2.0, 1.0, 1.0};
        ASSERT_EQ(kernel_block_make(corner, size, &key_), 0);
        group_ = model_item_create(numbered_item_class());
        object_set_link13(group_, key_);
        first_ = node(1);
        second_ = node(2);
        object_group_add(group_, first_);
        object_group_add(group_, second_);
        node_relate_owner(second_, first_);
    }
    kernel_tag key_ = 0;
    persistent_object* group_ = nullptr;
    persistent_object* first_ = nullptr;
    persistent_object* second_ = nullptr;
};

TEST_F(GroupCopies, TheCopyStandsForTheGroupsBodyAndTheOriginalsStayAsTheyWere) {
    const std::vector<std::uint32_t> group_before = words_of(group_);
    const std::vector<std::uint32_t> first_before = words_of(first_);
    const std::vector<std::uint32_t> second_before = words_of(second_);
    persistent_object* copy = nullptr;
    std::int32_t status = -1;
    group_copy_create({key_, /*transfer=*/0, &copy, nullptr, &status});
    ASSERT_EQ(status, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(node_kind_index(copy), NODE_KIND_GROUP_COPY);
    EXPECT_EQ(static_cast<kernel_tag>(object_word(copy, MODEL_NODE_RESULT)), key_);
    persistent_object* current = nullptr;
    model_current_get(model, &current);
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, group_);
    EXPECT_EQ(object_get_link13(current), key_);
    std::int32_t members = 0;
    object_group_members(group_, &members, nullptr);
    EXPECT_EQ(members, 2);
    EXPECT_EQ(words_of(group_), group_before);
    EXPECT_EQ(words_of(first_), first_before);
    EXPECT_EQ(words_of(second_), second_before);
}

TEST_F(GroupCopies, ABatchWithANumberThatNamesNoGroupMakesNothing) {
    const std::uint32_t items_before = object_word(model, MODEL_RECORD_NUMBERED);
    const std::int32_t numbers[2] = {key_, key_ + 1000};
    std::int32_t status = 0;
    EXPECT_EQ(testsupport::raised([&] { groups_copy(2, numbers, &status); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(object_word(model, MODEL_RECORD_NUMBERED), items_before);
    persistent_object* current = nullptr;
    model_current_get(model, &current);
    EXPECT_EQ(current, nullptr);
    groups_copy(1, numbers, &status);
    EXPECT_EQ(status, 0);
    model_current_get(model, &current);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(object_get_link13(current), key_);
}

}  // namespace

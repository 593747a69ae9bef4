// Group copies on the real store and kernel: a group of two related nodes is copied, the copy's
// head node and numbered item stand for the group's body, and the old group, its members and
// their relation stay word for word as they were; a number that names no group makes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "access/compound.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/group_selection.h"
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

// The value the copy's numbered item holds: the density recorded for the group's body when one
// above 0 is, else the kernel's last value as every new numbered item takes it.
class GroupCopyValues : public nodes_test::CurrentContainer {};

TEST_F(GroupCopyValues, TheCopyTakesTheBodysRecordedDensityWhenItIsAboveZero) {
    constexpr std::int32_t KILOGRAMS_PER_CUBIC_METRE = 4;
    const struct Case {
        const char* what;
        bool entity;     // an entity stands for the body
        double density;  // recorded for it (kilograms per cubic metre) when there is an entity
        double expected;
    } cases[] = {
        {"no entity stands for the body", false, 0.0, 2.5},
        {"a density is recorded", true, 7850.0, 7850.0},
        {"a density of 0 is no density", true, 0.0, 2.5},
        {"a negative density is none", true, -1.0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        error_state_values_set(KILOGRAMS_PER_CUBIC_METRE, 2.5);
        const double corner[3] = {0.0, 0.0, 0.0}, size[3] = {1.0, 1.0, 1.0};
        kernel_tag body = 0;
        ASSERT_EQ(kernel_block_make(corner, size, &body), 0);
        if (c.entity) {
            entity_tag group = 0;
            class70_group_from_body(body, &group);
            ASSERT_NE(group, 0u);
            ASSERT_EQ(class70_group_value_set(group, KILOGRAMS_PER_CUBIC_METRE, c.density, 1), 1);
        }
        persistent_object* item = model_item_create(numbered_item_class());
        object_set_link13(item, body);
        persistent_object* copy = nullptr;
        std::int32_t status = -1;
        group_copy_create({body, /*transfer=*/0, &copy, nullptr, &status});
        ASSERT_EQ(status, 0);
        persistent_object* current = nullptr;
        model_current_get(model, &current);
        ASSERT_NE(current, nullptr);
        ASSERT_NE(current, item);
        std::uint32_t halves[2] = {};
        numbered_item_value_get(current, halves);
        double value = 0.0;
        std::memcpy(&value, halves, sizeof value);
        EXPECT_EQ(value, c.expected);
    }
    error_state_values_set(0, 0.0);
}

// Selecting a group by number: the current model's own group becomes current; another model's
// group is copied into the current model while the session's start list holds only that group,
// and the former start list is back afterwards, also when the number names no group at all.
TEST_F(GroupCopies, ASelectionTakesTheModelsOwnGroupOrCopiesAnotherModels) {
    persistent_object* here = model;
    persistent_object* elsewhere =
        model_record_of_handle(model_record_create(next_number++, nullptr));
    session_current_model_set(elsewhere);
    const double corner[3] = {5.0, 0.0, 0.0}, size[3] = {1.0, 1.0, 1.0};
    kernel_tag other_key = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &other_key), 0);
    persistent_object* other_group = model_item_create(numbered_item_class());
    object_set_link13(other_group, other_key);
    session_current_model_set(here);

    persistent_object* session = session_record_get();
    persistent_object* start_node = node(9);
    std::uint32_t start_list = 0;
    object_list_append(start_node, &start_list);
    object_word_set(session, SESSION_START_LIST, start_list);
    const auto current_number = [&] {
        std::int32_t number = 0;
        model_current_number(here, &number);
        return number;
    };
    const std::uint32_t items_before = object_word(here, MODEL_RECORD_NUMBERED);

    std::int32_t status = -1;
    model_group_select_or_copy({key_, &status});
    EXPECT_EQ(status, 0);
    persistent_object* current = nullptr;
    model_current_get(here, &current);
    EXPECT_EQ(current, group_) << "the model's own group";
    model_group_select_or_copy({key_, &status});
    model_current_get(here, &current);
    EXPECT_EQ(current, group_) << "already current: nothing changes";
    EXPECT_EQ(object_word(here, MODEL_RECORD_NUMBERED), items_before);

    model_group_select_or_copy({other_key, &status});
    EXPECT_EQ(status, 0);
    model_current_get(here, &current);
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, other_group);
    EXPECT_EQ(current_number(), other_key) << "the copy, in this model, is current";
    EXPECT_EQ(object_model_get(current), here);
    EXPECT_EQ(object_word(session, SESSION_START_LIST), start_list);
    EXPECT_EQ(object_list_payloads(start_list), std::vector<std::uint32_t>{object_id(start_node)});

    EXPECT_EQ(testsupport::raised([&] {
                  model_group_select_or_copy({other_key + 1000, &status});
              }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(object_word(session, SESSION_START_LIST), start_list);
    EXPECT_EQ(current_number(), other_key);
}

// Chain marks through the group nodes above a node, and the batch update's two switches on every
// way out, on the real store and update run.
#include <gtest/gtest.h>

#include "app/nodes.h"
#include "model/classes/classes_testing.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"

namespace {

class ChainMarks : public nodes_test::CurrentModel {
protected:
    // A node in a group whose head node is the group node above it.
    persistent_object* grouped(persistent_object** head_out) {
        persistent_object* group = model_item_create(numbered_item_class());
        persistent_object* head = new_node();
        node_type_name_set(head, type_name_t4.text);
        object_related_add(group, head);
        persistent_object* member = new_node();
        object_group_add(group, member);
        *head_out = head;
        return member;
    }
    static void mark(persistent_object* node) {
        object_word_set(node, MODEL_NODE_FLAGS, object_word(node, MODEL_NODE_FLAGS) | 1u);
    }
};

TEST_F(ChainMarks, AChainCountsAsMarkedOnlyThroughChainedLiveGroupNodes) {
    const class_id never_live =
        classes_testing::feature_class("chain_never_live", {PROPERTY_IDENTITY_FROM_RESULT});
    const struct {
        const char* what;
        bool member_chained, head_chained, head_marked, member_marked, member_live;
        std::int32_t expected;
    } cases[] = {
        {"marked, not live", false, false, false, true, false, 1},
        {"chained under a chained marked head", true, true, true, false, true, 1},
        {"chain flag clear, head marked", false, true, true, false, true, 0},
        {"head's chain flag clear", true, false, true, false, true, 0},
        {"chained under an unmarked head", true, true, false, false, true, 0},
    };
    for (const auto& c : cases) {
        persistent_object* head = nullptr;
        persistent_object* member = grouped(&head);
        node_chain_flag_set(member, c.member_chained ? 1 : 0);
        node_chain_flag_set(head, c.head_chained ? 1 : 0);
        if (c.head_marked) mark(head);
        if (c.member_marked) mark(member);
        if (!c.member_live) classes_testing::node_classify(member, never_live);
        EXPECT_EQ(node_chain_mark_find(member), c.expected) << c.what;
    }
}

TEST_F(ChainMarks, TheModelsFirstMarkedNodeIsFoundInNodeOrder) {
    persistent_object* found = nullptr;
    new_node();
    EXPECT_EQ(model_first_chain_marked(&found), 0);
    EXPECT_EQ(found, nullptr);
    persistent_object* second = new_node();
    mark(second);
    mark(new_node());
    EXPECT_EQ(model_first_chain_marked(&found), 1);
    EXPECT_EQ(found, second);
}

// What the update run's failure delivery raises, set by each test.
message_code raised_code = 0;
void raise_from_delivery() {
    report_error_code(__FILE__, __LINE__, raised_code, "raised by the test");
}

class BatchUpdate : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        const std::int32_t level = 5;
        trace_level_set(&level);
        batch_update_flag_set(7);
    }
    // A batch of one suppressible node, whose update run raises the code.
    std::int32_t run_raising(message_code code, bool* passed_out) {
        raised_code = code;
        failure_delivery_hook_set(raise_from_delivery);
        failure_record_add(object_to_handle(new_node()), 600099, 1, "text", "text", 0, nullptr);
        static const class_id cls =
            classes_testing::feature_class("batch_member", {PROPERTY_SUPPRESSIBLE});
        persistent_object* node = new_node();
        classes_testing::node_classify(node, cls);
        std::uint32_t list = 0;
        object_list_append(node, &list);
        std::int32_t status = -1;
        *passed_out = !guard_jump([&] { node_batch_update(&list, nullptr, &status); });
        if (*passed_out) error_mark_handled();
        return status;
    }
};

// The guarded update turns the end of a regeneration into status 1 and lets any other error pass;
// the message flag is clear afterwards either way.
TEST_F(BatchUpdate, TheGuardedUpdateTurnsTheEndOfARegenerationIntoStatusOne) {
    const struct {
        message_code raised;
        bool passes;
    } cases[] = {{REGENERATION_ENDED, false}, {600123, true}};
    for (const auto& c : cases) {
        raised_code = c.raised;
        failure_delivery_hook_set(raise_from_delivery);
        failure_record_add(object_to_handle(new_node()), 600099, 1, "text", "text", 0, nullptr);
        std::int32_t status = -1;
        const bool passed = !guard_jump([&] { regeneration_update_guarded(&status); });
        if (passed) error_mark_handled();
        EXPECT_EQ(passed, c.passes) << c.raised;
        if (!c.passes) {
            EXPECT_EQ(status, 1);
        }
        EXPECT_EQ(regeneration_message_flag_get(), 0) << c.raised;
    }
}

TEST_F(BatchUpdate, AnEmptyListLeavesBothSwitches) {
    std::uint32_t list = 0;
    std::int32_t status = -1;
    node_batch_update(&list, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trace_level_get(), 5);
    EXPECT_EQ(batch_update_flag_get(), 7);
}

// An error other than 670024 passing out of the update: before the mend the batch-update flag
// stayed 1, so that every later dependency graph left out chain relatives.
TEST_F(BatchUpdate, EveryWayOutLeavesBothSwitchesAtZero) {
    const struct {
        message_code raised;
        bool passes;
        std::int32_t status;
    } cases[] = {
        {REGENERATION_ENDED, false, REGENERATION_ENDED},
        {600123, true, -1},
    };
    for (const auto& c : cases) {
        bool passed = false;
        const std::int32_t status = run_raising(c.raised, &passed);
        EXPECT_EQ(passed, c.passes) << c.raised;
        if (!c.passes) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(trace_level_get(), 0) << c.raised;
        EXPECT_EQ(batch_update_flag_get(), 0) << c.raised;
        EXPECT_EQ(regeneration_message_flag_get(), 0) << c.raised;
    }
}

}  // namespace

namespace {

// The batch list: excluded nodes and nodes that cannot take part leave it; a pattern whose
// instances are all in it (or marked) joins it.
TEST_F(ChainMarks, TheBatchListKeepsCandidatesAndTakesInPatternsWhoseInstancesAllCame) {
    const class_id cls = classes_testing::feature_class("batch_list", {PROPERTY_SUPPRESSIBLE});
    const struct {
        const char* what;
        bool second_listed, second_marked, first_excluded;
        std::int32_t expected_count;  // nodes left, the pattern counted when it joined
        bool pattern_joins;
    } cases[] = {
        {"both instances listed", true, false, false, 3, true},
        {"one listed, the other marked", false, true, false, 2, true},
        {"one listed, the other neither", false, false, false, 1, false},
        {"the first excluded", true, false, true, 1, false},
    };
    for (const auto& c : cases) {
        persistent_object* pattern = new_node();
        classes_testing::node_classify(pattern, cls);
        persistent_object* instances[2] = {};
        for (persistent_object*& instance : instances) {
            instance = new_node();
            node_type_name_set(instance, type_name_t8.text);
            classes_testing::node_classify(instance, cls);
            object_list_append(pattern, &object_words(instance)[MODEL_NODE_PARENTS]);
            object_list_append(instance, &object_words(pattern)[MODEL_NODE_INSTANCES]);
        }
        std::uint32_t list = 0;
        std::uint32_t excluded = 0;
        object_list_append(instances[0], &list);
        object_list_append(new_node(), &list);  // of no class: no candidate
        if (c.second_listed) object_list_append(instances[1], &list);
        if (c.second_marked) mark(instances[1]);
        if (c.first_excluded) object_list_append(instances[0], &excluded);
        batch_list_prepare(object_at(excluded), &list);
        const std::int32_t count =
            list == 0 ? 0
                      : static_cast<std::int32_t>(object_word(object_at(list), LIST_HEAD_COUNT));
        persistent_object* found = nullptr;
        object_list_find(nullptr, pattern, object_at(list), &found);
        EXPECT_EQ(found != nullptr, c.pattern_joins) << c.what;
        EXPECT_EQ(count, c.expected_count) << c.what;
    }
}

}  // namespace

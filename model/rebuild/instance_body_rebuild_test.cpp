// The multiple-instance body rebuild on the real store and kernel: the part's block 0..10 cubed
// takes one placed copy of the referenced node's tool box per instance, combined in turn. The
// result is checked against closed forms (volume, number of faces); a failure leaves the block as
// it was and the instances' placed copies to be shown.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "model/features/placements.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/instance_identities.h"
#include "model/rebuild/rebuild_entries.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/checkpoints.h"
#include "objdb/command_marks.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/kernel_words.h"
#include "objdb/objdb.h"
#include "objdb/session_notes.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/pattern_combine.h"

namespace {

// The definition words of the test's instances: enough for their placement and position words.
constexpr std::int32_t INSTANCE_DEFINITION_WORDS = 13;

class InstanceBodyRebuild : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        unit_factors_set(1.0, 1.0);
        fresh_part();
    }
    // A new part: the block made the body of the model's current object.
    void fresh_part() {
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        block = box(lo, hi);
        part = numbered_item_create_valued();
        object_word_set(part, NUMBERED_NUMBER, static_cast<std::uint32_t>(block));
        model_current_set(model, part);
    }
    static kernel_tag box(const double lo[3], const double hi[3]) {
        const double size[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(lo, size, &made), 0);
        return made;
    }
    // The node whose tool is repeated, of the type given (none: a plain node) and, for the type
    // whose kind says whether its tool is simple, the kind.
    persistent_object* tool_node(kernel_tag tool, const char* type = nullptr, double kind = 0) {
        persistent_object* made = new_node();
        object_word_set(made, MODEL_NODE_RESULT, static_cast<std::uint32_t>(tool));
        if (type != nullptr) node_type_name_set(made, type);
        static const class_id cls =
            class_define("instance_rebuild_tool_definition", CLASS_NONE, 34);
        persistent_object* definition = object_create(cls);
        object_ref_set(definition, 32, rebuild_test::parameter(kind));
        object_ref_set(made, NODE_DEFINITION, definition);
        return made;
    }
    // The repeating node with its side code, following a base node.
    persistent_object* repeating(persistent_object* reference, std::int32_t side) {
        persistent_object* made = new_node();
        object_ref_set(made, MODEL_NODE_REFERENCE, reference);
        object_word_set(made, MODEL_NODE_SIDE_MODE, static_cast<std::uint32_t>(side));
        object_list_append(new_node(), &object_words(made)[MODEL_NODE_PREDECESSORS]);
        return made;
    }
    // An instance of the repeating node moved along x, at the position indices given.
    persistent_object* instance(persistent_object* of, double x, bool marked = false,
                                std::int32_t first = 1, std::int32_t second = 0) {
        static const class_id cls =
            class_define("instance_rebuild_definition", CLASS_NONE, INSTANCE_DEFINITION_WORDS);
        persistent_object* made = new_node();
        node_type_name_set(made, type_name_t9.text);
        persistent_object* definition = object_create(cls);
        persistent_object* own = new_node();
        object_ref_set(own, MODEL_NODE_REFERENCE, object_ref(of, MODEL_NODE_REFERENCE));
        object_ref_set(definition, DEFINITION_OWN_NODE, own);
        std::array<double, 16> m{};
        matrix4_identity(m.data());
        m[3] = x;
        object_ref_set(definition, DEFINITION_PLACEMENT, placement_object_create(m.data()));
        object_word_set(definition, INSTANCE_POSITION_FIRST_WORD,
                        static_cast<std::uint32_t>(first));
        object_word_set(definition, INSTANCE_POSITION_SECOND_WORD,
                        static_cast<std::uint32_t>(second));
        object_ref_set(made, NODE_DEFINITION, definition);
        if (marked) object_word_set(made, MODEL_NODE_FLAGS, 1);
        object_list_append(made, &object_words(of)[MODEL_NODE_INSTANCES]);
        return made;
    }
    static double volume(kernel_tag body) { return rebuild_test::volume_of(body); }
    kernel_tag block = 0;
    persistent_object* part = nullptr;
};

TEST_F(InstanceBodyRebuild, EachInstancesToolIsCombinedInTurn) {
    struct Case {
        const char* what;
        double lo[3], hi[3];  // the referenced tool box
        std::vector<double> shifts;
        std::vector<bool> marked;
        const char* type;  // of the referenced node
        double kind;
        std::int32_t side, c;
        std::int32_t status;
        double volume;
        std::size_t face_count;
        std::int32_t pending;  // placed copies left to be shown
    };
    // clang-format off
    const Case cases[] = {
        {"three holes cut one by one", {1, 4, -1}, {2, 5, 11}, {0, 3, 6}, {false, false, false},
         nullptr, 0, 2, 0, 0, 1000 - 30, 18, 0},
        {"an instance without a tool is skipped", {1, 4, -1}, {2, 5, 11}, {0, 3, 6},
         {false, true, false}, nullptr, 0, 2, 0, 0, 1000 - 20, 14, 0},
        {"no instance with a tool: nothing combined", {1, 4, -1}, {2, 5, 11}, {0, 3},
         {true, true}, nullptr, 0, 2, 0, 0, 1000, 6, 0},
        {"joined posts", {1, 4, 9}, {2, 5, 12}, {0, 3}, {false, false}, nullptr, 0, 3, 0, 0,
         1000 + 4, 16, 0},
        // No operation code: the kernel intersects, which leaves the block's slice in the tool.
        {"other side code combines with no operation", {-1, -1, -1}, {2, 11, 11}, {0}, {false},
         nullptr, 0, 4, 0, 0, 200, 6, 0},
        {"nothing of the block left", {-1, -1, -1}, {11, 11, 11}, {0}, {false}, nullptr, 0, 2, 0,
         KERNEL_OUTCOME_PROBLEM, 1000, 6, 1},
        {"a simple tool's failure", {-1, -1, -1}, {11, 11, 11}, {0, 3}, {false, false},
         type_name_tn5q.text, 2, 2, 0, REBUILD_SIMPLE_TOOL_FAILED, 1000, 6, 2},
        {"a simple tool that cuts", {1, 4, -1}, {2, 5, 11}, {0, 3}, {false, false},
         type_name_tn5q.text, 2, 2, 0, 0, 1000 - 20, 14, 0},
        {"a tool checked after its cut", {1, 4, -1}, {2, 5, 11}, {0, 3}, {false, false},
         type_name_tn5q.text, 102, 2, 0, 0, 1000 - 20, 14, 0},
        {"creation context of one body", {1, 4, -1}, {2, 5, 11}, {0}, {false}, nullptr, 0, 1, 1,
         0, 1000, 6, 0},
        {"creation context of several bodies", {1, 4, -1}, {2, 5, 11}, {0, 3}, {false, false},
         nullptr, 0, 1, 1, REBUILD_BODIES_SPLIT, 1000, 6, 2},
        {"creation context of a cut", {1, 4, -1}, {2, 5, 11}, {0}, {false}, nullptr, 0, 2, 1,
         REBUILD_CREATION_SIDE, 1000, 6, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_part();
        const kernel_tag tool = box(c.lo, c.hi);
        const double tool_volume = volume(tool);
        persistent_object* node = repeating(tool_node(tool, c.type, c.kind), c.side);
        for (std::size_t k = 0; k < c.shifts.size(); ++k) instance(node, c.shifts[k], c.marked[k]);
        command_output_pending_tags_set(nullptr, 0);
        const std::int32_t marks = checkpoint_count_tag(1);
        std::int32_t status = -1;
        node_rebuild_body_b(node, 0, 0, c.c, nullptr, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(checkpoint_count_tag(1), marks) << "no checkpoint is held";
        EXPECT_NEAR(volume(block), c.volume, 1e-6);
        EXPECT_EQ(rebuild_test::faces_of(block).size(), c.face_count);
        EXPECT_NEAR(volume(tool), tool_volume, 1e-9) << "the referenced tool is as it was";
        std::int32_t pending = 0;
        const std::int32_t* copies = command_output_pending_tags_get(&pending);
        EXPECT_EQ(pending, c.pending);
        for (std::int32_t k = 0; k < pending; ++k) {
            ASSERT_NE(copies[k], 0);
            EXPECT_NEAR(volume(copies[k]), tool_volume, 1e-9) << "a placed copy of the tool";
        }
        EXPECT_NE(object_word(node, MODEL_NODE_IDENTITY_TAG), 0u) << "an unmarked node";
        if (c.c == 1 && c.side == 1) {
            const auto body = static_cast<kernel_tag>(object_get_link13(part));
            EXPECT_NE(body, block) << "the first instance's tool is the current object's body";
            EXPECT_NEAR(volume(body), tool_volume, 1e-9);
        }
    }
}

// The instances of a row or a grid past the definition's counts leave the member list for the
// set; other definitions keep every instance, and so does mode 1 of the rebuild.
TEST_F(InstanceBodyRebuild, InstancesPastTheCountsAreDropped) {
    struct Case {
        const char* what;
        std::int32_t row;
        std::vector<double> counts;  // words 0 and 1 of a grid, word 7 of a row
        std::vector<std::array<std::int32_t, 2>> positions;
        std::vector<bool> kept;
    };
    // clang-format off
    const Case cases[] = {
        {"a row of two", DEFINITION_ROW_CHAIN_ITEM_B, {2}, {{1, 0}, {2, 0}, {3, 0}},
         {true, true, false}},
        {"a row counted just below three", DEFINITION_ROW_CHAIN_ITEM_B, {2.9999999},
         {{1, 0}, {2, 0}, {3, 0}}, {true, true, true}},
        {"a grid of two by one", DEFINITION_ROW_CHAIN_ITEM_A, {2, 1}, {{1, 1}, {2, 1}, {1, 2},
         {3, 1}}, {true, true, false, false}},
        {"another definition keeps every instance", 2, {1}, {{1, 0}, {5, 0}}, {true, true}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {1, 4, -1}, hi[3] = {2, 5, 11};
        persistent_object* node = repeating(tool_node(box(lo, hi)), 2);
        persistent_object* definition = object_create(definition_class(c.row));
        if (c.row == DEFINITION_ROW_CHAIN_ITEM_B)
            object_ref_set(definition, 7, rebuild_test::parameter(c.counts[0]));
        else
            for (std::size_t k = 0; k < c.counts.size(); ++k)
                object_ref_set(definition, static_cast<std::int32_t>(k),
                               rebuild_test::parameter(c.counts[k]));
        object_ref_set(node, NODE_DEFINITION, definition);
        std::vector<persistent_object*> made;
        for (const auto& p : c.positions) made.push_back(instance(node, 0, false, p[0], p[1]));
        persistent_object* set = objset_create(nullptr);
        EXPECT_EQ(node_rebuild_body_b_prepare(node, set), 0);
        std::vector<persistent_object*> listed;
        for (std::int32_t k = 0;
             persistent_object* item = object_list_at(object_ref(node, MODEL_NODE_INSTANCES), k);
             ++k)
            listed.push_back(item);
        std::vector<persistent_object*> expected;
        for (std::size_t k = 0; k < made.size(); ++k) {
            if (c.kept[k]) expected.push_back(made[k]);
            EXPECT_EQ(objset_contains(set, made[k]) != 0, !c.kept[k]) << k;
        }
        EXPECT_EQ(listed, expected);
        object_delete(set);
    }
}

// Mode 2 of the rebuild drops the instances past the count before it combines the rest.
TEST_F(InstanceBodyRebuild, ModeTwoCombinesOnlyTheCountedInstances) {
    const double lo[3] = {1, 4, -1}, hi[3] = {2, 5, 11};
    persistent_object* node = repeating(tool_node(box(lo, hi)), 2);
    persistent_object* definition = object_create(definition_class(DEFINITION_ROW_CHAIN_ITEM_B));
    object_ref_set(definition, 7, rebuild_test::parameter(2));
    object_ref_set(node, NODE_DEFINITION, definition);
    for (std::int32_t k = 0; k < 3; ++k) instance(node, 3.0 * k, false, k + 1, 0);
    persistent_object* set = objset_create(nullptr);
    std::int32_t status = -1;
    node_rebuild_body_b(node, 2, 0, 0, set, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(volume(block), 1000 - 20, 1e-6);
    object_delete(set);
}

// The identities of a node's instances: the live ones are listed; one without an identity or
// with one the kernel no longer knows makes the check answer 1; marked instances are not read.
TEST_F(InstanceBodyRebuild, InstanceIdentitiesAreReadAndTheLostOnesFound) {
    const double lo[3] = {1, 4, -1}, hi[3] = {2, 5, 11};
    persistent_object* node = repeating(tool_node(box(lo, hi)), 2);
    persistent_object* live = instance(node, 0);
    persistent_object* lost = instance(node, 3);
    persistent_object* marked = instance(node, 6, /*marked=*/true);
    node_identity_tag_create(live, block, 1);
    node_identity_tag_create(lost, block, 1);
    const auto live_identity = static_cast<kernel_tag>(object_word(live, MODEL_NODE_IDENTITY_TAG));
    const auto lost_identity = static_cast<kernel_tag>(object_word(lost, MODEL_NODE_IDENTITY_TAG));
    ASSERT_NE(live_identity, 0);
    ASSERT_NE(lost_identity, 0);

    std::int32_t ids = 0, result = -1, status = -1;
    node_identity_check(&node, &ids, &result, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kernel_words_read(ids), (std::vector<std::int32_t>{live_identity, lost_identity}));
    kernel_words_delete(ids);

    ASSERT_EQ(kernel_entities_delete(1, &lost_identity), 0);
    node_identity_check(&node, &ids, &result, &status);
    EXPECT_EQ(result, 1) << "an identity the kernel no longer knows";
    EXPECT_EQ(kernel_words_read(ids), std::vector<std::int32_t>{live_identity});
    kernel_words_delete(ids);

    object_word_set(lost, MODEL_NODE_IDENTITY_TAG, 0);
    object_word_set(marked, MODEL_NODE_FLAGS, 0);
    node_identity_check(&node, &ids, &result, &status);
    EXPECT_EQ(result, 1) << "no identity at all";
    kernel_words_delete(ids);
}

// The pending tags' question: nothing to ask for status 0; the batch program goes on; an answer
// that cancels keeps the status, which ends the rebuild that asked.
TEST_F(InstanceBodyRebuild, ThePendingTagsQuestionKeepsTheStatusOnlyWhenCancelled) {
    std::int32_t status = 0;
    entity_tags_pending_process(&status);
    EXPECT_EQ(status, 0);
    status = REBUILD_INSTANCES_UNIDENTIFIED;
    entity_tags_pending_process(&status);
    EXPECT_EQ(status, 0) << "nobody to ask: go on";
    command_ui_hooks hooks;
    hooks.question = [](const char*) { return 6; };
    command_ui_hooks_set(hooks);
    entity_tags_pending_process(&status);
    EXPECT_EQ(status, 0) << "no status, no question";
    status = REBUILD_INSTANCES_UNIDENTIFIED;
    entity_tags_pending_process(&status);
    EXPECT_EQ(status, REBUILD_INSTANCES_UNIDENTIFIED);
}

// A new node (mode 1) whose instances all carry their identities is rebuilt without a question,
// even with a user who would cancel it.
TEST_F(InstanceBodyRebuild, ANewNodesIdentifiedInstancesAreNotQuestioned) {
    command_ui_hooks hooks;
    hooks.question = [](const char*) { return 6; };
    command_ui_hooks_set(hooks);
    const double lo[3] = {1, 4, -1}, hi[3] = {2, 5, 11};
    persistent_object* node = repeating(tool_node(box(lo, hi)), 2);
    for (std::int32_t k = 0; k < 3; ++k) instance(node, 3.0 * k);
    std::int32_t status = -1;
    node_rebuild_body_b(node, 1, 0, 0, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(volume(block), 1000 - 30, 1e-6);
    EXPECT_EQ(node_direct_combine(node), 0) << "the instances were combined one by one";
}

// The instances' tools combined with the part's body in one pass: three holes cut as one by one;
// a tool that leaves nothing, or splits the block, ends the pass with its count; a kernel answer
// ends it with no count; a missing tool is skipped.
TEST_F(InstanceBodyRebuild, ToolsAreCombinedInOnePass) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 6>> tools;  // boxes; an empty box: no tool
        std::int32_t side;
        std::int32_t count, answer;
        double volume;
    };
    // clang-format off
    const Case cases[] = {
        {"three holes", {{1, 4, -1, 2, 5, 11}, {4, 4, -1, 5, 5, 11}, {7, 4, -1, 8, 5, 11}},
         NODE_SIDE_CUT, 1, 0, 1000 - 30},
        {"a missing tool is skipped", {{1, 4, -1, 2, 5, 11}, {0, 0, 0, 0, 0, 0},
         {7, 4, -1, 8, 5, 11}}, NODE_SIDE_CUT, 1, 0, 1000 - 20},
        {"two posts joined", {{1, 4, 9, 2, 5, 12}, {4, 4, 9, 5, 5, 12}}, NODE_SIDE_JOIN, 1, 0,
         1000 + 4},
        // The block keeps one of the two pieces, the other is a body of its own.
        {"the block cut in two ends the pass", {{4, -1, -1, 6, 11, 11}, {7, 4, -1, 8, 5, 11}},
         NODE_SIDE_CUT, 2, 0, 400},
        {"nothing left", {{-1, -1, -1, 11, 11, 11}}, NODE_SIDE_CUT, 0, 0, 1000},
        {"no tool at all", {{0, 0, 0, 0, 0, 0}}, NODE_SIDE_CUT, 0, 0, 1000},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_part();
        persistent_object* node = repeating(tool_node(0), c.side);
        std::vector<kernel_tag> tags;
        for (const auto& t : c.tools) {
            const double lo[3] = {t[0], t[1], t[2]}, hi[3] = {t[3], t[4], t[5]};
            tags.push_back(t[0] == t[3] ? 0 : box(lo, hi));
        }
        std::int32_t count = -1, answer = -1;
        pattern_combine_direct(node, static_cast<std::int32_t>(tags.size()), tags.data(), block,
                               &count, &answer);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(answer, c.answer);
        EXPECT_NEAR(volume(block), c.volume, 1e-6);
    }
    // The tool is one of the targets: the kernel's answer, no count.
    fresh_part();
    persistent_object* node = repeating(tool_node(0), NODE_SIDE_CUT);
    std::int32_t count = -1, answer = 0;
    pattern_combine_direct(node, 1, &block, block, &count, &answer);
    EXPECT_EQ(answer, KERNEL_COMBINE_TOOL_IS_TARGET);
    EXPECT_EQ(count, 0);
}

}  // namespace

// The result-body rebuild on the real store and kernel: the part's block 0..10 cubed is combined
// with the body of a tool node that the feature's inputs name. The result is checked against
// closed forms (volume, number of faces, the planes of the cut's walls); a failed rebuild leaves
// the block as it was, even when the failure is found after the combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_entries.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/checkpoints.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/shared/body_relations.h"

namespace {

class ResultBodyRebuild : public nodes_test::CurrentModel {
protected:
    void part_of(kernel_tag body) {
        part = numbered_item_create_valued();
        object_word_set(part, NUMBERED_NUMBER, static_cast<std::uint32_t>(body));
        model_current_set(model, part);
    }
    static kernel_tag box(const double lo[3], const double hi[3]) {
        const double size[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(lo, size, &made), 0);
        return made;
    }
    static double volume(kernel_tag body) { return rebuild_test::volume_of(body); }
    // The x positions of the body's planar faces that stand across the x axis.
    static std::vector<double> x_walls(kernel_tag body) {
        std::vector<double> walls;
        for (kernel_tag face : rebuild_test::faces_of(body)) {
            double extent[6] = {};
            std::int32_t error = -1;
            kernel_entry_094(&face, extent, &error);
            EXPECT_EQ(error, 0);
            if (std::fabs(extent[3] - extent[0]) < 1e-9) walls.push_back(extent[0]);
        }
        std::sort(walls.begin(), walls.end());
        return walls;
    }
    // A combining feature with the side code whose inputs name a node holding the tool; it
    // follows a base node unless told otherwise.
    persistent_object* feature(kernel_tag tool, std::int32_t side, bool follows = true) {
        std::uint32_t inputs = 0;
        if (tool != 0) {
            persistent_object* holder = new_node();
            object_word_set(holder, MODEL_NODE_RESULT, static_cast<std::uint32_t>(tool));
            persistent_object* link = nullptr;
            one_ended_link_create(holder, 1, 0, &link);
            object_list_append(link, &inputs);
        }
        persistent_object* node = new_node();
        persistent_object* definition = object_create(definition_class(1));
        object_word_set(definition, BODY_INPUTS_WORD, inputs);
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_SIDE_MODE, static_cast<std::uint32_t>(side));
        if (follows) object_list_append(new_node(), &object_words(node)[MODEL_NODE_PREDECESSORS]);
        return node;
    }
    persistent_object* part = nullptr;
};

TEST_F(ResultBodyRebuild, ToolBodiesAreCombinedWithThePartsBlock) {
    struct Case {
        const char* what;
        double lo[3], hi[3];  // the tool's box; lo[0] == hi[0]: no tool
        std::int32_t side;
        bool marked, follows;
        std::int32_t c;
        std::int32_t status;
        double volume;
        std::size_t face_count;
        std::vector<double> walls;
        const char* type = nullptr;
    };
    // clang-format off
    const Case cases[] = {
        {"slot cut across the top", {2, -1, 7}, {4, 11, 11}, NODE_SIDE_CUT, false, true, 0, 0,
         1000 - 60, 10, {0, 2, 4, 10}},
        {"the slot moved along x", {6, -1, 7}, {8, 11, 11}, NODE_SIDE_CUT, false, true, 0, 0,
         1000 - 60, 10, {0, 6, 8, 10}},
        {"pocket in the top", {2, 2, 7}, {4, 4, 11}, NODE_SIDE_CUT_B, false, true, 0, 0,
         1000 - 12, 11, {0, 2, 4, 10}},
        {"post joined on the top", {4, 4, 5}, {6, 6, 15}, NODE_SIDE_JOIN, false, true, 0, 0,
         1000 + 20, 11, {0, 4, 6, 10}},
        {"intersection of any other side", {8, 0, 0}, {12, 10, 10}, 7, false, true, 0, 0, 200,
         6, {8, 10}},
        {"nothing of the block left", {-1, -1, -1}, {11, 11, 11}, NODE_SIDE_CUT, false, true, 0,
         KERNEL_OUTCOME_PROBLEM, 1000, 6, {0, 10}},
        {"no tool", {0, 0, 0}, {0, 1, 1}, NODE_SIDE_CUT, false, true, 0, KERNEL_OUTCOME_PROBLEM,
         1000, 6, {0, 10}},
        // The cut is made, then found to follow nothing: the block is rolled back.
        {"follows nothing", {2, -1, 7}, {4, 11, 11}, NODE_SIDE_CUT, false, false, 0,
         KERNEL_OUTCOME_CHECK_FAILED, 1000, 6, {0, 10}},
        {"marked: no combination", {2, -1, 7}, {4, 11, 11}, NODE_SIDE_CUT, true, true, 0, 0,
         1000, 6, {0, 10}},
        {"creation context of a cut", {2, -1, 7}, {4, 11, 11}, NODE_SIDE_CUT, false, true, 1,
         REBUILD_CREATION_SIDE, 1000, 6, {0, 10}},
        {"a cut in two", {4, -1, -1}, {6, 11, 11}, NODE_SIDE_CUT, false, true, 0,
         REBUILD_BODIES_SPLIT, 1000, 6, {0, 10}},
        // A kind that is combined again after an unusable result: the second attempt under its
        // own checkpoint gives the same two pieces, and both checkpoints are let go.
        {"a retried cut in two", {4, -1, -1}, {6, 11, 11}, NODE_SIDE_CUT, false, true, 0,
         REBUILD_BODIES_SPLIT, 1000, 6, {0, 10}, "RETRY_CUT"},
        {"a retried slot cut", {2, -1, 7}, {4, 11, 11}, NODE_SIDE_CUT, false, true, 0, 0,
         1000 - 60, 10, {0, 2, 4, 10}, "RETRY_CUT"},
        // The naming option joins the operation's: the kernel takes both.
        {"a named slot cut", {2, -1, 7}, {4, 11, 11}, NODE_SIDE_CUT, false, true, 0, 0,
         1000 - 60, 10, {0, 2, 4, 10}, "LETTERS"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const kernel_tag block = box(lo, hi);
        part_of(block);
        object_double_set(part, NUMBERED_VALUE, 42.5);
        const kernel_tag tool = c.lo[0] == c.hi[0] ? 0 : box(c.lo, c.hi);
        const double tool_volume = tool == 0 ? 0 : volume(tool);
        persistent_object* node = feature(tool, c.side, c.follows);
        if (c.marked) object_word_set(node, MODEL_NODE_FLAGS, 1);
        if (c.type != nullptr) node_type_name_set(node, c.type);
        const std::int32_t marks = checkpoint_count_tag(1);
        std::int32_t status = -1;
        node_rebuild_body(node, 2, 0, c.c, nullptr, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(checkpoint_count_tag(1), marks) << "no checkpoint is held";
        EXPECT_NEAR(volume(block), c.volume, 1e-6);
        EXPECT_EQ(rebuild_test::faces_of(block).size(), c.face_count);
        EXPECT_EQ(x_walls(block), c.walls);
        if (tool != 0) {
            EXPECT_NEAR(volume(tool), tool_volume, 1e-9) << "the tool is as it was";
        }
        const bool registered = c.status == 0 && !c.marked;
        EXPECT_EQ(object_word(node, MODEL_NODE_IDENTITY_TAG) != 0, registered);
        // A rebuilt part's body is registered with the value of the part that holds it.
        std::uint32_t words[2] = {};
        std::int32_t kind = 0;
        if (c.status == 0) {
            ASSERT_EQ(body_relation_get(block, words, &kind), 1);
            EXPECT_EQ(words[0], object_word(part, NUMBERED_VALUE));
            EXPECT_EQ(words[1], object_word(part, NUMBERED_VALUE + 1));
        }
    }
}

// A cut whose node follows nothing but that has an earlier member in the part's group is moved
// behind that member when its identity changed, and so is no longer a node that follows nothing.
TEST_F(ResultBodyRebuild, ACutThatFollowsNothingMovesBehindTheEarlierMember) {
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    const double slot_lo[3] = {2, -1, 7}, slot_hi[3] = {4, 11, 11};
    const kernel_tag block = box(lo, hi);
    part_of(block);
    persistent_object* earlier = node(1);
    object_group_add(part, earlier);
    persistent_object* cut = feature(box(slot_lo, slot_hi), NODE_SIDE_CUT, /*follows=*/false);
    object_word_set(cut, NODE_ORDER_KEY, 2);
    object_group_add(part, cut);
    std::int32_t status = -1;
    node_rebuild_body(cut, 2, 0, 0, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(volume(block), 1000 - 60, 1e-6);
    EXPECT_EQ(object_list_at(object_ref(cut, MODEL_NODE_PREDECESSORS), 0), earlier);
}

// The step routines of the rebuild: a body's query, the ownership of its items and the copy rule.
TEST_F(ResultBodyRebuild, BodyQueriesAndTheCopyRule) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    const kernel_tag block = box(lo, hi);
    EXPECT_EQ(body_query_fails(block), 0);
    EXPECT_EQ(body_query_fails(rebuild_test::faces_of(block).front()), 1) << "a face is no body";
    EXPECT_EQ(body_query_fails(0), 1);
    EXPECT_EQ(items_all_owned(block), 0) << "no node owns the block's faces";

    persistent_object* base = node(1, "SOLO");
    persistent_object* other = node(2, "OTHER");
    object_word_set(base, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    object_word_set(other, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    EXPECT_EQ(rebuild_copy_needed(base, 1, 1), 0);
    EXPECT_EQ(rebuild_copy_needed(base, 2, 1), 1);
    EXPECT_EQ(rebuild_copy_needed(base, 1, 0), 1);
    EXPECT_EQ(rebuild_copy_needed(other, 1, 1), 1);
    object_word_set(base, MODEL_NODE_RESULT, 0);
    EXPECT_EQ(rebuild_copy_needed(base, 1, 1), 1) << "without a body";
}

}  // namespace

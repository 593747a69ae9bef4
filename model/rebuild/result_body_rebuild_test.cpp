// The result-body rebuild on the real store and kernel: the part's block 0..10 cubed is combined
// with the body of a tool node that the feature's inputs name. The result is checked against
// closed forms (volume, number of faces, the planes of the cut's walls); a failed rebuild leaves
// the block as it was, even when the failure is found after the combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "access/entity_pairs.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/result_release.h"
#include "model/rebuild/distance_combine.h"
#include "model/rebuild/pair_definitions.h"
#include "model/rebuild/rebuild_entries.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/checkpoints.h"
#include "objdb/entity_pairs.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/rebuild_tools.h"
#include "services/shared/body_relations.h"
#include "services/shared/entity_pair_links.h"

namespace {

class ResultBodyRebuild : public nodes_test::CurrentContainer {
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
    persistent_object* feature(kernel_tag tool, std::int32_t side, bool follows = true,
                               std::int32_t row = 1) {
        std::uint32_t inputs = 0;
        if (tool != 0) {
            persistent_object* holder = new_node();
            object_word_set(holder, MODEL_NODE_RESULT, static_cast<std::uint32_t>(tool));
            persistent_object* link = nullptr;
            one_ended_link_create(holder, 1, 0, &link);
            object_list_append(link, &inputs);
        }
        persistent_object* node = new_node();
        persistent_object* definition = object_create(definition_class(row));
        object_word_set(definition, BODY_INPUTS_WORD, inputs);
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_SIDE_MODE, static_cast<std::uint32_t>(side));
        if (follows) object_list_append(new_node(), &object_words(node)[MODEL_NODE_PREDECESSORS]);
        return node;
    }
    // The sheet of one face of a box (the face whose box is flat in the axis given, at its low
    // or high side).
    static kernel_tag face_sheet(kernel_tag box_body, int axis, bool high) {
        for (kernel_tag face : rebuild_test::faces_of(box_body)) {
            double extent[6] = {};
            std::int32_t error = -1;
            kernel_entry_094(&face, extent, &error);
            const double at = high ? extent[axis + 3] : extent[axis];
            if (std::fabs(extent[axis + 3] - extent[axis]) > 1e-9) continue;
            double whole[6] = {};
            kernel_entry_094(&box_body, whole, &error);
            if (std::fabs(at - (high ? whole[axis + 3] : whole[axis])) > 1e-9) continue;
            kernel_tag sheet = 0;
            kernel_entry_069(&face, &sheet, &error);
            EXPECT_EQ(error, 0);
            return sheet;
        }
        ADD_FAILURE() << "no such face";
        return 0;
    }
    // The two links of a pair node's definition, each ending at a node with an identity when
    // asked.
    void pair_links(persistent_object* node, bool identities) {
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        for (std::int32_t k = 0; k < 2; ++k) {
            persistent_object* end = new_node();
            if (identities) node_identity_tag_create(end, part_body(), 1);
            persistent_object* link = object_create(link_one_ended_class());
            object_ref_set(link, LINK_END_NODE, end);
            object_ref_set(definition, 5 + k, link);
        }
    }
    kernel_tag part_body() const { return static_cast<kernel_tag>(object_get_link13(part)); }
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

// Side code 4 sews the tool onto the part's body, but only for a pair node whose link bodies were
// reset; any other node of that side only links the body's entities, which stays the result.
TEST_F(ResultBodyRebuild, SideFourSewsAPairNodesToolOrOnlyLinks) {
    struct Case {
        const char* what;
        bool sheets;      // two sheets of a box's faces, else two blocks side by side
        bool pair;        // the pair nodes' definition class
        bool identities;  // the pair's link ends carry their identities
        std::int32_t status;
        std::size_t faces;  // of the part's body after the rebuild
        bool tool_kept;
    };
    // clang-format off
    const Case cases[] = {
        {"a pair node sews two sheets", true, true, true, 0, 2, false},
        {"a pair whose links have no identities only links", true, true, false, 0, 1, true},
        {"another node of side code 4 only links", true, false, true, 0, 1, true},
        // The kernel sews sheets only: two solids are refused and the model is as it was.
        {"a pair of solids is refused", false, true, true, KERNEL_OUTCOME_REFUSED, 6, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10}, next_lo[3] = {10, 0, 0},
                     next_hi[3] = {20, 10, 10};
        kernel_tag target = 0, tool = 0;
        if (c.sheets) {
            const kernel_tag source = box(lo, hi);
            target = face_sheet(source, 2, true);  // the top
            tool = face_sheet(source, 0, true);    // the side at x = 10, sharing an edge
        } else {
            target = box(lo, hi);
            tool = box(next_lo, next_hi);
        }
        part_of(target);
        persistent_object* node =
            feature(tool, NODE_SIDE_SEW, true, c.pair ? DEFINITION_ROW_PAIR_A : 1);
        if (c.pair) pair_links(node, c.identities);
        EXPECT_EQ(node_is_pair_definition(node), c.pair);
        const std::int32_t marks = checkpoint_count_tag(1);
        std::int32_t status = -1;
        node_rebuild_body(node, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(checkpoint_count_tag(1), marks) << "no checkpoint is held";
        EXPECT_EQ(part_body(), target);
        EXPECT_EQ(rebuild_test::faces_of(target).size(), c.faces);
        std::int32_t valid = 0;
        ASSERT_EQ(kernel_entity_is_valid(tool, &valid), 0);
        EXPECT_EQ(valid != 0, c.tool_kept) << "a sewn tool is part of the body now";
        EXPECT_EQ(object_word(node, MODEL_NODE_IDENTITY_TAG) != 0, c.status == 0);
    }
}

// The node's former body noted with the session as its result: as made, with its faces and
// edges re-bound and recorded, when the session's lists may be refreshed (b 0); only re-bound
// otherwise. The type that looks at ownership records a body some entity of which no node owns.
TEST_F(ResultBodyRebuild, TheFormerBodyIsNotedAsTheResult) {
    const struct {
        const char* what;
        const char* type;
        std::int32_t b;
        bool recorded;
    } cases[] = {{"a rebuild that refreshes the lists", nullptr, 0, true},
                 {"a rebuild that leaves them", nullptr, 1, false},
                 {"the ownership type, an entity without owner", type_name_tn4k.text, 0, true},
                 {"the ownership type, leaving the lists", type_name_tn4k.text, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const double slot_lo[3] = {2, -1, 7}, slot_hi[3] = {4, 11, 11};
        const kernel_tag block = box(lo, hi);
        part_of(block);
        persistent_object* cut = feature(box(slot_lo, slot_hi), NODE_SIDE_CUT);
        if (c.type != nullptr) node_type_name_set(cut, c.type);
        const kernel_tag former = box(lo, hi);
        object_word_set(cut, MODEL_NODE_RESULT, static_cast<std::uint32_t>(former));
        EXPECT_EQ(items_all_owned(former), 0);
        change_set_clear_registry();
        std::int32_t status = -1;
        node_rebuild_body(cut, 2, c.b, 0, nullptr, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(volume(block), 1000 - 60, 1e-6);
        for (const kernel_tag face : rebuild_test::faces_of(former))
            EXPECT_EQ(change_flags_get(face), c.recorded ? CHANGE_FLAG_CREATED : 0);
    }
}

// A tool carried through a distance: swept along p1 -> p2 (the other way for a negative
// distance) and the block cut by the swept body; the tool stays as it was. No direction or no
// distance combines nothing. No node of this system asks for it.
TEST_F(ResultBodyRebuild, AToolCarriedThroughADistanceCutsWhereItPasses) {
    const struct {
        const char* what;
        double distance;
        double p2[3];
        std::int32_t applied;
        double volume;
    } cases[] = {{"down by 5: a pocket 7 deep", 5, {0, 0, -1}, 1, 1000 - 28},
                 {"the other way: only the tool's own 2 inside", -5, {0, 0, -1}, 1, 1000 - 8},
                 {"no distance", 0, {0, 0, -1}, 0, 1000},
                 {"no direction", 5, {0, 0, 0}, 0, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const double tool_lo[3] = {2, 2, 8}, tool_hi[3] = {4, 4, 11};
        const kernel_tag block = box(lo, hi), tool = box(tool_lo, tool_hi);
        const double p1[3] = {0, 0, 0};
        std::int32_t result = -1, count = -1, answer = -1;
        EXPECT_EQ(combine_by_distance(block, tool, c.distance, p1, c.p2, &result, &count, &answer),
                  c.applied);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(count, c.applied);
        EXPECT_EQ(result != 0, c.applied != 0);
        EXPECT_NEAR(volume(block), c.volume, 1e-6);
        EXPECT_NEAR(volume(tool), 12, 1e-9);
    }
    persistent_object* plain = node(1);
    double p1[3] = {1, 1, 1}, p2[3] = {1, 1, 1};
    EXPECT_EQ(combine_precheck(plain, 0, 0, p1, p2), 0);
    EXPECT_EQ(feature_distance_default(1, plain), 0.0) << "no solid feature";
    EXPECT_EQ(feature_distance_default(2, plain), 0.0);
}

// A rebuilt node's own former body (no input names another tool, so it is the tool): the node
// lets go of it (its body word and the identity of its last rebuild), the hook type also has its
// replacement pair forgotten; a copy-keeping node keeps a copy as its body (and so its result),
// re-keyed in the tag index, and a group owner's node gives the copy to the numbered item of its
// body.
TEST_F(ResultBodyRebuild, ARebuiltNodeLetsGoOfItsFormerBodyOrKeepsACopy) {
    const struct {
        const char* what;
        const char* type;
        bool copy_keeping;
        bool pair_kept;
    } cases[] = {{"a plain node", nullptr, false, true},
                 {"the hook type", type_name_tn4h.text, false, false},
                 {"a copy-keeping node", nullptr, true, true},
                 {"a copy-keeping group owner's node", type_name_fixed5.text, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const double slot_lo[3] = {2, -1, 7}, slot_hi[3] = {4, 11, 11};
        const kernel_tag block = box(lo, hi);
        part_of(block);
        persistent_object* cut = feature(0, NODE_SIDE_CUT);
        if (c.type != nullptr) node_type_name_set(cut, c.type);
        if (c.copy_keeping)
            object_word_set(cut, MODEL_NODE_FLAGS, 1u << (8 * NODE_COPY_KEEPING_BYTE));
        EXPECT_EQ(feature_rebuild_mode(cut),
                  c.copy_keeping ? FEATURE_REBUILD_COPY_KEPT : FEATURE_REBUILD_PLAIN);
        const kernel_tag former = box(slot_lo, slot_hi);
        object_word_set(cut, MODEL_NODE_RESULT, static_cast<std::uint32_t>(former));
        node_identity_tag_create(cut, former, 1);
        const auto old_identity =
            static_cast<kernel_tag>(object_word(cut, MODEL_NODE_IDENTITY_TAG));
        // The former body stands for an entity (the tag index) and replaced one (its pair).
        kernel_tag scratch = box(lo, hi);
        std::uint32_t entity = 0;
        entity_pair_make(&scratch, &entity);
        kernel_tag_index_insert(&former, &entity);
        replacement_pair_record(former, entity);
        persistent_object* item = numbered_item_create_valued();
        object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(former));

        std::int32_t status = -1;
        node_rebuild_body(cut, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(volume(block), 1000 - 60, 1e-6) << "the former body is the tool";
        std::int32_t valid = 1;
        ASSERT_EQ(kernel_entity_is_valid(old_identity, &valid), 0);
        // A copy-keeping node still holds its result (the copy), and the identity made for it.
        EXPECT_EQ(valid != 0, c.copy_keeping) << "the old identity of a released result is gone";
        const auto identity = static_cast<kernel_tag>(object_word(cut, MODEL_NODE_IDENTITY_TAG));
        EXPECT_NE(identity, 0);
        EXPECT_NE(identity, old_identity);
        std::uint32_t paired = 0;
        EXPECT_EQ(kernel_tag_entities_present(former, &paired) == 0, c.pair_kept);
        const auto body = static_cast<kernel_tag>(object_word(cut, MODEL_NODE_RESULT));
        std::uint32_t carried = 0;
        if (!c.copy_keeping) {
            EXPECT_EQ(body, 0) << "no node holds the former body";
            EXPECT_EQ(entity_of_kernel_tag(&former, &carried), entity);
            EXPECT_EQ(object_get_link13(item), former);
            continue;
        }
        ASSERT_NE(body, 0);
        EXPECT_NE(body, former);
        EXPECT_NEAR(volume(body), 2 * 12 * 4, 1e-9) << "the copy is the former body's";
        (void)entity_of_kernel_tag(&body, &carried);
        EXPECT_EQ(carried, entity) << "the entity moved to the copy";
        (void)entity_of_kernel_tag(&former, &carried);
        EXPECT_EQ(carried, 0u);
        const bool owner = c.type != nullptr;
        EXPECT_EQ(object_get_link13(item), owner ? body : former);
    }
}

// A new node's body before its first combination, by whether the current model pairs it with a
// replaced entity and by the node's type: no pair: the keeping type keeps a copy that its
// numbered item takes, the copying type takes a copy re-keyed for the original, the pairing type
// makes the body's pair; a pair: the body's entities are merged into a new replacement. In a
// creation context the current object takes the body (word 13) and a new pair (word 12); the
// swapping type binds the body to the pair.
TEST_F(ResultBodyRebuild, ANewNodesBodyIsPairedOrCopied) {
    struct Case {
        const char* what;
        const char* type;
        bool paired_before;
        std::int32_t c;
        bool paired_after;
        bool index_moved;    // the tag index no longer names the body's entity for it
        bool item_has_copy;  // the numbered item of the body holds a copy instead
    };
    // clang-format off
    const Case cases[] = {
        {"a plain node", nullptr, false, 0, false, false, false},
        {"the pairing type", type_name_tn4c.text, false, 0, true, false, false},
        {"the copying type", type_name_tn8c.text, false, 0, false, true, false},
        {"the keeping type", type_name_tn4i.text, false, 0, false, false, true},
        {"a body already paired", nullptr, true, 0, true, false, false},
        {"a creation context, no pair", nullptr, false, 1, false, false, false},
        {"a creation context, the pairing type", type_name_tn4c.text, false, 1, true, false,
         false},
        {"a creation context, a paired body", nullptr, true, 1, true, false, false},
        {"a creation context, the swapping type", type_name_tn5m.text, true, 1, true, false,
         false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const double slot_lo[3] = {2, -1, 7}, slot_hi[3] = {4, 11, 11};
        const kernel_tag block = box(lo, hi);
        part_of(block);
        kernel_tag held_before = box(lo, hi);
        std::uint32_t before12 = 0;
        entity_pair_make(&held_before, &before12);
        (void)object_set_link12(part, before12);
        persistent_object* node = feature(0, c.c != 0 ? NODE_SIDE_ADD : NODE_SIDE_CUT);
        if (c.type != nullptr) node_type_name_set(node, c.type);
        const kernel_tag body = box(slot_lo, slot_hi);
        object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        kernel_tag scratch = box(lo, hi);
        std::uint32_t entity = 0;
        entity_pair_make(&scratch, &entity);
        kernel_tag_index_insert(&body, &entity);
        if (c.paired_before) replacement_pair_record(body, entity);
        persistent_object* item = numbered_item_create_valued();
        object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(body));

        std::int32_t status = -1;
        node_rebuild_body(node, 1, 0, c.c, nullptr, &status);
        EXPECT_EQ(status, 0);
        std::uint32_t pair = 0;
        EXPECT_EQ(kernel_tag_entities_present(body, &pair) == 0, c.paired_after);
        std::uint32_t carried = 0;
        (void)entity_of_kernel_tag(&body, &carried);
        if (c.index_moved) {
            EXPECT_EQ(carried, 0u);
        } else if (c.type == nullptr && !c.paired_before) {
            EXPECT_EQ(carried, entity);
        }
        const auto held = static_cast<kernel_tag>(object_get_link13(item));
        if (c.item_has_copy) {
            EXPECT_NE(held, body);
            EXPECT_NEAR(volume(held), 2 * 12 * 4, 1e-9);
        } else {
            EXPECT_EQ(held, body);
        }
        if (c.c == 0) {
            EXPECT_NEAR(volume(block), 1000 - 60, 1e-6) << "the body is the tool";
            continue;
        }
        EXPECT_NEAR(volume(block), 1000, 1e-6) << "a creation context combines nothing";
        EXPECT_EQ(object_get_link13(part), body);
        std::uint32_t word12 = 0;
        (void)object_link12_resolve(part, &word12);
        if (!c.paired_after) {
            EXPECT_EQ(word12, before12) << "no pair leaves the entity";
            continue;
        }
        EXPECT_NE(word12, before12);
        EXPECT_NE(word12, 0u);
        if (c.type != nullptr && c.type == type_name_tn5m.text) {
            (void)entity_of_kernel_tag(&body, &carried);
            EXPECT_EQ(carried, word12) << "the swapped pair's entity stands for the body";
        }
    }
}

// A rebuilt node in a creation context pairs its result both ways with the current object's
// entity when the session's lists may be refreshed (b 0): the tag index names the entity for the
// result and the model records the pair; with b set the object only takes the result.
TEST_F(ResultBodyRebuild, ARebuiltNodesResultIsPairedWithTheCurrentEntity) {
    for (const std::int32_t b : {0, 1}) {
        SCOPED_TRACE(b);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const kernel_tag block = box(lo, hi);
        part_of(block);
        kernel_tag scratch = box(lo, hi);
        std::uint32_t entity = 0;
        entity_pair_make(&scratch, &entity);
        (void)object_set_link12(part, entity);
        persistent_object* node = feature(0, NODE_SIDE_ADD);
        const kernel_tag former = box(lo, hi);
        object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(former));
        std::int32_t status = -1;
        node_rebuild_body(node, 2, b, 1, nullptr, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(object_get_link13(part), former);
        std::uint32_t carried = 0, pair = 0;
        (void)entity_of_kernel_tag(&former, &carried);
        EXPECT_EQ(carried, b == 0 ? entity : 0u);
        EXPECT_EQ(kernel_tag_entities_present(former, &pair) == 0, b == 0);
        EXPECT_EQ(pair, b == 0 ? entity : 0u);
    }
}

// A new node of the linking type and the body entity of the current object pair each other once
// the node is combined: the node's entity keeps the body entity as its pair and the body entity
// links back to the node's entity. Another type pairs nothing.
TEST_F(ResultBodyRebuild, ANewLinkingNodesEntityIsPairedWithTheObjectsBody) {
    for (const char* type : {type_name_tn5p.text, static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(type == nullptr ? "another type" : type);
        const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        const double slot_lo[3] = {2, -1, 7}, slot_hi[3] = {4, 11, 11};
        const kernel_tag block = box(lo, hi);
        part_of(block);
        kernel_tag scratch = box(lo, hi), other = box(lo, hi);
        std::uint32_t body_entity = 0, node_entity = 0;
        entity_pair_make(&scratch, &body_entity);
        entity_pair_make(&other, &node_entity);
        (void)object_set_link12(part, body_entity);
        persistent_object* cut = feature(box(slot_lo, slot_hi), NODE_SIDE_CUT);
        if (type != nullptr) node_type_name_set(cut, type);
        object_word_set(cut, MODEL_NODE_ENTITY, node_entity);
        std::int32_t status = -1;
        node_rebuild_body(cut, 1, 0, 0, nullptr, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(volume(block), 1000 - 60, 1e-6);
        entity_tag pair[2] = {};
        EXPECT_EQ(entity_pair_get(node_entity, pair), type != nullptr ? 1 : 0);
        EXPECT_EQ(pair[0], type != nullptr ? body_entity : 0u);
        EXPECT_EQ(entity_pair_link_get(body_entity), type != nullptr ? node_entity : 0u);
    }
}

}  // namespace

// The rebuilds by type name on the real store and kernel: a tool node's block swept by the
// feature's distance gathers on the node's identity with the volume of the swept box; tools grown
// and cut from the part's block leave the closed-form volume; a failing kernel operation gives
// the rebuild's code; and on every way out kernel option 7 is as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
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
#include "runtime/log.h"
#include "services/features/rebuild_tools.h"
#include "testsupport/capture.h"

namespace {

class TypeNameRebuilds : public nodes_test::CurrentModel {
protected:
    // The current part with the body; its number is the rebuilds' number.
    void part_of(kernel_tag body) {
        persistent_object* part = numbered_item_create_valued();
        object_word_set(part, NUMBERED_NUMBER, static_cast<std::uint32_t>(body));
        model_current_set(model, part);
    }
    static kernel_tag box(double x0, double y0, double z0, double x1, double y1, double z1) {
        const double corner[3] = {x0, y0, z0}, size[3] = {x1 - x0, y1 - y0, z1 - z0};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    static double volume(kernel_tag body) { return rebuild_test::volume_of(body); }
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A node whose result is the body, and a one-ended link to it in a new input list.
    std::uint32_t inputs_of(const std::vector<kernel_tag>& tools) {
        std::uint32_t cell = 0;
        for (const kernel_tag tool : tools) {
            persistent_object* holder = new_node();
            object_word_set(holder, MODEL_NODE_RESULT, static_cast<std::uint32_t>(tool));
            persistent_object* link = nullptr;
            one_ended_link_create(holder, 1, 0, &link);
            object_list_append(link, &cell);
        }
        return cell;
    }
    persistent_object* feature(const std::vector<std::pair<std::int32_t, persistent_object*>>& words,
                               std::int32_t inputs_word, std::uint32_t inputs) {
        persistent_object* node = new_node();
        persistent_object* definition = object_create(definition_class(1));
        for (const auto& [word, object] : words) object_ref_set(definition, word, object);
        object_word_set(definition, inputs_word, inputs);
        object_ref_set(node, NODE_DEFINITION, definition);
        return node;
    }
    static std::vector<kernel_tag> identity_items(const persistent_object* node) {
        const auto identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        if (identity == 0 || kernel_entity_pair_query(identity, &count, &array) != 0) return {};
        std::vector<kernel_tag> items(array, array + count);
        mem_free(array);
        return items;
    }
    // Option 7 turned on with a value before each rebuild; it must be so after.
    static void option_on() { (void)kernel_option_set_checked(7, 1, 0.5); }
    static void expect_option_on() {
        std::int32_t state = -1;
        double held = -1;
        (void)kernel_option_get_checked(7, &state, &held);
        EXPECT_EQ(state, 1);
        EXPECT_EQ(held, 0.5);
    }
};

TEST_F(TypeNameRebuilds, ToolsSweptByTheDistanceGatherOnTheNode) {
    struct Case {
        const char* what;
        double point[3], direction[3], distance;
        bool marked;
        std::int32_t status;
        std::vector<double> volumes;  // of the bodies gathered on the identity
    };
    const Case cases[] = {
        {"along x by 2", {0, 0, 0}, {1, 0, 0}, 2, false, 0, {3}},
        {"placed at the point, backwards", {5, 0, 0}, {1, 0, 0}, -1, false, 0, {2}},
        {"zero distance: nothing, the node registered", {0, 0, 0}, {1, 0, 0}, 0, false, 0, {}},
        {"marked node: nothing swept", {0, 0, 0}, {1, 0, 0}, 2, true, 0, {}},
        // A direction of no length makes the sweep fail: the rebuild's code, option 7 back.
        {"failing sweep", {0, 0, 0}, {0, 0, 0}, 2, false, REBUILD_SWEEP_FAILED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part_of(box(20, 20, 20, 21, 21, 21));
        const kernel_tag tool = box(0, 0, 0, 1, 1, 1);
        std::vector<std::pair<std::int32_t, persistent_object*>> words;
        for (std::int32_t k = 0; k < 3; ++k) {
            words.emplace_back(T5_POINT_WORD + k, value(c.point[k]));
            words.emplace_back(T5_DIRECTION_WORD + k, value(c.direction[k]));
        }
        words.emplace_back(T5_DISTANCE_WORD, value(c.distance));
        persistent_object* node = feature(words, T5_INPUTS_WORD, inputs_of({tool}));
        if (c.marked) object_word_set(node, MODEL_NODE_FLAGS, 1);
        option_on();
        std::int32_t status = -1;
        node_rebuild_t5(node, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, c.status);
        expect_option_on();
        if (c.status != 0) continue;
        EXPECT_EQ(object_word(node, MODEL_NODE_IDENTITY_TAG) != 0, !c.marked);
        EXPECT_EQ(node_chain_flag_is_clear(node), 0) << "the chain flag is set";
        const std::vector<kernel_tag> items = identity_items(node);
        ASSERT_EQ(items.size(), c.volumes.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_NEAR(volume(items[i]), c.volumes[i], 1e-6);
        EXPECT_NEAR(volume(tool), 1, 1e-9) << "the tool is left as it was";
    }
}

// The part's block 0..10 cubed is the current object's body; a 2 by 2 post grown by the distance
// is cut from it.
TEST_F(TypeNameRebuilds, GrownToolsAreCombinedWithThePartsBody) {
    struct Case {
        const char* what;
        double distance;
        std::int32_t operation;
        std::int32_t status;
        double block_volume;
    };
    const Case cases[] = {
        {"grown by 1 and cut", 1, 2, 0, 1000 - 160},
        {"no distance: no kernel operation", 0, 2, 0, 1000},
        // Grown by 8 the post covers the block: nothing would be left, the block stays.
        {"nothing left", 8, 2, REBUILD_GROWN_FAILED, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_tag block = box(0, 0, 0, 10, 10, 10);
        part_of(block);
        const kernel_tag post = box(2, 2, -1, 4, 4, 11);
        persistent_object* node =
            feature({{T6_DISTANCE_WORD, value(c.distance)}}, T6_INPUTS_WORD, inputs_of({post}));
        object_word_set(object_ref(node, NODE_DEFINITION), T6_OPERATION_WORD,
                        static_cast<std::uint32_t>(c.operation));
        option_on();
        std::int32_t status = -1;
        node_rebuild_t6(node, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, c.status);
        expect_option_on();
        EXPECT_NEAR(volume(block), c.block_volume, 1e-6);
        EXPECT_NEAR(volume(post), 2 * 2 * 12, 1e-6) << "the tool is left as it was";
        if (c.status == 0) {
            EXPECT_NE(object_word(node, MODEL_NODE_IDENTITY_TAG), 0u);
        }
    }
}

// A block's edge named by a two-ended input link is rounded by the definition's radius through
// the kernel's rebuild entry; answers of the kernel give their codes. Whatever the way out, the
// checkpoint is given up and kernel option 7 is as it was; a marked node has no failure code.
TEST_F(TypeNameRebuilds, EntityListRebuildsRoundTheNamedEdges) {
    const double strip = 1 - M_PI / 4;
    struct Case {
        const char* what;
        double radius;
        bool marked;
        std::int32_t status;
        double volume;
        const char* type = nullptr;
    };
    const Case cases[] = {
        {"rounded", 1, false, 0, 1000 - strip * 10},
        {"radius beyond the block", 20, false, REBUILD_NO_SOLUTION, 1000},
        {"radius of no length", 0, false, REBUILD_TOO_SMALL, 1000},
        {"marked: no failure code", 20, true, 0, 1000},
        // The type whose rebuilt edges are then brought into final form.
        {"rounded, edges made final", 1, false, 0, 1000 - strip * 10, type_name_tn5k.text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_tag block = box(0, 0, 0, 10, 10, 10);
        part_of(block);
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        ASSERT_EQ(kernel_entity_items_a(block, &count, &edges), 0);
        persistent_object* link = nullptr;
        edge_link_create(new_node(), new_node(), 1, 2, 0, &link);
        node_reference2_set(link, edges[0]);
        mem_free(edges);
        std::uint32_t inputs = 0;
        object_list_append(link, &inputs);
        persistent_object* node = feature({{VARARGS_RADIUS_WORD, value(c.radius)}},
                                          VARARGS_INPUTS_WORD, inputs);
        if (c.marked) object_word_set(node, MODEL_NODE_FLAGS, 1);
        if (c.type != nullptr) node_type_name_set(node, c.type);
        option_on();
        const std::int32_t marks = checkpoint_count_tag(1);
        std::int32_t status = -1;
        node_rebuild_varargs(node, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, c.status);
        expect_option_on();
        EXPECT_EQ(checkpoint_count_tag(1), marks) << "no checkpoint is held";
        EXPECT_NEAR(volume(block), c.volume, 1e-3);
        const bool registered = c.status == 0 && !c.marked;
        EXPECT_EQ(object_word(node, MODEL_NODE_IDENTITY_TAG) != 0, registered);
        if (registered) {
            EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), static_cast<std::uint32_t>(block));
        }
    }
}

// A cylinder's seam edge has one face beside it, so what the rebuild reads beside it never passes
// the kernel's check of the two faces: the kernel answers 16059 (the model changed under the
// feature) on every call. The other kind rolls back once and calls the kernel a second time; the
// rounding kind translates the first answer. Either way the code is 670391, the checkpoint is
// given up, option 7 is as it was and the cylinder is whole. The calls are counted by the trace
// section each call of the kernel's rebuild entry writes.
TEST_F(TypeNameRebuilds, AModelChangedAnswerIsTriedOnceMoreOnlyByTheOtherKind) {
    struct Case {
        const char* what;
        const char* type;
        std::size_t calls;
    };
    const Case cases[] = {{"the other kind: one rollback, two calls", "OTHER_EDGES", 2},
                          {"the rounding kind: one call", "ROUNDING_EDGES", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        kernel_tag cylinder = 0;
        ASSERT_EQ(kernel_cylinder_make(base, axis, 2.0, 5.0, &cylinder), 0);
        part_of(cylinder);
        kernel_tag seam = 0;
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        ASSERT_EQ(kernel_entity_items_a(cylinder, &count, &edges), 0);
        for (std::int32_t k = 0; k < count && seam == 0; ++k) {
            std::int32_t beside = 0;
            kernel_tag* faces = nullptr;
            ASSERT_EQ(kernel_entity_items_d(edges[k], &beside, &faces), 0);
            if (beside == 1) seam = edges[k];
            mem_free(faces);
        }
        mem_free(edges);
        ASSERT_NE(seam, 0) << "a cylinder has a seam";
        persistent_object* link = nullptr;
        edge_link_create(new_node(), new_node(), 1, 2, 0, &link);
        node_reference2_set(link, seam);
        std::uint32_t inputs = 0;
        object_list_append(link, &inputs);
        persistent_object* node =
            feature({{VARARGS_RADIUS_WORD, value(0.5)}}, VARARGS_INPUTS_WORD, inputs);
        node_type_name_set(node, c.type);
        option_on();
        const std::int32_t marks = checkpoint_count_tag(1);

        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::FILE* before = message_stream();
        message_stream_set(stream);
        trace_switch_set(1);
        std::int32_t status = -1;
        node_rebuild_varargs(node, 2, 0, 0, nullptr, &status);
        trace_switch_set(0);
        message_stream_set(before);
        const std::string text = testsupport::stream_text(stream);
        std::fclose(stream);

        EXPECT_EQ(status, REBUILD_MODEL_CHANGED);
        std::size_t calls = 0;
        for (std::size_t at = text.find("rebuild with entity lists"); at != std::string::npos;
             at = text.find("rebuild with entity lists", at + 1))
            ++calls;
        EXPECT_EQ(calls, c.calls);
        expect_option_on();
        EXPECT_EQ(checkpoint_count_tag(1), marks) << "no checkpoint is held";
        EXPECT_NEAR(volume(cylinder), M_PI * 4 * 5, 1e-6);
        EXPECT_EQ(object_word(node, MODEL_NODE_IDENTITY_TAG), 0u);
    }
}

// A rebuild whose inputs name edges of two parts fails before its kernel call; one of the rounding
// kind abandons the answer an earlier rebuild left for the failure report, the other kind keeps it.
TEST_F(TypeNameRebuilds, InputsOfTwoPartsEndTheRebuildBeforeTheKernel) {
    struct Case {
        const char* type;
        std::int32_t value, detail;  // kept afterwards
    };
    const Case cases[] = {{"ROUNDING_EDGES", 0, 0}, {"OTHER_EDGES", 5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::uint32_t inputs = 0;
        for (const kernel_tag body : {box(0, 0, 0, 1, 1, 1), box(5, 0, 0, 6, 1, 1)}) {
            persistent_object* end = new_node();
            node_identity_tag_create(end, body, REBUILD_IDENTITY_VALUE);
            persistent_object* link = nullptr;
            edge_link_create(end, new_node(), 1, 2, 0, &link);
            object_list_append(link, &inputs);
        }
        persistent_object* node =
            feature({{VARARGS_RADIUS_WORD, value(1)}}, VARARGS_INPUTS_WORD, inputs);
        node_type_name_set(node, c.type);
        (void)rebuild_answer_code(REBUILD_OWN, KERNEL_REBUILD_INPUT_REFUSED, 5, 7);
        option_on();
        const std::int32_t marks = checkpoint_count_tag(1);
        std::int32_t status = -1;
        node_rebuild_varargs(node, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, REBUILD_INPUTS_OF_SEVERAL_ITEMS);
        expect_option_on();
        EXPECT_EQ(checkpoint_count_tag(1), marks);
        EXPECT_EQ(object_word(node, MODEL_NODE_IDENTITY_TAG), 0u);
        EXPECT_EQ(rebuild_last_answer_value(), c.value);
        EXPECT_EQ(rebuild_last_answer_detail(), c.detail);
    }
}

// A member list gathers the faces of its members' bodies on its identity (or the part's faces
// below the threshold) and is moved behind the earlier member of its group; a member without a
// live body gives 670313 with nothing registered; a marked node gathers nothing.
TEST_F(TypeNameRebuilds, MemberListsGatherTheirMembersFaces) {
    struct Case {
        const char* what;
        double value;
        bool member_gone, marked;
        std::int32_t status;
        std::size_t items;  // on the node's identity
    };
    const Case cases[] = {
        {"members' faces", 1, false, false, 0, 12},
        {"the part's faces below the threshold", 0, false, false, 0, 6},
        {"a member without a body", 1, true, false, REBUILD_MEMBERS_FAILED, 0},
        {"marked: nothing gathered", 1, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_tag block = box(0, 0, 0, 10, 10, 10);
        part_of(block);
        persistent_object* part = nullptr;
        model_current_get(model, &part);
        persistent_object* earlier = node(1);
        object_group_add(part, earlier);
        const kernel_tag first = box(20, 0, 0, 21, 1, 1), second = box(30, 0, 0, 31, 1, 1);
        persistent_object* list = feature({{T6B_VALUE_WORD, value(c.value)}}, MEMBER_LIST_WORD,
                                          inputs_of({first, second}));
        object_word_set(list, NODE_ORDER_KEY, 2);
        object_group_add(part, list);
        if (c.marked) object_word_set(list, MODEL_NODE_FLAGS, 1);
        if (c.member_gone) {
            ASSERT_EQ(kernel_entities_delete(1, &second), 0);
        }
        const std::int32_t marks = checkpoint_count_tag(1);
        std::int32_t status = -1;
        node_rebuild_t6b(list, 2, 0, 0, nullptr, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(checkpoint_count_tag(1), marks) << "no checkpoint is held";
        EXPECT_EQ(identity_items(list).size(), c.items);
        const bool moved = c.status == 0;
        EXPECT_EQ(object_list_at(object_ref(list, MODEL_NODE_PREDECESSORS), 0),
                  moved ? earlier : nullptr);
    }
}

}  // namespace

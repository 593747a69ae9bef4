// The rebuild of one node on the real store and kernel, with class operations from the shared
// double of the class modules: the body reset from the node's identity, the preparation left out
// for a node that is not live, and the tool body given up after a rebuild in creation context.
#include <gtest/gtest.h>

#include "model/classes/classes_testing.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

using classes_testing::state;

class NodeRebuild : public nodes_test::CurrentModel {
protected:
    persistent_object* typed(const char* type, class_id cls) {
        persistent_object* node = new_node();
        node_type_name_set(node, type);
        classes_testing::node_classify(node, cls);
        return node;
    }
    static kernel_tag block(double x) {
        const double corner[3] = {x, 0.0, 0.0};
        const double size[3] = {1.0, 2.0, 3.0};
        kernel_tag body = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &body), 0);
        return body;
    }
    static kernel_tag body_of(const persistent_object* node) {
        return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    }
};

// A body-type node without a body gets a copy of the body its identity names: another kernel
// body with the same faces.
TEST_F(NodeRebuild, ABodyTypeNodeWithoutABodyGetsItsIdentitysBodyBack) {
    const class_id cls = classes_testing::feature_class("rebuild_plain", {});
    persistent_object* node = typed(type_name_t4e.text, cls);
    const kernel_tag original = block(4.0);
    node_identity_tag_create(node, original, 0);
    std::int32_t status = -1;
    node_needs_rebuild(node, 0, 0, 0, nullptr, &status);
    EXPECT_EQ(status, 0);
    const kernel_tag copy = body_of(node);
    ASSERT_NE(copy, 0);
    EXPECT_NE(copy, original);
    std::int32_t faces_copy = 0, faces_original = 0;
    kernel_tag* listed = nullptr;
    ASSERT_EQ(kernel_entity_items_b(copy, &faces_copy, &listed), 0);
    mem_free(listed);
    ASSERT_EQ(kernel_entity_items_b(original, &faces_original, &listed), 0);
    mem_free(listed);
    EXPECT_EQ(faces_copy, 6);
    EXPECT_EQ(faces_copy, faces_original);
    EXPECT_EQ(state.log.back(), "rebuild " + std::to_string(object_id(node)));
}

TEST_F(NodeRebuild, PreparationAndTheToolBodyFollowLifeModeAndContext) {
    const class_id plain = classes_testing::feature_class("rebuild_live", {});
    const class_id never_live =
        classes_testing::feature_class("rebuild_never_live", {PROPERTY_IDENTITY_FROM_RESULT});
    const struct {
        const char* what;
        const char* type;
        bool live;
        std::int32_t mode, c;
        bool body_before, body_after;
    } cases[] = {
        {"a node that is not live is not prepared", type_name_t4e.text, false, 0, 0, false, false},
        {"in creation context no reset", type_name_t4e.text, true, 0, 1, false, false},
        {"a tool rebuilt in creation context gives up its body", type_name_t4g.text, true, 1, 1,
         true, false},
        {"a tool outside it keeps it", type_name_t4g.text, true, 0, 1, true, true},
        {"another type keeps it", type_name_t4e.text, true, 1, 1, true, true},
    };
    state.rebuild_answer = 670501;  // the tool's body goes whatever operation 10 answered
    for (const auto& c : cases) {
        persistent_object* node = typed(c.type, c.live ? plain : never_live);
        node_identity_tag_create(node, block(1.0), 0);
        if (c.body_before)
            object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block(2.0)));
        std::int32_t status = -1;
        node_needs_rebuild(node, c.mode, 0, c.c, nullptr, &status);
        EXPECT_EQ(status, 670501) << c.what;
        EXPECT_EQ(body_of(node) != 0, c.body_after) << c.what;
    }
}

}  // namespace

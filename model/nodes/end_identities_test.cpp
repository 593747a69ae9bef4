// The live identity of a link's first end on the real store and kernel: a live end node with an
// identity tag answers its resolved identity (alone and as a one-element array); a link without an
// end node and a node that is not live answer 0. The identity of a link's first end names the
// body its target is sought in.
#include "model/nodes/end_identities.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

class EndIdentities : public nodes_test::CurrentModel {};

TEST_F(EndIdentities, ALinksFirstEndAnswersItsLiveNodesIdentity) {
    persistent_object* end = new_node();
    node_identity_tag_create(end, rebuild_test::unit_block(), 5);
    std::int32_t expected = 0;
    node_identity_resolve(end, &expected);
    ASSERT_NE(expected, 0);
    persistent_object* link = nullptr;
    one_ended_link_create(end, 1, 0, &link);
    ASSERT_NE(link, nullptr);

    std::int32_t out = -1;
    link_first_end_identity_get_live(link, &out);
    EXPECT_EQ(out, expected);
    std::int32_t count = -1, *array = nullptr;
    link_first_end_identities(link, &count, &array);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(array[0], expected);
    mem_free(array);

    link_first_end_identity_get_live(nullptr, &out);
    EXPECT_EQ(out, 0) << "no link";
    link_first_end_identities(nullptr, &count, &array);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);

    // A nested node is not live: no identity, whatever its tag.
    persistent_object* nested = new_node();
    node_identity_tag_create(nested, rebuild_test::unit_block(), 6);
    std::uint32_t parents = 0;
    object_list_append(end, &parents);
    object_word_set(nested, MODEL_NODE_PARENTS, parents);
    node_identity_get_live(nested, nullptr, nullptr, nullptr, nullptr, &out);
    EXPECT_EQ(out, 0);
}

// A link's target is sought in the body its first end's identity names: an end node without an
// identity (every pass clears them) in its own result body, one with an identity in the body the
// identity was made on, even when its result word names another body; an identity that names no
// live identity finds nothing.
TEST_F(EndIdentities, TheFirstEndsIdentityNamesTheBodyOfTheLinksTarget) {
    const kernel_tag result = rebuild_test::unit_block();
    const kernel_tag made_on = rebuild_test::unit_block();
    const auto faces_of = [](kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
        std::vector<kernel_tag> out(faces, faces + count);
        mem_free(faces);
        return out;
    };
    const std::vector<kernel_tag> result_faces = faces_of(result);
    const std::vector<kernel_tag> identity_faces = faces_of(made_on);
    ASSERT_GE(result_faces.size(), 3u);
    ASSERT_GE(identity_faces.size(), 3u);

    persistent_object* end = new_node();
    object_word_set(end, MODEL_NODE_RESULT, static_cast<std::uint32_t>(result));
    node_link_attribute_set(result_faces[2], end, 4, 0);
    node_link_attribute_set(identity_faces[1], end, 4, 0);
    persistent_object* link = nullptr;
    one_ended_link_create(end, 4, 0, &link);
    ASSERT_NE(link, nullptr);

    EXPECT_EQ(link_first_end_identity_get(link), 0) << "no identity yet";
    EXPECT_EQ(link_search_body(link, 0), result);
    kernel_tag target = 0;
    link_target_find(link, link_first_end_identity_get(link), &target);
    EXPECT_EQ(target, result_faces[2]) << "sought in the end node's result";

    node_identity_tag_create(end, made_on, 3);
    std::int32_t resolved = 0;
    node_identity_resolve(end, &resolved);
    const std::int32_t identity = link_first_end_identity_get(link);
    ASSERT_NE(identity, 0);
    EXPECT_EQ(identity, resolved);
    EXPECT_EQ(link_search_body(link, identity), made_on);
    link_target_find(link, identity, &target);
    EXPECT_EQ(target, identity_faces[1]) << "sought in the body the identity was made on";
    kernel_tag* targets = nullptr;
    std::int32_t count = 0;
    link_targets_get(link, identity, &targets, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(targets[0], identity_faces[1]);
    mem_free(targets);

    // The link's own reference answers when it lies in the searched body, not otherwise.
    node_reference_set(link, result_faces[2]);
    link_target_find(link, identity, &target);
    EXPECT_EQ(target, identity_faces[1]);
    link_target_find(link, 0, &target);
    EXPECT_EQ(target, result_faces[2]);

    link_target_find(link, identity + 1000, &target);
    EXPECT_EQ(target, 0) << "an identity no body carries";
    EXPECT_EQ(link_first_end_identity_get(nullptr), 0);
}

}  // namespace

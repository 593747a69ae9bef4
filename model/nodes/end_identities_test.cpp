// The live identity of a link's first end on the real store and kernel: a live end node with an
// identity tag answers its resolved identity (alone and as a one-element array); a link without an
// end node and a node that is not live answer 0.
#include "model/nodes/end_identities.h"

#include <gtest/gtest.h>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "runtime/heap.h"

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

}  // namespace

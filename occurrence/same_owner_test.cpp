// The owner test over a placed tree: A places B, which places C; D is loaded beside them and
// placed nowhere. Models belong together where one places the other, at any depth; an instance
// belongs to the tree that holds it, so an instance of B's own tree is not A's.
#include <gtest/gtest.h>

#include "occurrence/placed_tree_test_support.h"
#include "occurrence/same_owner.h"

namespace {

class SameOwner : public occurrence_test::PlacedTree {};

TEST_F(SameOwner, ModelsPlacedInOneTreeShareTheirOwnerAndOtherTreesDoNot) {
    models.push_back(entitydb_test::model("placed d"));
    const std::uint32_t d = definition_of(models.back());
    const std::uint32_t b_root =
        object_to_handle(object_at(object_word(occurrence_object(b), DEFINITION_WORD_ROOT)));
    const std::uint32_t c_in_b = only_child(b_root);
    ASSERT_NE(c_in_b, 0u);
    ASSERT_NE(c_in_b, c_in_a);

    struct Case {
        const char* what;
        std::uint32_t first, second;
        std::uint8_t same;
    };
    const Case cases[] = {
        {"one model", a, a, 1},
        {"A and the B it places", a, b, 1},
        {"B and the A that places it", b, a, 1},
        {"A and the C it places through B", a, c, 1},
        {"C and A", c, a, 1},
        {"B and C", b, c, 1},
        {"a model placed nowhere", d, a, 0},
        {"A and a model placed nowhere", a, d, 0},
        {"A's root and A", root, a, 1},
        {"an instance deep in A's tree and A", c_in_a, a, 1},
        {"an instance of A's tree and B, placed in it", c_in_a, b, 1},
        {"an instance of B's own tree and A", c_in_b, a, 0},
        {"A and an instance of B's own tree", a, c_in_b, 0},
        {"an instance of B's own tree and B", c_in_b, b, 1},
        {"instances of two trees", b_in_a, c_in_b, 0},
        {"no handle: the session's", 0, d, 1},
        {"an entity of no occurrence class", line, d, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(same_owner(k.first, k.second), k.same);
    }
}

}  // namespace

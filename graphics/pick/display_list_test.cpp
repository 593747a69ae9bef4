// The walk over the items of an annotation block: kind by kind, only the kinds of the mask, to
// the end of the last kind the block has.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "curves/curves.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"

namespace {

using Position = std::array<std::int32_t, 3>;  // kind, item, count

// Every position the walk visits from the variant of the mask.
std::vector<Position> walk(entity_tag block, std::int32_t mask) {
    std::int32_t kind = 0;
    std::int32_t cursor[3] = {};
    gcontext_attr_variant_get(&block, mask, &kind, cursor);
    std::vector<Position> visited;
    while (kind != 0 && visited.size() < 20) {
        visited.push_back({cursor[0], cursor[1], cursor[2]});
        const std::int32_t answered = display_list_cursor_next(&block, mask, cursor, &kind);
        EXPECT_EQ(answered, kind);
    }
    EXPECT_EQ(Position({cursor[0], cursor[1], cursor[2]}), Position({0, 0, 0}));
    return visited;
}

TEST(DisplayListCursor, VisitsTheItemsOfTheMaskKindByKind) {
    // Two items of kind 1 (words d) and one of kind 4 (words a).
    const entity_tag block = display_test::displayed_entity(25);
    entitydb_test::append_ints(block, annotation_keys::item_ints('d'), {1, 0, 0, 0, 1, 0, 0, 0});
    entitydb_test::append_ints(block, annotation_keys::item_ints('a'), {3, 0, 0, 0});
    EXPECT_EQ(walk(block, 0x1e), (std::vector<Position>{{1, 1, 2}, {1, 2, 2}, {4, 1, 1}}));
    EXPECT_EQ(walk(block, 1 << 4), (std::vector<Position>{{4, 1, 1}}));
    EXPECT_EQ(walk(block, 1 << 3), std::vector<Position>{});
    // A text block's items of kind 3.
    const entity_tag texts = display_test::text_block({{"a"}});
    display_test::text_item_add(texts, {{"b"}});
    EXPECT_EQ(walk(texts, 0x1e), (std::vector<Position>{{3, 1, 2}, {3, 2, 2}}));
    EXPECT_EQ(gcontext_current(), texts);
}

}  // namespace

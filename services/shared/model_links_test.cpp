// The links of model objects kept by handle on the handle's entity: each set apart and in order,
// nothing for a handle that names no live entity, and a set cleared alone.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "services/shared/model_links.h"

namespace {

// Checks the link sets through their public functions: the fixture sets up a model, and its helper
// reads a whole set back with that set's own count and item queries. The one test fills the sets
// from a table of adds, compares what each then holds, and last clears and adds again. Its steps
// build on each other: the expected lists follow from the adds, so the clearing has to come after
// the comparisons.
class ModelLinks : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("links"); }
    entitydb_test::Model model;

    // The items of the set as its count and row queries answer them, rows 0 and count + 1 too.
    static std::vector<std::uint32_t> linked(std::int32_t set, std::uint32_t handle) {
        using count_fn = void (*)(const std::uint32_t*, std::int32_t*);
        using item_fn = void (*)(const std::uint32_t*, const std::int32_t*, std::uint32_t*);
        // Both tables are indexed by the set number, so they have to stay in the order A, B, C, D,
        // and the helper takes only sets 0 to 3.
        constexpr count_fn counts[] = {link_test_a, link_test_b, link_count_c, link_count_d};
        constexpr item_fn items[] = {link_get_a, link_get_b, link_item_c, link_item_d};
        std::int32_t count = -1;
        counts[set](&handle, &count);
        std::vector<std::uint32_t> out;
        for (std::int32_t row = 1; row <= count; ++row) {
            std::uint32_t item = 0;
            items[set](&handle, &row, &item);
            out.push_back(item);
        }
        // The rows just outside the range: 0 and 4 for three items, 0 and 1 for an empty set. The
        // item starts as 99, so a query that leaves it untouched fails too.
        for (const std::int32_t outside : {0, count + 1}) {
            std::uint32_t item = 99;
            items[set](&handle, &outside, &item);
            EXPECT_EQ(item, 0u) << "row " << outside;
        }
        return out;
    }
};

TEST_F(ModelLinks, EachSetKeepsItsItemsInOrderOnTheHandlesEntity) {
    const std::uint32_t first = entitydb_test::make(model, CLASS_POINT.value);
    const std::uint32_t second = entitydb_test::make(model, CLASS_POINT.value);
    const std::uint32_t line = entitydb_test::make(model, CLASS_LINE.value);
    const std::uint32_t arc = entitydb_test::make(model, CLASS_ARC.value);
    const std::uint32_t dead = 0x7FFFF0;
    // The adds run in this order, which the expected order of set A relies on. The last five have
    // to be refused: a dead handle, handle 0, item 0, and the sets 4 and -1.
    const struct {
        std::int32_t set;
        std::uint32_t handle, item;
        std::int32_t answer;
    } adds[] = {
        {MODEL_LINKS_SET_A, first, line, 1},  {MODEL_LINKS_SET_A, first, arc, 1},
        {MODEL_LINKS_SET_A, first, line, 1},  {MODEL_LINKS_SET_B, first, arc, 1},
        {MODEL_LINKS_SET_C, second, line, 1}, {MODEL_LINKS_SET_D, second, arc, 1},
        {MODEL_LINKS_SET_A, dead, line, 0},   {MODEL_LINKS_SET_A, 0, line, 0},
        {MODEL_LINKS_SET_B, second, 0, 0},    {MODEL_LINKS_SETS, second, line, 0},
        {-1, second, line, 0},
    };
    for (const auto& add : adds)
        EXPECT_EQ(model_link_add(add.set, add.handle, add.item), add.answer)
            << add.set << " " << add.handle << " " << add.item;

    // Only the six accepted adds may show here: three in set A of the first point, one in its set
    // B, and one each in sets C and D of the second.
    const struct {
        const char* what;
        std::int32_t set;
        std::uint32_t handle;
        std::vector<std::uint32_t> items;
    } cases[] = {
        {"in the order linked, a repeat kept", MODEL_LINKS_SET_A, first, {line, arc, line}},
        {"set B apart from set A", MODEL_LINKS_SET_B, first, {arc}},
        {"no links of set C", MODEL_LINKS_SET_C, first, {}},
        {"set C of another handle", MODEL_LINKS_SET_C, second, {line}},
        {"set D of another handle", MODEL_LINKS_SET_D, second, {arc}},
        {"nothing on a handle of no entity", MODEL_LINKS_SET_A, dead, {}},
        {"nothing on no handle", MODEL_LINKS_SET_A, 0, {}},
        {"the links are not the items' own", MODEL_LINKS_SET_A, line, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(linked(c.set, c.handle), c.items) << c.what;

    // Set A holds three items here and set C none, so the clear is run both with rows to remove
    // and without.
    model_links_clear(MODEL_LINKS_SET_A, first);
    model_links_clear(MODEL_LINKS_SET_C, first);  // none to clear
    EXPECT_EQ(linked(MODEL_LINKS_SET_A, first), std::vector<std::uint32_t>{});
    // Set B lies on the same entity as the cleared set A, so this shows that a clear takes away
    // one attribute and not its neighbours.
    EXPECT_EQ(linked(MODEL_LINKS_SET_B, first), std::vector<std::uint32_t>{arc});
    // An add after a clear starts a new list: arc alone is expected, with none of the earlier
    // line, arc, line.
    EXPECT_EQ(model_link_add(MODEL_LINKS_SET_A, first, arc), 1);
    EXPECT_EQ(linked(MODEL_LINKS_SET_A, first), std::vector<std::uint32_t>{arc});
}

}  // namespace

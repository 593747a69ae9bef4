// The pick lists: the identifier list keeps distinct ids, the collections double their arrays and
// gather the definitions their entities are seen in, and the pool is made once and released with
// every list.
#include "graphics/display/pick_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "graphics/display/display_test_support.h"
#include "testsupport/occurrence_double.h"

namespace {

using Ids = std::vector<std::int32_t>;

Ids ids() {
    const std::int32_t* entries = nullptr;
    std::int32_t count = 0;
    id_list_get(&entries, &count);
    return entries == nullptr ? Ids{} : Ids(entries, entries + count);
}

// The pool comes from the pooled heap, which the library's start-up makes ready.
class PickLists : public testing::Test {
protected:
    void SetUp() override { (void)display_test::displayed_entity(3); }
    void TearDown() override { pick_lists_release(); }
};

TEST_F(PickLists, TheIdentifierListKeepsEachIdOnceAndGrows) {
    EXPECT_EQ(id_list_exists(), 0);
    EXPECT_EQ(ids(), Ids{});
    id_list_add_unique(7);
    id_list_add_unique(7);
    id_list_add_unique(-3);
    EXPECT_EQ(ids(), (Ids{7, -3}));
    for (std::int32_t id = 100; id < 140; ++id) id_list_add_unique(id);
    EXPECT_EQ(ids().size(), 42u) << "doubled past the first 16";
    id_list_create();
    EXPECT_EQ(id_list_exists(), 1);
    EXPECT_EQ(ids(), Ids{}) << "made afresh";
    id_list_free();
    EXPECT_EQ(id_list_exists(), 0);

    const std::int32_t values[] = {4, 9, 4};
    std::int32_t index = -1;
    EXPECT_EQ(int_array_find_first(values, 4, 3, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(int_array_find_first(values, 5, 3, &index), 0);
    EXPECT_EQ(index, 3);
}

TEST_F(PickLists, CollectionsAreMadeOnFirstUseAndDoubleTheirArrays) {
    entity_collection_view view{};
    entity_collection_a_get(&view);
    EXPECT_EQ(view.entities, nullptr);
    EXPECT_EQ(view.count, 0);
    entity_collection_a_add(11, 0);
    EXPECT_EQ(entity_collection_a_exists(), 1);
    EXPECT_EQ(entity_collection_b_exists(), 0) << "adding to A makes A only";
    for (entity_tag entity = 12; entity <= 267; ++entity) entity_collection_a_add(entity, 0);
    entity_collection_a_get(&view);
    EXPECT_EQ(view.count, 257);
    EXPECT_EQ(view.capacity, 512);
    EXPECT_EQ(view.definition_count, 0) << "without the resolve flag";
    EXPECT_EQ(view.entities[256], 267u);
    entity_collection_a_free();
    EXPECT_EQ(entity_collection_a_exists(), 0);
    entity_collection_b_add(5, 0);
    EXPECT_EQ(entity_collection_b_exists(), 1);
    pick_lists_release();
    EXPECT_EQ(entity_collection_b_exists(), 0);
    EXPECT_EQ(id_list_exists(), 0);
}

// With the resolve flag each entity's definition joins the definitions, and once the distinct
// ones: an occurrence is seen in the definition its instance places, an entity of the model
// itself in none (0).
TEST_F(PickLists, ResolvedEntitiesGatherTheirDefinitions) {
    const entitydb_test::Model definition = entitydb_test::model("placed");
    const entity_tag line = entitydb_test::make(definition, 3);
    const entity_tag arc = entitydb_test::make(definition, 4);
    const entitydb_test::Model model = entitydb_test::model("placing");
    const entity_tag own = entitydb_test::make(model, 3);
    auto occurrences = std::make_unique<occurrence_double::Occurrences>();
    const entity_tag instance = occurrences->instance(model.tag, definition.tag);
    for (const entity_tag entity :
         {occurrences->proxy(instance, line), own, occurrences->proxy(instance, arc), instance})
        entity_collection_b_add(entity, 1);
    entity_collection_view view{};
    entity_collection_b_get(&view);
    ASSERT_EQ(view.definition_count, 4);
    EXPECT_EQ(std::vector<entity_tag>(view.definitions, view.definitions + 4),
              (std::vector<entity_tag>{definition.tag, 0, definition.tag, definition.tag}));
    const entity_tag* distinct = nullptr;
    std::int32_t count = 0;
    entity_collection_b_distinct(&distinct, &count);
    EXPECT_EQ(std::vector<entity_tag>(distinct, distinct + count),
              (std::vector<entity_tag>{definition.tag, 0}));
}

TEST_F(PickLists, ThePoolIsMadeOnce) {
    pick_lists_pool_create();
    EXPECT_NE(display_test::raised([] { pick_lists_pool_create(); }), 0);
    id_list_add_unique(1);
    pick_lists_release_ref();
    pick_lists_pool_create();  // again after the release
    EXPECT_EQ(id_list_exists(), 0);
}

}  // namespace

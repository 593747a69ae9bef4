// The users of a placed item marked when its list is refreshed: motion entities whose rows name
// the item (directly, or one level down for the kinds that list other entities), every row entity
// of a row user (class 115), and nothing else; an item of another class unwinds.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/interp.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "motion/motion.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class PlacedUsers : public testing::Test {
protected:
    void SetUp() override { model_ = entitydb_test::model_current("placed users"); }
    entity_tag make(model_class c) { return entitydb_test::make(model_, c.value, 0); }
    // An entity whose reference rows name the entities in order.
    entity_tag naming(model_class c, const std::vector<entity_tag>& named) {
        const entity_tag entity = make(c);
        for (const entity_tag tag : named) {
            const std::int32_t ints[PLACED_ITEM_INTS] = {};
            const double reals[PLACED_ITEM_REALS] = {};
            item_row_add(&entity, &tag, ints, reals);
        }
        return entity;
    }
    static void kind_set(entity_tag entity, std::int32_t kind) {
        entitydb_test::append_ints(entity, MOTION_INT_ROW_KEY, {kind, 0, 0, 0});
    }
    // The entity's flag word, -1 when it has none.
    static std::int32_t flag_word(entity_tag entity) {
        std::int32_t flags[ITEM_FLAG_ROW_WIDTH] = {}, status = 1;
        const std::int32_t first = 1, width = ITEM_FLAG_ROW_WIDTH;
        item_single_int_get(&entity, &first, &width, flags, &status);
        return status == 0 ? flags[0] : -1;
    }
    entitydb_test::Model model_;
};

TEST_F(PlacedUsers, EntitiesNamingTheItemAreMarked) {
    const entity_tag item = make(CLASS_MOTION_STATEMENTS);
    const entity_tag other = make(CLASS_MOTION_STATEMENTS);
    const entity_tag spare = make(CLASS_LINE);
    const entity_tag direct = naming(CLASS_MOTION_ENTITY, {other, item});
    const entity_tag unrelated = naming(CLASS_MOTION_ENTITY, {other});
    // A listing kind: its rows name entities whose rows name the item.
    const entity_tag listed = naming(CLASS_MOTION_ENTITY, {item});
    const entity_tag lister = naming(CLASS_MOTION_ENTITY, {spare, listed});
    kind_set(lister, 460);
    const entity_tag rows_user = naming(CLASS_MOTION_ITEM_USER, {item, spare});

    class111_list_refresh(&item);

    const struct {
        entity_tag entity;
        std::int32_t word;
        const char* what;
    } cases[] = {
        {direct, 4, "a motion entity naming the item"},
        {unrelated, -1, "a motion entity naming another item"},
        {lister, 4, "a listing motion entity"},
        {listed, 4, "the entity it lists"},
        {item, 4, "the item, through the listing and the row user"},
        {spare, 4, "a row user's other row entity"},
        {rows_user, -1, "the row user itself"},
        {other, -1, "the other item"},
    };
    for (const auto& c : cases) EXPECT_EQ(flag_word(c.entity), c.word) << c.what;

    const entity_tag not_an_item = make(CLASS_MOTION_ENTITY);
    EXPECT_EQ(raised([&] { placed_item_users_mark(not_an_item); }), GENERIC_ERROR_CODE);
    // The change handler's entry leaves entities of other classes alone.
    EXPECT_EQ(raised([&] { class111_list_refresh(&not_an_item); }), 0);
}

}  // namespace

// Detaching an entity from its item: the entity's item attribute goes, the item's attachment to
// the entity's related entity goes (others stay), and only the detach that removes lets a value
// item that no one holds go; an entity without an item is left as it was.
#include <gtest/gtest.h>

#include "access/accessors.h"
#include "access/related_refs.h"
#include "entitydb/attachments.h"
#include "entitydb/entitydb_test_support.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/item_detach.h"
#include "objdb/objdb.h"
#include "services/features/entity_items.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Runs the detach calls against a real container and model that SetUp builds anew for each test.
// One test walks a table of item kinds and detach forms, comparing item, attachments and related
// entity afterwards; the other covers entities with no live item and the related reference itself.
// SetUp starts the model data and object services before it creates the container, which the item
// helper then fills.
class ItemDetach : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        const std::uint32_t id = container_create("detached items", nullptr);
        container = store_handle_object(container_record_create(id, nullptr));
        model = entitydb_test::model("detached");
    }
    persistent_object* item(const char* name, std::uint8_t flags) {
        persistent_object* made = container_item_add(container, name, 1.0, nullptr);
        // The flag is or-ed in, so bits the new item already carries survive; passing 0 leaves the
        // word as it was.
        object_word_set(made, ITEM_FLAGS, object_word(made, ITEM_FLAGS) | flags);
        return made;
    }
    persistent_object* container = nullptr;
    entitydb_test::Model model;
};

TEST_F(ItemDetach, TheEntityLetsGoOfItsItemAndOnlyTheRemovingFormRemovesIt) {
    struct Case {
        const char* what;
        void (*detach)(const entity_tag*);
        std::uint8_t item_flags;
        bool item_stays;
    };
    // Removal needs both the removing form and a value item: the first row has both and loses its
    // item, while each other row lacks one of them and keeps it.
    const Case cases[] = {
        {"removing a value item", entity_item_detach_on, ITEM_FLAG_VALUE_ITEM, false},
        {"keeping a value item", entity_item_detach_off, ITEM_FLAG_VALUE_ITEM, true},
        {"removing a plain item keeps it in its container", entity_item_detach_on, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag entity = entitydb_test::make(model, CLASS_POINT.value);
        const entity_tag related = entitydb_test::make(model, CLASS_POINT.value);
        const entity_tag other = entitydb_test::make(model, CLASS_POINT.value);
        entity_related_ref_set(&entity, &related);
        persistent_object* held = item(c.what, c.item_flags);
        // The handle is taken while the item is live, because the attachments are made and checked
        // by handle and the first row deletes the object.
        const std::uint32_t item_handle = object_to_handle(held);
        entity_item_set(entity, held);
        attachment_add(related, item_handle);
        // This second attachment is to an entity that is not the related one, so it shows that the
        // detach drops one link and not all of them.
        attachment_add(other, item_handle);
        ASSERT_EQ(entity_item_get(entity), held);

        EXPECT_EQ(raised([&] { c.detach(&entity); }), 0);
        EXPECT_EQ(entity_item_get(entity), nullptr);
        EXPECT_EQ(object_is_valid(held) != 0, c.item_stays);
        // Attachments are compared only for an item that survives; in the first row the handle no
        // longer has an object behind it.
        if (c.item_stays) {
            EXPECT_EQ(attachment_has(related, item_handle), 0);
            EXPECT_EQ(attachment_has(other, item_handle), 1);
        }
        entity_tag still_related = 0;
        entity_related_ref_get(&entity, &still_related);
        EXPECT_EQ(still_related, related) << "the related entity stays";
    }
}

TEST_F(ItemDetach, AnEntityWithoutAnItemOrWhoseItemIsGoneIsLeftAlone) {
    const entity_tag plain = entitydb_test::make(model, CLASS_POINT.value);
    EXPECT_EQ(raised([&] { entity_item_detach_on(&plain); }), 0);
    const entity_tag orphan = entitydb_test::make(model, CLASS_POINT.value);
    persistent_object* held = item("deleted", 0);
    entity_item_set(orphan, held);
    // The item is deleted behind the entity's back, without a detach. The lookup must then give
    // null, so the detach below takes its early return instead of passing a dead object on.
    object_delete(held);
    EXPECT_EQ(entity_item_get(orphan), nullptr);
    EXPECT_EQ(raised([&] { entity_item_detach_on(&orphan); }), 0);
    // The related entity is kept with its inverse link, and a new one replaces it.
    const entity_tag first = entitydb_test::make(model, CLASS_POINT.value);
    const entity_tag second = entitydb_test::make(model, CLASS_POINT.value);
    entity_related_ref_set(&plain, &first);
    entity_related_ref_set(&plain, &second);
    entity_tag related = 0;
    entity_related_ref_get(&plain, &related);
    EXPECT_EQ(related, second);
    entity_related_ref_clear(&plain);
    // related still holds second from the read above, so getting 0 here proves that the getter
    // overwrites its output when there is no reference.
    entity_related_ref_get(&plain, &related);
    EXPECT_EQ(related, 0u);
}

}  // namespace

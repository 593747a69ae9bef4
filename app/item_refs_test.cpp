// The references of projected items: the three references read back through the getters and
// the by-address forms, the inverse lists on edge and member (as arrays, as kernel lists, by
// position, mapped to owners), items without references, and the owner chains.
#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "app/cut_annotations.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/heap.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::Model;

// Gives each test a started session and a new model in a temporary directory, in which make
// creates the entities. The session starts before the model is created, and TearDown unloads the
// models while the directory member still exists.
class ItemRefs : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("items.mdl").c_str());
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    entity_tag make(model_class cls, std::int32_t subtype = 0) {
        return entity_create_in_container(model.tag, cls.value, subtype, 0);
    }
    // Takes over an array returned by the getters: copies it and passes it to mem_free, so the
    // pointer must not be used afterwards. The count has to be the one returned with the array.
    std::vector<entity_tag> taken(entity_tag* array, std::int32_t count) {
        std::vector<entity_tag> out(array, array + count);
        mem_free(array);
        return out;
    }
    // Reads a whole list as integers. Positions start at 1 here, and an empty list is not fetched
    // from at all.
    std::vector<std::int32_t> kernel_list_words(std::int32_t list) {
        std::int32_t length = 0;
        (void)kernel_list_length_checked(list, &length);
        std::vector<std::int32_t> words(static_cast<std::size_t>(length));
        if (length > 0) (void)kernel_list_ints_get_checked(list, 1, length, words.data());
        return words;
    }

    testsupport::TempDir dir{"items."};
    Model model{};
};

// Sets the references partly through the plain setters and partly by address, then reads them back
// from both ends: from the items, and from the edge and member that hold the inverse lists.
TEST_F(ItemRefs, AnItemsThreeReferencesAndTheInverseListsReadBack) {
    const entity_tag body = make(CLASS_COMPOUND, COMPOUND_GROUP);
    const entity_tag edge = make(CLASS_COMPOUND, COMPOUND_KIND_MEMBER);
    const entity_tag other_edge = make(CLASS_COMPOUND, COMPOUND_KIND_MEMBER);
    std::vector<entity_tag> items, owners;
    for (std::int32_t k = 0; k < 3; ++k) {
        items.push_back(make(CLASS_LINE));
        owners.push_back(make(CLASS_LINE));
        item_owner_set({items[k], owners[k]});
        // Items 0 and 1 go to edge and item 2 to other_edge, while all three share body. An edge
        // list that ignored which edge was asked for would show three items instead of two.
        item_edge_set_ref(&items[k], k < 2 ? &edge : &other_edge);
        item_member_set({items[k], body});
    }
    for (std::int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(item_owner_get(items[k]), owners[k]);
        EXPECT_EQ(item_edge_get(items[k]), k < 2 ? edge : other_edge);
        EXPECT_EQ(item_member_get(items[k]), body);
        entity_tag by_address = 0;
        item_edge_get_ref(&items[k], &by_address);
        EXPECT_EQ(by_address, item_edge_get(items[k]));
        item_member_get_ref(&items[k], &by_address);
        EXPECT_EQ(by_address, body);
    }

    // The member lists all three items, the edge its two, in the order they were set.
    entity_tag* array = nullptr;
    std::int32_t count = 0;
    member_items_get({body, &array, &count});
    EXPECT_EQ(taken(array, count), items);
    member_items_owners_get(body, &array, &count);
    EXPECT_EQ(taken(array, count), owners);
    edge_items_owners_get({edge, &array, &count});
    EXPECT_EQ(taken(array, count), (std::vector<entity_tag>{owners[0], owners[1]}));
    // Positions count from 1, so position 1 is items[0].
    for (std::int32_t position = 1; position <= 3; ++position) {
        entity_tag at = 0;
        member_item_at_ref(&body, &position, &at);
        EXPECT_EQ(at, items[position - 1]);
    }
    // Positions 4 and 0 lie just outside the valid range of 1 to 3 and give 0, not an error.
    EXPECT_EQ(member_item_at({body, 4}), 0u);
    EXPECT_EQ(member_item_at({body, 0}), 0u);

    // Into kernel lists: the edge's items as integers, the member's as tags, after what the lists
    // held already.
    std::int32_t ints = 0, tags = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &ints);
    (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &tags);
    // Puts one integer into the list beforehand. Adding the edge's two items must keep it in
    // front, giving 99, items[0], items[1], while the returned count covers the two added and not
    // the three held.
    const std::int32_t seed = 99;
    (void)kernel_list_ints_add_checked(ints, 0, 1, &seed);
    std::int32_t added = 0;
    edge_items_to_kernel_list_ref(&edge, &added, &ints);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(kernel_list_words(ints),
              (std::vector<std::int32_t>{99, static_cast<std::int32_t>(items[0]),
                                         static_cast<std::int32_t>(items[1])}));
    EXPECT_EQ(member_items_to_kernel_list({body, tags}), 3);
    std::int32_t length = 0;
    (void)kernel_list_length_checked(tags, &length);
    EXPECT_EQ(length, 3);
    kernel_wrapper_086(ints);
    kernel_wrapper_086(tags);
}

// Absence is not an error: a missing reference reads as 0, and so does one asked of item 0.
TEST_F(ItemRefs, AnItemWithoutReferencesAndItemZeroReadNone) {
    const entity_tag bare = make(CLASS_LINE);
    EXPECT_EQ(item_owner_get(bare), 0u);
    EXPECT_EQ(item_edge_get(bare), 0u);
    EXPECT_EQ(item_member_get(bare), 0u);
    EXPECT_EQ(item_edge_get(0), 0u);
    EXPECT_EQ(item_member_get(0), 0u);
    // Neither starting value is a possible result for an empty list, so the null and the 0 checked
    // below must have been written by the call.
    entity_tag* array = reinterpret_cast<entity_tag*>(1);
    std::int32_t count = -1;
    member_items_get({bare, &array, &count});
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    // With a count of 0 the items are not read, so null is accepted for them.
    item_owners_map(nullptr, 0, &array);
    EXPECT_EQ(array, nullptr);
    const entity_tag owner = make(CLASS_LINE);
    item_owner_set({bare, owner});
    const entity_tag items[] = {bare, make(CLASS_LINE)};
    item_owners_map(items, 2, &array);
    // The item without an owner keeps its place as 0, so each result stands at the index of its
    // item.
    EXPECT_EQ(taken(array, 2), (std::vector<entity_tag>{owner, 0}));
}

// The owner chains follow the owner slot and then either the member reference of what it names
// or two further slots; a slot without a key ends the chain with 0.
TEST_F(ItemRefs, TheOwnerChainsStopWhereALinkIsMissing) {
    // The chain is built one link at a time, from entity through its owner slot to item, and from
    // item through its member reference to body. After each step chain_ref_member is asked again,
    // and it reaches body when both links exist.
    const entity_tag entity = make(CLASS_LINE);
    const entity_tag item = make(CLASS_LINE);
    const entity_tag body = make(CLASS_COMPOUND, COMPOUND_GROUP);
    EXPECT_EQ(chain_ref_member(entity), 0u);
    const attribute_key owner_key = attribute_key_of_slot(KEY_SLOT_OWNER);
    const attribute_key inverse = attribute_key_inverse(owner_key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    // Sets the owner slot directly with one row, since item_owner_set writes a different attribute
    // from the one the chains follow.
    attr_append_refs(&entity, &owner_key, &inverse, &one, &item, &row);
    EXPECT_EQ(chain_ref_member(entity), 0u) << "the item has no member yet";
    item_member_set({item, body});
    EXPECT_EQ(chain_ref_member(entity), body);
    // The owner link exists by now, so the chain gets as far as slot 1475, and a slot without a
    // key must end it. Where the slot has a key, nothing is checked.
    if (attribute_key_of_slot(1475) == 0) {
        EXPECT_EQ(chain_ref_three(entity), 0u);
    }
    // This chain starts at slot 1461 and does not use the owner link, so it must end at its first
    // step when that slot has no key.
    if (attribute_key_of_slot(1461) == 0) {
        EXPECT_EQ(chain_ref_two(entity), 0u);
    }
}

}  // namespace

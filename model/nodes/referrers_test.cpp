// The referrers of nodes and entities on the real object store and entity database: a node's
// referrer list and an entity's attachments hold a referring object once, a node that goes
// leaves them and gives up its items' entities, and what a handle stands for.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

// Builds on the container fixture with readers for a node's referrer list, which look at the
// stored words directly, so the tests do not rely on the functions under test to check them.
class Referrers : public nodes_test::CurrentContainer {
protected:
    static persistent_object* referrer_list(const persistent_object* node) {
        return object_at(object_word(node, MODEL_NODE_REFERRERS));
    }
    // A node nobody refers to may have no list head at all, which counts as 0 instead of being
    // read.
    static std::int32_t referrer_count(const persistent_object* node) {
        const persistent_object* list = referrer_list(node);
        return list == nullptr ? 0 : static_cast<std::int32_t>(object_word(list, LIST_HEAD_COUNT));
    }
    // A line is neither node nor link, so references to it take the attachment route, while those
    // to new_node() take the list route.
    std::uint32_t line() const { return entitydb_test::make(container_, CLASS_LINE.value); }
    // A definition class with the words of the referred handles (10), entries (9) and items (11).
    static class_id referring_class() {
        // The static local defines the class on the first call only; later calls reuse the same
        // id.
        static const class_id cls = class_define("referrers_probe", definition_root_class(), 12);
        return cls;
    }
};

TEST_F(Referrers, AReferringObjectIsHeldOnce) {
    persistent_object* referring = new_node();
    persistent_object* node = new_node();
    const std::uint32_t entity = line();
    // The node stands in the array twice, and the entity is added again by the single-entry call,
    // so both routes meet a repeat.
    const std::uint32_t handles[] = {object_to_handle(node), entity, object_to_handle(node)};
    node_referrers_add(referring, 3, handles);
    node_referrers_add_entry(referring, entity);
    EXPECT_EQ(referrer_count(node), 1);
    EXPECT_EQ(object_list_at(referrer_list(node), 0), referring);
    EXPECT_EQ(attachment_count_tag(object_to_handle(referring), entity), 1);
    // The count of 2 covers the node once and the entity once. That one removal empties the node's
    // list although the node was added twice.
    node_referrers_remove(referring, 2, handles);
    EXPECT_EQ(referrer_count(node), 0);
    EXPECT_EQ(attachment_has(object_to_handle(referring), entity), 0);
    node_referrers_remove_entry(referring, entity);  // nothing left to remove
}

TEST_F(Referrers, ANodeThatGoesLeavesItsReferrersAndGivesUpItsItems) {
    persistent_object* node = new_node();
    persistent_object* definition = object_create(referring_class());
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    persistent_object* referred = new_node();
    const std::uint32_t entry = line();
    const std::uint32_t held = line();
    object_word_set(definition, 10, object_id(block_of({object_to_handle(referred)})));
    object_word_set(definition, 9, object_id(block_of({entry})));
    persistent_object* item = model_item_create(numbered_item_class());
    object_word_set(item, 6, object_id(block_of({held})));
    object_list_append(item, &object_words(definition)[11]);
    const std::uint32_t handles[] = {object_to_handle(referred), entry};
    // Setting words 10 and 9 only records the handles in the definition; the referrer list and the
    // attachment that the drop has to undo are made by this call.
    node_referrers_add(node, 2, handles);
    // The bit is set beforehand so that its clearing by the drop can be seen.
    entity_set_status_bit2(held, 1);
    if (working_sets_store() == nullptr) working_sets_create();
    // Releasing an item adds its entities to a working set, so the store must exist and a set be
    // begun before the drop.
    set_begin_1();

    std::int32_t count = 0;
    std::uint32_t* referring = nullptr;
    node_referring_handles(node, &count, &referring);
    ASSERT_EQ(count, 2);
    // The order is fixed by the function: word 10 first, then word 9.
    EXPECT_EQ(referring[0], object_to_handle(referred));
    EXPECT_EQ(referring[1], entry);
    mem_free(referring);

    node_referrers_drop(node);
    EXPECT_EQ(referrer_count(referred), 0);
    EXPECT_EQ(attachment_has(object_to_handle(node), entry), 0);
    EXPECT_EQ(entity_status_bit2(held), 0);
    EXPECT_EQ(set_member_find(held), 1) << "the entity goes to the working set";
    EXPECT_EQ(object_is_valid(item), 0);
    // Deleting the list also clears the definition's head cell, so no word is left naming a
    // deleted list.
    EXPECT_EQ(object_word(definition, 11), 0u);
}

// Of a row-61 definition's handles, those that name entities go to a kernel list, in block
// order; a node among them does not.
TEST_F(Referrers, TheEntitiesAReferringNodeNamesGoToAKernelList) {
    persistent_object* node = new_node();
    // Row 61 is needed here: for a definition of any other row the function returns before it adds
    // a handle.
    persistent_object* definition = object_create(definition_class(61));
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    const std::uint32_t first = line();
    const std::uint32_t second = line();
    // The node is placed between the two lines in walking order, so the expected pair shows both
    // that it is skipped and that word 10 goes before word 9.
    object_word_set(definition, 10, object_id(block_of({first, object_to_handle(new_node())})));
    object_word_set(definition, 9, object_id(block_of({second})));
    // Starting from 0 makes the function create the list itself.
    std::int32_t list = 0;
    node_referrer_kernel_list(node, &list);
    std::int32_t length = -1;
    ASSERT_EQ(kernel_list_length_checked(list, &length), 0);
    ASSERT_EQ(length, 2);
    std::int32_t listed[2] = {};
    ASSERT_EQ(kernel_list_ints_get_checked(list, 1, 2, listed), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(listed[0]), first);
    EXPECT_EQ(static_cast<std::uint32_t>(listed[1]), second);
}

TEST_F(Referrers, WhatAHandleStandsFor) {
    persistent_object* plain = new_node();
    persistent_object* row = new_node();
    // Only the type name sets this node apart from the plain one. It sends the handle through the
    // lookup by type, which finds nothing, so both cases end empty by different paths.
    node_type_name_set(row, type_name_t11.text);
    const std::uint32_t entity = line();
    const struct {
        const char* what;
        std::uint32_t handle;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"a node", object_to_handle(plain), {}},
        {"a pattern row without nodes", object_to_handle(row), {}},
        {"an entity", entity, {entity}},
    };
    for (const auto& c : cases) {
        // The count starts at -1, so a call that failed to write it could not pass for an empty
        // result.
        std::int32_t count = -1;
        std::uint32_t* related = nullptr;
        entity_related_get(c.handle, &count, &related);
        // For an empty result related is null with a count of 0, which still forms a valid empty
        // range.
        EXPECT_EQ(std::vector<std::uint32_t>(related, related + count), c.expected) << c.what;
        mem_free(related);
        entity_related_count(c.handle, &count);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.expected.size())) << c.what;
    }
    std::int32_t count = 0;
    std::uint32_t* all = nullptr;
    // The plain node in the middle adds nothing, and the repeated entity shows that the joined
    // result keeps duplicates.
    const persistent_object* block = block_of({entity, object_to_handle(plain), entity});
    record_list_get(block, &count, &all);
    EXPECT_EQ(std::vector<std::uint32_t>(all, all + count),
              (std::vector<std::uint32_t>{entity, entity}));
    mem_free(all);

    std::int32_t values[] = {4, 1, 4, 2, 4};
    // The count goes in as the full length 5 and comes out as 2, so only the first two cells are
    // compared.
    std::int32_t kept = 5;
    int_array_remove_value(values, &kept, 4);
    EXPECT_EQ(std::vector<std::int32_t>(values, values + kept), (std::vector<std::int32_t>{1, 2}));
}

}  // namespace

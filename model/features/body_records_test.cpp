// The selection of a body record's entities by code on the real store, entity database and
// kernel lists: principal and boundary entities by owner, each once in the order of first
// selection, entities that no longer exist skipped, and a list that is no list made anew.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"

namespace {

class BodyRecords : public nodes_test::CurrentContainer {
protected:
    entity_tag entity() { return entitydb_test::make(container_, CLASS_LINE.value); }
    static persistent_object* record(const std::vector<std::uint32_t>& principal,
                                     const std::vector<std::uint32_t>& boundary) {
        persistent_object* made = object_create(body_record_class());
        object_ref_set(made, BODY_RECORD_PRINCIPAL, block_of(principal));
        object_ref_set(made, BODY_RECORD_BOUNDARY, block_of(boundary));
        return made;
    }
    static std::vector<std::int32_t> items(std::int32_t list) {
        std::int32_t count = 0;
        EXPECT_EQ(kernel_list_length_checked(list, &count), 0);
        std::vector<std::int32_t> values(static_cast<std::size_t>(count));
        if (count > 0) {
            EXPECT_EQ(kernel_list_ints_get_checked(list, 1, count, values.data()), 0);
        }
        return values;
    }
    static std::vector<std::int32_t> selected(std::vector<std::int32_t> codes,
                                              persistent_object* from) {
        std::int32_t list = 0;
        for (const std::int32_t code : codes) body_entities_by_kind(code, from, &list);
        std::vector<std::int32_t> values = items(list);
        kernel_wrapper_086(list);
        return values;
    }
};

TEST_F(BodyRecords, EntitiesAreSelectedByTheirOwnersOnceEachInTheOrderFirstSelected) {
    const auto loose = static_cast<std::int32_t>(entity());
    const auto gone = static_cast<std::int32_t>(entity());
    persistent_object* node = new_node();
    const auto owned = static_cast<std::int32_t>(object_to_handle(node));
    persistent_object* link = model_item_create(link_one_ended_class());
    const auto by_link = static_cast<std::int32_t>(object_to_handle(link));
    const auto boundary_loose = static_cast<std::int32_t>(entity());
    persistent_object* body = record(
        {static_cast<std::uint32_t>(loose), static_cast<std::uint32_t>(gone),
         static_cast<std::uint32_t>(owned), static_cast<std::uint32_t>(loose)},
        {static_cast<std::uint32_t>(by_link), static_cast<std::uint32_t>(boundary_loose),
         static_cast<std::uint32_t>(owned)});
    entity_delete(static_cast<entity_tag>(gone));
    const struct {
        std::vector<std::int32_t> codes;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {{1}, {loose, owned}},
        {{5}, {loose}},
        {{9}, {owned}},
        {{12}, {by_link}},
        {{7}, {boundary_loose}},
        {{6}, {owned}},
        {{12, 7, 6, 12}, {by_link, boundary_loose, owned}},
        {{13}, {}},
        {{0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selected(c.codes, body), c.expected) << "first code " << c.codes.front();

    // A null record leaves the cell alone; a cell that names no list gets a new one.
    std::int32_t untouched = 0;
    body_entities_by_kind(1, nullptr, &untouched);
    EXPECT_EQ(untouched, 0);
    std::int32_t stale = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &stale), 0);
    kernel_wrapper_086(stale);
    std::int32_t cell = stale;
    body_entities_by_kind(5, body, &cell);
    EXPECT_EQ(items(cell), std::vector<std::int32_t>{loose});
    kernel_wrapper_086(cell);
}

// A record without its principal array selects nothing by the principal codes, one without its
// boundary array nothing by the boundary codes; each gives an empty list, not a missing one.
TEST_F(BodyRecords, AMissingArraySelectsNothing) {
    const entity_tag loose = entity();
    persistent_object* no_principal = object_create(body_record_class());
    object_ref_set(no_principal, BODY_RECORD_BOUNDARY, block_of({loose}));
    persistent_object* no_boundary = object_create(body_record_class());
    object_ref_set(no_boundary, BODY_RECORD_PRINCIPAL, block_of({loose}));
    for (std::int32_t code = 1; code <= BODY_CODE_LINK_OWNED; ++code) {
        const bool boundary = code == 6 || code == 7 || code == 12;
        std::int32_t list = 0;
        body_entities_by_kind(code, boundary ? no_boundary : no_principal, &list);
        ASSERT_NE(list, 0) << code;
        EXPECT_TRUE(items(list).empty()) << code;
        kernel_wrapper_086(list);
    }
}

// One principal entity added for a node: a loose entity is listed and attached to the node, a
// two-ended link's entity lists the node among the link's referrers, each once; an entity that a
// one-ended link owns, or one listed already, changes nothing.
TEST_F(BodyRecords, AnAddedEntityIsListedOnceAndTiedToTheNode) {
    persistent_object* node = new_node();
    const entity_tag first = entity();
    const entity_tag loose = entity();
    persistent_object* pair = model_item_create(link_two_ended_class());
    persistent_object* single = model_item_create(link_one_ended_class());
    persistent_object* body = record({first}, {});
    const auto principal = [&] {
        persistent_object* block = object_ref(body, BODY_RECORD_PRINCIPAL);
        return std::vector<std::uint32_t>(value_block_elements(block),
                                          value_block_elements(block) + value_block_count(block));
    };
    for (std::int32_t round = 0; round < 2; ++round) {
        body_entity_add(node, body, loose);
        body_entity_add(node, body, object_to_handle(pair));
        body_entity_add(node, body, object_to_handle(single));
        body_entity_add(node, body, first);
    }
    EXPECT_EQ(principal(), (std::vector<std::uint32_t>{first, loose, object_to_handle(pair)}));
    EXPECT_EQ(attachment_has(object_to_handle(node), loose), 1);
    EXPECT_EQ(attachment_has(object_to_handle(node), first), 0) << "listed before: not tied";
    EXPECT_EQ(object_word(object_at(object_word(pair, LINK_TWO_REFERRERS)), LIST_HEAD_COUNT), 1u);
    EXPECT_EQ(object_list_at(object_ref(pair, LINK_TWO_REFERRERS), 0), node);
    body_entity_add(nullptr, body, entity());
    EXPECT_EQ(principal().size(), 3u);

    EXPECT_FALSE(body_record_touch_take(body));
    body_record_touch(body);
    EXPECT_TRUE(body_record_touch_take(body));
    EXPECT_FALSE(body_record_touch_take(body));
}

}  // namespace

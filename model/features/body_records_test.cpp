// The selection of a body record's entities by code on the real store, entity database and
// kernel lists: principal and boundary entities by owner, each once in the order of first
// selection, entities that no longer exist skipped, and a list that is no list made anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/features/six_lists.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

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
    // The nodes of a link's node list, in order.
    static std::vector<persistent_object*> listed(persistent_object* link, std::int32_t word) {
        std::vector<persistent_object*> nodes;
        for (std::int32_t k = 0; persistent_object* at = object_list_at(object_ref(link, word), k);
             ++k)
            nodes.push_back(at);
        return nodes;
    }
    // A new sub-list of the items appended as an entry of the list.
    static void add_list(std::int32_t into, const std::vector<std::int32_t>& items) {
        std::int32_t sub = 0;
        ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &sub), 0);
        for (const std::int32_t item : items)
            ASSERT_EQ(kernel_list_ints_add_checked(sub, 0, 1, &item), 0);
        ASSERT_EQ(kernel_list_ints_add_checked(into, 0, 1, &sub), 0);
    }
    static std::vector<std::uint32_t> words_of(persistent_object* record, std::int32_t word) {
        const persistent_object* block = object_ref(record, word);
        const std::int32_t count = value_block_count(block);
        if (count <= 0) return {};
        return std::vector<std::uint32_t>(value_block_elements(block),
                                          value_block_elements(block) + count);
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

// Code 8 lists the first grouped reference of each loose principal entity: a reference that two
// entities share is listed once, an entity without one or with an owner adds nothing; code 2
// lists the loose entities that have a reference.
TEST_F(BodyRecords, ASharedReferenceIsListedOnce) {
    const entity_tag shared = entity();
    const entity_tag other = entity();
    const entity_tag a = entity(), b = entity(), c = entity(), bare = entity();
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUPED);
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    for (const auto& [entity_of, reference] :
         {std::pair{a, shared}, std::pair{b, shared}, std::pair{c, other}}) {
        std::int32_t first = 0;
        attr_append_refs(&entity_of, &key, &inverse, &one, &reference, &first);
    }
    persistent_object* node = new_node();
    const auto owned = static_cast<std::uint32_t>(object_to_handle(node));
    persistent_object* body = record({a, bare, owned, b, c, a}, {});
    EXPECT_EQ(selected({8}, body), (std::vector<std::int32_t>{static_cast<std::int32_t>(shared),
                                                              static_cast<std::int32_t>(other)}));
    EXPECT_EQ(selected({2}, body),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                         static_cast<std::int32_t>(c)}));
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

// A body's entities tied to a node and untied again: the loose entity is attached, the links
// owning a boundary entity or a principal entity that ends at nothing list the node once; only
// the full tie gives the two-ended link the node as its unset end; untying takes all of it back;
// any other type is an error.
TEST_F(BodyRecords, IdentitiesAreTiedToTheNodeAndUntiedAgain) {
    persistent_object* node = new_node();
    const std::uint32_t handle = object_to_handle(node);
    const entity_tag loose = entity();
    persistent_object* pair = model_item_create(link_two_ended_class());
    persistent_object* single = model_item_create(link_one_ended_class());
    persistent_object* body = record({loose, object_to_handle(pair)}, {object_to_handle(single)});
    const std::vector<persistent_object*> just_node = {node};
    for (std::int32_t round = 0; round < 2; ++round)
        identities_transfer_typed(BODY_TIE_WITHOUT_ENDS, node, body);
    EXPECT_EQ(attachment_has(handle, loose), 1);
    EXPECT_EQ(listed(pair, LINK_TWO_REFERRERS), just_node);
    EXPECT_EQ(listed(single, LINK_ONE_REFERRERS), just_node);
    EXPECT_EQ(object_word(pair, LINK_END_NODE), 0u) << "no end filled";

    identities_transfer_typed(BODY_UNTIE, node, body);
    EXPECT_EQ(attachment_has(handle, loose), 0);
    EXPECT_TRUE(listed(pair, LINK_TWO_REFERRERS).empty());
    EXPECT_TRUE(listed(single, LINK_ONE_REFERRERS).empty());

    identities_transfer_typed(BODY_TIE, node, body);
    EXPECT_EQ(attachment_has(handle, loose), 1);
    EXPECT_EQ(listed(pair, LINK_TWO_REFERRERS), just_node);
    EXPECT_EQ(object_word(pair, LINK_END_NODE), object_id(node));
    EXPECT_EQ(object_word(pair, LINK_END_NODE_B), 0u);

    EXPECT_FALSE(guard_jump([&] { identities_transfer_typed(3, node, body); }));
    error_mark_handled();
    identities_transfer_typed(BODY_UNTIE, nullptr, body);
    EXPECT_EQ(attachment_has(handle, loose), 1) << "nothing without a node";

    // The record goes with the transfer, whatever the flag; a null record is nothing.
    for (const std::int32_t flag : {0, 1}) {
        persistent_object* passing = record({loose}, {});
        const std::uint32_t id = object_id(passing);
        identities_transfer(flag, node, passing);
        EXPECT_EQ(object_at_checked(id), nullptr) << flag;
    }
    identities_transfer(1, node, nullptr);
}

// One entity untied: a principal entity leaves with its flag, its pairs and its word, and is
// detached; a boundary entity of a one-ended link leaves the boundary and the link loses the
// node; an entity the record does not list changes nothing. Pair positions that pointed past a
// removed entity keep their numbers.
TEST_F(BodyRecords, AnUntiedEntityLeavesTheRecordWithEverythingItsPositionHolds) {
    persistent_object* node = new_node();
    const std::uint32_t handle = object_to_handle(node);
    const entity_tag first = entity();
    const entity_tag second = entity();
    persistent_object* single = model_item_create(link_one_ended_class());
    persistent_object* body = record({first, second}, {object_to_handle(single)});
    object_ref_set(body, BODY_RECORD_PRINCIPAL_FLAGS, block_of({1, 0}));
    object_ref_set(body, BODY_RECORD_PAIR_POSITIONS, block_of({1, 2, 1}));
    persistent_object* values = value_block_create(double_block_class, 3);
    for (std::int32_t k = 0; k < 3; ++k) value_block_doubles(values)[k] = 1.0 + k;
    object_ref_set(body, BODY_RECORD_PAIR_VALUES, values);
    object_ref_set(body, BODY_RECORD_PRINCIPAL_WORDS, block_of({10}));
    identities_transfer_typed(BODY_TIE, node, body);
    ASSERT_EQ(attachment_has(handle, first), 1);

    body_entity_untie(node, body, entity());
    body_entity_untie(node, body, first);
    EXPECT_EQ(words_of(body, BODY_RECORD_PRINCIPAL), std::vector<std::uint32_t>{second});
    EXPECT_EQ(words_of(body, BODY_RECORD_PRINCIPAL_FLAGS), std::vector<std::uint32_t>{0});
    EXPECT_EQ(words_of(body, BODY_RECORD_PAIR_POSITIONS), std::vector<std::uint32_t>{2});
    const persistent_object* kept = object_ref(body, BODY_RECORD_PAIR_VALUES);
    ASSERT_EQ(value_block_count(kept), 1);
    EXPECT_EQ(value_block_doubles(kept)[0], 2.0);
    EXPECT_TRUE(words_of(body, BODY_RECORD_PRINCIPAL_WORDS).empty());
    EXPECT_EQ(attachment_has(handle, first), 0);
    EXPECT_EQ(attachment_has(handle, second), 1);

    ASSERT_EQ(listed(single, LINK_ONE_REFERRERS), std::vector<persistent_object*>{node});
    body_entity_untie(node, body, object_to_handle(single));
    EXPECT_TRUE(words_of(body, BODY_RECORD_BOUNDARY).empty());
    EXPECT_TRUE(listed(single, LINK_ONE_REFERRERS).empty());
    body_entity_untie(node, body, second);
    EXPECT_TRUE(words_of(body, BODY_RECORD_PRINCIPAL).empty());
    EXPECT_EQ(words_of(body, BODY_RECORD_PAIR_POSITIONS), std::vector<std::uint32_t>{2})
        << "positions past a removed entity are not renumbered";
}

// The single boundary entity of a solid-feature operation, as a table: found when the one
// boundary entity's one-ended link has a target and each principal entity's two-ended link has
// an edge bordering that face; the boundary-only flag or no check skips the principal entities.
TEST_F(BodyRecords, TheSingleBoundaryEntityIsFoundWhenItsLinksAgree) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    std::int32_t face_count = 0, edge_count = 0;
    kernel_tag* faces = nullptr;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_b(block, &face_count, &faces), 0);
    ASSERT_EQ(kernel_entity_items_c(faces[0], &edge_count, &edges), 0);
    const kernel_tag face = faces[0];
    const kernel_tag bordering = edges[0];
    mem_free(edges);
    ASSERT_EQ(kernel_entity_items_c(faces[1], &edge_count, &edges), 0);
    kernel_tag away = 0;  // an edge of another face that does not border the first
    for (std::int32_t k = 0; k < edge_count && away == 0; ++k) {
        std::int32_t count = 0;
        kernel_tag* of_edge = nullptr;
        ASSERT_EQ(kernel_entity_items_d(edges[k], &count, &of_edge), 0);
        if (std::find(of_edge, of_edge + count, face) == of_edge + count) away = edges[k];
        mem_free(of_edge);
    }
    mem_free(edges);
    mem_free(faces);
    ASSERT_NE(away, 0);

    // The links end at a node whose body is the block: their targets are sought in it.
    persistent_object* block_node = new_node();
    object_word_set(block_node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    const auto link_to = [&](class_id cls, std::int32_t word, kernel_tag target) {
        persistent_object* link = model_item_create(cls);
        object_word_set(link, LINK_END_NODE, object_id(block_node));
        object_word_set(link, word, static_cast<std::uint32_t>(target));
        return link;
    };
    persistent_object* bound = link_to(link_one_ended_class(), LINK_ONE_REFERENCE, face);
    persistent_object* unbound = link_to(link_one_ended_class(), LINK_ONE_REFERENCE, 0);
    persistent_object* near = link_to(link_two_ended_class(), LINK_TWO_REFERENCE, bordering);
    persistent_object* far = link_to(link_two_ended_class(), LINK_TWO_REFERENCE, away);
    const auto h = [](persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    };
    const auto loose = static_cast<std::int32_t>(entity());
    const struct {
        const char* what;
        std::vector<std::vector<std::int32_t>> boundary;
        std::vector<std::int32_t> principal;
        std::uint32_t flags;
        bool check;
        bool found;
        persistent_object* link;
    } cases[] = {
        {"edges border the face", {{h(bound)}}, {h(near), h(near)}, 0, true, true, bound},
        {"an edge away from the face", {{h(bound)}}, {h(near), h(far)}, 0, true, false, bound},
        {"not checked", {{h(bound)}}, {h(far)}, 0, false, true, bound},
        {"boundary only", {{h(bound)}}, {h(far)}, BODY_RECORD_BOUNDARY_ONLY, true, true, bound},
        {"a principal entity not of a two-ended link",
         {{h(bound)}},
         {loose},
         0,
         true,
         false,
         bound},
        {"an unbound link", {{h(unbound)}}, {}, 0, false, false, unbound},
        {"two boundary entities", {{h(bound), h(bound)}}, {}, 0, false, false, nullptr},
        {"two boundary entries", {{h(bound)}, {h(bound)}}, {}, 0, false, false, nullptr},
        {"a loose boundary entity", {{loose}}, {}, 0, false, false, nullptr},
    };
    for (const auto& c : cases) {
        six_list_record lists;
        kernel_lists_create6(&lists);
        for (const auto& entry : c.boundary) add_list(lists.lists[SIX_LIST_BOUNDARY_12], entry);
        add_list(lists.lists[SIX_LIST_PRINCIPAL], c.principal);
        const auto flags = static_cast<std::int32_t>(c.flags);
        ASSERT_EQ(kernel_list_ints_add_checked(lists.lists[SIX_LIST_FLAGS], 0, 1, &flags), 0);
        persistent_object* link = bound;
        EXPECT_EQ(body_entity_find(&lists, c.check, &link), c.found) << c.what;
        EXPECT_EQ(link, c.link) << c.what;
        kernel_list_record_free(&lists);
    }
}

// The boundary entity paired with a sheet: found only with the paired flag and a target on a
// sheet (a solid's face is refused); with check, owned principal entities must lie on two-ended
// links whose first ends carry a live identity, so a one-ended owner or a link without ends
// fails while entities without owner pass.
TEST_F(BodyRecords, ThePairedBoundaryEntityIsFoundOnASheetOnly) {
    const double poles[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag sheet = 0;
    ASSERT_EQ(kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &sheet), 0);
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag solid = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &solid), 0);
    const auto first_face = [](kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
        const kernel_tag face = count > 0 ? faces[0] : 0;
        mem_free(faces);
        return face;
    };
    // Each bound link ends at a node whose body holds its face.
    const auto bound_to = [&](kernel_tag body) {
        persistent_object* end = new_node();
        object_word_set(end, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        persistent_object* link = model_item_create(link_one_ended_class());
        object_word_set(link, LINK_END_NODE, object_id(end));
        object_word_set(link, LINK_ONE_REFERENCE, static_cast<std::uint32_t>(first_face(body)));
        return link;
    };
    persistent_object* on_sheet = bound_to(sheet);
    persistent_object* on_solid = bound_to(solid);
    persistent_object* other_single = model_item_create(link_one_ended_class());
    persistent_object* endless = model_item_create(link_two_ended_class());
    const auto h = [](persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    };
    const auto loose = static_cast<std::int32_t>(entity());
    const struct {
        const char* what;
        persistent_object* link;
        std::vector<std::int32_t> principal;
        std::uint32_t flags;
        bool check;
        bool found;
    } cases[] = {
        {"a sheet, unchecked", on_sheet, {h(other_single)}, BODY_RECORD_PAIRED, false, true},
        {"a sheet, principal entities without owner",
         on_sheet,
         {loose},
         BODY_RECORD_PAIRED,
         true,
         true},
        {"a solid", on_solid, {}, BODY_RECORD_PAIRED, false, false},
        {"not paired", on_sheet, {}, BODY_RECORD_BOUNDARY_ONLY, false, false},
        {"a one-ended owner", on_sheet, {loose, h(other_single)}, BODY_RECORD_PAIRED, true, false},
        {"a two-ended link without ends", on_sheet, {h(endless)}, BODY_RECORD_PAIRED, true, false},
    };
    for (const auto& c : cases) {
        six_list_record lists;
        kernel_lists_create6(&lists);
        add_list(lists.lists[SIX_LIST_BOUNDARY_12], {h(c.link)});
        add_list(lists.lists[SIX_LIST_PRINCIPAL], c.principal);
        const auto flags = static_cast<std::int32_t>(c.flags);
        ASSERT_EQ(kernel_list_ints_add_checked(lists.lists[SIX_LIST_FLAGS], 0, 1, &flags), 0);
        persistent_object* link = nullptr;
        kernel_tag body = -1;
        EXPECT_EQ(body_entity_pair_find(&lists, c.check, &link, &body), c.found) << c.what;
        EXPECT_EQ(link, c.link) << c.what;
        if (c.found) {
            EXPECT_EQ(body, sheet) << c.what;
        }
        kernel_list_record_free(&lists);
    }
}

}  // namespace

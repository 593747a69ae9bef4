// Body records carried as six-list entries on the real store, entity database and kernel lists:
// a record goes into the lists and comes back with its principal entities, pairs, flag word and
// boundary entities ordered by owner; the entry a body takes its pairs from by mode, rule and
// flags; a record from a boundary list alone; and the relation bytes of a chain of real lines.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/features/six_lists.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"

namespace {

using ints = std::vector<std::int32_t>;

// Each test gets a fresh fixture with one six_list_record, which TearDown frees together with the
// entry lists inside it. Lists made through list_of are not part of that record. The helpers read
// blocks and kernel lists back as plain vectors, so that an expectation can compare whole contents
// at once.
class SixListBodies : public nodes_test::CurrentContainer {
protected:
    // The kernel lists go first and the base fixture is taken down after them, the reverse of the
    // order of setup.
    void TearDown() override {
        kernel_list_record_free(&lists_);
        nodes_test::CurrentContainer::TearDown();
    }
    entity_tag entity() { return entitydb_test::make(container_, CLASS_LINE.value); }
    // A block with a count of zero or less gives an empty vector before its elements are touched,
    // so an empty result does not tell a missing block from one of length zero.
    static ints words(persistent_object* record, std::int32_t word) {
        const persistent_object* block = object_ref(record, word);
        const std::int32_t count = value_block_count(block);
        if (count <= 0) return {};
        const std::uint32_t* elements = value_block_elements(block);
        return ints(elements, elements + count);
    }
    static std::vector<double> values(persistent_object* record) {
        const persistent_object* block = object_ref(record, BODY_RECORD_PAIR_VALUES);
        const std::int32_t count = value_block_count(block);
        if (count <= 0) return {};
        return std::vector<double>(value_block_doubles(block), value_block_doubles(block) + count);
    }
    // List 0 stands for no list and gives an empty vector without a kernel call. Otherwise the
    // read covers positions 1 to count and is skipped for an empty list.
    static ints items(std::int32_t list) {
        std::int32_t count = 0;
        if (list == 0) return {};
        EXPECT_EQ(kernel_list_length_checked(list, &count), 0);
        ints found(static_cast<std::size_t>(count));
        if (count > 0) {
            EXPECT_EQ(kernel_list_ints_get_checked(list, 1, count, found.data()), 0);
        }
        return found;
    }
    // The returned tag can itself be an item of another list, which is how the tests nest entries:
    // list_of({list_of({10, 1}), list_of({20, 1})}) is a pairs list for two bodies.
    static std::int32_t list_of(const ints& values) {
        std::int32_t list = 0;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &list), 0);
        if (!values.empty()) {
            EXPECT_EQ(kernel_list_ints_add_checked(
                          list, 0, static_cast<std::int32_t>(values.size()), values.data()),
                      0);
        }
        return list;
    }
    // A record of principal entities, pairs (position and value) and boundary entities.
    static persistent_object* body(const ints& principal, const ints& positions,
                                   const std::vector<double>& pair_values, const ints& boundary,
                                   std::uint32_t flags) {
        // Positions and values arrive as separate vectors and are stored in separate blocks,
        // matched by index. The principal flags word is not set here, because only
        // body_record_from_lists works it out.
        persistent_object* made = object_create(body_record_class());
        const auto as_words = [](const ints& v) {
            return std::vector<std::uint32_t>(v.begin(), v.end());
        };
        object_ref_set(made, BODY_RECORD_PRINCIPAL, block_of(as_words(principal)));
        object_ref_set(made, BODY_RECORD_PAIR_POSITIONS, block_of(as_words(positions)));
        // The values need a block of the double class, since block_of takes 32-bit words. The
        // block is made even when there are no pairs, with length zero.
        persistent_object* doubles =
            value_block_create(double_block_class, static_cast<std::int32_t>(pair_values.size()));
        for (std::size_t j = 0; j < pair_values.size(); ++j)
            value_block_doubles(doubles)[j] = pair_values[j];
        object_ref_set(made, BODY_RECORD_PAIR_VALUES, doubles);
        object_ref_set(made, BODY_RECORD_BOUNDARY, block_of(as_words(boundary)));
        object_word_set(made, BODY_RECORD_FLAGS, flags);
        return made;
    }
    // Entries count from 1 while the vector counts from 0. Using at() makes a missing entry throw
    // and fail the test instead of reading past the end.
    std::int32_t entry(std::int32_t slot, std::int32_t k) {
        return items(lists_.lists[slot]).at(k - 1);
    }
    // Passes the lists in slot order, so the three boundary lists arrive as l3, l4 and l5. The
    // default rule 0 and mode 1 make pairs_entry take entry k itself.
    persistent_object* back(std::int32_t k, std::int32_t rule = 0, std::int32_t mode = 1) {
        const auto& l = lists_.lists;
        return body_record_from_lists(l[0], l[1], l[2], l[3], l[4], l[5], rule, mode, nullptr,
                                      TOLERANCE, k);
    }
    // Only the building of relations uses the tolerance, so it has no effect on records whose
    // flags lack BODY_FLAGS_RELATIONS_KEPT.
    static constexpr double TOLERANCE = 1e-6;
    six_list_record lists_;
};

TEST_F(SixListBodies, ABodyRecordGoesIntoTheListsAndComesBackWhole) {
    const auto a = static_cast<std::int32_t>(entity());
    const auto b = static_cast<std::int32_t>(entity());
    const auto loose = static_cast<std::int32_t>(entity());
    // The three boundary entities differ in their owner: a node's own handle, an entity made
    // without an owner, and a link's handle. Each must land in a different boundary list.
    const auto by_node = static_cast<std::int32_t>(object_to_handle(new_node()));
    const auto by_link =
        static_cast<std::int32_t>(object_to_handle(model_item_create(link_one_ended_class())));
    const std::uint32_t flags = 0x400;
    // A position is kept as a 16-bit value; either zero is zero.
    persistent_object* first =
        body({a, b}, {1, 0x10002}, {-0.0, 2.5}, {by_node, loose, by_link}, flags);
    // The second body has no pairs and only one boundary entity, which shows that empty parts
    // still take up an entry and body 2 stays at position 2 in the lists.
    persistent_object* second = body({b}, {}, {}, {loose}, 0);
    kernel_lists_create6(&lists_);
    body_record_to_lists(first, &lists_);
    body_record_to_lists(second, &lists_);
    body_record_to_lists(nullptr, &lists_);

    EXPECT_EQ(items(entry(SIX_LIST_PRINCIPAL, 1)), (ints{a, b}));
    // Items alternate position and mark. 0x10002 cut to 16 bits is 2; -0.0 compares equal to zero
    // and gives mark 0, while 2.5 gives mark 1.
    EXPECT_EQ(items(entry(SIX_LIST_PAIRS, 1)), (ints{1, 0, 2, 1}));
    EXPECT_EQ(entry(SIX_LIST_FLAGS, 1), static_cast<std::int32_t>(flags));
    EXPECT_EQ(items(entry(SIX_LIST_BOUNDARY_12, 1)), (ints{by_link}));
    EXPECT_EQ(items(entry(SIX_LIST_BOUNDARY_7, 1)), (ints{loose}));
    EXPECT_EQ(items(entry(SIX_LIST_BOUNDARY_6, 1)), (ints{by_node}));
    // Three calls were made but the null record must add nothing, so two flag words remain.
    EXPECT_EQ(items(lists_.lists[SIX_LIST_FLAGS]).size(), 2u);

    persistent_object* again = back(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(words(again, BODY_RECORD_PRINCIPAL), (ints{a, b}));
    EXPECT_TRUE(words(again, BODY_RECORD_PRINCIPAL_FLAGS).empty());
    EXPECT_EQ(words(again, BODY_RECORD_PAIR_POSITIONS), (ints{1, 2}));
    // The lists keep just whether a value was non-zero, so 2.5 does not return as itself but as
    // BODY_PAIR_SET.
    EXPECT_EQ(values(again), (std::vector<double>{0.0, BODY_PAIR_SET}));
    // The order is that of the boundary lists, not the order given to body(), where the node came
    // first and the link last.
    EXPECT_EQ(words(again, BODY_RECORD_BOUNDARY), (ints{by_link, loose, by_node}));
    EXPECT_EQ(object_word(again, BODY_RECORD_FLAGS), flags);

    persistent_object* other = back(2);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(words(other, BODY_RECORD_PRINCIPAL), (ints{b}));
    EXPECT_TRUE(words(other, BODY_RECORD_PAIR_POSITIONS).empty());
    EXPECT_EQ(words(other, BODY_RECORD_BOUNDARY), (ints{loose}));
}

TEST_F(SixListBodies, ABodyTakesItsPairsFromTheEntryItsModeAndRuleChoose) {
    const auto a = static_cast<std::int32_t>(entity());
    struct pairs_case {
        std::uint32_t flags;
        std::int32_t rule, mode, k;
        ints positions;  // the entry taken holds position 10 times its number
    };
    const std::uint32_t sub = BODY_FLAGS_SUBLIST_PAIRS;
    // Every row asks for k = 2, so the first entry (10), entry k (20) and no entry (empty) give
    // three different answers.
    const std::vector<pairs_case> cases = {
        {0, 0, 1, 2, {20}},    // a plain mode: entry k
        {sub, 0, 4, 2, {10}},  // kind 4 with a sub-list: the first entry
        {0, 6, 4, 2, {20}},    // kind 4 without one: entry k under rule 6
        {0, 0, 4, 2, {}},      // ... and none under another rule
        {sub, 0, 2, 2, {20}},  // kind 2 without kept relations is plain: entry k
    };
    for (const pairs_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags " << c.flags << " rule " << c.rule << " mode " << c.mode);
        const std::int32_t principal = list_of({a});
        // Both bodies share one principal list, which leaves the pairs entry as the only thing
        // that can differ between them.
        const std::int32_t l0 = list_of({principal, principal});
        const std::int32_t l1 = list_of({list_of({10, 1}), list_of({20, 1})});
        const std::int32_t l2 =
            list_of({static_cast<std::int32_t>(c.flags), static_cast<std::int32_t>(c.flags)});
        persistent_object* made =
            body_record_from_lists(l0, l1, l2, 0, 0, 0, c.rule, c.mode, nullptr, TOLERANCE, c.k);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(words(made, BODY_RECORD_PAIR_POSITIONS), c.positions);
        EXPECT_EQ(object_word(made, BODY_RECORD_FLAGS), c.flags);
    }
}

TEST_F(SixListBodies, KeptRelationsMarkTheCurvesRunningAgainstTheChain) {
    // Three lines end to end, the middle one drawn backwards; then the last entry's pairs.
    std::vector<double> p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{2, 1, 0};
    // The chain runs p0, p1, p2, p3. The middle line starts at p2 and ends at p1, so it is the
    // only one that runs against it.
    entity_tag made[3] = {};
    line_entity_create(p0.data(), p1.data(), &made[0]);
    line_entity_create(p2.data(), p1.data(), &made[1]);
    line_entity_create(p2.data(), p3.data(), &made[2]);
    const ints chain{static_cast<std::int32_t>(made[0]), static_cast<std::int32_t>(made[1]),
                     static_cast<std::int32_t>(made[2])};
    // Kept relations put the body in the first role, and the sub-list flag then lets mode 2 share
    // pairs instead of using entry k.
    const auto flags =
        static_cast<std::int32_t>(BODY_FLAGS_RELATIONS_KEPT | BODY_FLAGS_SUBLIST_PAIRS);
    const std::int32_t l0 = list_of({list_of(chain), list_of(chain)});
    // Three pairs entries for two bodies keep the candidates apart: body 2 must get position 3
    // from the last entry, where entry k would give 2.
    const std::int32_t l1 = list_of({list_of({1, 0}), list_of({2, 1}), list_of({3, 1})});
    const std::int32_t l2 = list_of({flags, flags});
    persistent_object* record =
        body_record_from_lists(l0, l1, l2, 0, 0, 0, 0, 2, nullptr, TOLERANCE, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(words(record, BODY_RECORD_PRINCIPAL), chain);
    // A relation of 1 is stored as 0 and any other as 1, so the single 1 marks the reversed middle
    // line.
    EXPECT_EQ(words(record, BODY_RECORD_PRINCIPAL_FLAGS), (ints{0, 1, 0}));
    EXPECT_EQ(words(record, BODY_RECORD_PAIR_POSITIONS), (ints{3}));
}

TEST_F(SixListBodies, WithoutPrincipalEntitiesTheFirstBoundaryEntityStandsForTheBody) {
    const auto a = static_cast<std::int32_t>(entity());
    const auto b = static_cast<std::int32_t>(entity());
    // Although k is 2 in the call below, the result must be a, the first item of the first entry;
    // b would mean that k had been used.
    const std::int32_t l3 = list_of({list_of({a, b}), list_of({b})});
    persistent_object* record =
        body_record_from_lists(0, 0, 0, l3, 0, 0, 0, 1, nullptr, TOLERANCE, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(words(record, BODY_RECORD_BOUNDARY), (ints{a}));
    EXPECT_TRUE(words(record, BODY_RECORD_PRINCIPAL).empty());
    EXPECT_EQ(object_word(record, BODY_RECORD_FLAGS), BODY_FLAGS_BOUNDARY_ONLY);
    EXPECT_EQ(body_record_from_lists(0, 0, 0, 0, 0, 0, 0, 1, nullptr, TOLERANCE, 1), nullptr);
    // An l0 that exists but is empty gives no record, even with boundary entities in l3. Only l0
    // equal to 0 selects the boundary-only form.
    EXPECT_EQ(body_record_from_lists(list_of({}), 0, 0, l3, 0, 0, 0, 1, nullptr, TOLERANCE, 1),
              nullptr);
    // An empty principal entry gives empty principal words and no pairs.
    persistent_object* empty = body_record_from_lists(
        list_of({list_of({})}), list_of({list_of({})}), 0, 0, 0, 0, 0, 1, nullptr, TOLERANCE, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(words(empty, BODY_RECORD_PRINCIPAL).empty());
    EXPECT_TRUE(words(empty, BODY_RECORD_PRINCIPAL_FLAGS).empty());
    EXPECT_TRUE(words(empty, BODY_RECORD_PAIR_POSITIONS).empty());
}

}  // namespace

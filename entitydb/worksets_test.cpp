// Working sets: members in insertion order with accumulating flag bits, walks that survive the
// removal of the member just returned, the occurrence rule of set 1, the refusals with their
// codes, clearing, and every change rolled back with the store's marks.
#include "entitydb/worksets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "occurrence/occurrence_testing.h"

using entitydb_test::raised;

namespace {

// Tags of plain entities: far above the handles the store gives the occurrences made here.
constexpr entity_tag PLAIN = 5000;

// Starting the walk moves the current set's one cursor, so calling this inside another walk of the
// same set would disturb that walk. Tag 0 can end the loop because no member may carry it: the
// adding routines refuse it.
std::vector<entity_tag> walk() {
    std::vector<entity_tag> tags;
    set_walk_start();
    for (entity_tag tag = set_next(); tag != 0; tag = set_next()) tags.push_back(tag);
    return tags;
}

// The count goes by class, not by set, so 0 means that no set holds a member object any more.
// set_member_count, by contrast, answers for the current set only.
std::int32_t live_members() {
    return entitydb_test::live_of(set_member_class());
}

class WorkingSets : public testing::Test {
protected:
    // The order matters: the sets are objects of the store, so the store must exist before
    // working_sets_create. That routine raises when the sets exist already, so each test must
    // begin with a store that has none.
    void SetUp() override {
        mem_messages_register();
        store_init_once();
        working_sets_create();
    }
    // An object of an occurrence class with its handle.
    static entity_tag occurrence() {
        // The class is defined and bound only while the role is unbound; later calls reuse it and
        // just create another object, so each call gives a separate occurrence.
        if (light_proxy_class() == CLASS_NONE)
            occurrence_class_bind(occurrence_role::light_proxy,
                                  class_define("test_proxy", CLASS_NONE, 2));
        return object_to_handle(object_create(light_proxy_class()));
    }
    // Goes through set_member_add, so the members get flag bit 0, unlike members made through the
    // user word or set_member_get_or_add.
    static void fill(const std::vector<entity_tag>& tags) {
        for (entity_tag tag : tags) set_member_add(tag);
    }
};

TEST_F(WorkingSets, MembersKeepInsertionOrderAndFlagBitsAccumulate) {
    set_begin();
    fill({PLAIN + 3, PLAIN + 1, PLAIN + 2});
    set_member_add_bit(PLAIN + 1, 5);
    // Bit 31 is the highest bit allowed and the sign bit of a 32-bit word, hence the unsigned
    // shifts in the expectation below.
    set_member_add_bit(PLAIN + 1, 31);
    set_member_add(PLAIN + 3);  // a second add of the same tag
    EXPECT_EQ(set_member_count(), 3);
    EXPECT_EQ(walk(), (std::vector<entity_tag>{PLAIN + 3, PLAIN + 1, PLAIN + 2}));
    const persistent_object* member = set_member_lookup(PLAIN + 1);
    ASSERT_NE(member, nullptr);
    // Bit 0 comes from fill, bits 5 and 31 from the two later adds: 1 + 32 + 2147483648 =
    // 2147483681. Adding a bit must keep the bits already there.
    EXPECT_EQ(object_word(member, MEMBER_WORD_FLAGS), 1u | (1u << 5) | (1u << 31));
    EXPECT_EQ(set_member_flag_test(PLAIN + 1, 5), 1);
    EXPECT_EQ(set_member_flag_test(PLAIN + 1, 4), 0);
    EXPECT_EQ(set_member_flag0_test(PLAIN + 2), 1);
    EXPECT_EQ(set_member_flag_test(PLAIN + 9, 0), 0);  // no member
    EXPECT_EQ(set_member_user_word(PLAIN + 2), 0);
    EXPECT_EQ(set_member_user_word_set(PLAIN + 2, -17), -17);
    EXPECT_EQ(set_member_user_word(PLAIN + 2), -17);
    // The user word of a tag without a member makes the member, at the end, with no flag bit.
    set_member_user_word_set(PLAIN + 8, 4);
    EXPECT_EQ(walk().back(), PLAIN + 8);
    // Being a member and having bit 0 are separate things: this tag is found by the walk although
    // its plain membership bit is clear.
    EXPECT_EQ(set_member_flag0_test(PLAIN + 8), 0);
    // A bit added to a tag without a member makes none.
    set_member_bit_add(PLAIN + 9, 3);
    EXPECT_EQ(set_member_find(PLAIN + 9), 0);
    set_member_bit_add(PLAIN + 8, 3);
    EXPECT_EQ(set_member_flag_test(PLAIN + 8, 3), 1);
}

// Each case removes one tag at a chosen point of a walk, then compares what that walk returned
// with what a fresh walk finds. Removing b just after it was returned steps the cursor back to a,
// whose next member is now c, so the walk still gives a, b, c, d while a, c, d remain.
TEST_F(WorkingSets, WalkSurvivesRemovalOfTheTagItJustReturned) {
    struct Case {
        std::vector<entity_tag> members;
        entity_tag remove_after;  // removed as soon as the walk returns it
        entity_tag removed;       // the tag removed then (the returned one or another)
        std::vector<entity_tag> walked;
        std::vector<entity_tag> left;
    };
    const entity_tag a = PLAIN + 1, b = PLAIN + 2, c = PLAIN + 3, d = PLAIN + 4;
    const Case cases[] = {
        {{a, b, c, d}, a, a, {a, b, c, d}, {b, c, d}},  // the first
        {{a, b, c, d}, b, b, {a, b, c, d}, {a, c, d}},  // one in the middle
        {{a, b, c, d}, d, d, {a, b, c, d}, {a, b, c}},  // the last
        {{a}, a, a, {a}, {}},                           // the only one
        {{a, b, c, d}, b, c, {a, b, d}, {a, b, d}},     // the one after it: skipped
        {{a, b, c, d}, c, a, {a, b, c, d}, {b, c, d}},  // one behind the walk
    };
    for (const Case& k : cases) {
        // set_restart serves both the first case, where the set is inactive, and the later ones,
        // where it is still active and set_begin would raise.
        set_restart();
        fill(k.members);
        std::vector<entity_tag> walked;
        set_walk_start();
        for (entity_tag tag = set_next(); tag != 0; tag = set_next()) {
            walked.push_back(tag);
            // The removal happens before the next set_next, while the cursor still stands on the
            // tag just returned. In the fifth case the cursor stands on b when c goes, so the walk
            // continues with d and c is not seen.
            if (tag == k.remove_after) set_remove(k.removed);
        }
        EXPECT_EQ(walked, k.walked) << "removing " << k.removed;
        EXPECT_EQ(walk(), k.left) << "removing " << k.removed;
        EXPECT_EQ(set_member_count(), static_cast<std::int32_t>(k.left.size()));
        EXPECT_EQ(set_member_find(k.removed), 0);
    }
}

TEST_F(WorkingSets, EachMayRemoveEveryTagItIsGiven) {
    set_begin();
    fill({PLAIN + 1, PLAIN + 2, PLAIN + 3});
    // set_each takes a plain function pointer, so the lambda cannot capture; the vector is static
    // to be reachable from it. It outlives the test body, hence the clear.
    static std::vector<entity_tag> seen;
    seen.clear();
    EXPECT_EQ(set_each([](entity_tag* tag) {
                  seen.push_back(*tag);
                  set_remove(*tag);
              }),
              0);
    EXPECT_EQ(seen, (std::vector<entity_tag>{PLAIN + 1, PLAIN + 2, PLAIN + 3}));
    EXPECT_EQ(set_member_count(), 0);
    EXPECT_EQ(live_members(), 0);
    // The cursor was on a removed member at each step, so it must not be left pointing at one:
    // with the set empty, a further step answers 0.
    EXPECT_EQ(set_next(), 0u);
    // The emptied set takes members again, in order.
    fill({PLAIN + 7, PLAIN + 6});
    EXPECT_EQ(walk(), (std::vector<entity_tag>{PLAIN + 7, PLAIN + 6}));
}

TEST_F(WorkingSets, SetOneTakesOccurrencesOnlyThroughTheirOwnRoutine) {
    struct Case {
        std::int32_t set;
        bool occurrence;
        const char* how;  // "add", "bit 2", "proxy"
        message_code code;
    };
    const Case cases[] = {
        {1, true, "add", WORKING_SET_OCCURRENCE},
        {1, true, "proxy", 0},
        {1, true, "bit 2", 0},
        {1, false, "add", 0},
        {1, false, "proxy", WORKING_SET_OCCURRENCE},
        {0, true, "add", 0},
        {0, false, "add", 0},
        {0, true, "proxy", WORKING_SET_NOT_SET_1},
        {2, true, "proxy", WORKING_SET_NOT_SET_1},
    };
    // The sets stay active from one case to the next, so each case selects its set and restarts it
    // to begin empty. A code of 0 stands for a call that raised nothing.
    for (const Case& k : cases) {
        set_select(k.set);
        set_restart();
        const entity_tag tag = k.occurrence ? occurrence() : PLAIN + 1;
        const std::string how = k.how;
        const message_code code = raised([&] {
            if (how == "add") set_member_add(tag);
            if (how == "bit 2") set_member_add_bit(tag, 2);
            if (how == "proxy") set_member_add_proxy(tag);
        });
        const std::string what = "set " + std::to_string(k.set) + ", " + how +
                                 (k.occurrence ? " of an occurrence" : " of an entity");
        EXPECT_EQ(code, k.code) << what;
        // A refused add must leave no member behind, so the tag is found exactly when no error was
        // expected.
        EXPECT_EQ(set_member_find(tag), k.code == 0 ? 1 : 0) << what;
    }
    // An occurrence that entered set 1 as one takes further bits, but not bit 0 by the
    // ordinary routine.
    set_select(1);
    set_restart();
    const entity_tag tag = occurrence();
    set_member_add_proxy(tag);
    set_member_bit_add(tag, 4);
    EXPECT_EQ(set_member_flag_test(tag, 4), 1);
    // The member exists, so the refusal comes from the bit: in set 1 bit 0 of an occurrence is
    // reserved for set_member_add_proxy, while bit 4 was accepted above.
    EXPECT_EQ(raised([&] { set_member_bit_add(tag, 0); }), WORKING_SET_OCCURRENCE);
}

TEST_F(WorkingSets, RefusalsCarryTheirCodes) {
    set_begin();
    set_member_add(PLAIN + 1);
    struct Case {
        const char* what;
        std::function<void()> call;
        message_code code;
    };
    const Case cases[] = {
        {"store made again", [] { working_sets_create(); }, WORKING_SETS_EXIST},
        {"set 3 selected", [] { set_select(3); }, WORKING_SET_BAD_NUMBER},
        {"set -1 selected", [] { set_select(-1); }, WORKING_SET_BAD_NUMBER},
        {"tag 0 added", [] { set_member_add(0); }, WORKING_SET_NULL_TAG},
        {"tag 0 with a bit", [] { set_member_add_bit(0, 3); }, WORKING_SET_NULL_TAG},
        {"tag 0 obtained", [] { set_member_get_or_add(0); }, WORKING_SET_NULL_TAG},
        {"tag 0 with a user word", [] { set_member_user_word_set(0, 1); }, WORKING_SET_NULL_TAG},
        {"tag 0 as an occurrence", [] { set_member_add_proxy(0); }, WORKING_SET_NULL_TAG},
        {"bit 32 tested", [] { set_member_flag_test(PLAIN + 1, 32); }, WORKING_SET_BAD_BIT},
        {"bit -1 tested", [] { set_member_flag_test(PLAIN + 1, -1); }, WORKING_SET_BAD_BIT},
        {"bit 32 added", [] { set_member_add_bit(PLAIN + 1, 32); }, WORKING_SET_BAD_BIT},
        {"bit 32 set", [] { set_member_bit_set(PLAIN + 1, 32); }, WORKING_SET_BAD_BIT},
        {"bit 32 to a member", [] { set_member_bit_add(PLAIN + 1, 32); }, WORKING_SET_BAD_BIT},
        {"bit 32 to no member", [] { set_member_bit_add(PLAIN + 2, 32); }, WORKING_SET_BAD_BIT},
    };
    // The last row has no member for its tag and still raises, so the bit's range is checked even
    // where a valid bit would be ignored silently.
    for (const Case& k : cases) EXPECT_EQ(raised(k.call), k.code) << k.what;
    // PLAIN + 1 is still the only member: none of the refused calls added or removed one.
    EXPECT_EQ(walk(), std::vector<entity_tag>{PLAIN + 1});
    EXPECT_EQ(set_select(2), 0);  // the refused selections changed nothing
}

TEST_F(WorkingSets, BeginningAnActiveSetClearsItAndRaises) {
    set_select(2);
    set_begin();
    fill({PLAIN + 1, PLAIN + 2});
    // The refused call has already cleared the set, leaving it inactive and its members freed.
    // That is why the same call succeeds when repeated below.
    EXPECT_EQ(raised([] { set_begin(); }), WORKING_SET_ACTIVE);
    EXPECT_EQ(set_current_active(), 0);
    EXPECT_EQ(live_members(), 0);
    EXPECT_NE(set_begin(), nullptr);
    EXPECT_EQ(set_current_active(), 1);
    EXPECT_EQ(set_member_count(), 0);
    EXPECT_EQ(set_is_active(2), 1);
    EXPECT_EQ(set_is_active(0), 0);
}

TEST_F(WorkingSets, SetsAreIndependentAndClearAllLeavesSetZeroCurrent) {
    for (std::int32_t number = 0; number < WORKING_SET_COUNT; ++number) {
        set_select(number);
        set_begin();
        // Gives each set a tag of its own: 5001 in set 0, 5011 in set 1 and 5021 in set 2.
        fill({PLAIN + 10 * static_cast<entity_tag>(number) + 1});
    }
    set_select(1);
    EXPECT_EQ(walk(), std::vector<entity_tag>{PLAIN + 11});
    EXPECT_EQ(set_member_find(PLAIN + 1), 0);
    set_select(0);
    set_clear();
    EXPECT_EQ(set_is_active(0), 0);
    EXPECT_EQ(set_is_active(2), 1);
    // Set 2 is made current so that finding set 0 current afterwards shows a change made by
    // sets_clear_all.
    set_select(2);
    sets_clear_all();
    for (std::int32_t number = 0; number < WORKING_SET_COUNT; ++number)
        EXPECT_EQ(set_is_active(number), 0) << number;
    // set_select answers the number that was current before, so this both checks for 0 and moves
    // to set 1, the inactive set on which set_clear is refused below.
    EXPECT_EQ(set_select(1), 0);  // set 0 was current
    EXPECT_EQ(live_members(), 0);
    EXPECT_EQ(raised([] { set_clear(); }), GENERIC_ERROR_CODE);  // not active
}

TEST_F(WorkingSets, InactiveSetAnswersEmptyAndRefusesAdditions) {
    EXPECT_EQ(set_current_active(), 0);
    EXPECT_EQ(set_member_find(PLAIN + 1), 0);
    EXPECT_EQ(set_member_count(), 0);
    EXPECT_EQ(set_member_lookup(PLAIN + 1), nullptr);
    EXPECT_EQ(set_member_user_word(PLAIN + 1), 0);
    EXPECT_EQ(set_member_flag_test(PLAIN + 1, 0), 0);
    // Removing from an inactive set and starting a walk on it pass silently; only the additions
    // below raise.
    set_remove(PLAIN + 1);
    set_walk_start();
    EXPECT_EQ(set_next(), 0u);
    EXPECT_EQ(raised([] { set_member_add(PLAIN + 1); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([] { set_member_user_word_set(PLAIN + 1, 3); }), GENERIC_ERROR_CODE);
}

// Does without the fixture because its SetUp would create the sets. Here the store exists but
// holds none: beginning raises, while clearing and the queries pass quietly.
TEST(WorkingSetsWithoutStore, BeginRaisesAndQueriesAnswerNothing) {
    mem_messages_register();
    store_init_once();
    EXPECT_EQ(raised([] { set_begin(); }), WORKING_SETS_MISSING);
    EXPECT_EQ(raised([] { set_begin_1(); }), WORKING_SETS_MISSING);
    sets_clear_all();
    EXPECT_EQ(set_is_active(0), 0);
    EXPECT_EQ(set_member_find(PLAIN), 0);
    EXPECT_EQ(set_next(), 0u);
    EXPECT_EQ(working_sets_store(), nullptr);
}

TEST_F(WorkingSets, EveryChangeRollsBackWithTheStoresMark) {
    set_begin();
    fill({PLAIN + 1, PLAIN + 2, PLAIN + 3});
    // The mark and the dump must be taken at the same state, before the first change, for the
    // comparison after the rollback to hold.
    const std::uint32_t mark = store_mark_take();
    const std::string before = store_dump();
    set_remove(PLAIN + 2);
    set_member_add_bit(PLAIN + 1, 9);
    set_member_user_word_set(PLAIN + 3, 12);
    fill({PLAIN + 4});
    // The cursor is a stored word of the set, so even a step of a walk is a change that the
    // rollback must undo.
    set_walk_start();
    set_next();
    set_select(1);
    set_begin();
    fill({PLAIN + 5});
    set_select(0);
    set_clear();
    // Guards the comparison below: if the dump did not show the changes, equality after the
    // rollback would prove nothing.
    ASSERT_NE(store_dump(), before);
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(set_is_active(1), 0);
    // Comes after the dump comparison because walking moves the cursor and so alters the store
    // again.
    EXPECT_EQ(walk(), (std::vector<entity_tag>{PLAIN + 1, PLAIN + 2, PLAIN + 3}));
    EXPECT_EQ(set_member_flag_test(PLAIN + 1, 9), 0);
    // Rolling back does not use up the mark; it is still there to be released.
    ASSERT_EQ(store_mark_release(mark), 0);
}

TEST_F(WorkingSets, ByAddressFormsReadAndWriteThroughTheirArguments) {
    set_select(1);
    set_begin_1_ba();
    EXPECT_EQ(set_is_active(1), 1);
    const entity_tag a = PLAIN + 1, b = PLAIN + 2;
    const std::int32_t bit = 6, word = 44;
    set_member_add_wrap(&a);
    set_member_add_bit_ba(&b, &bit);
    EXPECT_EQ(set_member_count_ba(), 2);
    EXPECT_EQ(set_member_find_ba(&b), 1);
    EXPECT_EQ(set_member_flag_test_ba(&b, &bit), 1);
    EXPECT_EQ(set_member_user_word_set_ba(&a, &word), word);
    std::int32_t word_out = 0;
    EXPECT_EQ(set_member_user_word_ba(&a, &word_out), word);
    EXPECT_EQ(word_out, word);
    set_walk_start_ba();
    entity_tag tag_out = 0;
    EXPECT_EQ(set_next_ba(&tag_out), a);
    EXPECT_EQ(tag_out, a);
    // set_next_b continues from where set_next_ba stopped: both step the same cursor.
    EXPECT_EQ(set_next_b(), b);
    EXPECT_EQ(set_next_ba(&tag_out), 0u);
    EXPECT_EQ(tag_out, 0u);
    set_remove_ba(&a);
    EXPECT_EQ(set_member_find_ba(&a), 0);
    set_restart_ba();
    EXPECT_EQ(set_member_count_ba(), 0);
    set_clear_ba();
    sets_clear_all_ba();
    EXPECT_EQ(set_is_active(1), 0);
}

TEST_F(WorkingSets, BlockListFreeReleasesEveryBlock) {
    std::int32_t size = 0;
    mem_list_head* lists = nullptr;
    std::int32_t lists_size = 0;
    const pool_record* pool = mem_pool_record_get(0, &size, &lists, &lists_size);
    // The test compares differences from this starting value, since the pool may have counted
    // frees before. The record is read again through the pointer after each step.
    const std::int64_t frees = pool->frees;
    // The array itself comes from the pooled heap because block_list_free releases it along with
    // the blocks it lists.
    auto** array = static_cast<void**>(mem_alloc(3 * static_cast<std::int32_t>(sizeof(void*))));
    for (int at = 0; at < 3; ++at) array[at] = mem_alloc(16);
    block_list_free(3, array);
    // Three blocks and the array that held them make 4 frees.
    EXPECT_EQ(pool->frees - frees, 4);
    block_list_free(0, static_cast<void**>(mem_alloc(8)));
    block_free(mem_alloc(8));
    // With a count of 0 only the array is released, and block_free adds one more: 4 + 1 + 1 = 6.
    EXPECT_EQ(pool->frees - frees, 6);
}

}  // namespace

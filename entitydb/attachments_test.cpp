// Attachments: repeated tag words, removal down to the bucket, the list window, walks, growth at
// eight addresses per chain that keeps every attachment, the verification against planted
// damage and against freed handles, the statistics, refusals that change nothing, and every
// change rolled back with the store's marks.
#include "entitydb/attachments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles_inner.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"

using entitydb_test::raised;

namespace {

// The tag words of an address, newest first.
std::vector<std::uint32_t> tags_of(std::uint32_t address) {
    std::int32_t total = 0;
    // A limit of 0 gives an empty window, so this first call writes no tag word and may pass null;
    // it only fetches the node count that sizes the vector for the second call.
    attachment_list(address, 0, 0, attachment_kind_0, nullptr, nullptr, &total);
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(total));
    attachment_list(address, total, 0, attachment_kind_0, tags.data(), nullptr, &total);
    return tags;
}

// The record is handed over uninitialised, so every figure the tests compare must be written by
// attachment_stats, also when there is no table.
attachment_stats_record stats() {
    attachment_stats_record record;
    attachment_stats(&record);
    return record;
}

// Distinct addresses spread over the chains (an odd multiplier is one to one modulo 2^32).
std::uint32_t spread(std::uint32_t k) {
    // The k + 1 keeps k = 0 from giving address 0. The odd multiplier also permutes the low 12
    // bits, so 32768 consecutive k put exactly eight addresses in each of 4096 chains.
    return (k + 1) * 2654435761u;
}

// There is no tear-down, and attachment_table_create returns a table that already exists, so
// nothing here empties it between tests. Tests that compare totals, such as 0 buckets at the
// start, count on beginning with an empty store.
class Attachments : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        attachment_table_create();
    }
};

TEST_F(Attachments, TableIsMadeOnceWithItsChainsAndTexts) {
    persistent_object* table = attachment_table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(attachment_table_create(), table);
    const attachment_stats_record s = stats();
    EXPECT_EQ(s.bucket_count, 4096);
    EXPECT_EQ(s.buckets, 0);
    EXPECT_EQ(attr_array_count(table, attachment_buckets_key()), 4096);
    // 4096 + 17 is 4113; AND with the mask 4095 drops the 4096 and leaves chain 17.
    EXPECT_EQ(attachment_hash(4096 + 17), 17u);
    for (message_code code : {ATTACHMENT_NOT_FOUND, ATTACHMENT_NO_TABLE, ATTACHMENT_NEGATIVE_SKIP,
                              ATTACHMENT_NEGATIVE_LIMIT})
        EXPECT_NE(message_text_for_code(code), nullptr) << code;
    // With quiet 0 a broken rule raises an error that names the values instead of answering 0,
    // which is why the tests use this form wherever the table should be sound.
    EXPECT_EQ(attachment_verify(0, 0), 1);
}

TEST_F(Attachments, SameTagWordTwiceGivesTwoNodesAndRemovalTakesTheNewest) {
    const std::uint32_t address = 70001;
    attachment_add(5, address);
    attachment_add(9, address);
    attachment_add(5, address);
    EXPECT_EQ(attachment_count_tag(5, address), 2);
    EXPECT_EQ(attachment_count(address), 3);
    EXPECT_EQ(tags_of(address), (std::vector<std::uint32_t>{5, 9, 5}));
    attachment_remove(5, address);
    EXPECT_EQ(tags_of(address), (std::vector<std::uint32_t>{9, 5}));
    EXPECT_EQ(attachment_has(5, address), 1);
    // The list is 9, 5 at this point, so the retag has to pass the head to reach its node and
    // gives 9, 6. Taking 9 away then leaves 6 alone.
    attachment_retag(5, 6, address);
    attachment_remove(9, address);  // a node behind the newest
    EXPECT_EQ(tags_of(address), std::vector<std::uint32_t>{6});
    EXPECT_EQ(attachment_has(5, address), 0);
    EXPECT_EQ(attachment_verify(0, 0), 1);
}

TEST_F(Attachments, RemovingTheLastAttachmentRemovesTheBucket) {
    // Three addresses in one chain, so that the removed bucket is the head, the middle or the
    // tail of its chain.
    const std::uint32_t first = 12, second = 12 + 4096, third = 12 + 2 * 4096;
    for (std::uint32_t removed : {first, second, third}) {
        for (std::uint32_t address : {first, second, third}) attachment_add(1, address);
        // The second node makes the removal take two steps: the bucket must outlive the first and
        // go with the second.
        attachment_add(2, removed);
        const std::int32_t buckets = stats().buckets;
        attachment_remove(1, removed);
        EXPECT_EQ(stats().buckets, buckets) << "a node is left";
        attachment_remove(2, removed);
        EXPECT_EQ(attachment_count(removed), 0);
        EXPECT_EQ(attachment_bucket_find(removed), nullptr);
        EXPECT_EQ(stats().buckets, buckets - 1);
        EXPECT_EQ(attachment_verify(0, 0), 1);
        // Clears the two addresses that are left, so that the next round builds the same chain
        // again from nothing.
        for (std::uint32_t address : {first, second, third})
            if (address != removed) attachment_remove(1, address);
        EXPECT_EQ(stats().buckets, 0);
    }
}

TEST_F(Attachments, ListWritesTheWindowBetweenSkipAndLimit) {
    const std::uint32_t address = 4242;
    for (std::uint32_t tag = 1; tag <= 5; ++tag) attachment_add(tag, address);  // 5 is newest
    struct Case {
        std::int32_t limit, skip;
        std::vector<std::uint32_t> written;
    };
    // The window is cut by both the limit and the node count: limit 9 with skip 3 covers nodes 3
    // and 4 of the five, tags 2 and 1. Limit 2 with skip 4 is empty, not an error.
    const Case cases[] = {
        {3, 1, {4, 3}}, {5, 0, {5, 4, 3, 2, 1}}, {9, 3, {2, 1}}, {0, 0, {}}, {2, 4, {}},
        {1, 0, {5}},
    };
    for (const Case& k : cases) {
        // The filler is a value no tag here has, and 12 words are more than any window writes, so
        // a write outside the window shows up in the comparison.
        std::vector<std::uint32_t> values(12, 0xEEEEu);
        std::int32_t total = -1;
        attachment_list(address, k.limit, k.skip, attachment_kind_1, values.data(), nullptr,
                        &total);
        EXPECT_EQ(total, 5);
        std::vector<std::uint32_t> expected = k.written;
        expected.resize(12, 0xEEEEu);  // nothing written past the window
        EXPECT_EQ(values, expected) << "limit " << k.limit << " skip " << k.skip;
    }
    // Starting from -1 shows that the total is written even when the address has no attachments;
    // null values are fine because no node is there to be written.
    std::int32_t total = -1;
    attachment_list(999, 3, 0, 0, nullptr, nullptr, &total);
    EXPECT_EQ(total, 0);
    std::uint32_t value = 0;
    EXPECT_EQ(raised([&] { attachment_list(address, -1, 0, 0, &value, nullptr, &total); }),
              ATTACHMENT_NEGATIVE_LIMIT);
    EXPECT_EQ(raised([&] { attachment_list(address, 1, -1, 0, &value, nullptr, &total); }),
              ATTACHMENT_NEGATIVE_SKIP);
    // With both arguments negative the error is the one for the limit, which fixes the order of
    // the two checks.
    EXPECT_EQ(raised([&] { attachment_list(address, -1, -1, 0, &value, nullptr, &total); }),
              ATTACHMENT_NEGATIVE_LIMIT);
}

TEST_F(Attachments, RefusedRemovalOrRetagChangesNothing) {
    attachment_add(3, 100);
    attachment_add(4, 100);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Address 4196 is 100 + 4096 and shares chain 100 with the address that does carry tag 3, so
    // the search must compare the address itself and not stop at the first bucket of the chain.
    // The move must fail before anything is attached to 200.
    const Case cases[] = {
        {"remove of a tag word not carried", [] { attachment_remove(8, 100); }},
        {"remove from an address without attachments", [] { attachment_remove(3, 101); }},
        {"retag of a tag word not carried", [] { attachment_retag(8, 9, 100); }},
        {"retag on an address without attachments", [] { attachment_retag(3, 9, 4196); }},
        {"move of a tag word not carried", [] { attachment_move(8, 100, 200); }},
    };
    for (const Case& k : cases) {
        // The dump covers the store and not just one address, so a change made before the error
        // was raised would show as well.
        const std::string before = store_dump();
        EXPECT_EQ(raised(k.call), ATTACHMENT_NOT_FOUND) << k.what;
        EXPECT_EQ(store_dump(), before) << k.what;
    }
}

TEST_F(Attachments, MoveTakesTheTagWordToTheOtherAddress) {
    attachment_add(3, 100);
    attachment_add(3, 100);
    attachment_move(3, 100, 200);
    EXPECT_EQ(attachment_count_tag(3, 100), 1);
    EXPECT_EQ(tags_of(200), std::vector<std::uint32_t>{3});
    // This takes the last node of 100, so its bucket must go too, while 200 now carries the same
    // tag word twice.
    attachment_move(3, 100, 200);
    EXPECT_EQ(attachment_bucket_find(100), nullptr);
    EXPECT_EQ(attachment_count_tag(3, 200), 2);
}

TEST_F(Attachments, WalksVisitNewestFirstAndChainsInBucketOrder) {
    // Addresses 7 and 7 + 4096 share chain 7; the later bucket heads it.
    attachment_add(1, 7);
    attachment_add(2, 7);
    attachment_add(1, 7);
    attachment_add(1, 7 + 4096);
    attachment_add(1, 3);
    attachment_add(2, 5);
    struct Seen {
        std::vector<std::uint32_t> values;
        std::vector<std::int32_t> kinds;
    } seen;
    // The lambdas capture nothing, as they must to convert to plain function pointers; what they
    // collect travels through the user pointer.
    attachment_each(
        7,
        [](std::uint32_t tag, std::int32_t kind, void* user) {
            static_cast<Seen*>(user)->values.push_back(tag);
            static_cast<Seen*>(user)->kinds.push_back(kind);
            // Each visited node is the newest with its tag word at that moment, so the removal
            // takes exactly that node. The third removal takes the bucket as well, in the middle
            // of the walk.
            attachment_remove(tag, 7);  // the walk goes on over the list as it began
        },
        &seen);
    EXPECT_EQ(seen.values, (std::vector<std::uint32_t>{1, 2, 1}));
    EXPECT_EQ(seen.kinds, (std::vector<std::int32_t>{1, 1, 1}));
    EXPECT_EQ(attachment_count(7), 0);
    // The walk removed the bucket of 7, so this makes a new one, which goes in front of 7 + 4096
    // in chain 7.
    attachment_add(1, 7);
    attachment_add(1, 7);
    seen = {};
    attachment_each_holder(
        1,
        [](std::uint32_t address, std::int32_t kind, void* user) {
            static_cast<Seen*>(user)->values.push_back(address);
            static_cast<Seen*>(user)->kinds.push_back(kind);
        },
        &seen);
    // Chain 3 comes first, then chain 7 with address 7 twice, once per node, and then 7 + 4096.
    // Address 5 carries only tag 2 and is left out.
    EXPECT_EQ(seen.values, (std::vector<std::uint32_t>{3, 7, 7, 7 + 4096}));
    EXPECT_EQ(seen.kinds, (std::vector<std::int32_t>{1, 1, 1, 1}));
}

TEST_F(Attachments, TheAddressThatReachesEightPerChainGrowsTheTableFirst) {
    const std::uint32_t limit = 8 * 4096;
    // Stops one short: 32767 addresses, each with one tag word, still fit the first 4096 chains.
    for (std::uint32_t k = 0; k + 1 < limit; ++k) attachment_add(k, spread(k));
    attachment_stats_record s = stats();
    EXPECT_EQ(s.bucket_count, 4096);
    EXPECT_EQ(s.grow_count, 0);
    // The 32768th address reaches eight per chain, and the growth by four gives 16384 chains.
    attachment_add(limit - 1, spread(limit - 1));
    s = stats();
    EXPECT_EQ(s.bucket_count, 16384);
    EXPECT_EQ(s.grow_count, 1);
    EXPECT_EQ(s.buckets, static_cast<std::int32_t>(limit));
    EXPECT_EQ(s.nodes, static_cast<std::int32_t>(limit));
    // The mask must grow with the chains: 16384 - 1 keeps the low 14 bits.
    EXPECT_EQ(attachment_hash(0xFFFFFFFFu), 16383u);
    EXPECT_EQ(attachment_verify(0, 0), 1);
    // Growth rehangs buckets under the new mask, so each address is looked up again; the assertion
    // stops at the first loss rather than reporting thousands.
    for (std::uint32_t k = 0; k < limit; ++k)
        ASSERT_EQ(tags_of(spread(k)), std::vector<std::uint32_t>{k}) << k;
    for (std::uint32_t k = 0; k < limit; k += 2) attachment_remove(k, spread(k));
    EXPECT_EQ(stats().buckets, static_cast<std::int32_t>(limit / 2));
    EXPECT_EQ(attachment_verify(0, 0), 1);
}

TEST_F(Attachments, VerificationFindsEachPlantedDamage) {
    // Chain 9 holds three addresses, 9 + 8192 with two tag words at its head; address 20 has
    // three tag words.
    for (std::uint32_t address : {9u, 9u + 4096, 9u + 8192}) attachment_add(1, address);
    attachment_add(2, 9 + 8192);
    for (std::uint32_t tag : {1u, 2u, 3u}) attachment_add(tag, 20);
    persistent_object* table = attachment_table();
    // A later bucket heads its chain, so chain 9 runs 9 + 8192, 9 + 4096, 9. The two assertions
    // below make sure of this, since the planted links depend on it.
    persistent_object* head = attachment_bucket_find(9 + 8192);
    persistent_object* middle = attachment_bucket_find(9 + 4096);
    persistent_object* tail = attachment_bucket_find(9);
    persistent_object* nodes20 = object_ref(attachment_bucket_find(20), BUCKET_WORD_NODES);
    ASSERT_EQ(object_ref(head, BUCKET_WORD_CHAIN_NEXT), middle);
    ASSERT_EQ(object_ref(middle, BUCKET_WORD_CHAIN_NEXT), tail);
    struct Case {
        const char* what;
        // Points straight at a stored word, so damage is planted and put back without the table's
        // own routines. References are stored as object ids, hence object_id in the planted
        // values.
        std::uint32_t* word;
        std::uint32_t planted;
    };
    // Each entry breaks one word. The true count is 4 (three addresses in chain 9 and address 20),
    // so 5 is off by one; address 10 belongs to chain 10; and 4096 chains need the mask 4095. The
    // looping entries also show that the verification ends on a cycle.
    const Case cases[] = {
        {"an address of another chain", &object_words(middle)[BUCKET_WORD_ADDRESS], 10},
        {"a count off by one", &object_words(table)[TABLE_WORD_COUNT], 5},
        {"a bucket without nodes", &object_words(middle)[BUCKET_WORD_NODES], 0},
        {"a chain that loops", &object_words(tail)[BUCKET_WORD_CHAIN_NEXT], object_id(head)},
        {"an address with two buckets", &object_words(middle)[BUCKET_WORD_ADDRESS], 9},
        {"two buckets sharing nodes", &object_words(middle)[BUCKET_WORD_NODES],
         object_words(head)[BUCKET_WORD_NODES]},
        {"a node list that loops", &object_words(nodes20)[NODE_WORD_NEXT_NODE], object_id(nodes20)},
        {"a bucket that is no bucket", &object_words(head)[BUCKET_WORD_CHAIN_NEXT],
         object_id(nodes20)},
        {"a node that is no node", &object_words(nodes20)[NODE_WORD_NEXT_NODE], object_id(head)},
        {"a mask that does not fit", &object_words(table)[TABLE_WORD_MASK], 4094},
    };
    ASSERT_EQ(attachment_verify(0, 0), 1);
    for (const Case& k : cases) {
        const std::uint32_t kept = *k.word;
        *k.word = k.planted;
        EXPECT_EQ(attachment_verify(1, 0), 0) << k.what;
        EXPECT_EQ(raised([] { attachment_verify(0, 0); }), GENERIC_ERROR_CODE) << k.what;
        *k.word = kept;
        // An assertion, because damage left behind would make every later case fail for the wrong
        // reason.
        ASSERT_EQ(attachment_verify(0, 0), 1) << k.what << " put back";
    }
}

TEST_F(Attachments, VerificationChecksHandlesWhenAsked) {
    using namespace handles_detail;
    handle_tables_init();
    // A name object of segment 0 that owns the handles made here.
    auto* name = static_cast<name_object*>(pool_alloc(sizeof(name_object)));
    name->segment = segment_at(0);
    name->page_list = index_list_new();
    name->current_page = -1;
    key_table_create(name);
    std::vector<entity_tag> handles;
    // Handles 0 and 1 serve as addresses and 1, 2 and 3 as tag words, so handle 1 plays both
    // parts.
    for (std::uint32_t k = 0; k < 4; ++k)
        handles.push_back(handle_alloc_object(0, name, k, 0, nullptr));
    attachment_add(handles[1], handles[0]);
    attachment_add(handles[2], handles[0]);
    attachment_add(handles[3], handles[1]);
    EXPECT_EQ(attachment_verify(0, 1), 1);
    handle_free(handles[2]);  // a tag word that is no handle any more
    EXPECT_EQ(attachment_verify(1, 1), 0);
    // The structure is still whole; only the handle check can notice the freed handle.
    EXPECT_EQ(attachment_verify(0, 0), 1);
    // Removal compares plain words, so a tag word can still be taken off after its handle was
    // freed.
    attachment_remove(handles[2], handles[0]);
    EXPECT_EQ(attachment_verify(0, 1), 1);
    handle_free(handles[1]);  // an address that is no handle any more (and a tag word)
    EXPECT_EQ(attachment_verify(1, 1), 0);
    EXPECT_EQ(raised([] { attachment_verify(0, 1); }), GENERIC_ERROR_CODE);
}

TEST_F(Attachments, StatisticsCountNodesListsAndChains) {
    // The four tags on 30 make the longest list. With one node each on three more addresses there
    // are 7 nodes, and 30, 30 + 4096 and 30 + 8192 make the longest chain of 3.
    for (std::uint32_t tag = 0; tag < 4; ++tag) attachment_add(tag, 30);
    attachment_add(1, 30 + 4096);
    attachment_add(1, 30 + 8192);
    attachment_add(1, 31);
    const attachment_stats_record s = stats();
    EXPECT_EQ(s.nodes, 7);
    EXPECT_EQ(s.longest_list, 4);
    EXPECT_EQ(s.buckets, 4);
    EXPECT_EQ(s.bucket_count, 4096);
    EXPECT_EQ(s.longest_chain, 3);
    EXPECT_EQ(s.grow_count, 0);
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    attachment_stats_print(stream, std::fprintf);
    // The stream must be closed before text is read, because open_memstream sets the pointer and
    // size on a flush or close. The buffer then belongs to the caller, who copies and frees it.
    std::fclose(stream);
    const std::string printed = text;
    std::free(text);
    std::vector<std::string> lines;
    // The split relies on every printed line, the last one included, ending in a newline.
    for (std::size_t at = 0, end; at < printed.size(); at = end + 1) {
        end = printed.find('\n', at);
        lines.push_back(printed.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 8u) << printed;
    const std::vector<std::string> figures{"7", "4", "4", "4096", "3", "0"};
    for (std::size_t at = 0; at < figures.size(); ++at) {
        // Skips the two heading lines; each figure is what follows the last space of its line.
        const std::string& line = lines[at + 2];
        EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), figures[at]) << line;
    }
}

TEST_F(Attachments, EveryChangeRollsBackWithTheStoresMark) {
    attachment_add(1, 50);
    attachment_add(2, 50 + 4096);
    const std::uint32_t mark = store_mark_take();
    const std::string before = store_dump();
    attachment_add(3, 50);
    attachment_remove(2, 50 + 4096);
    attachment_retag(1, 9, 50);
    // Called directly, so that a growth falls under the mark without first adding 32768 addresses.
    attachment_table_grow();
    attachment_add(4, 60);
    // Without a real difference here, the equality after the rollback would prove nothing.
    ASSERT_NE(store_dump(), before);
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(stats().bucket_count, 4096);
    EXPECT_EQ(tags_of(50), std::vector<std::uint32_t>{1});
    EXPECT_EQ(attachment_verify(0, 0), 1);
    // The rollback leaves the mark in place, so it is released separately.
    ASSERT_EQ(store_mark_release(mark), 0);
}

// Uses no fixture, because the fixture makes the table; only the store is set up, and the test
// needs a process in which no table was made before.
TEST(AttachmentsWithoutTable, ChangesAreRefusedAndQueriesAnswerNothing) {
    mem_messages_register();
    store_init_once();
    // Quiet silences broken rules only; a missing table raises even so.
    EXPECT_EQ(raised([] { attachment_verify(1, 0); }), ATTACHMENT_NO_TABLE);
    EXPECT_EQ(raised([] { attachment_add(1, 2); }), ATTACHMENT_NO_TABLE);
    EXPECT_EQ(raised([] { attachment_remove(1, 2); }), ATTACHMENT_NO_TABLE);
    EXPECT_EQ(attachment_count(2), 0);
    EXPECT_EQ(attachment_has(1, 2), 0);
    std::int32_t total = -1;
    attachment_list(2, 4, 0, 0, nullptr, nullptr, &total);
    EXPECT_EQ(total, 0);
    attachment_each_holder(
        1, [](std::uint32_t, std::int32_t, void*) { FAIL(); }, nullptr);
    EXPECT_EQ(stats().bucket_count, 0);
}

}  // namespace

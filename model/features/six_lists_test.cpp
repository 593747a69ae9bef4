// Six-list records on the real kernel's integer lists: insertion before and after an entry,
// copies of the first entry or all, freeing after the kernel deleted some lists, and the leading
// elements of an item table.
#include "model/features/six_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using ints = std::vector<std::int32_t>;

// The heap is brought up before each test because the item table test hands its result array to
// mem_free.
class SixLists : public testing::Test {
protected:
    void SetUp() override { (void)mem_init(mem_error_report); }  // false when already up
};

// Gives the entries of a list in order. The count is asked first to size the result, then entries
// 1 to count are fetched in one call; an empty list skips that call, since there is no entry 1 to
// start from.
ints read(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    EXPECT_EQ(error, 0);
    ints items(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_123(&list, &first, &count, items.data(), &error);
    return items;
}

// Makes a new list holding the items. Position 0 of the insert call means the end, so repeated
// calls append. An empty vector gives a real list without entries, not tag 0.
std::int32_t list_of(const ints& items) {
    std::int32_t list = 0, error = 0;
    const std::int32_t kind = KERNEL_LIST_INTS, at_end = 0;
    kernel_entry_060(&kind, &list, &error);
    const auto count = static_cast<std::int32_t>(items.size());
    if (count > 0) kernel_entry_204(&list, &at_end, &count, items.data(), &error);
    EXPECT_EQ(error, 0);
    return list;
}

// A query that fails counts as not live, so a tag the kernel no longer knows gives false either
// way.
bool live(std::int32_t tag) {
    std::int32_t flag = 0;
    return kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
}

// A record of bodies whose entries are numbered: slot i of body k holds an entry list [10k + i]
// (slot 2 the flag word 10k + 2).
six_list_record numbered_record(std::int32_t bodies) {
    six_list_record record;
    kernel_lists_create6(&record);
    // Bodies form the outer loop, so after each pass all six lists have the same length and entry
    // k still means body k.
    for (std::int32_t k = 1; k <= bodies; ++k)
        for (std::int32_t i = 0; i < SIX_LISTS; ++i) {
            const std::int32_t value = 10 * k + i;
            // Only the flag slot stores the number itself. For body 2, slot 3 gets the tag of a
            // new list [23] while slot 2 gets the plain word 22.
            const std::int32_t entry = i == SIX_LIST_FLAGS ? value : list_of({value});
            const std::int32_t list = record.lists[i], at_end = 0, one = 1;
            std::int32_t error = 0;
            kernel_entry_204(&list, &at_end, &one, &entry, &error);
        }
    return record;
}

TEST_F(SixLists, AnInsertGoesBeforeOrAfterItsEntryInEveryList) {
    struct Case {
        const char* name;
        std::int32_t before, position;
        ints principal;  // list 0's entries afterwards, as the values of their first items
    };
    // The record starts with bodies 10 and 20. Before position 2 and after position 1 are the same
    // gap, so both give 10, 99, 20; position 3 is past the two entries, so nothing is inserted.
    const Case cases[] = {
        {"after the last: appended", 0, 2, {10, 20, 99}},
        {"before the second", 1, 2, {10, 99, 20}},
        {"after the first", 0, 1, {10, 99, 20}},
        {"past the end: nothing", 1, 3, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        six_list_record record = numbered_record(2);
        std::int32_t sources[SIX_LISTS];
        // The second item, 7, must never show up in the record: an insert takes just the first
        // item of each source.
        for (std::int32_t i = 0; i < SIX_LISTS; ++i) sources[i] = list_of({90 + i, 7});
        sources[SIX_LIST_BOUNDARY_6] = list_of({});
        six_list_record_insert(&record, c.before, c.position, sources[0], sources[1], sources[2],
                               sources[3], sources[4], sources[5]);
        ints principal;
        // The inserted entry is the number 90 itself, not the tag of a list, so it must not be
        // read as one; it becomes 99 as a marker. The others are read through to their first item,
        // 10 or 20.
        for (const std::int32_t entry : read(record.lists[SIX_LIST_PRINCIPAL]))
            principal.push_back(entry == 90 ? 99 : read(entry).front());
        EXPECT_EQ(principal, c.principal);
        const ints flags = read(record.lists[SIX_LIST_FLAGS]);
        const ints boundary = read(record.lists[SIX_LIST_BOUNDARY_6]);
        // These stop the test on a wrong length, because the loop below indexes both vectors by
        // the expected size.
        ASSERT_EQ(flags.size(), c.principal.size());
        ASSERT_EQ(boundary.size(), c.principal.size());
        for (std::size_t k = 0; k < c.principal.size(); ++k) {
            // The new entry takes each source's first item; an empty source gives 0.
            const bool inserted = c.principal[k] == 99;
            // The new entry has flag word 92, from 90 + 2; an old one keeps its own, such as 22
            // for body 20.
            EXPECT_EQ(flags[k], inserted ? 92 : c.principal[k] + 2);
            EXPECT_EQ(boundary[k] == 0, inserted);
        }
        kernel_list_record_free(&record);
    }
}

TEST_F(SixLists, ACopyOfTheFirstEntryOnlyOrOfAllMakesNewEntryLists) {
    for (const std::int32_t first_only : {1, 0}) {
        SCOPED_TRACE(first_only);
        six_list_record source = numbered_record(3);
        std::int32_t none = 0, error = 0;
        const std::int32_t pairs = source.lists[SIX_LIST_PAIRS], second = 2, one = 1;
        // Removing entry 2 and inserting 0 at the same position keeps the list at three entries,
        // in step with the other five.
        kernel_entry_089(&pairs, &second, &one, &error);
        kernel_entry_204(&pairs, &second, &one, &none, &error);  // body 2 has no pairs
        six_list_record copy;
        kernel_lists_create6(&copy);
        six_list_record_copy(first_only, &copy, &source);
        const std::size_t expected = first_only != 0 ? 1 : 3;
        for (std::int32_t i = 0; i < SIX_LISTS; ++i) {
            const ints from = read(source.lists[i]), to = read(copy.lists[i]);
            ASSERT_EQ(to.size(), expected) << "list " << i;
            for (std::size_t k = 0; k < expected; ++k) {
                // Flag words and zeros are carried over as they are, so they compare directly. The
                // zero pair entry belongs to body 2, so only the pass that copies everything
                // reaches it.
                if (i == SIX_LIST_FLAGS || from[k] == 0) {
                    EXPECT_EQ(to[k], from[k]);
                    continue;
                }
                EXPECT_NE(to[k], from[k]) << "a list of its own";
                EXPECT_EQ(read(to[k]), read(from[k]));
            }
        }
        kernel_list_record_free(&source);
        kernel_list_record_free(&copy);
    }
    // A source without bodies copies nothing.
    six_list_record empty, copy;
    kernel_lists_create6(&empty);
    kernel_lists_create6(&copy);
    six_list_record_copy(0, &copy, &empty);
    for (const std::int32_t list : copy.lists) EXPECT_TRUE(read(list).empty());
    kernel_list_record_free(&empty);
    kernel_list_record_free(&copy);
}

TEST_F(SixLists, FreeingSkipsWhatTheKernelAlreadyDeleted) {
    six_list_record record = numbered_record(2);
    // The tags are collected before the free, which sets the slots to 0 and would leave nothing to
    // check.
    std::vector<std::int32_t> made(std::begin(record.lists), std::end(record.lists));
    for (std::int32_t i = 0; i < SIX_LISTS; ++i)
        if (i != SIX_LIST_FLAGS)
            for (const std::int32_t entry : read(record.lists[i])) made.push_back(entry);
    // The kernel deleted one entry list, and list 4 with its entry lists.
    std::int32_t error = 0;
    const std::int32_t gone_entry = read(record.lists[SIX_LIST_PRINCIPAL]).front();
    kernel_entry_086(&gone_entry, &error);
    // The entry lists go before the list that names them, as their tags are read from it.
    for (const std::int32_t entry : read(record.lists[SIX_LIST_BOUNDARY_7]))
        kernel_entry_086(&entry, &error);
    kernel_entry_086(&record.lists[SIX_LIST_BOUNDARY_7], &error);
    ASSERT_EQ(error, 0);
    kernel_list_record_free(&record);
    for (const std::int32_t list : record.lists) EXPECT_EQ(list, 0);
    // Covers both the tags deleted by hand above and those left for the record's free to delete.
    for (const std::int32_t tag : made) EXPECT_FALSE(live(tag)) << tag;
    kernel_list_record_free(nullptr);
    six_list_record cleared;
    kernel_list_record_free(&cleared);  // every slot 0: no kernel call
}

TEST_F(SixLists, RemovingAnEntryTakesItFromEveryList) {
    six_list_record record = numbered_record(3);
    const six_list_record& r = record;
    // Body 2 leaves all six lists, so the flag words 12, 22, 32 become 12, 32.
    six_list_record_remove(r.lists[0], r.lists[1], r.lists[2], r.lists[3], r.lists[4], r.lists[5],
                           2);
    EXPECT_EQ(read(record.lists[SIX_LIST_FLAGS]), (ints{12, 32}));
    for (const std::int32_t list : record.lists) EXPECT_EQ(read(list).size(), 2u);
    kernel_list_record_free(&record);
}

TEST_F(SixLists, AnItemTableGivesItsLeadingElements) {
    const std::int32_t a[] = {1, 2, 3}, b[] = {4, 5}, c[] = {6};
    const kernel_list_item items[] = {{3, a, 1}, {2, b, 2}, {1, c, 0}};
    const kernel_list_item_table table{3, items}, no_items{0, nullptr};
    struct Case {
        const kernel_list_item_table* table;
        std::int32_t skip_trailing;
        ints elements;
    };
    // With trailing elements skipped, the items give 3 - 1 = 2, 2 - 2 = 0 and 1 - 0 = 1 elements,
    // hence 1, 2 and 6.
    const Case cases[] = {
        {&table, 0, {1, 2, 3, 4, 5, 6}},
        {&table, 1, {1, 2, 6}},  // b's trailing count is its whole length
        {&no_items, 1, {}},
        {nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        // Both outputs start with values no correct call leaves behind, so a call that fails to
        // write them is noticed in the empty cases too.
        std::int32_t count = -1, *array = reinterpret_cast<std::int32_t*>(1);
        kernel_list_record_count(c.table, c.skip_trailing, &count, &array);
        EXPECT_EQ(ints(array, array + count), c.elements);
        EXPECT_EQ(array == nullptr, c.elements.empty());
        mem_free(array);
    }
}

}  // namespace

// Handle pages and segments: the first handles, segment creation and its refusals, storage
// kinds, free-page lists, walks, moving handles, the consistency check and statistics, and the
// journal: after random allocations and frees, going back to a segment mark restores the page
// descriptors, free chains, key chains and counts exactly.
#include "entitydb/handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles_inner.h"
#include "runtime/heap.h"

namespace {

using namespace entitydb_test;
using namespace handles_detail;

// The tables are started anew before each test, so the tests can count on the first handle being 1
// and on segment 0 being the only segment.
class HandlePages : public testing::Test {
protected:
    void SetUp() override { handle_tables_start(testing::TempDir() + "/handles_test_"); }
};

TEST_F(HandlePages, FirstHandleIsOneAndPageZeroHolds63) {
    name_object* name = name_object_create_new(0, "first");
    // The address of a local variable serves as the target. It is stored and compared but not used
    // as an object.
    persistent_object* const target = reinterpret_cast<persistent_object*>(&name);
    std::vector<entity_tag> handles;
    // The value is the loop counter, so handle h carries the value h - 1, and handle 5 is expected
    // to give 4. The key is 7 for all, which puts the 64 handles in one key chain.
    for (int k = 0; k < 64; ++k) handles.push_back(handle_alloc_object(0, name, 7, k, target));
    EXPECT_EQ(handles.front(), 1u);
    EXPECT_EQ(handles[62], 63u);  // the 63rd fills page 0
    EXPECT_EQ(handles[63], 64u);  // the 64th opens page 1
    EXPECT_NE(handle_tables.pages[0].flags & PAGE_FULL, 0);
    EXPECT_EQ(name->in_use, 64);
    EXPECT_EQ(handle_to_object(5), target);
    EXPECT_EQ(handle_value(5), 4u);
    EXPECT_EQ(handle_entry_word(5), 7u);
    // Handle 64 is the first on page 1, so this looks the owner up through the second page's
    // descriptor.
    EXPECT_EQ(handle_name_object(70 - 6), name);
    EXPECT_EQ(key_chain(name, 7).size(), 64u);

    // Handle 0 and handles beyond the table.
    EXPECT_EQ(handle_to_object(0), nullptr);
    EXPECT_EQ(handle_to_object(64 * 1000), nullptr);
    // Handle 0 counts as valid although it has no target, while the routines that need a real
    // handle, such as handle_is_live and handle_free, raise an error for it.
    EXPECT_EQ(handle_valid(0), 1);
    EXPECT_EQ(handle_valid(65), 0);      // free on page 1
    EXPECT_EQ(handle_valid(64 * 9), 0);  // page out of range
    EXPECT_EQ(raised([] { handle_is_live(0); }), HANDLE_BAD_HANDLE);
    EXPECT_EQ(raised([] { handle_free(0); }), HANDLE_BAD_HANDLE);
    EXPECT_EQ(raised([] { handle_free(64 * 9); }), HANDLE_BAD_HANDLE);
    EXPECT_EQ(raised([] { handle_free(65); }), HANDLE_BAD_HANDLE);  // not in use
    // Besides printing, this checks that the counts of names, segments and pages agree and raises
    // an error if not. The tests use it as a closing check of the whole table.
    handle_stats_print(0);
}

TEST_F(HandlePages, OwnNameSegmentStartsAtOneToo) {
    const std::int32_t segment = segment_create("AA", NAMING_OWN_NAME, STORAGE_POINTER);
    int data = 0;
    name_object* first = name_object_create_new(segment, "a");
    name_object* second = name_object_create_new(segment, "b");
    // The word 99 is passed as the key but is not kept in this naming kind. The handles run on
    // over both names because the names of such a segment share its pages.
    EXPECT_EQ(handle_alloc_pointer(segment, first, 99, 0, &data), 1u);
    EXPECT_EQ(handle_alloc_pointer(segment, second, 99, 0, &data), 2u);
    // In this naming kind the name object holds the handle itself in the member that a keyed name
    // uses for its key table.
    EXPECT_EQ(first->keys_or_handle.handle, 1u);
    EXPECT_EQ(second->keys_or_handle.handle, 2u);
    EXPECT_EQ(handle_entry_word(2), 0u);  // no key words in naming kind 'A'
    EXPECT_EQ(handle_name_object(2), second);
    EXPECT_EQ(handle_segment_index(2), segment);
    EXPECT_EQ(handle_target_c(1), &data);
}

TEST_F(HandlePages, SegmentCreateRefusals) {
    struct Case {
        const char* name;
        char naming, storage;
        message_code code;
    };
    // Entries with two faults pin the order of the checks: naming kind, then name, then storage
    // kind. The last entry shows that the storage kind is also checked before the name is looked
    // up among the existing segments.
    const Case cases[] = {
        {"ABC", NAMING_KEYED, STORAGE_OBJECT, HANDLE_BAD_SEGMENT_NAME},
        {"A", NAMING_KEYED, STORAGE_OBJECT, HANDLE_BAD_SEGMENT_NAME},
        {nullptr, NAMING_KEYED, STORAGE_OBJECT, HANDLE_BAD_SEGMENT_NAME},
        {HANDLE_SEGMENT0_NAME, NAMING_KEYED, STORAGE_OBJECT, HANDLE_SEGMENT_EXISTS},
        {"QQ", 'B', STORAGE_OBJECT, HANDLE_BAD_NAMING},
        {"QQ", NAMING_KEYED, 'A', HANDLE_BAD_STORAGE},
        {"ABC", 'x', 'y', HANDLE_BAD_NAMING},  // the naming kind is checked before the name
        {"ABC", NAMING_OWN_NAME, 'y', HANDLE_BAD_SEGMENT_NAME},  // the name before the storage
        {HANDLE_SEGMENT0_NAME, NAMING_OWN_NAME, 'y', HANDLE_BAD_STORAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.name ? c.name : "(null)") << " " << c.naming << " " << c.storage);
        // The helper raised returns the code of the error that the call raised, or 0 if it raised
        // none.
        EXPECT_EQ(raised([&] { segment_create(c.name, c.naming, c.storage); }), c.code);
    }
    // The count is still 1, so none of the refused calls left a half-made segment behind.
    EXPECT_EQ(segment_count_get(), 1);
    // Segment 0 exists already, so the loop fills the remaining places, from "Sb" for segment 1
    // on. That is why "Sc" is looked up as segment 2 below, and why one more creation finds no
    // room.
    for (int k = 1; k < HANDLE_SEGMENT_LIMIT; ++k) {
        const char name[3] = {'S', static_cast<char>('a' + k), '\0'};
        EXPECT_EQ(segment_create(name, NAMING_OWN_NAME, STORAGE_POINTER), k);
    }
    EXPECT_EQ(raised([] { segment_create("ZZ", NAMING_KEYED, STORAGE_OBJECT); }),
              HANDLE_NO_SEGMENT);
    EXPECT_EQ(segment_find("Sc"), 2);
    EXPECT_EQ(raised([] { segment_find("ZZ"); }), HANDLE_BAD_SEGMENT_NAME);
    // Room for the two letters of a segment name and the closing zero.
    char buffer[3] = {};
    segment_name_get(2, buffer);
    EXPECT_STREQ(buffer, "Sc");
    // The highest segment index is one below the limit, so the limit itself is the first index to
    // be refused.
    EXPECT_EQ(raised([&] { segment_name_get(HANDLE_SEGMENT_LIMIT, buffer); }), HANDLE_BAD_SEGMENT);
    EXPECT_EQ(raised([] { segment_naming_kind(-1); }), HANDLE_BAD_SEGMENT);
}

TEST_F(HandlePages, StorageKindsAndTests) {
    const std::int32_t pointers = segment_create("PP", NAMING_KEYED, STORAGE_POINTER);
    name_object* keyed = name_object_create_new(0, "objects");
    name_object* plain = name_object_create_new(pointers, "pointers");
    int data = 0;
    // The target is null on purpose: without a live test, this handle then has to count as not
    // live, in contrast to the pointer handle.
    const entity_tag object_handle = handle_alloc_object(0, keyed, 1, 0, nullptr);
    const entity_tag pointer_handle = handle_alloc_pointer(pointers, plain, 1, 0, &data);
    // Reading and writing are both tried with the wrong storage kind. Each of the four calls has
    // to refuse and not treat an object as a plain pointer or the other way round.
    EXPECT_EQ(raised([&] { handle_target_b(pointer_handle); }), HANDLE_BAD_STORAGE);
    EXPECT_EQ(raised([&] { handle_target_c(object_handle); }), HANDLE_BAD_STORAGE);
    EXPECT_EQ(raised([&] { handle_object_set(pointer_handle, nullptr); }), HANDLE_BAD_STORAGE);
    EXPECT_EQ(raised([&] { handle_pointer_set(object_handle, &data); }), HANDLE_BAD_STORAGE);
    // Handle 0 passes the object routine without a storage error and gives null.
    EXPECT_EQ(handle_target_b(0), nullptr);

    // Without a live test a handle is live when it has a target; the segment's test decides
    // otherwise, and a second test is refused.
    EXPECT_EQ(handle_is_live(object_handle), 0);
    EXPECT_EQ(handle_is_live(pointer_handle), 1);
    // The test answers 0 although the handle still has its target, so the result below shows that
    // the segment's test overrides the default rule.
    segment_live_test_set(pointers, [](entity_tag) -> std::uint8_t { return 0; });
    EXPECT_EQ(handle_is_live(pointer_handle), 0);
    EXPECT_EQ(raised([&] {
                  segment_live_test_set(pointers, [](entity_tag) -> std::uint8_t { return 1; });
              }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([] { segment_keep_test_set(0, nullptr); }), GENERIC_ERROR_CODE);

    std::uint8_t segment = 0, live = 9;
    name_object* name = nullptr;
    std::uint32_t key = 0, value = 0;
    // The handle was allocated with value 0, so reading 42 below shows the changed value and not
    // the one from the allocation.
    handle_value_set(pointer_handle, 42);
    EXPECT_EQ(handle_describe(pointer_handle, &segment, &name, &key, &value, &live), 0);
    EXPECT_EQ(segment, pointers);
    EXPECT_EQ(name, plain);
    EXPECT_EQ(key, 1u);
    EXPECT_EQ(value, 42u);
}

TEST_F(HandlePages, FreedHandleOfAFullPageIsTakenAgainAfterTheCurrentPage) {
    struct Case {
        char naming;
        const char* segment_name;
    };
    // The two naming kinds keep their free pages in different lists: a keyed name has a list of
    // its own, while in the other kind the segment has one for all its names.
    for (const Case c : {Case{NAMING_KEYED, "KK"}, Case{NAMING_OWN_NAME, "OO"}}) {
        SCOPED_TRACE(c.naming);
        const std::int32_t segment = segment_create(c.segment_name, c.naming, STORAGE_POINTER);
        name_object* name = name_object_create_new(segment, "owner");
        std::vector<entity_tag> handles;
        // Fill one page, then open the next.
        const std::uint32_t first_page = handle_tables.page_count;
        // 65 handles are enough to fill any first page and open the next: page 0 takes 63 and
        // leaves 2 for the next page, while another page takes 64 and leaves 1.
        for (int k = 0; k < 65; ++k)
            handles.push_back(handle_alloc_pointer(segment, name, k % 3, 0, nullptr));
        const entity_tag freed = handles[5];
        ASSERT_EQ(freed / 64, first_page);
        handle_free(freed);
        const index_list* list =
            c.naming == NAMING_KEYED ? name->page_list : segment_at(segment)->free_page_list;
        // A failure stops the test here, since the next line reads the first item.
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->items[0], first_page);
        EXPECT_NE(handle_tables.pages[first_page].flags & PAGE_LISTED, 0);
        // The rest of the current page (page 0 holds 63 handles, every other page 64).
        const int on_first_page = first_page == 0 ? 63 : 64;
        // With 2 handles already on the second page, 62 remain; with 1, 63 remain. They all have
        // to come from the current page, although the listed page has a free entry too.
        for (int k = 0; k < 64 - (65 - on_first_page); ++k)
            EXPECT_EQ(handle_alloc_pointer(segment, name, 0, 0, nullptr) / 64, first_page + 1);
        // Only now, with the current page full, is the listed page taken. Its single free entry is
        // the freed handle, so the same number comes back and the list is empty again.
        EXPECT_EQ(handle_alloc_pointer(segment, name, 0, 0, nullptr), freed);
        EXPECT_EQ(list->count, 0);
        handle_stats_print(1);
    }
}

TEST_F(HandlePages, WalksVisitHandlesInUseInOrder) {
    name_object* name = name_object_create_new(0, "walked");
    name_object* other = name_object_create_new(0, "other");
    std::vector<entity_tag> mine;
    // The allocations alternate between two names, so a walk that strayed into the other name's
    // pages would show up in the results.
    for (int k = 0; k < 70; ++k) {
        mine.push_back(handle_alloc_object(0, name, k, 0, nullptr));
        handle_alloc_object(0, other, k, 0, nullptr);
    }
    // Frees the places 0, 7 and so on up to 63, which is 10 of the 70 handles. The walks have to
    // pass over these gaps and give the other 60.
    for (std::size_t k = 0; k < mine.size(); k += 7) handle_free(mine[k]);
    std::vector<entity_tag> expected;
    for (std::size_t k = 0; k < mine.size(); ++k)
        if (k % 7 != 0) expected.push_back(mine[k]);
    // The walks are expected to go by rising handle number, whatever the order of allocation was.
    std::sort(expected.begin(), expected.end());

    std::vector<entity_tag> by_next;
    // Handle 0 both starts the walk and marks its end, which works because it is not given out as
    // a handle.
    for (entity_tag h = 0;;) {
        name_handle_next(name, &h);
        if (h == 0) break;
        by_next.push_back(h);
    }
    EXPECT_EQ(by_next, expected);
    // The callback of name_handles_each_all gets no context argument, and a lambda passed as a
    // plain function cannot capture, so the results are gathered in a static vector.
    static std::vector<entity_tag> visited;
    visited.clear();
    name_handles_each(
        0, name, [](entity_tag h, void*) { visited.push_back(h); }, nullptr);
    EXPECT_EQ(visited, expected);
    visited.clear();
    name_handles_each_all(name, [](entity_tag h) { visited.push_back(h); });
    EXPECT_EQ(visited, expected);
    name_handles_print(name);

    // Freeing all handles of one name has to leave the other name's 70 alone, so the segment's
    // count falls to exactly those.
    name_handles_free(name);
    EXPECT_EQ(name->in_use, 0);
    EXPECT_EQ(other->in_use, 70);
    EXPECT_EQ(segment_at(0)->in_use, 70);
    handle_stats_print(0);
}

TEST_F(HandlePages, MovedHandlesKeepTheirNumbersUnderNewKeys) {
    name_object* old_owner = name_object_create_new(0, "old");
    name_object* new_owner = name_object_create_new(0, "new");
    std::vector<entity_tag> handles;
    // The first 63 handles fill page 0 and the other 37 go to page 1, so the move has to deal with
    // a full page and a current page.
    for (int k = 0; k < 100; ++k)
        handles.push_back(handle_alloc_object(0, old_owner, k, 0, nullptr));
    handle_free(handles[3]);  // page 0 goes to the old owner's page list
    // The mark is set after the free, so going back to it undoes the move only: 99 handles return
    // to the old owner, not 100.
    const std::int32_t mark = segment_mark(0);
    static std::uint32_t next_key;
    // Each moved handle gets the next number as its key. The first handle is moved first, so key
    // 1000 is expected to lead to handles[0].
    next_key = 1000;
    name_handles_move(
        0, new_owner, old_owner, [](void*) { return next_key++; }, nullptr);
    EXPECT_EQ(old_owner->in_use, 0);
    EXPECT_EQ(new_owner->in_use, 99);
    EXPECT_EQ(old_owner->page_list->count, 0);
    EXPECT_EQ(old_owner->current_page, -1);
    EXPECT_EQ(new_owner->page_list->count, 2);  // the listed page and the old current page
    EXPECT_EQ(handle_name_object(handles[0]), new_owner);
    EXPECT_EQ(key_chain(new_owner, 1000), std::vector<entity_tag>{handles[0]});
    // The handle had key 0 under its old owner and must be gone from that chain, or it would be
    // found under two names.
    EXPECT_TRUE(key_chain(old_owner, 0).empty());
    handle_stats_print(0);

    // One step back has to restore the owners of the pages, the counts and both names' key chains
    // together.
    ASSERT_EQ(segment_goto_mark(0, mark), 0);
    EXPECT_EQ(old_owner->in_use, 99);
    EXPECT_EQ(new_owner->in_use, 0);
    EXPECT_EQ(handle_name_object(handles[0]), old_owner);
    EXPECT_EQ(key_chain(old_owner, 0), std::vector<entity_tag>{handles[0]});
    EXPECT_TRUE(key_chain(new_owner, 1000).empty());
    handle_stats_print(0);
}

// Every word of the handle table that a rollback must restore, for pages below page_count.
struct TableSnapshot {
    std::uint32_t page_count = 0;
    std::vector<std::uint64_t> pages;  // descriptors and entries
    std::vector<std::uint32_t> free_pages;
    std::vector<std::uint64_t> segments;  // counts, current pages, lists
    std::vector<std::uint64_t> names;     // counts, current pages, lists, key tables

    // The count goes in front of the items, so that items moving from one list to the next cannot
    // give the same sequence of words.
    static void list_into(std::vector<std::uint64_t>& out, const index_list* list) {
        out.push_back(static_cast<std::uint64_t>(list->count));
        out.insert(out.end(), list->items, list->items + list->count);
    }
    // The limit is given by the caller because the table does not shrink on a rollback: the second
    // snapshot must cover just the pages that existed at the first.
    static TableSnapshot take(std::uint32_t page_limit) {
        TableSnapshot s;
        s.page_count = handle_tables.page_count;
        for (std::uint32_t p = 0; p < page_limit; ++p) {
            const handle_page& page = handle_tables.pages[p];
            s.pages.push_back(reinterpret_cast<std::uintptr_t>(page.owner));
            s.pages.push_back(reinterpret_cast<std::uintptr_t>(page.entries));
            // Three fields are packed into one word: the flags in the lowest 8 bits, the segment
            // from bit 8 and the head of the free chain from bit 16. Flags 1, segment 2 and head 3
            // give 1 + 512 + 196608 = 197121.
            s.pages.push_back(page.flags | page.segment << 8 | page.free_head << 16);
            for (std::uint32_t k = 0; k < HANDLE_PAGE_SLOTS; ++k) {
                const handle_entry& e = page.entries[k];
                // Targets are compared as addresses; what they point to is not part of the table.
                s.pages.insert(s.pages.end(), {e.link, e.name_or_key, e.value,
                                               reinterpret_cast<std::uintptr_t>(e.target)});
            }
        }
        const index_list* free = handle_tables.free_pages;
        s.free_pages.assign(free->items, free->items + free->count);
        for (std::int32_t k = 0; k < handle_tables.segment_count; ++k) {
            const segment_record& seg = handle_tables.segments[k];
            s.segments.insert(s.segments.end(), {static_cast<std::uint64_t>(seg.in_use),
                                                 static_cast<std::uint64_t>(seg.page_total),
                                                 static_cast<std::uint64_t>(seg.current_page),
                                                 reinterpret_cast<std::uintptr_t>(seg.name_chain)});
            list_into(s.segments, seg.free_page_list);
            // The names are written in chain order, so a rollback that restored all names but
            // linked them in another order would also be noticed.
            for (const name_object* n = seg.name_chain; n != nullptr; n = n->chain_next) {
                s.names.insert(s.names.end(),
                               {static_cast<std::uint64_t>(n->in_use),
                                static_cast<std::uint64_t>(n->current_page), n->flags});
                list_into(s.names, n->page_list);
                // The naming kind decides which member of keys_or_handle is valid; reading the
                // other as a pointer would follow a handle number as an address.
                if (seg.naming_kind == NAMING_KEYED) {
                    const key_table* t = n->keys_or_handle.keys;
                    s.names.insert(s.names.end(),
                                   {t->bucket_count, t->count, t->grow_count, t->saved,
                                    reinterpret_cast<std::uintptr_t>(t->buckets)});
                    // The buckets are compared by content as well as by address, since a table can
                    // come back at its old place with wrong chain heads.
                    s.names.insert(s.names.end(), t->buckets, t->buckets + t->bucket_count);
                } else {
                    s.names.push_back(n->keys_or_handle.handle);
                }
            }
        }
        return s;
    }
};

TEST_F(HandlePages, GoingBackToAMarkRestoresTheTableExactly) {
    // Segment 0 names by keys, segment 1 by name objects; each records in a journal of its own.
    const std::int32_t own = segment_create("AA", NAMING_OWN_NAME, STORAGE_POINTER);
    // With a journal of its own, this segment is not taken back by a rollback of segment 0. The
    // test therefore needs two marks and two rollbacks.
    segment_journal_set(own, journal_new());
    std::vector<name_object*> keyed = {name_object_create_new(0, "k1"),
                                       name_object_create_new(0, "k2"),
                                       name_object_create_new(0, "k3")};
    std::vector<name_object*> owned;
    for (int k = 0; k < 40; ++k) {
        std::string name = "o";
        name += std::to_string(k);
        owned.push_back(name_object_create_new(own, name.c_str()));
    }
    std::vector<entity_tag> live;
    // The fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 random(20240607);
    std::size_t next_owned = 0;
    // One random step: with probability alloc_share, or when nothing is live, it allocates a
    // handle, and otherwise it frees one. If the names of the second segment are all in use, a
    // keyed name is taken instead.
    auto step = [&](double alloc_share) {
        if (live.empty() || std::uniform_real_distribution<>(0, 1)(random) < alloc_share) {
            if (random() % 2 == 0 || next_owned == owned.size()) {
                name_object* name = keyed[random() % keyed.size()];
                live.push_back(handle_alloc_object(0, name, random() % 16, random(), nullptr));
            } else {
                // The names from next_owned to the end are those without a handle, so taking the
                // next one gives each of these names at most one handle at a time.
                live.push_back(handle_alloc_pointer(own, owned[next_owned++], 0, random(), &live));
            }
            return;
        }
        const std::size_t at = random() % live.size();
        const entity_tag handle = live[at];
        // The last handle fills the gap, which removes an item without shifting the rest; the
        // order of the live handles has no meaning here.
        live[at] = live.back();
        live.pop_back();
        // The owner is looked up before handle_free, while the handle is still in use. Only the
        // part from next_owned on stays exact: with A, B, C in use, freeing A writes it over C and
        // leaves A as the one free name, and C comes back when its own handle is freed.
        if (handle_name_object(handle)->segment == segment_at(own))
            owned[--next_owned] = handle_name_object(handle);
        handle_free(handle);
    };
    for (int k = 0; k < 300; ++k) step(0.7);  // a table with lists and chains before the mark

    const std::int32_t mark_keyed = segment_mark(0);
    const std::int32_t mark_own = segment_mark(own);
    // Taken after both marks, so that whatever setting a mark changes in the table is already part
    // of the state to be compared.
    const TableSnapshot before = TableSnapshot::take(handle_tables.page_count);
    const std::vector<entity_tag> live_before = live;
    const std::vector<name_object*> owned_before = owned;
    const std::size_t next_owned_before = next_owned;
    const std::uint32_t grows_before = keyed[0]->keys_or_handle.keys->grow_count;

    // About 600 allocations against 400 frees, so the table grows by some 200 handles while old
    // ones keep being freed and reused.
    for (int k = 0; k < 1000; ++k) step(0.6);
    handle_stats_print(0);
    // These two conditions guard the test itself: without new pages and a grown key table, the
    // rollback would pass without having had to undo either.
    ASSERT_GT(handle_tables.page_count, before.page_count);              // new pages were taken
    ASSERT_GT(keyed[0]->keys_or_handle.keys->grow_count, grows_before);  // a key table grew

    ASSERT_EQ(segment_goto_mark(0, mark_keyed), 0);
    ASSERT_EQ(segment_goto_mark(own, mark_own), 0);
    const TableSnapshot after = TableSnapshot::take(before.page_count);
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(after.segments, before.segments);
    EXPECT_EQ(after.names, before.names);
    // Pages new since the mark wait on the free pages, without owner.
    std::vector<std::uint32_t> new_pages(after.free_pages.begin() + before.free_pages.size(),
                                         after.free_pages.end());
    // The pages that were free before must still stand first and in the same order; only what
    // follows them counts as new.
    EXPECT_TRUE(
        std::equal(before.free_pages.begin(), before.free_pages.end(), after.free_pages.begin()));
    // The order in which the new pages come back is left open, so they are sorted before the
    // comparison.
    std::sort(new_pages.begin(), new_pages.end());
    std::vector<std::uint32_t> expected_new;
    // The page count is still the high one after the rollback, so this range covers just the pages
    // added since the marks.
    for (std::uint32_t p = before.page_count; p < handle_tables.page_count; ++p)
        expected_new.push_back(p);
    EXPECT_EQ(new_pages, expected_new);
    for (std::uint32_t p : expected_new) EXPECT_EQ(handle_tables.pages[p].owner, nullptr);
    handle_stats_print(0);

    // The restored table goes on working soundly.
    live = live_before;
    // The test's own lists are not in any journal and have to be set back by hand. Otherwise the
    // next steps would free handles that the rollback has taken away.
    owned = owned_before;
    next_owned = next_owned_before;
    for (int k = 0; k < 500; ++k) step(0.6);
    handle_stats_print(0);
}

TEST_F(HandlePages, ConsistencyCheckFindsBrokenCounts) {
    name_object* name = name_object_create_new(0, "counted");
    for (int k = 0; k < 10; ++k) handle_alloc_object(0, name, k, 0, nullptr);
    // The unharmed table has to pass first, so that the errors below can only come from the
    // changed counts.
    EXPECT_EQ(raised([] { handle_stats_print(0); }), 0);
    // The name now claims 11 handles while its segment counts 10.
    ++name->in_use;
    EXPECT_EQ(raised([] { handle_stats_print(0); }), GENERIC_ERROR_CODE);
    --name->in_use;
    // Name and segment now agree on 11, so comparing these two alone would find nothing; only
    // counting the entries in use on the pages gives 10.
    ++segment_at(0)->in_use;
    ++name->in_use;
    EXPECT_EQ(raised([] { handle_stats_print(0); }), GENERIC_ERROR_CODE);  // pages disagree
}

TEST_F(HandlePages, StatisticsPerSegment) {
    const std::int32_t own = segment_create("AA", NAMING_OWN_NAME, STORAGE_POINTER);
    name_object* name = name_object_create_new(0, "stats");
    // 63 handles fill page 0 and 7 go to page 1, which leaves 64 - 7 = 57 free entries there.
    for (int k = 0; k < 70; ++k) handle_alloc_object(0, name, k, 0, nullptr);
    segment_stats* stats = segment_stats_collect();
    ASSERT_NE(stats, nullptr);
    EXPECT_STREQ(stats->name, HANDLE_SEGMENT0_NAME);
    EXPECT_EQ(stats->in_use, 70);
    EXPECT_EQ(stats->page_total, 2);
    EXPECT_EQ(stats->pages_with_free, 1);  // page 0 is full; page 1 is current with 57 free
    EXPECT_EQ(stats->free_entries, 57);
    // The statistics form a linked list in segment order, and a segment without handles has its
    // record too.
    ASSERT_NE(stats->next, nullptr);
    EXPECT_EQ(stats->next->index, own);
    EXPECT_EQ(stats->next->in_use, 0);
    // The collected list belongs to the caller and is given back as a whole, starting from its
    // first record.
    segment_stats_free(stats);
    segment_stats_print(stderr, std::fprintf);
}

TEST_F(HandlePages, JournalRefusalsRaiseAndErrorsInUndoAreHandedBack) {
    EXPECT_EQ(raised([] { journal_pop(); }), GENERIC_ERROR_CODE);  // only journal 0 stacked
    // An undo routine that raises: the error is handed back and the other undos still run.
    static int undone;
    undone = 0;
    // Compared again at the end: an error inside an undo routine must not leave a guard on the
    // stack or take away one too many.
    const std::int32_t depth = guard_depth();
    const journal_callback_fn counted_undo = [](void*) -> void* {
        ++undone;
        return nullptr;
    };
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op(nullptr, counted_undo, nullptr);
    // The failing routine stands between two counting ones. Records are undone from the newest
    // back, so the first one recorded is reached only if the run goes on after the error.
    journal_record_op(
        nullptr, [](void*) -> void* { report_error(__FILE__, __LINE__, "broken"); }, nullptr);
    journal_record_op(nullptr, counted_undo, nullptr);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    EXPECT_EQ(journal_undo_to_mark(journal_newest_mark_id(), &callback, &result), 0);
    EXPECT_EQ(undone, 2);
    EXPECT_EQ(guard_depth(), depth);
}

// Each error handed back uses the run's guard up, and the journal arms the hook again for the
// next routine. The hook kept the used-up guard's id as well, so one run with more errors than
// the hook's nesting room (16) stopped with "journal runs nest more than 16 deep", and a later
// disarm could pop a guard that was not the hook's.
TEST_F(HandlePages, ARunWithMoreErrorsThanNestingRoomGoesOn) {
    static int undone;
    undone = 0;
    const std::int32_t depth = guard_depth();
    EXPECT_GE(journal_mark_new(), 0);
    // The records alternate, so 40 errors arise in one run, well above the room of 16, and after
    // each error but the last a counting routine is still to come.
    for (int k = 0; k < 40; ++k) {
        journal_record_op(
            nullptr, [](void*) -> void* { report_error(__FILE__, __LINE__, "broken"); }, nullptr);
        journal_record_op(
            nullptr,
            [](void*) -> void* {
                ++undone;
                return nullptr;
            },
            nullptr);
    }
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    // The run is wrapped in a guard so that an error which escapes it shows up as a failed
    // expectation with its code and does not leave the test early.
    const bool finished = guard_jump(
        [&] { EXPECT_EQ(journal_undo_to_mark(journal_newest_mark_id(), &callback, &result), 0); });
    EXPECT_TRUE(finished) << last_error_code();
    // All 40 counting routines ran, so none of the errors cut the run short or skipped a
    // neighbouring record.
    EXPECT_EQ(undone, 40);
    EXPECT_EQ(guard_depth(), depth);
}

}  // namespace

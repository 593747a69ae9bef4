// Typed lists: the registry (119 lists, the 120th refused), the cursor with its start and
// exhausted flags, taking and removing, the stable insertion sort, finding with the cursor kept,
// owners, hooks and replaced operations, the text families' field bounds, printing, and the
// messages and results of invalid list numbers.
#include "entitydb/typed_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "testsupport/capture.h"
#include "testsupport/mutation.h"

namespace {

// Holds the problem reports that reach keep_message, in order, so the tests check both their
// wording and their number. The fixture registers that routine and empties the vector before each
// test, then frees the lists afterwards. A test that counts reports clears the vector again just
// before the calls it is about, because the setup calls of the same test may have reported too.
std::vector<std::string> messages;
void keep_message(const char* text, std::intptr_t value) {
    // The text and the value are joined by one space, so a report about list 3 reads "the list is
    // not in use 3". The expected strings in the tests depend on this form.
    messages.push_back(std::string(text) + " " + std::to_string(value));
}

// Gives each test an empty registry and its own message routine. Freeing all lists in TearDown
// matters beyond memory: several tests expect exact list numbers, which hold only when the first
// list made gets number 1.
class TypedLists : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        messages.clear();
        // Registered anew for each test, which also drops the release and owner-name routines that
        // some tests put in place.
        list_callbacks_set(keep_message, nullptr, nullptr);
    }
    void TearDown() override { list_free_all(); }

    // The first append makes its element the cursor, so a list built here can be read from its
    // first value without a rewind. An empty value list gives a list in use with no elements.
    static std::int32_t ints_of(std::initializer_list<std::int32_t> values) {
        const std::int32_t list = list_create_ints();
        for (const std::int32_t value : values) list_append(list, &value);
        return list;
    }
    // Walks with list_next, because list_read_next wraps to the head and would not end such a
    // loop. The walk moves the cursor and leaves the list exhausted, so a caller must place the
    // cursor again before it goes on with cursor calls.
    static std::vector<std::int32_t> contents(std::int32_t list) {
        std::vector<std::int32_t> values;
        std::int32_t value = 0;
        list_restart(list);
        while (list_next(list, &value) == 1) values.push_back(value);
        return values;
    }
};

// Compares instead of subtracting, so values at opposite ends of the int range cannot overflow.
// The user word is ignored.
std::int32_t ascending(std::intptr_t, const void* a, const void* b) {
    const auto first = *static_cast<const std::int32_t*>(a);
    const auto second = *static_cast<const std::int32_t*>(b);
    return first < second ? -1 : first > second ? 1 : 0;
}

TEST_F(TypedLists, TheRegistryHolds119ListsAndWarnsAsItFills) {
    std::vector<std::int32_t> made;
    {
        testsupport::StderrCapture capture;  // the registry's dump near the top
        // Creating lists from number 100 on warns, so this loop leaves reports behind; the check
        // below looks at the first one only, which must be about list 100.
        for (std::int32_t n = 1; n <= TYPED_LIST_COUNT; ++n) made.push_back(list_create_ints());
    }
    EXPECT_EQ(made.front(), 1);
    EXPECT_EQ(made.back(), 119);
    EXPECT_EQ(messages.front(), "the list registry is nearly full 100");
    messages.clear();
    // All 119 numbers are taken, so the 120th creation gives -1 and exactly one report, whose
    // value is the size of the registry.
    EXPECT_EQ(list_create_ints(), LIST_NONE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "every list of the registry is in use 119");

    // A freed number is taken again; a second free of the same number gives 0 and a message.
    std::int32_t list = 7;
    EXPECT_EQ(list_free(&list), 1);
    EXPECT_EQ(list, LIST_NONE);
    // The first free has set the variable to -1, so this call passes -1 and no longer 7. That is
    // why the report speaks of -1.
    EXPECT_EQ(list_free(&list), 0);
    EXPECT_EQ(messages.back(), "no list (-1) was given -1");
    testsupport::StderrCapture capture;
    // Creation takes the first free descriptor, and with 118 lists still in use 7 is the only one.
    EXPECT_EQ(list_create_ints_c(), 7);
}

TEST_F(TypedLists, InvalidNumbersAreReportedAndGiveTheirResults) {
    std::int32_t value = 1, buffer = 0;
    // 0 and 120 lie just outside the range 1 to 119, -1 is LIST_NONE and -7 is a further negative
    // number.
    for (const std::int32_t bad : {0, -1, 120, -7}) {
        messages.clear();
        EXPECT_EQ(list_append(bad, &value), 0);
        EXPECT_EQ(list_count(bad), 0);
        EXPECT_EQ(list_read_next(bad, &buffer), 0);
        EXPECT_EQ(list_next(bad, &buffer), -1);
        EXPECT_EQ(list_read_previous(bad, &buffer), -1);
        EXPECT_EQ(list_sort(bad, &value, &buffer), -1);
        EXPECT_EQ(list_insert_at(bad, 1, &value), -1);
        EXPECT_EQ(list_owner(bad), 0);
        EXPECT_EQ(list_compare_set(bad, ascending, 0), 0);
        // One report for each of the nine calls above. The results differ by operation: the walks
        // and the sort give -1, so a loop that runs while list_next gives 1 ends at once, while
        // counts, appends and owners give 0.
        EXPECT_EQ(messages.size(), 9u) << bad;
    }
    // A number that is valid but free: the hook setters leave it and answer its state.
    EXPECT_EQ(list_compare_set(3, ascending, 0), LIST_FREE);
    // This test creates no list, so number 3 is in range but free: an append is refused with a
    // different report from that for an invalid number.
    EXPECT_EQ(list_append(3, &value), 0);
    EXPECT_EQ(messages.back(), "the list is not in use 3");
}

TEST_F(TypedLists, TheCursorWalksReadsBackAndEnds) {
    const std::int32_t list = ints_of({10, 20, 30});
    std::int32_t value = 0;
    list_rewind(list);
    // list_next: the last element still gives 1, then the walk is over until a restart.
    std::vector<std::int32_t> results;
    // Five steps over three elements: three reads give 1, then the exhausted flag holds the result
    // at -1 although the cursor itself has wrapped to the head.
    for (int step = 0; step < 5; ++step) results.push_back(list_next(list, &value));
    EXPECT_EQ(results, (std::vector<std::int32_t>{1, 1, 1, -1, -1}));
    EXPECT_EQ(list_restart(list), 1);
    EXPECT_EQ(list_next(list, &value), 1);
    EXPECT_EQ(value, 10);

    // list_read_next wraps with 2; list_read_previous refuses right after a rewind.
    list_rewind(list);
    // The start flag is what tells a fresh rewind from a wrapped cursor. Both stand on the head,
    // but here the flag is set and reading back is refused, while after the three reads below it
    // is clear and reading back reaches the tail, 30.
    EXPECT_EQ(list_read_previous(list, &value), -1);
    EXPECT_EQ(list_read_next(list, &value), 1);
    EXPECT_EQ(list_read_next(list, &value), 1);
    EXPECT_EQ(list_read_next(list, &value), 2);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(list_read_previous(list, &value), 1);  // back from the head to the tail
    EXPECT_EQ(value, 30);
    EXPECT_EQ(list_read_previous(list, &value), 1);
    EXPECT_EQ(list_read_previous(list, &value), 2);  // the head: the start flag is set
    EXPECT_EQ(value, 10);
    EXPECT_EQ(list_read_previous(list, &value), -1);
    list_to_end(list);
    // The cursor stands on the tail, so one read delivers 30 and wraps at once, which gives 2.
    EXPECT_EQ(list_read_next(list, &value), 2);
    EXPECT_EQ(value, 30);

    const std::int32_t single = ints_of({5});
    // A single element is its own neighbour in the ring, so reading it already brings the cursor
    // back to the head.
    EXPECT_EQ(list_read_next(single, &value), 2);
    const std::int32_t empty = list_create_ints();
    EXPECT_EQ(list_read_next(empty, &value), 0);
    EXPECT_EQ(list_next(empty, &value), -1);
    EXPECT_EQ(list_rewind(empty), 0);
    EXPECT_EQ(list_read_previous(empty, &value), -1);
}

TEST_F(TypedLists, TakingAndRemovingUnlinkTheRightNodes) {
    const std::int32_t list = ints_of({1, 2, 3, 4});
    std::int32_t value = 0;
    list_rewind(list);
    list_read_next(list, &value);           // cursor on 2
    EXPECT_EQ(list_take(list, &value), 1);  // takes 2, cursor on 3
    EXPECT_EQ(value, 2);
    // The cursor is on 3 and the element before it is 1, the old head. The result is 1 because 3
    // and 4 remain.
    EXPECT_EQ(list_remove_previous(list), 1);  // removes 1, the head moves to 3
    EXPECT_EQ(contents(list), (std::vector<std::int32_t>{3, 4}));
    // The walk in contents has moved the cursor, so it is set on the tail again before the take.
    list_to_end(list);
    EXPECT_EQ(list_take(list, &value), 2);  // takes the tail: back at the head
    EXPECT_EQ(value, 4);
    // The result 2 covers both a cursor back at the head and a list that has just become empty.
    // Only the count, or the 0 of the next take, tells the two apart.
    EXPECT_EQ(list_take(list, &value), 2);  // the only element: the list is empty
    EXPECT_EQ(value, 3);
    EXPECT_EQ(list_count(list), 0);
    EXPECT_EQ(list_take(list, &value), 0);
    EXPECT_EQ(list_remove_previous(list), 0);

    // The element before the cursor takes a new value.
    const std::int32_t other = ints_of({7, 8});
    list_rewind(other);
    list_read_next(other, &value);
    const std::int32_t replacement = 70;
    // After one read the cursor is on 8, so the element replaced is the 7 just read. Its place in
    // the order stays the same.
    EXPECT_EQ(list_replace_previous(other, &replacement), 1);
    EXPECT_EQ(contents(other), (std::vector<std::int32_t>{70, 8}));
}

TEST_F(TypedLists, InsertAtPlacesTheValueAndMakesItTheCursor) {
    const std::int32_t list = ints_of({2, 4});
    const std::int32_t one = 1, three = 3, five = 5, zero = 0;
    // The list grows from 2 4 to 2 3 4, then to 2 3 4 5 because position 9 is past the end, and
    // then to 1 2 3 4 5.
    EXPECT_EQ(list_insert_at(list, 2, &three), 1);
    EXPECT_EQ(list_insert_at(list, 9, &five), 1);
    EXPECT_EQ(list_insert_at(list, 1, &one), 1);
    std::int32_t value = 0;
    EXPECT_EQ(list_read_previous(list, &value), -1);  // the new head: the start flag is set
    // Positions of 1 or less all mean the front, so -3 puts 0 before the 1.
    EXPECT_EQ(list_insert_at(list, -3, &zero), 1);
    EXPECT_EQ(contents(list), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    const std::int32_t empty = list_create_ints();
    EXPECT_EQ(list_insert_at(empty, 4, &five), 1);
    EXPECT_EQ(contents(empty), (std::vector<std::int32_t>{5}));
}

// An element of a caller-sized list, which is copied as sizeof(keyed) raw bytes, so the struct
// must stay trivially copyable. The tag takes no part in comparing and so shows which of two equal
// keys came first.
struct keyed {
    std::int32_t key;
    char tag;
};
// Two elements with equal keys give 0 whatever their tags. The difference fits an int for the
// small keys used here.
std::int32_t by_key(std::intptr_t, const void* a, const void* b) {
    return static_cast<const keyed*>(a)->key - static_cast<const keyed*>(b)->key;
}
// list_create_sized gives -1 without a print routine, so the keyed lists need this one. The
// restart is needed because a list whose walk has ended would otherwise print nothing; list_print
// puts the cursor and flags back afterwards.
std::int32_t keyed_print(std::int32_t list) {
    keyed element{};
    list_restart(list);
    for (std::int32_t index = 0; list_next(list, &element) == 1; ++index)
        msg_printf("%d: %d%c\n", index, element.key, element.tag);
    return 1;
}

TEST_F(TypedLists, SortingIsAStableInsertionSort) {
    const std::int32_t list = ints_of({3, 1, 2});
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(list_sort(list, &a, &b), 0);  // no compare routine yet
    list_compare_set(list, ascending, 0);
    EXPECT_EQ(list_sort(list, &a, &b), 1);
    EXPECT_EQ(contents(list), (std::vector<std::int32_t>{1, 2, 3}));

    const std::int32_t records =
        list_create_sized(static_cast<std::int32_t>(sizeof(keyed)), nullptr, keyed_print);
    for (const keyed element :
         {keyed{2, 'a'}, keyed{1, 'b'}, keyed{2, 'c'}, keyed{1, 'd'}, keyed{0, 'e'}, keyed{2, 'f'}})
        list_append(records, &element);
    list_compare_set(records, by_key, 0);
    keyed first{}, second{};
    // Input 2a 1b 2c 1d 0e 2f becomes 0e 1b 1d 2a 2c 2f. Equal keys keep the order of their
    // appending, hence "ebdacf". The two buffers must each hold a whole element, so they are keyed
    // here and ints above.
    EXPECT_EQ(list_sort(records, &first, &second), 1);
    std::string order;
    keyed element{};
    list_restart(records);
    while (list_next(records, &element) == 1) order += element.tag;
    EXPECT_EQ(order, "ebdacf");

    const std::int32_t single = ints_of({4});
    list_compare_set(single, ascending, 0);
    // Fewer than two elements give 0 even with a compare routine set, so 0 does not mean that the
    // routine is absent.
    EXPECT_EQ(list_sort(single, &a, &b), 0);
}

TEST_F(TypedLists, FindKeepsTheCursorAndFlags) {
    const std::int32_t list = ints_of({4, 5, 6});
    std::int32_t value = 0;
    list_rewind(list);
    list_read_next(list, &value);
    const std::int32_t present = 6, absent = 9;
    EXPECT_EQ(list_find(list, &present), 1);
    EXPECT_EQ(list_find(list, &absent), 0);
    // The cursor was on 5 before the two searches, and neither the hit on 6 nor the full search
    // for 9 has moved it.
    EXPECT_EQ(list_read_next(list, &value), 1);
    EXPECT_EQ(value, 5);

    // A sized list without a find routine searches with its compare routine.
    const std::int32_t records =
        list_create_sized(static_cast<std::int32_t>(sizeof(keyed)), nullptr, keyed_print);
    // The wanted record has the key of the stored one but another tag, so a match shows that
    // by_key decides and not a comparison of bytes.
    const keyed element{3, 'x'}, wanted{3, 'y'}, other{4, 'y'};
    list_append(records, &element);
    EXPECT_EQ(list_find(records, &wanted), 0);  // no compare routine yet
    list_compare_set(records, by_key, 0);
    EXPECT_EQ(list_find(records, &wanted), 1);
    EXPECT_EQ(list_find(records, &other), 0);

    EXPECT_EQ(list_find(list_create_ints(), &present), 0);   // empty
    const std::int32_t unsearchable = list_create_ints_b();  // a kind without a find routine
    list_append(unsearchable, &present);
    EXPECT_EQ(list_find(unsearchable, &present), 0);
}

// Shared by the hook tests and not emptied by the fixture, so each test that uses it clears it
// first.
std::vector<std::string> hook_calls;
// Reads the element as an int, so it may be set only on int lists whose inserts pass a real
// element; a replaced append passes null.
void insert_seen(std::int32_t list, std::intptr_t word, void* element) {
    hook_calls.push_back("insert " + std::to_string(list) + " " + std::to_string(word) + " " +
                         std::to_string(*static_cast<std::int32_t*>(element)));
}
void removal_seen(std::int32_t, std::intptr_t word, void* element) {
    hook_calls.push_back("remove " + std::to_string(word) + " " +
                         std::to_string(*static_cast<std::int32_t*>(element)));
}
void free_seen(std::int32_t, std::intptr_t word) {
    hook_calls.push_back("free " + std::to_string(word));
}

TEST_F(TypedLists, HooksSeeEveryElementInsertedAndRemoved) {
    hook_calls.clear();
    std::int32_t list = list_create_ints();
    EXPECT_EQ(list_insert_hook_set(list, insert_seen, 11),
              reinterpret_cast<std::intptr_t>(insert_seen));
    list_remove_hook_set(list, removal_seen, 22);
    list_free_hook_set(list, free_seen, 33);
    const std::int32_t one = 1, two = 2;
    list_append(list, &one);
    list_append(list, &two);
    std::int32_t value = 0;
    list_rewind(list);
    list_take(list, &value);
    list_free(&list);
    // The take runs the removal hook for 1. Freeing then calls the free hook before the remaining
    // element, 2, goes through the removal hook. The leading 1 in the insert lines is the list
    // number.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"insert 1 11 1", "insert 1 11 2", "remove 22 1",
                                                    "free 33", "remove 22 2"}));
}

std::int32_t appended_by_replacement = 0;
// Stores nothing in the list and answers 7, which the library's append does not give, so the
// result alone shows which routine ran.
std::int32_t replaced_append(typed_list_descriptor*, const void* value) {
    appended_by_replacement = *static_cast<const std::int32_t*>(value);
    return 7;
}
std::int32_t replaced_count(typed_list_descriptor*) {
    return 42;
}
typed_list_descriptor* created_descriptor = nullptr;
void create_seen(typed_list_descriptor* descriptor) {
    created_descriptor = descriptor;
}

TEST_F(TypedLists, ReplacedOperationsRunInsteadOfTheLibrarys) {
    // Zeroed first, because a null entry keeps the library's own operation; only append and count
    // are replaced.
    typed_list_replacements replacements{};
    replacements.append = replaced_append;
    replacements.count = replaced_count;
    const list_element_family* ints = list_element_family_of(LIST_KIND_INTS);
    const std::int32_t list =
        list_registry_create(create_seen, &replacements, ints->copy_out, ints->copy_in,
                             ints->allocate, ints->find, ints->print, LIST_KIND_INTS);
    hook_calls.clear();
    // The insert hook still runs after a replaced append, but with a null element, so this hook
    // tests the pointer instead of reading through it.
    list_insert_hook_set(
        list,
        [](std::int32_t, std::intptr_t, void* element) {
            hook_calls.push_back(element == nullptr ? "insert after replacement" : "insert");
        },
        0);
    const std::int32_t value = 12;
    EXPECT_EQ(list_append(list, &value), 7);
    EXPECT_EQ(appended_by_replacement, 12);
    EXPECT_EQ(list_count(list), 42);
    EXPECT_EQ(hook_calls, std::vector<std::string>{"insert after replacement"});
    ASSERT_NE(created_descriptor, nullptr);
    EXPECT_EQ(created_descriptor->kind, LIST_KIND_INTS);
    EXPECT_EQ(created_descriptor->replacements.count, replaced_count);
}

TEST_F(TypedLists, OwnersClaimWarnAndRelease) {
    std::int32_t list = ints_of({1});
    EXPECT_EQ(list_owner_claim(list, 500), 1);
    EXPECT_EQ(list_owner(list), 500);
    messages.clear();
    EXPECT_EQ(list_owner_claim(list, 600), 0);
    EXPECT_EQ(list_owner_claim(list, 500), 1);
    EXPECT_EQ(list_owner_claim(list, 0), 1);
    // One report each for the refused owner 600, the repeated claim by 500 and the claim with
    // owner 0, although the last two give 1.
    EXPECT_EQ(messages.size(), 3u);

    // The unowned form and another owner are warned of; the element is appended all the same.
    const std::int32_t two = 2;
    messages.clear();
    EXPECT_EQ(list_append(list, &two), 1);
    EXPECT_EQ(list_append_owned(list, 600, &two), 1);
    EXPECT_EQ(list_append_owned(list, 500, &two), 1);
    // Only the unowned append and the one by owner 600 are reported; the owner's own append is
    // silent. All three add an element, so the count goes from 1 to 4.
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(list_count(list), 4);

    // The release routine is called once per list the owner holds, until it refuses.
    static std::int32_t releases = 0;
    static std::int32_t refuse_after = 0;
    list_callbacks_set(
        keep_message,
        [](std::intptr_t owner) -> std::int32_t {
            EXPECT_EQ(owner, 500);
            // Answers 1 while the running count is within refuse_after. With both at 2 at the end
            // of the first pass, the two lists are both released; the second pass starts from 1,
            // so its second call makes 3 and is refused with one report. The routine frees
            // nothing, so the owner still holds both lists for that pass.
            return ++releases <= refuse_after ? 1 : 0;
        },
        nullptr);
    std::int32_t second = ints_of({});
    EXPECT_EQ(list_owner_claim(second, 500), 1);
    refuse_after = 2;
    EXPECT_EQ(list_owner_release(500), 1);
    EXPECT_EQ(releases, 2);
    refuse_after = 2;
    releases = 1;
    messages.clear();
    list_owner_release(500);
    EXPECT_EQ(releases, 3);
    EXPECT_EQ(messages.size(), 1u);

    messages.clear();
    EXPECT_EQ(list_free_owned(&second, 500), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(list_free(&list), 1);  // warned, freed all the same
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(list, LIST_NONE);
}

TEST_F(TypedLists, TextFamiliesKeepTheirFieldsTerminated) {
    const list_element_family* texts = list_element_family_of(LIST_KIND_TEXTS);
    const std::int32_t list =
        list_registry_create(nullptr, nullptr, texts->copy_out, texts->copy_in, texts->allocate,
                             texts->find, texts->print, LIST_KIND_TEXTS);
    const std::string whole(133, 'w');
    // The caller's text sits in a block of exactly its 133 characters, without a terminator.
    const auto unterminated = testsupport::exact_copy(testsupport::bytes_of(whole));
    const std::string longer(300, 'l');
    list_append(list, unterminated.get());
    list_append(list, longer.c_str());
    // Larger than the 134 characters of the stored field, so a whole element fits when it is
    // copied out.
    char out[LIST_TEXT_FIELD + 10];
    list_restart(list);
    list_next(list, out);
    EXPECT_EQ(std::string(out), whole);
    list_next(list, out);
    EXPECT_EQ(std::string(out), std::string(133, 'l'));

    const list_element_family* tagged = list_element_family_of(LIST_KIND_TAGGED_TEXTS);
    const std::int32_t records =
        list_registry_create(nullptr, nullptr, tagged->copy_out, tagged->copy_in, tagged->allocate,
                             tagged->find, tagged->print, LIST_KIND_TAGGED_TEXTS);
    list_tagged_text given{};
    given.first = 4;
    std::memset(given.text, 't', sizeof given.text);  // 36 characters, no terminator
    given.last = 9;
    list_append(records, &given);
    list_tagged_text back{};
    list_restart(records);
    list_next(records, &back);
    EXPECT_EQ(back.first, 4);
    EXPECT_EQ(std::string(back.text), std::string(35, 't'));
    // The word behind the text must survive the cut of 36 characters to 35 and a terminator.
    EXPECT_EQ(back.last, 9);
}

TEST_F(TypedLists, PrintingKeepsTheCursorAndDumpListsTheRegistry) {
    const std::int32_t list = ints_of({8, 9});
    std::int32_t value = 0;
    list_rewind(list);
    list_read_next(list, &value);
    const char* names[] = {"point", "line"};
    list_triple_names_set(names, 2);
    const list_element_family* triples = list_element_family_of(LIST_KIND_NAMED_TRIPLES);
    const std::int32_t named = list_registry_create(
        nullptr, nullptr, triples->copy_out, triples->copy_in, triples->allocate, triples->find,
        triples->print, LIST_KIND_NAMED_TRIPLES);
    // The second word picks the name: 0 gives "point", while 17 is outside the table of two and
    // gives the last name, "line".
    const std::int32_t first[3] = {1, 0, 0}, second[3] = {2, 17, 0};
    list_append(named, first);
    list_append(named, second);
    EXPECT_EQ(list_owner_claim(named, 3), 1);
    list_callbacks_set(keep_message, nullptr,
                       [](std::intptr_t owner) { return owner == 3 ? "viewer" : "?"; });

    testsupport::StderrCapture capture;
    EXPECT_EQ(list_print(list), 1);
    EXPECT_EQ(list_print(named), 1);
    EXPECT_EQ(list_print(list_create_ints()), 1);
    // Lists 1 to 3 are in use, the third being the empty one just printed, so with free lists
    // shown number 4 appears as the first free one.
    EXPECT_EQ(list_dump("All lists", 1, 0, 0), 1);
    const std::string text = capture.text();
    EXPECT_NE(text.find("    0: 8\n    1: 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    0: 1 point\n    1: 2 line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("the list is empty"), std::string::npos) << text;
    EXPECT_NE(text.find("named triples"), std::string::npos) << text;
    EXPECT_NE(text.find("owner viewer"), std::string::npos) << text;
    EXPECT_NE(text.find("  4 free"), std::string::npos) << text;
    // The result 2 shows that the cursor was still on 9, the tail, after the printing and the
    // dump.
    EXPECT_EQ(list_read_next(list, &value), 2);  // the cursor stayed on the second element
    EXPECT_EQ(value, 9);
}

TEST_F(TypedLists, ByAddressFormsAndTheViewSlots) {
    std::int32_t list = ints_of({2, 1});
    const std::int32_t three = 3;
    EXPECT_EQ(list_append_by_address(&list, &three), 1);
    EXPECT_EQ(list_count_by_address(&list), 3);
    list_compare_set(list, ascending, 0);
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(list_sort_by_address(&list, &a, &b), 1);
    EXPECT_EQ(list_restart_by_address(&list), 1);
    EXPECT_EQ(list_next_by_address(&list, &a), 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(list_find_by_address(&list, &three), 1);
    EXPECT_EQ(list_rewind_by_address(&list), 1);
    EXPECT_EQ(list_read_next_by_address(&list, &a), 1);
    // The sorted list is 1 2 3 and the read before has passed 1, so this takes 2 and leaves the
    // cursor on 3. The removal that follows takes 1 out, and its result is 1 because 3 remains.
    EXPECT_EQ(list_take_by_address(&list, &a), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(list_remove_previous_by_address(&list), 1);
    EXPECT_EQ(list_free_by_address(&list), 1);
    EXPECT_EQ(list, LIST_NONE);

    // Independent of the lists above: the count must be the one that the view table itself
    // reports.
    EXPECT_EQ(slot_count(), view_slot_used_count());
}

}  // namespace

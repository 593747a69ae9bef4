// Name objects and name tables: the hash, growth of a table by the fill of occupied buckets,
// making and finding names through the normaliser, renaming, deletion with the keep test, pages
// given back by a deleted name object, and going back to a segment mark, which must restore the
// table, the name objects and the pages they gave up exactly.
#include "entitydb/names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles_inner.h"
#include "runtime/heap.h"
#include "testsupport/texts.h"

namespace {

using namespace entitydb_test;
using namespace handles_detail;

class NameObjects : public testing::Test {
protected:
    void SetUp() override { handle_tables_start(testing::TempDir() + "/names_test_"); }

    static std::uint32_t bucket(const char* text, std::uint32_t bucket_count) {
        return name_text_hash(text) & (bucket_count - 1);
    }
    // Texts "n0", "n1", ... in order, keeping those for which the filter answers true.
    template <typename Filter>
    static std::vector<std::string> texts(std::size_t count, Filter&& keep) {
        std::vector<std::string> out;
        for (int k = 0; out.size() < count; ++k) {
            const std::string text = testsupport::numbered("n", k);
            if (keep(text.c_str())) out.push_back(text);
        }
        return out;
    }
};

TEST_F(NameObjects, HashOverSignedCharacters) {
    struct Case {
        const char* text;
        std::uint32_t hash;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 97 * 27 + 98},
        {"\xff", 0xFFFFFFFFu},  // -1: characters are signed
        {"a\x80", 97 * 27 - 128},
        {"model", 60187617},
        {"zzzzzzzzzz", 3189278008u},  // wraps in 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(name_text_hash(c.text), c.hash);
    }
}

TEST_F(NameObjects, TableGrowsWhenAnOccupiedBucketBringsTheFillToEightPerBucket) {
    // 1023 names outside bucket 0; then the 1024th goes into an occupied bucket or into the
    // empty bucket 0. Only the first makes the table grow; in the second case the table grows at
    // the next insertion into an occupied bucket.
    struct Case {
        bool last_into_empty;
        std::uint32_t buckets_at_1024;
    };
    for (const Case c : {Case{false, 256}, Case{true, 128}}) {
        SCOPED_TRACE(c.last_into_empty);
        const std::int32_t segment =
            segment_create(c.last_into_empty ? "GE" : "GO", NAMING_KEYED, STORAGE_OBJECT);
        const name_table* table = segment_at(segment)->names;
        const auto names = texts(1024, [](const char* text) { return bucket(text, 128) != 0; });
        for (std::size_t k = 0; k + 1 < names.size(); ++k)
            name_object_create_new(segment, names[k].c_str());
        ASSERT_EQ(table->count, 1023u);
        ASSERT_EQ(table->bucket_count, 128u);
        ASSERT_EQ(table->buckets[0], nullptr);

        const std::string last =
            c.last_into_empty ? texts(1, [](const char* t) { return bucket(t, 128) == 0; })[0]
                              : names.back();
        ASSERT_NE(table->buckets[bucket(last.c_str(), 128)] == nullptr, !c.last_into_empty);
        name_object* const made = name_object_create_new(segment, last.c_str());
        EXPECT_EQ(table->count, 1024u);
        EXPECT_EQ(table->bucket_count, c.buckets_at_1024);
        EXPECT_EQ(table->grow_count, c.buckets_at_1024 == 256 ? 1 : 0);
        if (c.last_into_empty) {
            name_object_create_new(segment, names.back().c_str());
            EXPECT_EQ(table->bucket_count, 256u);
            EXPECT_EQ(table->count, 1025u);
        }
        // Every name is found in its new chain, and the list of names holds each once.
        for (const std::string& text : names)
            EXPECT_NE(name_object_lookup(segment, text.c_str()), nullptr) << text;
        EXPECT_EQ(name_object_lookup(segment, last.c_str()), made);
        std::int32_t count = 0;
        name_object** list = nullptr;
        segment_names_list(segment, &count, &list);
        EXPECT_EQ(static_cast<std::uint32_t>(count), table->count);
        for (std::int32_t k = 1; k < count; ++k)  // bucket by bucket
            EXPECT_LE(bucket(list[k - 1]->text, table->bucket_count),
                      bucket(list[k]->text, table->bucket_count));
        mem_free(list);
    }
}

// Names are compared after folding to lower case; a text that starts with '-' has no name.
static char* fold_name(const char* text, void* calls) {
    ++*static_cast<int*>(calls);
    if (text[0] == '-') return nullptr;
    char* const folded = mem_strdup(text);
    for (char* at = folded; *at != '\0'; ++at)
        *at = static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
    return folded;
}

TEST_F(NameObjects, MakingAndFindingThroughTheNormaliser) {
    static int calls = 0;
    name_normaliser_set(fold_name, &calls);
    name_object* const model = name_object_create(0, "Model");
    EXPECT_STREQ(name_object_text(model), "model");
    EXPECT_EQ(name_object_create(0, "MODEL"), model);
    EXPECT_EQ(raised([] { name_object_create_new(0, "mOdEl"); }), HANDLE_NAME_EXISTS);
    EXPECT_EQ(name_object_segment(model), 0);
    EXPECT_EQ(name_object_user_word(model), -1);
    EXPECT_EQ(name_object_state(model), 2);
    EXPECT_EQ(name_object_note(model), nullptr);
    EXPECT_EQ(name_object_handle_count(model), 0);
    EXPECT_EQ(name_object_lookup(0, "MoDeL"), model);
    EXPECT_GT(calls, 0);

    // Texts that are no name: each makes a name object of its own, kept out of the table.
    name_object* const none_a = name_object_create(0, nullptr);
    name_object* const none_b = name_object_create(0, "-dash");
    EXPECT_NE(none_a, none_b);
    EXPECT_EQ(name_object_text(none_b), nullptr);
    EXPECT_EQ(segment_at(0)->names->count, 1u);
    EXPECT_EQ(segment_at(0)->name_chain, none_b);  // newest first

    struct Case {
        const char* text;
        name_object* found;
        message_code find_code;
    };
    const Case cases[] = {
        {"model", model, 0},
        {"MODEL", model, 0},
        {"other", nullptr, HANDLE_UNKNOWN_NAME},
        {"-dash", nullptr, HANDLE_UNKNOWN_NAME},
        {"", nullptr, HANDLE_UNKNOWN_NAME},
        {nullptr, nullptr, HANDLE_UNKNOWN_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(name_object_lookup(0, c.text), c.found);
        name_object* found = nullptr;
        EXPECT_EQ(raised([&] { found = name_object_find(0, c.text); }), c.find_code);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_EQ(raised([] { name_object_lookup(7, "model"); }), HANDLE_BAD_SEGMENT);

    // Without the normaliser texts are taken as they are.
    name_normaliser_set(nullptr, nullptr);
    EXPECT_EQ(name_object_lookup(0, "Model"), nullptr);
    EXPECT_NE(name_object_create(0, "Model"), model);
}

TEST_F(NameObjects, RenameMovesTheNameAndRefusesATakenText) {
    name_object* const first = name_object_create(0, "first");
    name_object* const second = name_object_create(0, "second");
    name_object_rename(0, first, "renamed");
    EXPECT_EQ(name_object_lookup(0, "first"), nullptr);
    EXPECT_EQ(name_object_lookup(0, "renamed"), first);
    EXPECT_STREQ(name_object_text(first), "renamed");
    EXPECT_EQ(segment_at(0)->names->count, 2u);

    const std::int32_t other = segment_create("OT", NAMING_KEYED, STORAGE_OBJECT);
    struct Case {
        std::int32_t segment;
        const char* text;
        message_code code;
    };
    const Case cases[] = {
        {0, nullptr, HANDLE_NULL_NAME_TEXT},
        {0, "second", HANDLE_NAME_EXISTS},
        {other, "elsewhere", HANDLE_BAD_SEGMENT},  // not a name object of that segment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(raised([&] { name_object_rename(c.segment, first, c.text); }), c.code);
        // A refusal keeps both names as they were.
        EXPECT_EQ(name_object_lookup(0, "renamed"), first);
        EXPECT_EQ(name_object_lookup(0, "second"), second);
        EXPECT_EQ(segment_at(0)->names->count, 2u);
    }
    name_object_rename(0, first, "renamed");  // its own text again
    EXPECT_EQ(name_object_lookup(0, "renamed"), first);
    EXPECT_EQ(segment_at(0)->names->count, 2u);
}

static std::uint8_t keep_all(entity_tag) {
    return 1;
}
static std::uint8_t keep_none(entity_tag) {
    return 0;
}

TEST_F(NameObjects, DeletionWithHandlesInUseAsksTheKeepTest) {
    struct Case {
        const char* segment_name;
        char naming;
        std::uint8_t (*keep_test)(entity_tag);
        message_code code;  // generic error when the keep test does not account for every handle
    };
    const Case cases[] = {
        {"K1", NAMING_KEYED, keep_all, 0},
        {"K2", NAMING_KEYED, keep_none, GENERIC_ERROR_CODE},
        {"K3", NAMING_KEYED, nullptr, GENERIC_ERROR_CODE},
        {"A1", NAMING_OWN_NAME, keep_all, 0},
        {"A2", NAMING_OWN_NAME, keep_none, GENERIC_ERROR_CODE},
        {"A3", NAMING_OWN_NAME, nullptr, GENERIC_ERROR_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment_name);
        const std::int32_t segment = segment_create(c.segment_name, c.naming, STORAGE_POINTER);
        if (c.keep_test != nullptr) segment_keep_test_set(segment, c.keep_test);
        name_object* const name = name_object_create(segment, "held");
        const int handles = c.naming == NAMING_KEYED ? 70 : 2;
        for (int k = 0; k < handles; ++k) handle_alloc_pointer(segment, name, k, 0, nullptr);
        name_object_state_set(name, 5);
        EXPECT_EQ(raised([&] { name_object_delete(segment, name); }), c.code);
        EXPECT_EQ(name_object_lookup(segment, "held"), name);  // never deleted
        EXPECT_EQ(name_object_handle_count(name), handles);
        EXPECT_EQ(name_object_state(name), c.code == 0 ? 2 : 5);  // refused: 2; raised: kept
        handle_stats_print(0);
    }
}

TEST_F(NameObjects, DeletedNameGivesItsPagesToTheSegment) {
    static std::vector<std::string> removed;
    static int hook_user = 0;
    removed.clear();
    name_removed_hook_set(
        [](const char* text, void* user) {
            EXPECT_EQ(user, &hook_user);
            removed.emplace_back(text);
        },
        &hook_user);
    const std::int32_t segment = segment_create("PG", NAMING_KEYED, STORAGE_OBJECT);
    segment_keep_test_set(segment, keep_none);
    name_object* const name = name_object_create(segment, "owner");
    name_object* const before = name_object_create(segment, "before");
    std::vector<entity_tag> handles;
    for (int k = 0; k < 80; ++k)
        handles.push_back(handle_alloc_object(segment, name, k, 0, nullptr));
    for (entity_tag h : handles) handle_free(h);  // the full first page goes onto its page list
    const std::uint32_t first_page = handles.front() / HANDLE_PAGE_SLOTS;
    const std::uint32_t current = handles.back() / HANDLE_PAGE_SLOTS;
    ASSERT_EQ(name->page_list->count, 1);
    ASSERT_EQ(name->current_page, static_cast<std::int32_t>(current));

    name_object_delete(segment, name);
    EXPECT_EQ(removed, std::vector<std::string>{"owner"});
    EXPECT_EQ(name_object_lookup(segment, "owner"), nullptr);
    EXPECT_EQ(segment_at(segment)->name_chain, before);
    EXPECT_EQ(before->chain_next, nullptr);
    EXPECT_EQ(segment_at(segment)->names->count, 1u);
    const index_list* list = segment_at(segment)->free_page_list;
    ASSERT_EQ(list->count, 2);
    for (std::uint32_t page : {first_page, current}) {
        EXPECT_TRUE(index_list_holds(list, page)) << page;
        EXPECT_EQ(handle_tables.pages[page].owner, nullptr);
        EXPECT_NE(handle_tables.pages[page].flags & PAGE_LISTED, 0);
    }
    handle_stats_print(0);

    // The pages serve the next name object that needs one.
    name_object* const next = name_object_create(segment, "next");
    const entity_tag h = handle_alloc_object(segment, next, 1, 0, nullptr);
    EXPECT_TRUE(h / HANDLE_PAGE_SLOTS == first_page || h / HANDLE_PAGE_SLOTS == current);
    EXPECT_EQ(handle_tables.pages[h / HANDLE_PAGE_SLOTS].owner, next);
    EXPECT_EQ(list->count, 1);
    handle_stats_print(0);

    // A name object of another segment, or one already gone, is refused and nothing changes.
    EXPECT_EQ(raised([&] { name_object_delete(0, next); }), HANDLE_BAD_SEGMENT);
    EXPECT_EQ(raised([&] { name_object_delete(segment, nullptr); }), HANDLE_BAD_SEGMENT);
    EXPECT_EQ(name_object_lookup(segment, "next"), next);
    EXPECT_EQ(removed.size(), 1u);
}

// Every word of the name table, the name objects and the pages that going back to a mark must
// restore. Texts are compared as texts: a restored object gets fresh copies of them.
struct NameSnapshot {
    std::vector<std::uint64_t> words;
    std::vector<std::string> texts;

    static void list_into(std::vector<std::uint64_t>& out, const index_list* list) {
        out.push_back(static_cast<std::uint64_t>(list->count));
        out.insert(out.end(), list->items, list->items + list->count);
    }
    static NameSnapshot take(std::int32_t segment_index, std::uint32_t page_limit) {
        NameSnapshot s;
        const segment_record* segment = segment_at(segment_index);
        const name_table* table = segment->names;
        s.words.insert(s.words.end(), {table->bucket_count, table->count, table->grow_count,
                                       reinterpret_cast<std::uintptr_t>(table->buckets)});
        for (std::uint32_t b = 0; b < table->bucket_count; ++b)
            s.words.push_back(reinterpret_cast<std::uintptr_t>(table->buckets[b]));
        s.words.insert(s.words.end(), {static_cast<std::uint64_t>(segment->in_use),
                                       reinterpret_cast<std::uintptr_t>(segment->name_chain)});
        list_into(s.words, segment->free_page_list);
        for (const name_object* n = segment->name_chain; n != nullptr; n = n->chain_next) {
            s.words.insert(s.words.end(), {reinterpret_cast<std::uintptr_t>(n),
                                           reinterpret_cast<std::uintptr_t>(n->hash_next),
                                           reinterpret_cast<std::uintptr_t>(n->chain_next),
                                           static_cast<std::uint64_t>(n->user_word),
                                           static_cast<std::uint64_t>(n->in_use),
                                           static_cast<std::uint64_t>(n->current_page),
                                           static_cast<std::uint64_t>(n->state), n->flags});
            list_into(s.words, n->page_list);
            const key_table* keys = n->keys_or_handle.keys;
            s.words.insert(s.words.end(), {keys->bucket_count, keys->count});
            s.words.insert(s.words.end(), keys->buckets, keys->buckets + keys->bucket_count);
            s.texts.emplace_back(n->text != nullptr ? n->text : "(none)");
            s.texts.emplace_back(n->note != nullptr ? n->note : "(none)");
        }
        for (std::uint32_t p = 0; p < page_limit; ++p) {
            const handle_page& page = handle_tables.pages[p];
            s.words.insert(s.words.end(), {reinterpret_cast<std::uintptr_t>(page.owner),
                                           static_cast<std::uint64_t>(page.flags), page.free_head});
        }
        return s;
    }
};

TEST_F(NameObjects, GoingBackToAMarkRestoresTheTableAndTheNamesExactly) {
    const std::int32_t segment = segment_create("RB", NAMING_KEYED, STORAGE_OBJECT);
    segment_journal_set(segment, journal_new());
    segment_keep_test_set(segment, keep_none);
    // Before the mark: names with handles, one name whose handles are all freed again (its
    // pages stand on its page list and as its current page), and a segment free-page list.
    // The table is two names short of its growth, so that the growth after the mark moves the
    // names of before.
    const auto old_texts = texts(1023, [](const char*) { return true; });
    std::vector<name_object*> old_names;
    for (const std::string& text : old_texts)
        old_names.push_back(name_object_create(segment, text.c_str()));
    std::vector<entity_tag> held;
    for (int k = 0; k < 100; ++k)
        held.push_back(handle_alloc_object(segment, old_names[k % 3], k, 0, nullptr));
    name_object* const emptied = old_names[10];
    std::vector<entity_tag> emptied_handles;
    for (int k = 0; k < 70; ++k)
        emptied_handles.push_back(handle_alloc_object(segment, emptied, k, 0, nullptr));
    for (entity_tag h : emptied_handles) handle_free(h);
    name_object_delete(segment, old_names[20]);  // nothing recorded yet: freed at once
    old_names.erase(old_names.begin() + 20);
    ASSERT_GE(emptied->page_list->count, 1);
    ASSERT_NE(emptied->current_page, -1);
    ASSERT_EQ(segment_at(segment)->names->bucket_count, 128u);

    const std::int32_t mark = segment_mark(segment);
    const std::uint32_t page_limit = handle_tables.page_count;
    const NameSnapshot before = NameSnapshot::take(segment, page_limit);

    // After the mark: a growth, renames, setters, deletions that give pages back, handles.
    const auto new_texts = texts(1200, [](const char*) { return true; });
    for (const std::string& text : new_texts) name_object_create(segment, ("x" + text).c_str());
    ASSERT_GT(segment_at(segment)->names->grow_count, 0);
    name_object_rename(segment, old_names[0], "renamed zero");
    name_object_note_set(old_names[1], "a note");
    name_object_user_word_set(old_names[2], 77);
    name_object_state_set(old_names[4], 9);
    const std::uint32_t emptied_current = static_cast<std::uint32_t>(emptied->current_page);
    name_object_delete(segment, emptied);
    ASSERT_EQ(handle_tables.pages[emptied_current].owner, nullptr);
    for (int k = 5; k < 9; ++k) name_object_delete(segment, old_names[k]);
    name_object_create_new(segment, name_object_text(old_names[5]));  // its text again
    name_object_delete(segment, name_object_create(segment, "made and gone"));
    for (int k = 0; k < 30; ++k) handle_free(held[k]);
    name_object* const fresh = name_object_create(segment, "fresh");
    for (int k = 0; k < 150; ++k) handle_alloc_object(segment, fresh, k, 0, nullptr);
    handle_stats_print(0);

    ASSERT_EQ(segment_goto_mark(segment, mark), 0);
    const NameSnapshot after = NameSnapshot::take(segment, page_limit);
    EXPECT_EQ(after.words, before.words);
    EXPECT_EQ(after.texts, before.texts);
    for (std::size_t k = 0; k < old_names.size(); ++k)
        EXPECT_EQ(name_object_lookup(segment, name_object_text(old_names[k])), old_names[k]);
    EXPECT_EQ(name_object_lookup(segment, "fresh"), nullptr);
    EXPECT_EQ(name_object_lookup(segment, "renamed zero"), nullptr);
    EXPECT_EQ(name_object_lookup(segment, "made and gone"), nullptr);
    EXPECT_EQ(handle_tables.pages[emptied_current].owner, emptied);
    EXPECT_EQ(key_chain(old_names[0], 3), std::vector<entity_tag>{held[3]});
    handle_stats_print(0);

    // The restored table goes on working: the growth happens again, the names can go.
    for (const std::string& text : new_texts) name_object_create(segment, ("y" + text).c_str());
    name_object_delete(segment, emptied);
    for (int k = 0; k < 64; ++k) handle_alloc_object(segment, old_names[50], k, 0, nullptr);
    handle_stats_print(0);
}

TEST_F(NameObjects, DeletionUndoneReturnsTheNameToItsPlaceInTheChain) {
    // The chain is newest first: c, b, a. Each is deleted after a mark taken either through its
    // own segment or through segment 0, which shares the journal but records only its own
    // segment record at its marks.
    const std::int32_t segment = segment_create("CH", NAMING_KEYED, STORAGE_OBJECT);
    name_object* const a = name_object_create(segment, "a");
    name_object* const b = name_object_create(segment, "b");
    name_object* const c = name_object_create(segment, "c");
    const std::vector<name_object*> chain = {c, b, a};
    for (name_object* deleted : chain) {
        for (const std::int32_t marked : {segment, 0}) {
            SCOPED_TRACE(std::string(name_object_text(deleted)) + " marked by " +
                         std::to_string(marked));
            const std::int32_t mark = segment_mark(marked);
            name_object_delete(segment, deleted);
            ASSERT_EQ(segment_goto_mark(marked, mark), 0);
            std::vector<name_object*> walked;
            for (name_object* n = segment_at(segment)->name_chain; n != nullptr; n = n->chain_next)
                walked.push_back(n);
            EXPECT_EQ(walked, chain);
            EXPECT_EQ(name_object_lookup(segment, name_object_text(deleted)), deleted);
        }
    }
}

TEST_F(NameObjects, DeletionKeptByALaterMarkFreesTheNameWhenItsStepLeaves) {
    const std::int32_t segment = segment_create("KM", NAMING_KEYED, STORAGE_OBJECT);
    segment_journal_set(segment, journal_new());
    name_object* const name = name_object_create(segment, "going");
    const std::int32_t first = segment_mark(segment);
    name_object_delete(segment, name);
    segment_mark(segment);  // the deletion's step is kept
    EXPECT_EQ(name_object_lookup(segment, "going"), nullptr);
    EXPECT_GE(mem_block_kind(name), 0);  // still held by the journal

    // Back over both steps: the same object returns.
    ASSERT_EQ(segment_goto_mark(segment, first), 0);
    EXPECT_EQ(name_object_lookup(segment, "going"), name);

    // Deleted again, and the step pushed out of the journal by newer marks: the object is freed.
    segment_mark(segment);
    name_object_delete(segment, name);
    for (int k = 0; k < JOURNAL_DEFAULT_MAX_MARKS + 1; ++k) segment_mark(segment);
    EXPECT_EQ(mem_block_kind(name), -1);
    EXPECT_EQ(name_object_lookup(segment, "going"), nullptr);
    handle_stats_print(0);
}

}  // namespace

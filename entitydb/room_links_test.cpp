// The table of the entity database's calls upward: every entry is set whatever a room installs,
// an installed entry is the one called, and the defaults answer as nothing loaded does.
#include "entitydb/room_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "entitydb/init.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

// The entries of a table as words (the table holds routine addresses only).
std::vector<std::uintptr_t> entry_words(const entitydb_links& links) {
    // The table has to be a whole number of words, so that the vector sized from it below holds
    // the copy exactly and no trailing bytes escape the comparison.
    static_assert(sizeof(entitydb_links) % sizeof(std::uintptr_t) == 0);
    std::vector<std::uintptr_t> words(sizeof(entitydb_links) / sizeof(std::uintptr_t));
    std::memcpy(words.data(), &links, sizeof links);
    return words;
}

// Hands the error back instead of raising it, so that an answer of 12 for 12 can come only from
// this routine: the default entry raises a nonzero error.
std::int32_t kernel_error_kept(std::int32_t error) {
    return error;
}

std::uint32_t group_source_seen = 0;
// Keeps its argument and answers a fixed 7, which lets the test check both directions of the call:
// 3 must arrive here and 7 must come back.
std::uint32_t group_source_of_seven(std::uint32_t tag) {
    group_source_seen = tag;
    return 7;
}

}  // namespace

TEST(RoomLinks, EveryEntryOfAnInstalledTableIsTaken) {
    // A table whose entries are all set and all differ (never called: only compared).
    std::vector<std::uintptr_t> given(sizeof(entitydb_links) / sizeof(std::uintptr_t));
    // Entry 0 gets 0x1000, entry 1 gets 0x1010 and so on: nonzero, so none counts as unset, and
    // distinct, so an entry copied to the wrong place shows up.
    for (std::size_t at = 0; at < given.size(); ++at) given[at] = 0x1000 + 16 * at;
    entitydb_links table;
    std::memcpy(&table, given.data(), sizeof table);
    entitydb_links_install(&table);
    EXPECT_EQ(entry_words(entitydb_links_now()), given);
    // Installing none takes every default back.
    entitydb_links_install(nullptr);
    const std::vector<std::uintptr_t> defaults = entry_words(entitydb_links_now());
    // Compared entry by entry, because one entry that kept its earlier value would go unseen if
    // the two tables were only compared as wholes.
    for (std::size_t at = 0; at < given.size(); ++at) EXPECT_NE(defaults[at], given[at]) << at;
}

TEST(RoomLinks, EveryEntryIsSetWhateverIsInstalled) {
    const entitydb_links empty{};
    // The cast gives both list elements one pointer type, which the braced list needs. A null
    // table and a table of null entries must both end in defaults.
    for (const entitydb_links* installed : {static_cast<const entitydb_links*>(nullptr), &empty}) {
        entitydb_links_install(installed);
        const std::vector<std::uintptr_t> words = entry_words(entitydb_links_now());
        for (std::size_t at = 0; at < words.size(); ++at)
            EXPECT_NE(words[at], 0u) << "entry " << at << " left unset";
    }
}

TEST(RoomLinks, AnInstalledEntryIsCalledAndTheRestKeepTheirDefaults) {
    // The installed table outlives a test, so the defaults are put back before they are recorded
    // for comparison.
    entitydb_links_install(nullptr);
    const std::vector<std::uintptr_t> defaults = entry_words(entitydb_links_now());
    entitydb_links partial{};
    partial.group_property_source = group_source_of_seven;
    partial.kernel_checked_finish = kernel_error_kept;
    entitydb_links_install(&partial);
    EXPECT_EQ(entitydb_links_now().group_property_source(3), 7u);
    EXPECT_EQ(group_source_seen, 3u);
    EXPECT_EQ(entitydb_links_now().kernel_checked_finish(12), 12);
    const std::vector<std::uintptr_t> now = entry_words(entitydb_links_now());
    std::int32_t changed = 0;
    for (std::size_t at = 0; at < now.size(); ++at)
        if (now[at] != defaults[at]) ++changed;
    // Just the two entries filled above may differ; a null entry copied over a default would raise
    // the count.
    EXPECT_EQ(changed, 2);
}

TEST(RoomLinks, TheDefaultsAnswerAsNothingLoaded) {
    entitydb_links_install(nullptr);
    const entitydb_links& links = entitydb_links_now();
    // Starts at 99 so that a 0 afterwards proves the entry wrote the tag and did not merely
    // return.
    std::uint32_t tag = 99;
    links.occurrence_next(&tag);
    EXPECT_EQ(tag, 0u);
    tag = 99;
    EXPECT_EQ(links.container_occurrence_first_of_type(5, 3, &tag), 0u);
    EXPECT_EQ(tag, 0u);
    std::int32_t visits = 0;
    EXPECT_EQ(links.container_occurrences_visit(
                  5,
                  [](std::uint32_t, std::int32_t, std::int32_t, void* user) -> std::uint8_t {
                      // Counts its calls and answers 1, so even a single visit would show twice:
                      // in the count and in the answer of the walk.
                      ++*static_cast<std::int32_t*>(user);
                      return 1;
                  },
                  &visits, 0),
              0);
    EXPECT_EQ(visits, 0);
    std::uint8_t empty = 0;
    EXPECT_EQ(links.node_table_empty(&empty), 0);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(links.entity_file_name(12), nullptr);
    EXPECT_EQ(links.model_record_class(), CLASS_NONE);
    EXPECT_EQ(links.kernel_checked_finish(0), 0);
    // A kernel error is never dropped: with no kernel interface it is raised.
    EXPECT_EQ(testsupport::raised([&] { (void)links.kernel_checked_finish(13); }),
              GENERIC_ERROR_CODE);
}

TEST(RoomLinks, TypeNamesComeFromTheEntityTypeTable) {
    entitydb_links_install(nullptr);
    const entitydb_links& links = entitydb_links_now();
    // The values -1 and 256 lie just outside the described range of 0 to 255 on either side.
    EXPECT_STREQ(links.type_name_text(-1), "(class out of range)");
    EXPECT_STREQ(links.type_name_text(256), "(class out of range)");
    const entity_type_description* table = entity_type_table();
    // Both ends of the range and one type inside it. The expected text allows for a missing table
    // and for a type without a name.
    for (std::int32_t type : {0, 3, 255}) {
        const char* expected =
            table != nullptr && table[type].name != nullptr ? table[type].name : "(no description)";
        EXPECT_STREQ(links.type_name_text(type), expected) << type;
        // The default for a subtype gives the text of its type, so subtype 4 leaves the answer
        // unchanged.
        EXPECT_STREQ(links.subtype_name_text(type, 4), expected) << type;
    }
}

// The logical-name table reader on damaged files: seeded variants of valid tables are read in
// turn. Every read ends in 0 or a failure; a refused table leaves the table in use, its entries
// and their use counts as they were; a table that was taken translates each of its names.
#include "runtime/logical.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/fileunit_testing.h"
#include "runtime/logical_testing.h"
#include "testsupport/mutation.h"

using namespace fileunit_testing;
using namespace logical_testing;

namespace {

const Entries kept_table = {{"ALPHA", "/data/alpha"}, {"beta", "/b"}};

void variants_read(const std::string& base, std::uint32_t seed, int count) {
    layer_start();
    TempDir dir;
    const std::string good_path = dir.file("good.lnt"), path = dir.file("variant.lnt");
    write_file(good_path, table_bytes(kept_table));
    const counted_string good = name(good_path), variant_name = name(path);
    ASSERT_EQ(logical_names_read(&good), 0);
    const std::int32_t on = 1;
    (void)logical_names_set_translation(&on);
    (void)logical_names_enable(1);
    const std::int32_t loaded = LOGICAL_LOADED;
    ASSERT_EQ(logical_names_switch(&loaded, &good), 0);
    ASSERT_STREQ(logical_name_translate("ALPHA"), "/data/alpha");

    testsupport::Mutator mutator(seed);
    const testsupport::Bytes base_bytes = testsupport::bytes_of(base);
    for (int i = 0; i < count; ++i) {
        write_file(path, testsupport::text_of(mutator.next(base_bytes)));
        const std::string expected = table_in_use();
        const std::int32_t status = logical_names_read(&variant_name);
        ASSERT_LE(status, 0) << "variant " << i;
        if (status < 0) {
            ASSERT_EQ(table_in_use(), expected) << "variant " << i << " refused with " << status;
            ASSERT_STREQ(logical_name_translate("ALPHA"), "/data/alpha") << "variant " << i;
            continue;
        }
        std::int32_t entry_count = 0;
        const logical_name_entry* entries = logical_names_entries(&entry_count);
        for (std::int32_t k = 0; k < entry_count; ++k)
            ASSERT_NE(logical_name_translate(entries[k].name), nullptr) << "variant " << i;
        counted_string title{};
        logical_names_title(&title);
        ASSERT_LT(title.length, 20) << "variant " << i;
        ASSERT_EQ(logical_names_read(&good), 0);
    }
    logical_names_reset();
}

TEST(LogicalNamesDamaged, SmallTable) {
    variants_read(
        table_bytes(
            {{"ALPHA", "/data/alpha"}, {"beta", "/b"}, {"gamma-", "/g/"}, {"same", "same"}}),
        84u, 3000);
}

TEST(LogicalNamesDamaged, TableWhoseIndexSpansBlocks) {
    variants_read(table_bytes(numbered_entries(80, "n%03d", "/t/%03d"), "large"), 2084u, 1500);
}

}  // namespace

// The settings store: settings texts parsed into logical lines within their bounds, and the
// record of the session's settings made from the entries put into the store.
#include "services/objstore/objstore_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the parser and the store separately. The first test runs a table of texts through
// settings_text_parse and compares status, keys, values and line ranges. The second drives the
// store through puts, the end of the read and the finish, then reads the record; it works on the
// store's static state, so the order of its calls matters.
struct Parsed {
    std::int32_t status;
    std::vector<settings_entry> entries;
};
Parsed parsed(const std::string& text) {
    Parsed result;
    result.status = settings_text_parse(text, &result.entries);
    return result;
}

TEST(SettingsStore, TextsAreParsedIntoLogicalLinesWithinTheirBounds) {
    struct Case {
        const char* what;
        std::string text;
        std::int32_t status;
        std::vector<std::string> keys_values;  // key, value, key, value ...
        std::vector<std::int32_t> lines;       // first, last, first, last ...
    };
    // The bound covers the whole logical line, key and separator included, so this one is 3
    // characters over.
    const std::string too_long = "k: " + std::string(SETTINGS_LINE_LIMIT, 'x') + "\n";
    // The joined text is 3 characters and two halves, which is over the limit even when an odd
    // limit rounds the halves down. This shows that the sum of the pieces is checked.
    const std::string continued_too_long = "k: " + std::string(SETTINGS_LINE_LIMIT / 2, 'x') +
                                           "\\\n" + std::string(SETTINGS_LINE_LIMIT / 2, 'y') +
                                           "\n";
    const Case cases[] = {
        {"plain lines",
         "a: 1\nb: two words\n",
         SETTINGS_READ,
         {"a", "1", "b", "two words"},
         {1, 1, 2, 2}},
        {"CR LF ends and no last end",
         "a: 1\r\nb: 2",
         SETTINGS_READ,
         {"a", "1", "b", "2"},
         {1, 1, 2, 2}},
        {"continuations joined",
         "a: x \\\n y\\\nz\nb: 2\n",
         SETTINGS_READ,
         {"a", "x  yz", "b", "2"},
         {1, 3, 4, 4}},
        {"comments and empty lines skipped", "# note\n\na: 1\n", SETTINGS_READ, {"a", "1"}, {3, 3}},
        {"a continuation cut at the file's end", "a: 1\\\n", SETTINGS_READ, {"a", "1"}, {1, 1}},
        {"an empty value", "a: \n", SETTINGS_READ, {"a", ""}, {1, 1}},
        {"no separator", "a: 1\nbroken\n", SETTINGS_UNPARSABLE, {}, {}},
        {"no key", ": 1\n", SETTINGS_UNPARSABLE, {}, {}},
        {"a line past the bound", too_long, SETTINGS_UNPARSABLE, {}, {}},
        {"a continued line past the bound", continued_too_long, SETTINGS_UNPARSABLE, {}, {}},
        {"nothing", "", SETTINGS_READ, {}, {}},
    };
    for (const Case& c : cases) {
        const Parsed result = parsed(c.text);
        EXPECT_EQ(result.status, c.status) << c.what;
        // An ASSERT, since the loop below indexes the expected lists by the number of entries
        // found; a mismatch ends the test before it could read past them.
        ASSERT_EQ(result.entries.size() * 2, c.keys_values.size()) << c.what;
        for (std::size_t k = 0; k < result.entries.size(); ++k) {
            EXPECT_EQ(result.entries[k].key, c.keys_values[2 * k]) << c.what;
            EXPECT_EQ(result.entries[k].value, c.keys_values[2 * k + 1]) << c.what;
            EXPECT_EQ(result.entries[k].first_line, c.lines[2 * k]) << c.what;
            EXPECT_EQ(result.entries[k].last_line, c.lines[2 * k + 1]) << c.what;
        }
    }
}

TEST(SettingsStore, TheRecordTakesTheLastEntryOfEachKey) {
    // Nothing has been put yet, so this record shows the defaults: no lists, and options that need
    // not be 0.
    settings_store_finish();
    const session_settings_values* record = settings_record_get();
    EXPECT_FALSE(record->has_directories);
    EXPECT_FALSE(record->has_names);
    EXPECT_EQ(record->option_b, 1);
    EXPECT_EQ(record->option_c, 5);

    settings_store_put(SETTINGS_KEY_PATH, "/one;/two/**; /three ;", 1);
    settings_store_put(SETTINGS_KEY_A, SETTINGS_YES, 2);
    // The default is 5, so a 0 in the record can only come from this entry.
    settings_store_put(SETTINGS_KEY_C, "0", 3);
    settings_store_put(SETTINGS_KEY_D, "2", 4);
    settings_store_put(SETTINGS_KEY_D, "1", 5);  // the last one counts
    // This text is neither the yes text nor a number, so it falls through to 0.
    settings_store_put(SETTINGS_KEY_E, SETTINGS_NO, 6);
    settings_store_put(SETTINGS_KEY_G, "7x", 7);  // no number: 0
    settings_store_put(SETTINGS_KEY_NAMES, "<first> <with blank> <unclosed", 8);
    // Entries are already pending, so this call leaves them as they are.
    settings_read_end();
    settings_store_finish();
    record = settings_record_get();
    ASSERT_TRUE(record->has_directories);
    // The blanks around the third directory are kept, and the trailing separator adds no fourth.
    EXPECT_EQ(record->directories, (std::vector<std::string>{"/one", "/two/**", " /three "}));
    EXPECT_EQ(record->option_a, 1);
    EXPECT_EQ(record->option_c, 0);
    EXPECT_EQ(record->option_d, 1);
    EXPECT_EQ(record->option_e, 0);
    EXPECT_EQ(record->option_g, 0);
    ASSERT_TRUE(record->has_names);
    // The third name has no closing character, so it is left out while the two before it stay.
    EXPECT_EQ(record->names, (std::vector<std::string>{"first", "with blank"}));
    EXPECT_EQ(settings_text_level(5), "5");
    EXPECT_EQ(settings_text_d(-2), "-2");
}

}  // namespace

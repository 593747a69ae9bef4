// The texts of relations: names and their quotes, splits and joins, renaming by the parser's
// positions, the comparison of item values, name patterns and unique names, and relation text
// files written and read back through the file layer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model/nodes/expressions.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/relation_texts_testing.h"
#include "runtime/fileunit.h"
#include "runtime/log.h"
#include "services/shared/name_patterns.h"
#include "testsupport/capture.h"
#include "testsupport/files.h"

namespace {

using RelationTexts = nodes_test::CurrentModel;

TEST_F(RelationTexts, NamesAreRecognisedQuotedAndSplit) {
    struct Case {
        const char* text;
        std::uint8_t qualified, simple, blank, needs_quotes;
    };
    // The four numbers are the expected answers for qualified, simple, blank and needs_quotes.
    // "1abc" is no name by itself, yet needs no quotes as a container.
    const Case cases[] = {
        {"A::B", 1, 0, 0, 1},      {"\"my part\"::len", 1, 0, 0, 1},
        {"length", 0, 1, 0, 0},    {"1abc", 0, 0, 0, 0},  // a container name may begin so
        {"my part", 0, 0, 0, 1},   {"a + 1", 0, 0, 0, 1},
        {"  // note", 0, 0, 1, 1}, {"", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Adds the text of the row to a failure message, since the expectations below are shared
        // by all rows.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_is_qualified_name(c.text), c.qualified);
        EXPECT_EQ(text_is_simple_name(c.text), c.simple);
        EXPECT_EQ(text_is_blank_statement(c.text), c.blank);
        EXPECT_EQ(name_needs_quotes(c.text), c.needs_quotes);
    }
    EXPECT_EQ(name_quote_if_needed("my part"), "\"my part\"");
    EXPECT_EQ(name_quote_if_needed("\"my part\""), "\"my part\"");
    EXPECT_EQ(name_quote_if_needed("part_1"), "part_1");
    EXPECT_EQ(name_strip_quotes("\"my part\""), "my part");
    // A single quote at one end is part of the name and stays.
    EXPECT_EQ(name_strip_quotes("\"half"), "\"half");
    EXPECT_EQ(name_compare("\"abc\"", "abc"), 0);
    EXPECT_LT(name_compare("abc", "\"abd\""), 0);
    // Names that compare equal without their quotes must also share a hash.
    EXPECT_EQ(name_hash("\"abc\""), name_hash("abc"));
    EXPECT_NE(name_hash("abc"), name_hash("abd"));

    std::string first, second;
    qualified_name_split("\"my part\"::len", &first, &second);
    // The split keeps the quotes of the container part; it does not strip them.
    EXPECT_EQ(first, "\"my part\"");
    EXPECT_EQ(second, "len");
    EXPECT_EQ(qualified_name_requote("\"A\"::len"), "A::len");
    EXPECT_EQ(qualified_name_requote("A::len"), "\"A\"::len");
    // guard_cleanup answers false when the call inside it ends in a reported error, which is how a
    // simple name is refused here.
    EXPECT_FALSE(guard_cleanup([&] { qualified_name_split("len", &first, &second); }));
    const relation_name simple{0, "", "len"};
    EXPECT_FALSE(guard_cleanup([&] { (void)qualified_name_toggle_quotes(&simple); }));

    std::string name, expression;
    statement_split("a = b + 1  \t", &name, &expression);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(expression, "b + 1");
    // The name still holds "a" from the call before, so this also shows that it is emptied when
    // nothing is assigned.
    statement_split("b + 1 ", &name, &expression);
    EXPECT_EQ(name, "");
    EXPECT_EQ(expression, "b + 1");
    EXPECT_EQ(relation_text_join("my part", "b + 1"), "\"my part\"= b + 1");
    EXPECT_EQ(text_join2("a", "b"), "a b");
    EXPECT_EQ(text_decorate("12.5"), "<12.5>");
    // "x1y" ends in a letter and "12" has no letters before its digits, so neither has a number.
    for (const auto& [text, number] :
         {std::pair{"d12", 12}, std::pair{"d", -1}, std::pair{"x1y", -1}, std::pair{"12", -1}})
        EXPECT_EQ(name_embedded_number(text), number) << text;
}

TEST_F(RelationTexts, RenamingTouchesOnlyTheReferencesOfTheName) {
    // The simple rename reaches p and the last part of X::p; the qualified one reaches X::p alone
    // and may change its container too. In both, p1 must survive, as it merely begins with the old
    // name.
    const std::pair<const char*, const char*> renames[] = {{"p", "q"}, {"X::p", "Y::p"}};
    const std::string results[] = {"a = q + p1 + X::q", "a = p + p1 + Y::p"};
    for (std::size_t at = 0; at < 2; ++at) {
        std::string renamed;
        ASSERT_TRUE(guard_cleanup([&] {
            renamed = relation_text_substitute("a = p + p1 + X::p", 0, renames[at].first,
                                               renames[at].second);
        }));
        EXPECT_EQ(renamed, results[at]);
    }
    // The assigned name is not a reference; comments and the rest stay as written.
    EXPECT_EQ(relation_text_substitute("p = p*2 // p", 0, "p", "radius"), "p = radius*2 // p");
    // A result over 256 characters is refused and kept for the report.
    const std::string text = "a = p + " + std::string(240, '1');
    // The text has 248 characters, and swapping the one of p for the 16 of the new name makes 263,
    // over the limit of 256.
    EXPECT_FALSE(guard_cleanup(
        [&] { (void)relation_text_substitute(text.c_str(), 0, "p", "a_long_name_here"); }));
    EXPECT_EQ(last_error_code(), RELATION_STATEMENT_TOO_LONG);
    const char* kept = nullptr;
    // Starts at 1 so that the 0 expected below proves the owner was written.
    std::uint32_t owner = 1;
    error_text_get(&kept, &owner);
    EXPECT_EQ(std::string(kept), "a = a_long_name_here + " + std::string(240, '1'));
    EXPECT_EQ(owner, 0u);
}

TEST_F(RelationTexts, ItemValuesCompareWithinAFewUnitsInTheLastPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double first, second;
        std::uint8_t equal;
    };
    // The expected answers cover the early exits (equal, NaN, zero, opposite signs) and the
    // mantissa comparison. 1 + 2^-52 is the double next to 1.0, and 0.5 - 2^-54 the one just below
    // 0.5, whose exponent is one lower. 2.0 and 1.0 also differ by one in exponent, but their
    // scaled mantissas are 1.0 and 0.5, far apart.
    const Case cases[] = {
        {1.0, 1.0, 1},         {nan, 1.0, 1},
        {0.0, -0.0, 1},        {0.0, 1e-300, 0},
        {1.0, -1.0, 0},        {1.0, 1.0 + std::ldexp(1.0, -52), 1},
        {1.0, 1.0 + 1e-10, 0}, {0.5, 0.5 - std::ldexp(1.0, -54), 1},  // across a power of two
        {2.0, 1.0, 0},         {1e300, 1e300 * (1 + 4e-16), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(double_nearly_equal(c.first, c.second), c.equal) << c.first << " " << c.second;
        // The swapped order matters because the function scales whichever side has the larger
        // exponent.
        EXPECT_EQ(double_nearly_equal(c.second, c.first), c.equal) << c.second << " " << c.first;
    }
}

// Answers from a fixed set, so the unique names below do not depend on the contents of a model;
// the container is ignored.
bool taken_in_model(const char* name, std::uint32_t) {
    static const std::set<std::string> taken = {"p1", "p1_1", "width"};
    return taken.count(name) != 0;
}

TEST_F(RelationTexts, PlaceholderNamesBecomeUniqueItemNames) {
    name_pattern* pattern = pattern_compile("^([a-z]+)-([0-9]+)$", 0);
    ASSERT_NE(pattern, nullptr);
    // Eight bytes hold "12:abc!" and its terminator exactly.
    char buffer[8];
    EXPECT_NE(pattern_match(pattern, "abc-12"), 0);
    pattern_substitute(pattern, "\\2:\\1!", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "12:abc!");
    // \0 stands for the whole match, so the full result would be "abc-12abc-12"; seven characters
    // of it fit before the terminator.
    pattern_substitute(pattern, "\\0\\0", buffer, sizeof buffer);  // cut to the buffer
    EXPECT_STREQ(buffer, "abc-12a");
    EXPECT_EQ(pattern_match(pattern, "abc12"), 0);
    // After a failed match there are no groups to insert, and the result is empty instead of the
    // groups of the match before.
    pattern_substitute(pattern, "\\1", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    pattern_free(pattern);
    // The unclosed bracket makes the pattern invalid, which gives null, and the next check shows
    // that matching against null is simply no match.
    EXPECT_EQ(pattern_compile("([a-z", 0), nullptr);
    EXPECT_EQ(pattern_match(nullptr, "a"), 0);

    // "#1" becomes p1, which is taken, as is p1_1, so the counter stops at 2. "width" has no '#'
    // and still gets a number, because taken names are avoided whatever the input looked like.
    for (const auto& [name, made] :
         {std::pair{"#1", "p1_2"}, std::pair{"#a b-c", "a_b_c"}, std::pair{"width", "width_1"},
          std::pair{"#depth", "depth"}, std::pair{"#", "p"}})
        EXPECT_EQ(unique_name_make(name, 0, taken_in_model), made) << name;
}

// ---- Relation text files
// -------------------------------------------------------------------------

std::vector<relation_file_group> groups_read(const std::string& path, std::int32_t* code,
                                             std::vector<std::string>* messages = nullptr) {
    // The null passed for the loaded check below makes every container count as loaded; callers
    // that give no message list get a local one, which is dropped.
    std::vector<relation_file_group> groups;
    std::vector<std::string> own_messages;
    *code = relation_file_groups_read(path.c_str(), nullptr, &groups,
                                      messages != nullptr ? messages : &own_messages);
    return groups;
}

TEST_F(RelationTexts, WrittenGroupsReadBackAsTheSameItems) {
    testsupport::TempDir dir;
    const std::string path = dir.file("rel.txt");
    const std::vector<std::string> containers = {"first", "second"};
    const std::vector<std::vector<relation_file_item>> items = {
        {{"width = 10", true, 10.0}, {"height = width * 2 // twice", true, 20.0}},
        {{"x = first::width / 2", true, 5.0}}};
    // The two flags turn on the group headers and the values, so the file holds more than the bare
    // statements.
    ASSERT_EQ(relation_file_lines_write(path.c_str(), true, true, containers, items), 0);
    const std::string written = testsupport::read_file(path);
    EXPECT_NE(written.find("$ second\n"), std::string::npos) << written;
    // "width = 10" has 10 characters, and 54 blanks fill it up to column 64. The value follows
    // behind "//", so a reader of the statement takes it for a comment.
    EXPECT_NE(written.find("width = 10" + std::string(54, ' ') + " // <10>\n"), std::string::npos)
        << written;
    // Starts at -1 so that the 0 expected below must come from the reading.
    std::int32_t code = -1;
    const std::vector<relation_file_group> groups = groups_read(path, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(groups.size(), 2u);
    for (std::size_t at = 0; at < 2; ++at) {
        EXPECT_EQ(groups[at].container, containers[at]);
        ASSERT_EQ(groups[at].statements.size(), items[at].size());
        for (std::size_t item = 0; item < items[at].size(); ++item) {
            std::string name, expression, expected_name, expected_expression;
            statement_split(groups[at].statements[item].c_str(), &name, &expression);
            statement_split(items[at][item].text.c_str(), &expected_name, &expected_expression);
            EXPECT_EQ(name, expected_name);
            // The statement read back still carries the padding and the value comment, so just the
            // part as long as the original expression is compared.
            EXPECT_EQ(expression.substr(0, expected_expression.size()), expected_expression);
        }
    }

    // Without a file the lines go to the status output.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // The earlier stream is remembered and put back before the output is examined, so a failed
    // expectation does not leave later messages going to the temporary file.
    std::FILE* before = message_stream();
    message_stream_set(stream);
    EXPECT_EQ(relation_file_lines_write(nullptr, true, false, containers, items), 0);
    message_stream_set(before);
    const std::string shown = testsupport::stream_text(stream);
    std::fclose(stream);
    EXPECT_NE(shown.find("$ first\n"), std::string::npos) << shown;
    // Without the value option the line ends right after its text, with no padding.
    EXPECT_NE(shown.find("\nx = first::width / 2\n"), std::string::npos) << shown;

    // Statements before any group line belong to the caller's container; continuation lines
    // are joined; blank and comment lines are skipped; a group of no loaded container is kept
    // as skipped with a message.
    testsupport::write_file(path, relation_testing::relation_file);
    // A fresh list, so that the count checked below covers this reading alone.
    std::vector<std::string> messages;
    std::vector<relation_file_group> read;
    ASSERT_EQ(relation_file_groups_read(
                  path.c_str(), [](const char* name) { return std::string(name) != "second"; },
                  &read, &messages),
              0);
    ASSERT_EQ(read.size(), 2u);
    // The empty container name marks the statements that stand before the first group line.
    EXPECT_EQ(read[0].container, "");
    EXPECT_EQ(read[0].statements,
              (std::vector<std::string>{"width = 10", "height = width * 2 +   depth"}));
    EXPECT_TRUE(read[1].skipped);
    // One message list entry carries the name of the container that is not loaded, here the
    // second.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "second");
}

TEST_F(RelationTexts, FileLimitsAreRefusedWithTheirCodes) {
    testsupport::TempDir dir;
    const std::string path = dir.file("limits.txt");
    // A statement joined to exactly 256 characters is read; 257 ends the reading.
    const std::string head = "a = 1 + ";
    const auto joined_of = [&head](std::size_t length) {  // three lines, each short
        // The backslashes and line ends drop out in joining, so the result has exactly the given
        // length: for 256, the 8 characters of the head, two runs of 100 and a last one of 48. The
        // longest physical line is 109 characters, so the limit on a single line does not
        // interfere.
        return head + std::string(100, '1') + "\\\n" + std::string(100, '2') + "\\\n" +
               std::string(length - head.size() - 200, '3') + "\n";
    };
    const std::string exact = joined_of(256);
    testsupport::write_file(path, "$ group\n" + exact);
    std::int32_t code = -1;
    std::vector<relation_file_group> groups = groups_read(path, &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].container, "group");
    ASSERT_EQ(groups[0].statements.size(), 1u);
    EXPECT_EQ(groups[0].statements[0].size(), 256u);
    // The good statement in front shows that what was read before the failure stays in the groups.
    testsupport::write_file(path, "b = 2\n" + joined_of(257));
    groups = groups_read(path, &code);
    EXPECT_EQ(code, RELATION_STATEMENT_TOO_LONG);
    EXPECT_EQ(groups[0].statements, std::vector<std::string>{"b = 2"});
    // A line longer than one read of the file layer; one of exactly 132 characters is read.
    testsupport::write_file(
        path, "c = 1" + std::string(127, ' ') + "\nd = " + std::string(140, '1') + "\n");
    // "c = 1" with 127 blanks has exactly 132 characters and passes; the next line has 144 and
    // stops the reading.
    std::vector<std::string> messages;
    groups = groups_read(path, &code, &messages);
    EXPECT_EQ(code, RELATION_STATEMENT_TOO_LONG);
    EXPECT_EQ(groups[0].statements.size(), 1u);
    EXPECT_EQ(messages.size(), 2u);
    // A name over 132 characters is an internal error shown with its name, a missing file gives
    // its status.
    const std::string long_name = dir.file(std::string(140, 'n'));
    // The file name alone has 140 characters, over the limit whatever the directory. The message
    // list still holds two entries from the reading above, so the count of 2 below shows that a
    // reading replaces them and does not add to them.
    groups = groups_read(long_name, &code, &messages);
    EXPECT_EQ(code, GENERIC_ERROR_CODE);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], long_name);
    // One empty list of items, to match the single container passed to the writer, which must
    // refuse the long name just as the reader does.
    const std::vector<std::vector<relation_file_item>> no_items(1);
    EXPECT_EQ(relation_file_lines_write(long_name.c_str(), false, false, {"a"}, no_items),
              GENERIC_ERROR_CODE);
    // A missing file gives a negative file status, which callers can tell from the positive
    // message codes.
    groups = groups_read(dir.file("missing"), &code);
    EXPECT_LT(code, 0);
}

}  // namespace

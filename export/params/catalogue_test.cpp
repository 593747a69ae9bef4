// The message catalogue and output lines: how messages become routed lines with display bits,
// how the sinks treat them, and the checked formatter that stands in for printf.
#include "export/params/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/run/exporter.h"

namespace {

// Loads a catalogue of the given entries (number, bits, lines) and starts observing.
void catalogue_load(
    const std::vector<std::tuple<std::int32_t, std::int32_t, std::vector<const char*>>>& entries) {
    fixture::Bytes bytes;
    bytes.word(1).word(static_cast<std::int32_t>(entries.size()));
    for (const auto& [number, bits, lines] : entries) bytes.word(number).word(bits).texts(lines);
    bytes.word(-1);
    ASSERT_EQ(defaults_file_read_bytes(bytes.data.data(), bytes.data.size(), "fixture"), 0);
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
}

std::vector<std::int32_t> routed_bits() {
    std::vector<std::int32_t> bits;
    for (const fixture::Routed& line : fixture::routed()) bits.push_back(line.bits);
    return bits;
}

TEST(CatalogueMessage, TwoLinesRouteTwoLinesWithTheDisplayBits) {
    catalogue_load({{31010, 0x8, {"first line", "second line"}}});
    exporter_interactive_set(1);
    exporter_menu_active_set(1);
    exporter_message(31010, 0);
    ASSERT_EQ(fixture::routed().size(), 2u);
    EXPECT_EQ(fixture::routed()[0].line, "first line\n");
    EXPECT_EQ(fixture::routed()[1].line, "second line\n");
    EXPECT_EQ(routed_bits(), (std::vector<std::int32_t>{0x8, 0x8 | DISPLAY_PAUSE}))
        << "only the last line pauses while the menu is active";

    fixture::routed().clear();
    exporter_menu_active_set(0);
    exporter_message(31010, /*pause=*/0);
    exporter_message(31010, /*pause=*/1);
    EXPECT_EQ(routed_bits(), (std::vector<std::int32_t>{0x8, 0x8, 0x8, 0x8 | DISPLAY_PAUSE}));
}

TEST(CatalogueMessage, UnknownNumberRoutesOneLineWith0x1004) {
    catalogue_load({});
    exporter_interactive_set(1);
    exporter_message(12345, 0);
    ASSERT_EQ(fixture::routed().size(), 1u);
    EXPECT_EQ(fixture::routed()[0].bits, UNKNOWN_MESSAGE_BITS);
    EXPECT_NE(fixture::routed()[0].line.find("12345"), std::string::npos);
    std::int32_t bits = -1;
    char* text = exporter_message_text(12345, &bits);
    EXPECT_EQ(bits, 0);
    EXPECT_NE(std::string(text).find("12345"), std::string::npos);
    std::free(text);
}

// Messages find their entries through an index by number, made from the catalogue in use: each
// catalogue set or read in turn answers with its own entries (the first of a number repeated in
// one), and a number a catalogue lacks is unknown however the catalogues before had it.
TEST(CatalogueMessage, EachCatalogueAnswersWithItsOwnEntries) {
    exporter_interactive_set(0);
    const auto said = [](std::int32_t number) {
        fixture::routed().clear();
        exporter_message(number, 0);
        return fixture::routed().empty() ? std::string() : fixture::routed()[0].line;
    };
    catalogue_load({{31092, 0x8, {"later"}}, {31091, 0x8, {"first"}}, {31092, 0x8, {"again"}}});
    EXPECT_EQ(said(31091), "first\n");
    EXPECT_EQ(said(31092), "later\n");
    catalogue_load({{31091, 0x8, {"replaced"}}});
    EXPECT_EQ(said(31091), "replaced\n");
    EXPECT_NE(said(31092).find("31092"), std::string::npos) << "not in this catalogue";

    static char line[] = "set by hand";
    static char* lines[] = {line, nullptr};
    static message_entry entry{31092, 0x8, lines};
    static message_entry* by_hand[] = {&entry, nullptr};
    const message_catalogue read = message_catalogue_get();
    message_catalogue_set(by_hand);
    EXPECT_EQ(said(31092), "set by hand\n");
    EXPECT_NE(said(31091).find("31091"), std::string::npos);
    message_catalogue_set(read);
    EXPECT_EQ(said(31091), "replaced\n");
    output_route_observer_set(nullptr);
}

TEST(CatalogueMessage, ANonInteractiveRunNeverPauses) {
    catalogue_load({{31010, 0x1000 | 0x8, {"x"}}});
    exporter_interactive_set(0);
    exporter_menu_active_set(1);
    exporter_message(31010, 1);
    EXPECT_EQ(routed_bits(), (std::vector<std::int32_t>{0x8}));
}

TEST(CatalogueMessage, ArgumentsAreFormattedInMeasuredText) {
    catalogue_load({{520, 0x1, {"stop: [%5.3s] %s"}},
                    {31017, 0x1, {"%d|%x|%-4d|"}},
                    {31016, 0x1, {"%c"}},
                    {37202, 0x1, {"%g %s %s %.2f"}}});
    exporter_interactive_set(1);
    const std::string long_text(20000, 'x');
    exporter_message(520, 0, "abcdef", long_text);
    exporter_message(31017, 0, -1, -1, 7);
    exporter_message(31016, 0, 65);
    exporter_message(37202, 0, 1.5, "key", "file", 0.25, 1.0, 2.0);
    ASSERT_EQ(fixture::routed().size(), 4u);
    EXPECT_EQ(fixture::routed()[0].line, "stop: [  abc] " + long_text + "\n");
    EXPECT_EQ(fixture::routed()[1].line, "-1|ffffffff|7   |\n");
    EXPECT_EQ(fixture::routed()[2].line, "A\n");
    EXPECT_EQ(fixture::routed()[3].line, "1.5 key file 0.25\n");
}

TEST(OutputLine, TabsLineEndsAndPartialLines) {
    catalogue_load({{31010, 0x8, {"a\tb", ""}}});
    exporter_interactive_set(1);
    exporter_message(31010, 0);
    ASSERT_EQ(fixture::routed().size(), 2u);
    EXPECT_EQ(fixture::routed()[0].line, "a      b\n") << "a tab is six blanks wherever it is";
    EXPECT_EQ(fixture::routed()[1].line, "\n")
        << "a format ending in a line feed routes an empty line";

    fixture::routed().clear();
    exporter_output_line(DISPLAY_PARTIAL | 0x8, "part");
    EXPECT_EQ(line_continues(), 1);
    exporter_output_line(0x8, "one\ntwo");
    EXPECT_EQ(line_continues(), 1) << "a new line starts after every line end";
    ASSERT_EQ(fixture::routed().size(), 3u);
    EXPECT_EQ(fixture::routed()[0].line, "part");
    EXPECT_EQ(fixture::routed()[1].line, "one\n");
    EXPECT_EQ(fixture::routed()[2].line, "two\n");
}

// The log sink: the break before a whole line that follows a partial one, prefixes, commas.
TEST(OutputLine, LogSinkBreaksAfterAPartialLine) {
    catalogue_load({});
    ui_windows_create();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    log_file_take(file, "log");
    ui_class_log()->mask = MASK_ALL;
    exporter_output_line(DISPLAY_PARTIAL | 0x1, "key");
    exporter_output_line(DISPLAY_PARTIAL | 0x1, "s");
    exporter_output_line(0x1, std::string("a\3b").c_str());
    exporter_output_line(0x1, "");  // a line that is only a line end is not written
    std::rewind(file);
    char text[256] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    EXPECT_EQ(std::string(text, got), "Error:    keyError:    s\nError:    a,b\n");
    log_file_close();
    ui_windows_release();
}

TEST(OutputLine, SinksByBits) {
    catalogue_load({});
    ui_windows_create();
    ui_class_output()->mask = 0x1;
    struct Case {
        std::int32_t bits;
        const char* console;  // what the line-mode console shows
    };
    const Case cases[] = {
        {0x1, "a\n"},           // output window
        {0x2, ""},              // outside the output mask
        {0x1 | 0x80, ""},       // help line
        {0x1 | 0x100, ""},      // log only
        {0x800 | 0x10, "a\n"},  // status line
        {0x900, "a"},           // prompt: no line end
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        exporter_output_line(c.bits, "a");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << std::hex << c.bits;
    }
    ui_windows_release();
}

// A message that no sink takes is not formatted at all; one that any sink takes reaches every
// sink that takes it, as a line routed without the check would. The cases: the log's mask alone,
// the output window's alone, both, neither, the status line and the prompt, which the masks do
// not govern.
TEST(CatalogueMessage, AMessageReachesEverySinkThatTakesItAndNoOther) {
    struct Case {
        std::int32_t bits;         // the message's display bits
        std::int32_t log_mask;     // what the log takes
        std::int32_t output_mask;  // what the output window takes
        const char* log;           // what the log holds after the message
        const char* console;       // what the line-mode console shows
    };
    const Case cases[] = {
        {0x20, 0x20, 0x1, "m 7\n", ""},  // a trace line the log keeps
        {0x20, 0x1, 0x20, "", "m 7\n"},  // shown, not logged
        {0x20, 0x20, 0x20, "m 7\n", "m 7\n"},  {0x20, 0x1, 0x1, "", ""},  // taken by no sink
        {0x800 | 0x10, 0x1, 0x1, "", "m 7\n"},  // the status line takes it whatever the masks
        {0x900, 0x1, 0x1, "", "m 7"},           // the prompt likewise
    };
    for (const Case& c : cases) {
        catalogue_load({{31501, c.bits, {"m %d"}}});
        output_route_observer_set(nullptr);
        exporter_interactive_set(0);
        ui_windows_create();
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        log_file_take(file, "log");
        ui_class_log()->mask = c.log_mask;
        ui_class_output()->mask = c.output_mask;
        testing::internal::CaptureStdout();
        exporter_message(31501, 0, 7, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << std::hex << c.bits;
        std::fflush(file);
        std::rewind(file);
        char text[64] = {};
        const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
        EXPECT_EQ(std::string(text, got), c.log) << std::hex << c.bits;
        EXPECT_EQ(line_continues(), 1) << "as after any message, " << std::hex << c.bits;
        log_file_close();
        ui_windows_release();
    }
}

TEST(OutputLine, PrefixOfTheFirstKindBit) {
    char* text = output_prefix_add(0x4000 | 0x2, "x");
    EXPECT_STREQ(text, "Warning:  x");
    std::free(text);
    text = output_prefix_add(0x800, "x");
    EXPECT_STREQ(text, "x");
    std::free(text);
}

// ---- The checked formatter ----------------------------------------------------------------------

TEST(MessageFormat, ConversionsAgainstArgumentKinds) {
    struct Case {
        const char* format;
        const char* kinds;
        bool usable;
    };
    const Case cases[] = {
        {"plain", "", true},     {"%d and %s", "it", true}, {"%s only", "tt", true},
        {"100%%", "", true},     {"%-08.3f", "r", true},    {"%x %X %o %u %c", "iiiii", true},
        {"%d", "t", false},      {"%s", "i", false},        {"%f", "i", false},
        {"%d %d", "i", false},   {"%n", "i", false},        {"%p", "i", false},
        {"%*d", "ii", false},    {"%ld", "i", false},       {"%1000d", "i", false},
        {"%.1000f", "r", false}, {"ends in %", "", false},  {"%lf", "r", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(message_format_check(c.format, c.kinds, &why), c.usable) << c.format;
        if (!c.usable) {
            EXPECT_FALSE(why.empty()) << c.format;
        }
    }
}

TEST(MessageFormat, ArgumentsOfTheWrongKindPrintAQuestionMark) {
    const message_arg args[] = {message_arg_from("t"), message_arg_from(3)};
    EXPECT_EQ(message_format("%d %s %d", args, 2), "? ? ?");
    EXPECT_EQ(message_format("%s=%d%%", args, 2), "t=3%");
}

// Integer conversions in their bare and measured forms: unsigned forms show a negative value as
// its 32-bit word.
TEST(MessageFormat, IntegerConversions) {
    struct integer_case {
        const char* format;
        std::int32_t value;
        const char* shown;
    };
    const integer_case cases[] = {
        {"%d", -5, "-5"},         {"%i", 12, "12"},     {"%u", 7, "7"},
        {"%u", -1, "4294967295"}, {"%5u", 42, "   42"}, {"%-4d|", 3, "3   |"},
        {"%x", -1, "ffffffff"},   {"%X", 255, "FF"},    {"%o", 8, "10"},
        {"%c", 65, "A"},          {"%03u", 7, "007"},   {"e%u of %d", 9, "e9 of ?"},
    };
    for (const integer_case& c : cases) {
        const message_arg args[] = {message_arg_from(c.value)};
        EXPECT_EQ(message_format(c.format, args, 1), c.shown) << c.format << " " << c.value;
    }
}

}  // namespace

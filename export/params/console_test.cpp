// The console: key decoding by terminal type, key classes, the key journal, terminal detection
// and the display bits of the mask actions.
#include "export/params/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"

namespace {

// Switches the terminal type, drops bytes a former case left pending, scripts the input and calls
// key_read exactly as often as the caller says. The loop has no test for the end of input, so the
// count has to match the number of keys the bytes make.
std::vector<std::int32_t> decode_all(std::int32_t type, const std::string& bytes,
                                     std::size_t keys) {
    terminal_type_set(type);
    key_decoders_reset();
    fixture::keys(bytes);
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < keys; ++i) codes.push_back(key_read());
    return codes;
}

// The key count comes from the expected codes, so a sequence decoded into more or fewer keys shows
// up as a mismatch. Two escape bytes make a single KEY_CANCEL, while the unknown sequence of three
// bytes makes three codes.
TEST(KeyDecoding, LineModeSequencesAndPlainBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::int32_t> codes;
    };
    const std::vector<Case> cases = {
        {"typing", "ab1", {'a', 'b', '1'}},
        {"enter and delete", "\r\x7f\n", {KEY_SELECT, KEY_DELETE, KEY_SELECT}},
        {"cursor keys", "\x1b[A\x1bOB\x1b[C", {KEY_UP, KEY_DOWN, KEY_RIGHT}},
        {"the longer of two sequences with a common start",
         "\x1b[11~\x1b[1~",
         {KEY_HELP_ITEM, KEY_FIRST}},
        {"an unknown sequence comes back byte by byte", "\x1b[Q", {27, '[', 'Q'}},
        {"a byte above 127 is negative", "\xe9", {static_cast<signed char>('\xe9')}},
        {"escape twice", "\x1b\x1b", {KEY_CANCEL}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_all(5, c.bytes, c.codes.size()), c.codes) << c.what;
}

// In contrast to type 5, where an unknown sequence gives back its escape as 27, these tables turn
// the escape into KEY_NONE and still return the bytes after it as typing.
TEST(KeyDecoding, FullScreenTablesGiveNoKeyForUnknownSequences) {
    EXPECT_EQ(decode_all(1, "\x1b[5~x\x1b[Q", 5),
              (std::vector<std::int32_t>{KEY_PAGE_UP, 'x', KEY_NONE, '[', 'Q'}));
    EXPECT_EQ(decode_all(1,
                         "\x1b"
                         "3\x1bOP",
                         2),
              (std::vector<std::int32_t>{-103, KEY_HELP_ITEM}));
    // Type 2 has no application-form function keys: the escape is no key, the rest is typing.
    EXPECT_EQ(decode_all(2, "\x1bOP\x1b[B", 4),
              (std::vector<std::int32_t>{KEY_NONE, 'O', 'P', KEY_DOWN}));
}

TEST(KeyDecoding, PendingBytesServeTheNextCall) {
    terminal_type_set(5);
    key_decoders_reset();
    fixture::keys("\x1b[Zq");
    EXPECT_EQ(key_read(), KEY_PREVIOUS);
    // The decoder must stop reading once the sequence is complete. A byte taken too early would be
    // missing from the script here, even if the next key_read still returned it.
    EXPECT_EQ(fixture::script(), "q");
    EXPECT_EQ(key_read(), 'q');
}

TEST(KeyClasses, ByCodeAndKind) {
    ui_windows_create();
    struct Case {
        std::int32_t code;
        std::int32_t lines;   // class in line mode
        std::int32_t screen;  // class on the full screen
    };
    const Case cases[] = {
        {KEY_PAGE_UP, 0, 0}, {KEY_SELECT, 0, 0},   {KEY_DELETE, 0, 3},
        {KEY_REDRAW, 0, -1}, {'x', 1, 1},          {' ', 1, 1},
        {7, -1, -1},         {KEY_FIRST, 2, 2},    {KEY_LEFT, 2, 2},
        {KEY_CLEAR, 3, 3},   {-107, 4, 4},         {KEY_NEXT, 4, 4},
        {KEY_QUIT, 5, 5},    {KEY_ACCEPT, 5, 5},   {KEY_HELP_ITEM, 6, -1},
        {KEY_NONE, -1, -1},  {KEY_INSERT, -1, -1},
    };
    for (const Case& c : cases) {
        // The kind is written straight into the menu class, so the test depends neither on the
        // terminal type nor on terminal_start. The windows must exist before this, since
        // ui_windows_create makes the class.
        ui_class_menu()->kind = WINDOW_KIND_LINES;
        EXPECT_EQ(key_class_of(c.code), c.lines) << c.code;
        ui_class_menu()->kind = WINDOW_KIND_SCREEN;
        EXPECT_EQ(key_class_of(c.code), c.screen) << c.code;
    }
    ui_windows_release();
}

TEST(KeyReading, LineReaderSkipsKeysWithoutAClass) {
    ui_windows_create();
    terminal_type_set(5);
    key_decoders_reset();
    fixture::keys(std::string("\x07\x05") + "k");  // ^G item help (class 6), ^E (no class), k
    std::int32_t code = 0, key_class = 0;
    key_read_lines(&code, &key_class);
    EXPECT_EQ(code, KEY_HELP_ITEM);
    EXPECT_EQ(key_class, 6);
    // This one call has to read two keys: the ^E has no class and is passed over, and the k after
    // it is returned.
    key_read_lines(&code, &key_class);
    EXPECT_EQ(code, 'k');
    EXPECT_EQ(key_class, 1);
    ui_windows_release();
}

// The observer keeps the routed lines, so the test sees what the journal sends out without opening
// a log file.
TEST(KeyJournal, NamesAndTypedCharactersGoToTheLog) {
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    key_journal(KEY_SELECT);
    key_journal(' ');  // printable, but in the journal table
    key_journal('q');
    key_journal(5);  // neither a name nor printable: nothing
    // Four keys give three lines. The count is asserted first because the checks below index into
    // the list.
    ASSERT_EQ(fixture::routed().size(), 3u);
    EXPECT_EQ(fixture::routed()[0].line, "<select>");
    EXPECT_EQ(fixture::routed()[0].bits, DISPLAY_PARTIAL);
    EXPECT_EQ(fixture::routed()[1].line, "<space>");
    EXPECT_EQ(fixture::routed()[2].line, "q");
    // The observer is global to the output route, so it is taken off again before other tests
    // write lines.
    output_route_observer_set(nullptr);
}

TEST(Terminal, DetectionByTheTerminalVariable) {
    struct Case {
        const char* value;
        std::int32_t code;
        std::int32_t type;
    };
    const Case cases[] = {
        {"mddxf-screen", 2000, 1}, {"xterm-256color", 2001, 5}, {"dumb", 2002, 5},
        {nullptr, -1, 5},          {"unknown", -1, 5},
    };
    for (const Case& c : cases) {
        // Type 3 is the result of none of the cases, so a detection that left the type alone would
        // fail. An unset variable and an unknown name both return -1 and still set type 5.
        terminal_type_set(3);
        if (c.value)
            setenv("TERM", c.value, 1);
        else
            unsetenv("TERM");
        EXPECT_EQ(terminal_type_detect(), c.code) << (c.value ? c.value : "unset");
        EXPECT_EQ(terminal_type(), c.type) << (c.value ? c.value : "unset");
    }
}

TEST(Terminal, KindsFromTheType) {
    ui_windows_create();
    struct Case {
        std::int32_t type;
        std::int32_t kind;
        std::int32_t type_after;
    };
    const Case cases[] = {{1, WINDOW_KIND_SCREEN, 1},
                          {4, WINDOW_KIND_SCREEN, 4},
                          {3, WINDOW_KIND_LINES, 3},
                          {9, WINDOW_KIND_LINES, 5}};
    for (const Case& c : cases) {
        terminal_type_set(c.type);
        // Starting the console kinds may write to both streams; the capture keeps that out of the
        // test output. It is begun and ended within the loop, once for each type.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        console_kinds_start(c.type);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ui_class_menu()->kind, c.kind) << c.type;
        EXPECT_EQ(ui_class_output()->kind, c.kind) << c.type;
        // The log class keeps its own kind whatever the terminal type. The invalid type 9 also
        // shows that the stored type itself is replaced, by 5.
        EXPECT_EQ(ui_class_log()->kind, WINDOW_KIND_LOG) << c.type;
        EXPECT_EQ(terminal_type(), c.type_after) << c.type;
    }
    ui_windows_release();
}

// Uses /dev/full, a Linux device that opens normally but fails writes for lack of space, so the
// failure appears at the write and not at fopen. The generated defaults file is read first to
// supply the catalogue text the count looks for.
TEST(LogWindow, AFileWhoseWritesFailIsSaidOnce) {
    // Writes to the log file failed in silence.
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    ui_windows_create();
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    log_file_take(full, "/dev/full");
    for (int k = 0; k < 3; ++k) exporter_output_line(0x1, "a line for the log");
    std::size_t said = 0;
    // Adds 1 for a line that holds the text and 0 otherwise. Three failed lines must still give a
    // sum of 1.
    for (const fixture::Routed& line : fixture::routed())
        said += line.line.find("/dev/full cannot be written") != std::string::npos;
    EXPECT_EQ(said, 1u);
    // The failed state lasts as long as the file is the log file; closing it clears the state, so
    // a later log file starts afresh.
    EXPECT_TRUE(log_file_failed());
    log_file_close();
    EXPECT_FALSE(log_file_failed());
    output_route_observer_set(nullptr);
    ui_windows_release();
}

TEST(LogWindow, AFileThatCannotBeOpenedFallsBackToTheDefaultName) {
    std::string directory = std::string(::testing::TempDir()) + "/h7_log_XXXXXX";
    // mkdtemp replaces the six X in place, so the string holds the real directory name from here
    // on. The default log name is relative, which is why the test then moves into that directory.
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    fixture::Bytes bytes;
    // Builds a defaults file in memory: a root table with one text item, log_file, of maximum
    // length 0 and an initial text, then a catalogue with the single entry 32652, and the end
    // code.
    bytes.word(0).table(1).item(1, "log_file").word(0).text("/nonexistent/dir/run.log");
    bytes.word(1).word(1).word(32652).word(0x2).texts({"no log %s"}).word(-1);
    ASSERT_EQ(defaults_file_read_bytes(bytes.data.data(), bytes.data.size(), "fixture"), 0);
    ui_windows_create();
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    log_window_open();
    ASSERT_EQ(fixture::routed().size(), 1u);
    EXPECT_NE(fixture::routed()[0].line.find("/nonexistent/dir/run.log"), std::string::npos);
    ASSERT_NE(log_file(), nullptr);
    EXPECT_EQ(ui_class_log()->open, 1);
    exporter_output_line(0x1, "into the default log");
    log_file_close();
    EXPECT_EQ(ui_class_log()->open, 0);
    std::FILE* file = std::fopen((directory + "/" + DEFAULT_LOG_NAME).c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[128] = {};
    std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_NE(std::string(text).find("into the default log"), std::string::npos);
    output_route_observer_set(nullptr);
    ui_windows_release();
}

// The whole of a file as it stands on disk.
std::string file_text(const std::string& path) {
    std::string text;
    // A file that cannot be opened gives an empty text, which then fails the comparison in the
    // caller.
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char piece[256];
        for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;)
            text.append(piece, got);
        std::fclose(file);
    }
    return text;
}

TEST(LogWindow, TraceLinesReachTheFileInOrderByTheNextLineOrTheClose) {
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    ui_windows_create();
    // The mask 0x7F covers bits 0x1 to 0x40, so the trace bit 0x20 and the debug bit 0x40 reach
    // the log.
    ui_class_log()->mask = 0x7F;
    const std::string path = std::string(::testing::TempDir()) + "/trace_order.log";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    log_file_take(file, path.c_str());
    exporter_output_line(0x20, "first trace");
    exporter_output_line(0x40, "then debug");
    exporter_output_line(0x8, "an information");
    // An ordinary line is on disk at once, with the trace lines before it, in order.
    EXPECT_EQ(file_text(path), "first trace\nthen debug\nan information\n");
    // No ordinary line follows this trace line, so it is the close that has to bring it to disk.
    exporter_output_line(0x20, "last trace");
    log_file_close();
    EXPECT_EQ(file_text(path), "first trace\nthen debug\nan information\nlast trace\n");
    std::remove(path.c_str());
    ui_windows_release();
}

// Codes 13 and 99 are out of range and add nothing, -1 ends the list before the 3, and the 0x8000
// already set survives. The bit is not a plain shift by the code: a shift of 1 by 12 would give
// 0x1000, which is not in the result.
TEST(DisplayBits, CodesIntoTheMask) {
    const std::int32_t codes[] = {0, 7, 10, 12, 13, 99, -1, 3};
    std::int32_t mask = 0x8000;
    display_bits_from_codes(&mask, codes);
    EXPECT_EQ(mask, 0x8000 | 0x1 | 0x400 | 0x100 | 0x80);
}

}  // namespace

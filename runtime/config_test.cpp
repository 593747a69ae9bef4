// Configuration files and environment: definitions, conditional blocks, includes, expansion, the
// errors of broken files and the by-address lookup.
#include "runtime/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"

namespace {

// Fixture that gives a test its own folder for configuration files. A test writes a file with
// write(), feeds it to the reader with read() and checks the outcome with value_of(). TearDown
// removes the files only: nothing here takes back definitions already read or environment
// variables already set, so tests use variable names of their own or unset what they depend on.
class ConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        // The process id and the test's name together keep folders apart when several test
        // processes run at the same time.
        folder = std::filesystem::temp_directory_path() /
                 ("config_test_" + std::to_string(getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes a file in the test's folder and answers its path.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller can read it. A file of the same name is replaced, which lets
        // tests reuse names such as broken.cfg in a loop.
        std::ofstream(path) << text;
        return path;
    }
    // Reads the file under a guard: the code it raised, or what it returned.
    std::int32_t read(const std::string& path) {
        // The reader reports in two ways: it returns a code when the file cannot be opened and
        // raises errors found inside the file. Both come out of this method as one number; -1 is a
        // start value that no test expects.
        std::int32_t result = -1;
        if (!guard_jump([&] { result = config_file_read(path.c_str()); })) return last_error_code();
        return result;
    }
    // Turning null into "<unset>" avoids building a string from a null pointer and keeps an unset
    // variable distinct from one with an empty value.
    static std::string value_of(const char* name) {
        const char* value = env_get(name);
        return value != nullptr ? value : "<unset>";
    }

    std::filesystem::path folder;
};

}  // namespace

TEST_F(ConfigFiles, DefinitionsAndTheirValues) {
    // The process environment takes precedence over definitions, so a value inherited from the
    // shell would change what CFG_D expands to.
    unsetenv("CFG_UNDEFINED");
    const std::string path = write("defs.cfg",
                                   "CFG_A=1\n"
                                   "CFG_B=$CFG_A/x\n"
                                   "CFG_C=${CFG_A}x\n"
                                   "CFG_D=$CFG_UNDEFINED/y\n"
                                   "CFG_E=two words\n"
                                   "   CFG_F   =   spaced   \n"
                                   "CFG_G=a$CFG_A$CFG_A${CFG_A}b\r\n"
                                   "9CFG_H=ignored\n"
                                   "CFG_I ignored\n"
                                   "# CFG_J=comment\n"
                                   "_CFG_K=underscore\n");
    ASSERT_EQ(read(path), 0);
    // CFG_B needs no braces because "/" cannot be part of a name, while CFG_C does, since $CFG_Ax
    // would look up CFG_Ax. CFG_G becomes "a", three times "1", then "b"; the carriage return is a
    // control character and ends the value. CFG_E stops at the space after "two".
    const std::map<std::string, std::string> expected = {
        {"CFG_A", "1"},       {"CFG_B", "1/x"},     {"CFG_C", "1x"},         {"CFG_D", "/y"},
        {"CFG_E", "two"},     {"CFG_F", "spaced"},  {"CFG_G", "a111b"},      {"9CFG_H", "<unset>"},
        {"CFG_I", "<unset>"}, {"CFG_J", "<unset>"}, {"_CFG_K", "underscore"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(value_of(name.c_str()), value) << name;
}

TEST_F(ConfigFiles, EnvironmentWinsAndLaterFilesWin) {
    setenv("CFG_SET_BOTH", "from-environment", 1);
    ASSERT_EQ(read(write("first.cfg", "CFG_SET_BOTH=from-file\nCFG_TWICE=first\n")), 0);
    ASSERT_EQ(read(write("second.cfg", "CFG_TWICE=second\n")), 0);
    EXPECT_EQ(value_of("CFG_SET_BOTH"), "from-environment");
    EXPECT_EQ(value_of("CFG_TWICE"), "second");
    unsetenv("CFG_SET_BOTH");
    // The file's definition was kept although the environment hid it, and it shows again as soon
    // as the environment variable is gone.
    EXPECT_EQ(value_of("CFG_SET_BOTH"), "from-file");
}

TEST_F(ConfigFiles, PendingDefinitionsAreVisibleOnlyToExpansionWhileReading) {
    // The included file sees the including file's definitions so far through expansion.
    const std::string inner = write("inner.cfg", "CFG_INNER=$CFG_OUTER+\n");
    // "+" cannot belong to a name, so the inner file looks up CFG_OUTER, which is still
    // uncommitted at that point, and gets "o+".
    ASSERT_EQ(read(write("outer.cfg", "CFG_OUTER=o\n#include " + inner + "\n")), 0);
    EXPECT_EQ(value_of("CFG_INNER"), "o+");
}

TEST_F(ConfigFiles, IncludeChainsUpToTenDeep) {
    struct chain_case {
        int files;
        std::int32_t result;
    };
    const chain_case cases[] = {{10, 0}, {11, CONFIG_INCLUDE_TOO_DEEP}};
    for (const chain_case& c : cases) {
        std::string next;
        // The chain is built from its end: the last file is written first and holds the
        // definition, and each file before it includes the one just written. After the loop, next
        // is the path of file 1. The file passed to read() counts as a level, so 10 files pass and
        // 11 are refused.
        for (int i = c.files; i >= 1; --i) {
            const std::string text = next.empty()
                                         ? "CFG_CHAIN_END_" + std::to_string(c.files) + "=yes\n"
                                         : "#include " + next + "\n";
            next =
                write("chain" + std::to_string(c.files) + "_" + std::to_string(i) + ".cfg", text);
        }
        EXPECT_EQ(read(next), c.result) << c.files << " files";
    }
    EXPECT_EQ(value_of("CFG_CHAIN_END_10"), "yes");
    EXPECT_EQ(value_of("CFG_CHAIN_END_11"), "<unset>");  // released with the error
}

TEST_F(ConfigFiles, BrokenFilesAreRefusedWithTheirCodes) {
    struct broken_case {
        const char* what;
        std::string text;
        std::int32_t code;
    };
    // The first row runs through a matching block only where the machine's name is LINUX1, or that
    // plus one character, in any case. Elsewhere the block is skipped and the same code is
    // expected.
    const broken_case cases[] = {
        {"ends inside a matching block", "#if LINUX1\nCFG_X=1\n", CONFIG_BLOCK_UNCLOSED},
        {"ends inside a skipped block", "#if OTHERBOX\nCFG_X=1\n", CONFIG_BLOCK_UNCLOSED},
        {"end without block", "CFG_X=1\n#endif\n", CONFIG_END_WITHOUT_BLOCK},
        {"value with open brace", "CFG_X=${CFG_A\n", CONFIG_BRACE_UNCLOSED},
        {"include with open brace", "#include ${CFG_A\n", CONFIG_BRACE_UNCLOSED},
        {"include of a missing file", "#include /nonexistent/none.cfg\n", CONFIG_INCLUDE_FAILED},
    };
    for (const broken_case& c : cases) {
        EXPECT_EQ(read(write("broken.cfg", c.text)), c.code) << c.what;
        // In the row "end without block" the definition comes before the error, so this checks
        // that a refused file drops even the lines that were read successfully.
        EXPECT_EQ(value_of("CFG_X"), "<unset>") << c.what;
    }
    // A file that cannot be opened has its own code when it is the one asked for; the same failure
    // behind an #include gives CONFIG_INCLUDE_FAILED.
    EXPECT_EQ(read((folder / "missing.cfg").string()), CONFIG_CANNOT_OPEN);
    // After every refusal the next file reads and commits normally.
    ASSERT_EQ(read(write("good.cfg", "CFG_X=after\n")), 0);
    EXPECT_EQ(value_of("CFG_X"), "after");
}

TEST_F(ConfigFiles, ConditionalBlocksFollowTheMachineName) {
    const std::string machine = machine_name();
    // Two characters are taken off the name below. With fewer than two, the second substr would
    // compute its length from an empty string and wrap around.
    ASSERT_GE(machine.size(), 2u);
    std::string lower = machine;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string shorter = machine.substr(0, machine.size() - 1);
    struct block_case {
        std::string word;
        bool taken;
    };
    // For a machine named BOX12, the words BOX12, box12 and BOX1 open the block, while BOX, BOX122
    // and an empty word do not.
    const block_case cases[] = {
        {machine, true},        {lower, true},
        {shorter, true},        {shorter.substr(0, shorter.size() - 1), false},
        {machine + "2", false}, {"", false},
    };
    int n = 0;
    for (const block_case& c : cases) {
        // A fresh name per case, because definitions from earlier rounds stay in force and could
        // otherwise satisfy a later check.
        const std::string name = "CFG_BLOCK_" + std::to_string(n++);
        const std::string path = write(
            "block.cfg", "#if " + c.word + " \n" + name + "=in\n#endif\n" + name + "_AFTER=yes\n");
        ASSERT_EQ(read(path), 0) << c.word;
        EXPECT_EQ(value_of(name.c_str()), c.taken ? "in" : "<unset>") << machine << " " << c.word;
        // Whether the block was taken or skipped, reading must go on after #endif.
        EXPECT_EQ(value_of((name + "_AFTER").c_str()), "yes");
    }
    // A skipped block ends at the first #endif in the first column.
    ASSERT_EQ(
        read(write("nested.cfg", "#if OTHERBOX\n  #endif\nCFG_SKIPPED=1\n#endif\nCFG_SEEN=1\n")),
        0);
    EXPECT_EQ(value_of("CFG_SKIPPED"), "<unset>");
    EXPECT_EQ(value_of("CFG_SEEN"), "1");
}

TEST_F(ConfigFiles, OverLongLinesKeepOnlyTheirFirst254Characters) {
    // A comment whose tail, past character 254, would read as a definition.
    const std::string comment = "#" + std::string(260, 'c') + " CFG_TAIL=1\n";
    const std::string value(300, 'v');
    ASSERT_EQ(read(write("long.cfg", comment + "CFG_LONG=" + value + "\nCFG_NEXT=2\n")), 0);
    EXPECT_EQ(value_of("CFG_TAIL"), "<unset>");
    // "CFG_LONG=" takes 9 of the 254 characters, which leaves 245 for the value. CFG_NEXT below
    // shows that the cut-off rest is dropped and not read as a line of its own.
    EXPECT_EQ(value_of("CFG_LONG"), std::string(254 - 9, 'v'));
    EXPECT_EQ(value_of("CFG_NEXT"), "2");
}

TEST_F(ConfigFiles, SelfReferenceIsBoundedAndReported) {
    // Regression: a variable whose value refers to itself was expanded without end.
    setenv("CFG_LOOP", "x$CFG_LOOP", 1);
    char* expanded = nullptr;
    // Each replacement brings the reference back: "$CFG_LOOP" becomes "x$CFG_LOOP", then
    // "xx$CFG_LOOP", until the limit on replacements raises the error. The raise leaves the lambda
    // before the assignment, so expanded stays null.
    EXPECT_FALSE(guard_jump([&] { expanded = expand_variables("$CFG_LOOP"); }));
    EXPECT_EQ(last_error_code(), CONFIG_EXPANSION_ENDLESS);
    EXPECT_EQ(expanded, nullptr);
    EXPECT_EQ(read(write("loop.cfg", "CFG_BEFORE=1\nCFG_USES_LOOP=$CFG_LOOP\n")),
              CONFIG_EXPANSION_ENDLESS);
    EXPECT_EQ(value_of("CFG_BEFORE"), "<unset>");
    unsetenv("CFG_LOOP");
    ASSERT_EQ(read(write("after.cfg", "CFG_AFTER_LOOP=1\n")), 0);
    EXPECT_EQ(value_of("CFG_AFTER_LOOP"), "1");
}

TEST(Expansion, ReferencesInTexts) {
    mem_messages_register();
    setenv("CFG_EXP", "val", 1);
    setenv("CFG_EXP_NESTED", "<$CFG_EXP>", 1);
    unsetenv("CFG_EXP_NONE");
    struct expand_case {
        const char* text;
        const char* result;  // null: refused
    };
    // The nested row shows that inserted text is scanned again: "<$CFG_EXP>" becomes "<val>". A
    // lone "$" counts as a reference with an empty name and vanishes.
    const expand_case cases[] = {
        {"plain", "plain"},
        {"$CFG_EXP/x", "val/x"},
        {"${CFG_EXP}x", "valx"},
        {"$CFG_EXPx", ""},  // the longest name: CFG_EXPx is not defined
        {"a$CFG_EXP_NONE.b", "a.b"},
        {"$CFG_EXP_NESTED", "<val>"},
        {"${CFG_EXP", nullptr},
        {"$", ""},
        {"", ""},
    };
    for (const expand_case& c : cases) {
        char* result = expand_variables(c.text);
        if (c.result == nullptr) {
            // An unclosed brace is answered with null and not raised, so no guard is needed here.
            // An empty result is a real text, not null, and has to be freed like the others.
            EXPECT_EQ(result, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.text;
        EXPECT_STREQ(result, c.result) << c.text;
        mem_free(result);
    }
}

TEST(Environment, LookupsAndTheMandatoryVariable) {
    mem_messages_register();
    EXPECT_EQ(env_get(nullptr), nullptr);
    unsetenv("CFG_NOWHERE");
    EXPECT_EQ(env_get("CFG_NOWHERE"), nullptr);
    unsetenv(CONFIG_MANDATORY_VARIABLE);
    // Unlike other names, the mandatory variable raises an error when it is defined nowhere, hence
    // the guard.
    EXPECT_FALSE(guard_jump([] { env_get(CONFIG_MANDATORY_VARIABLE); }));
    EXPECT_EQ(last_error_code(), CONFIG_MANDATORY_MISSING);
    setenv(CONFIG_MANDATORY_VARIABLE, "/tmp", 1);
    EXPECT_STREQ(env_get(CONFIG_MANDATORY_VARIABLE), "/tmp");
}

TEST(Environment, CountedLookupCutsToTheCallersSize) {
    mem_messages_register();
    setenv("CFG_COUNTED", "abcdef", 1);
    unsetenv("CFG_COUNTED_NONE");
    struct counted_case {
        const char* name;
        std::int32_t size;
        std::int32_t status;
        const char* value;
    };
    // The size includes the closing zero: "abcdef" needs 7, size 6 keeps 5 characters and size 3
    // keeps 2.
    const counted_case cases[] = {
        {"CFG_COUNTED", 132, 0, "abcdef"},
        {"CFG_COUNTED", 7, 0, "abcdef"},
        {"CFG_COUNTED", 6, CONFIG_VALUE_CUT, "abcde"},  // no room for the closing zero
        {"CFG_COUNTED", 3, CONFIG_VALUE_CUT, "ab"},
        {"CFG_COUNTED_NONE", 132, CONFIG_NOT_FOUND, ""},
    };
    for (const counted_case& c : cases) {
        counted_string name{}, value{};
        name.length = static_cast<std::int32_t>(std::strlen(c.name));
        std::memcpy(name.text, c.name, std::strlen(c.name));
        std::int32_t status = -1;
        env_get_counted(&name, &c.size, &value, &status);
        EXPECT_EQ(status, c.status) << c.name << " " << c.size;
        // The text is compared by its stored length, so a wrong length fails the test even when
        // the characters are right.
        EXPECT_EQ(std::string(value.text, static_cast<std::size_t>(value.length)), c.value)
            << c.name << " " << c.size;
    }
}

TEST_F(ConfigFiles, DirectoriesBelowABase) {
    EXPECT_EQ(make_directory(nullptr, "x"), CONFIG_NO_BASE);
    const std::string base = folder.string();
    EXPECT_EQ(make_directory(base.c_str(), "made"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "made"));
    // An existing directory is refused, not accepted as success. The next check shows that missing
    // parent directories are not created.
    EXPECT_EQ(make_directory(base.c_str(), "made"), CONFIG_DIRECTORY_REFUSED);
    EXPECT_EQ(make_directory("/nonexistent/base", "x"), CONFIG_DIRECTORY_REFUSED);
}

namespace {
// Shared with collect() through a global because the print routine is a plain function pointer and
// cannot carry any state of its own.
std::vector<std::string> printed;
int collect(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Formats into a fixed buffer: a line over 511 characters is cut, while the returned length is
    // that of the full text, as with printf.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printed.emplace_back(text);
    return length;
}
}  // namespace

TEST_F(ConfigFiles, ListingShowsEffectiveValues) {
    setenv("CFG_LISTED_ENV", "environment", 1);
    ASSERT_EQ(read(write("list.cfg", "CFG_LISTED=file\nCFG_LISTED_ENV=file\n")), 0);
    env_overrides_list(nullptr, collect);
    // The exact count holds only if the listing contains no definitions besides the two from
    // list.cfg.
    ASSERT_EQ(printed.size(), 3u);  // heading and two definitions
    // The space after the name matters: without it, the line of CFG_LISTED_ENV would match as
    // well.
    EXPECT_NE(printed[1].find("CFG_LISTED "), std::string::npos);
    EXPECT_NE(printed[1].find("file"), std::string::npos);
    // The file says "file" for this variable, so finding "environment" shows that the listing
    // prints the value a lookup would give.
    EXPECT_NE(printed[2].find("environment"), std::string::npos);
}

TEST_F(ConfigFiles, DefaultFileFromTheHomeDirectories) {
    // The second directory is tried when the first has no file, and also when its variable is
    // unset or empty (an unset first variable once ended the search with 1035008).
    const std::string home = (folder / "home").string();
    std::filesystem::create_directories(home);
    const std::string cwd = std::filesystem::current_path().string();
    // The current directory is searched first, so it must be one without a configuration file for
    // the home directories to be reached.
    std::filesystem::current_path(folder);  // no configuration file here
    const std::string missing = (folder / "nothing").string();
    const struct {
        const char* what;
        const char* first;  // the first variable's value; null: unset
    } cases[] = {{"missing", missing.c_str()}, {"unset", nullptr}, {"empty", ""}};
    for (const auto& [what, first] : cases) {
        // Each case's file gives its own value, so that a value can only come from its read.
        write(std::string("home/") + CONFIG_FILE_NAME, std::string("CFG_FROM_HOME=") + what + "\n");
        if (first != nullptr)
            setenv(CONFIG_DIRECTORY_VARIABLE, first, 1);
        else
            unsetenv(CONFIG_DIRECTORY_VARIABLE);
        setenv(CONFIG_SECOND_DIRECTORY_VARIABLE, home.c_str(), 1);
        EXPECT_EQ(config_files_read_default(), 0) << what;
        EXPECT_EQ(value_of("CFG_FROM_HOME"), what);
    }
    unsetenv(CONFIG_SECOND_DIRECTORY_VARIABLE);
    unsetenv(CONFIG_DIRECTORY_VARIABLE);
    // With both variables unset and nothing in the current directory, no place is left to look.
    EXPECT_EQ(config_files_read_default(), CONFIG_CANNOT_OPEN);
    // The checks above are EXPECT, not ASSERT, so a failing one still reaches this line. The
    // process must leave the folder before TearDown deletes it.
    std::filesystem::current_path(cwd);
}

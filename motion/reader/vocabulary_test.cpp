// The word vocabulary: the hash of a key, the chain order (built-in words before file words,
// earlier lines before later ones), keys of upper-case letters and digits, the empty line, the
// loads of the three sets, a missing file, and the data-file search behind the default names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "motion/reader/reader.h"
#include "runtime/log.h"
#include "testsupport/capture.h"
#include "testsupport/files.h"

namespace {

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::int32_t code(std::int32_t set, const char* word) {
    char padded[TOKEN_TEXT_SIZE];
    std::snprintf(padded, sizeof padded, "%-8s", word);
    return vocabulary_word_code(&set, padded);
}

// The message stream into a file, for the tests that count messages.
struct Messages {
    std::FILE* stream = std::tmpfile();
    Messages() { message_stream_set(stream); }
    ~Messages() {
        message_stream_set(stderr);
        std::fclose(stream);
    }
    std::string text() const { return testsupport::stream_text(stream); }
};

class Vocabulary : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("MDDXF_HOME");
        for (const char* name : {"MDDXF_WORDS0", "MDDXF_WORDS1", "MDDXF_WORDS2"}) unsetenv(name);
    }
    testsupport::TempDir temp{"voc."};
    const std::string dir = temp.path();
};

TEST(WordHash, PowersOfTheDistanceFromCode63) {
    EXPECT_EQ(word_hash("A"), 2);
    EXPECT_EQ(word_hash("AB"), 11);
    EXPECT_EQ(word_hash(""), 0);
    EXPECT_EQ(word_hash("ZZZZZZ"), 27 + 729 + 19683 + 531441 + 14348907 + 387420489);
    // More than six characters, or bytes above 127, pass the 32-bit range: held at its top,
    // which no key of six letters or digits reaches (UBSan watches the conversion).
    EXPECT_EQ(word_hash("ZZZZZZZ"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(word_hash("\xC3\xA9\xC3\xA9\xC3"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(word_hash("\x80"), 128 + 63);
}

// The fixture: a file word hashing like a built-in word loses to it, the earlier of two lines of
// one key wins, a lower-case word never matches, an empty line matches a key without letters or
// digits; built-in words all keep their codes.
TEST_F(Vocabulary, ChainOrderAndKeys) {
    const std::string file = dir + "/words";
    write_file(file,
               "  GOTO 77\n"
               "ALPHA 11\r\n"
               "ALPHA 12\n"
               "lower 14\n"
               "\n"
               "BETA -15 trailing words\n"
               "GAMMA x9\n");
    setenv("MDDXF_WORDS0", file.c_str(), 1);
    for (std::int32_t position = 1; position <= VOCABULARY_BUILTIN_COUNT; ++position)
        EXPECT_EQ(code(0, vocabulary_builtin_text(position)), vocabulary_builtin_code(position))
            << vocabulary_builtin_text(position);
    EXPECT_EQ(code(0, "GOTO"), 4001);
    EXPECT_EQ(code(0, "ALPHA"), 11);
    EXPECT_EQ(code(0, "alpha"), 11);                       // looked-up keys are upper-cased
    EXPECT_EQ(code(0, "AL PHA"), 11);                      // a blank inside the first six drops out
    EXPECT_EQ(code(0, "ALPHABET"), VOCABULARY_NOT_FOUND);  // key ALPHAB
    EXPECT_EQ(code(0, "LOWER"), VOCABULARY_NOT_FOUND);
    EXPECT_EQ(code(0, "+-*/  "), 0);  // hash 0: the empty line
    EXPECT_EQ(code(0, "BETA"), -15);
    EXPECT_EQ(code(0, "GAMMA"), 0);  // a code text without digits gives 0
    EXPECT_EQ(code(0, "DELTA"), VOCABULARY_NOT_FOUND);
}

// Set 0 twice reads its file once; set 1 after set 0 loads set 1, and set 0 then again.
TEST_F(Vocabulary, ASetIsLoadedWhenAnotherIsAsked) {
    const std::string first = dir + "/first", second = dir + "/second";
    write_file(first, "ALPHA 1\n");
    write_file(second, "ALPHA 2\n");
    setenv("MDDXF_WORDS0", first.c_str(), 1);
    setenv("MDDXF_WORDS1", second.c_str(), 1);
    EXPECT_EQ(code(0, "ALPHA"), 1);
    write_file(first, "ALPHA 3\n");
    EXPECT_EQ(code(0, "ALPHA"), 1);  // not read again
    EXPECT_EQ(code(1, "ALPHA"), 2);
    EXPECT_EQ(code(0, "ALPHA"), 3);
    vocabulary_reset();
    write_file(first, "ALPHA 4\n");
    EXPECT_EQ(code(0, "ALPHA"), 4);
    EXPECT_EQ(code(3, "ALPHA"), VOCABULARY_NOT_FOUND);
}

// No file for the set: one message a lookup, not found; the set loaded before stays.
TEST_F(Vocabulary, MissingFileGivesOneMessageAndNotFound) {
    const std::string file = dir + "/words";
    write_file(file, "ALPHA 1\n");
    setenv("MDDXF_WORDS0", file.c_str(), 1);
    setenv("MDDXF_WORDS1", (dir + "/none").c_str(), 1);
    EXPECT_EQ(code(0, "ALPHA"), 1);
    Messages messages;
    EXPECT_EQ(code(1, "ALPHA"), VOCABULARY_NOT_FOUND);
    const std::string text = messages.text();
    EXPECT_NE(text.find("mwords1"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(code(0, "ALPHA"), 1);
}

// Without a variable the default name is found in the home directory, as the build installs it.
TEST_F(Vocabulary, DefaultFilesComeFromTheHomeDirectory) {
    setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
    for (const std::int32_t set : {0, 1, 2}) {
        EXPECT_EQ(code(set, "GOTO"), 4001);
        EXPECT_EQ(code(set, "COPY"), 17);
        EXPECT_EQ(code(set, "REDEF"), 5129);
    }
}

// Directory markers stand for their variables; a name is also found under the variable of its
// own name; what exists nowhere gives a negative status and the expanded name.
TEST_F(Vocabulary, DataFileSearch) {
    write_file(dir + "/table", "");
    setenv("MDDXF_DATA_DIR1", (dir + "/").c_str(), 1);
    setenv("MOTION_TABLE", (dir + "/table").c_str(), 1);
    struct Case {
        const char* name;
        std::string found;
        bool exists;
    };
    const Case cases[] = {
        {"~table", dir + "/table", true},
        {"  ~table", dir + "/table", true},
        {"MOTION_TABLE", dir + "/table", true},
        {"~none", dir + "/none", false},
        {"@table", "@table", false},  // no second directory variable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counted_string name{}, resolved{};
        counted_set(name, c.name);
        std::int32_t status = 0;
        data_file_resolve(&name, &resolved, &status);
        EXPECT_EQ(status >= 0, c.exists);
        EXPECT_EQ(std::string(counted_view(resolved)), c.found);
    }
}

}  // namespace

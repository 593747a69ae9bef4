// Case-blind comparisons, case copies, last occurrence and wildcard matching.
#include "runtime/strmatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct CompareCase {
    const char *a, *b;
    std::int32_t mapped;
};

TEST(StrCompare, MappedComparisonTable) {
    const CompareCase cases[] = {
        {"abc", "ABC", 0},
        {"abcd", "ABC", 'd'},  // a longer: its character at the end of b
        {"ab", "abc", -'C'},   // a ends first: minus the capital of b's character
        {"", "", 0},
        {"", "x", -'X'},
        {"x", "", 'x'},  // not mapped: the character itself
        {"abd", "ABC", 'D' - 'C'},
        {"a[", "A{", '[' - '{'},   // only letters are mapped
        {"\xE9", "a", -23 - 'A'},  // signed characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(str_compare_mapped(c.a, c.b), c.mapped) << c.a << "/" << c.b;
}

TEST(StrCompare, LimitedComparisonTable) {
    struct {
        const char *a, *b;
        std::int32_t n, result;
    } const cases[] = {
        {"abc", "xyz", 0, 0},  // n of 0 gives 0 whatever the texts
        {"abc", "xyz", -1, 0},  {"abcX", "ABCY", 3, 0}, {"abcX", "ABCY", 4, 'X' - 'Y'},
        {"ab", "abc", 5, -'C'}, {"abc", "ab", 5, 'C'},  // here a's character is mapped
        {"ab", "AB", 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str_compare_nocase_n(c.a, c.b, c.n), c.result) << c.a << "/" << c.b << " " << c.n;
}

TEST(StrCase, CopiesChangeOnlyLetters) {
    char out[32];
    str_to_upper_copy(out, "ab-Z{z}\xE9");
    EXPECT_STREQ(out, "AB-Z{Z}\xE9");
    str_to_lower_case_copy(out, "AB-z[Z]@");
    EXPECT_STREQ(out, "ab-z[z]@");
    str_to_lower_case_copy(out, "");
    EXPECT_STREQ(out, "");
}

TEST(StrFindLast, OverlappingOccurrencesCount) {
    const char* aaa = "aaa";
    EXPECT_EQ(str_find_last(aaa, "aa"), aaa + 1);
    const char* text = "x.y.z";
    EXPECT_EQ(str_find_last(text, "."), text + 3);
    EXPECT_EQ(str_find_last(text, "q"), nullptr);
    EXPECT_EQ(str_find_last(text, "x.y.z."), nullptr);
    // An empty text to look for is found at the end, never past it.
    EXPECT_EQ(str_find_last(text, ""), text + 5);
}

// The matching rules followed literally, trying every split of the text at each run character:
// the reference that the matcher's answers are checked against.
bool reference_match(char e, char r, char s, const char* p, const char* t, bool nocase) {
    auto same = [nocase](char a, char b) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        return nocase ? up(a) == up(b) : a == b;
    };
    while (*t != '\0' && *p != '\0') {
        if (*p == r) {
            if (p[1] == '\0') return true;
            for (const char* from = t; *from != '\0'; ++from)
                if (reference_match(e, r, s, p + 1, from, nocase)) return true;
            return false;
        }
        if (*p == s) {
        } else if (*p == e) {
            if (p[1] == '\0' || !same(p[1], *t)) return false;
            ++p;
        } else if (!same(*p, *t)) {
            return false;
        }
        ++p;
        ++t;
    }
    if (*t != '\0') return false;
    while (*p == r && *p != '\0') ++p;
    return *p == '\0';
}

struct MatchCase {
    const char *pattern, *text;
    std::int32_t exact, nocase;
};

TEST(Wildcard, MatchTable) {
    // Run '*', single '?', escape '\'.
    const MatchCase cases[] = {
        {"*", "", 1, 1},  // one run character matches every text, the empty one included
        {"*", "anything at all", 1, 1},
        {"a*", "a", 1, 1},
        {"a?", "a", 0, 0},
        {"a\\*", "a*", 1, 1},  // escaped run: only the character itself
        {"a\\*", "ab", 0, 0},
        {"a\\*", "a", 0, 0},
        {"a\\", "a", 0, 0},  // a pattern ending in the escape never matches
        {"a\\", "a\\", 0, 0},
        {"*\\", "", 0, 0},
        {"A?", "ab", 0, 1},
        {"a\\B", "ab", 0, 1},  // escaped characters are case-blind too
        {"", "", 1, 1},
        {"", "a", 0, 0},
        {"?", "", 0, 0},
        {"*a*b", "xxaxxbxb", 1, 1},
        {"*a*b", "xxaxxbxc", 0, 0},
        {"a**b", "ab", 1, 1},
        {"a*b*", "acb", 1, 1},
        {"*?", "", 0, 0},
        {"*?", "x", 1, 1},
        {"*.DXF", "model.dxf", 0, 1},
        {"d?t?*.*", "data.file", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match('\\', '*', '?', c.pattern, c.text), c.exact)
            << "'" << c.pattern << "' on '" << c.text << "'";
        EXPECT_EQ(wildcard_match_nocase('\\', '*', '?', c.pattern, c.text), c.nocase)
            << "'" << c.pattern << "' on '" << c.text << "'";
    }
}

TEST(Wildcard, RunRoleComesFirstThenSingleThenEscape) {
    // '*' as both run and single: it is a run.
    EXPECT_EQ(wildcard_match('\\', '*', '*', "a*", "abc"), 1);
    // '?' as both single and escape: it is a single, so it does not escape the next character.
    EXPECT_EQ(wildcard_match('?', '*', '?', "??", "xy"), 1);
    EXPECT_EQ(wildcard_match('?', '*', '?', "?a", "xa"), 1);
    // An escape that is also the run character is a run.
    EXPECT_EQ(wildcard_match('*', '*', '?', "*x", "abx"), 1);
}

TEST(Wildcard, LongRunsDoNotTakeExponentialTime) {
    // Many runs and a text that almost matches: trying every split would never end.
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    const std::string text(2000, 'a');
    EXPECT_EQ(wildcard_match('\\', '*', '?', pattern.c_str(), text.c_str()), 0);
    EXPECT_EQ(wildcard_match('\\', '*', '?', pattern.c_str(), (text + "b").c_str()), 1);
}

TEST(Wildcard, AgreesWithTryingEverySplit) {
    // Small random patterns and texts over an alphabet that holds the three special characters.
    std::mt19937 random(20240517);
    const char pattern_alphabet[] = {'a', 'b', 'A', '*', '?', '\\'};
    const char text_alphabet[] = {'a', 'b', 'B', '*', '?'};
    for (int round = 0; round < 20000; ++round) {
        std::string pattern, text;
        for (int i = static_cast<int>(random() % 7); i > 0; --i)
            pattern += pattern_alphabet[random() % sizeof pattern_alphabet];
        for (int i = static_cast<int>(random() % 7); i > 0; --i)
            text += text_alphabet[random() % sizeof text_alphabet];
        for (const bool nocase : {false, true}) {
            const bool expected =
                reference_match('\\', '*', '?', pattern.c_str(), text.c_str(), nocase);
            const std::int32_t got =
                nocase ? wildcard_match_nocase('\\', '*', '?', pattern.c_str(), text.c_str())
                       : wildcard_match('\\', '*', '?', pattern.c_str(), text.c_str());
            ASSERT_EQ(got, expected ? 1 : 0)
                << "'" << pattern << "' on '" << text << "'" << (nocase ? " (nocase)" : "");
        }
    }
}

TEST(HexDigits, InitMakesTheLowerCaseTextCurrent) {
    hex_digits_init();
    EXPECT_STREQ(hex_digit_chars(), "0123456789abcdef");
    const std::uint8_t* values = hex_digit_values();
    EXPECT_EQ(values['0'], 0);
    EXPECT_EQ(values['9'], 9);
    EXPECT_EQ(values['a'], 10);
    EXPECT_EQ(values['f'], 15);
    EXPECT_EQ(values['F'], 0xFF);  // not one of the current digits
    EXPECT_EQ(values['g'], 0xFF);
}

}  // namespace

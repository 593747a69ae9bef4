// Store settings: range checks with their codes that keep the old value, the positive and byte
// settings, the option word list (quotes, the alias, the defaults appended in their order, a
// refused list that changes nothing and leaks nothing) and the session record's texts.
#include "entitydb/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"
#include "testsupport/pools.h"

using entitydb_test::raised;

namespace {

// Each test stores values through the public setters and compares what the getters give back, with
// raised turning a reported error into its code so that refusals can be compared too. The settings
// and the word list live as long as the process, so what one test stores is still there for the
// next. For that reason the test of the default list has to run before any other test replaces the
// list. The list tests also count the pool 1 blocks in use, because the stored array and its words
// come from that pool.
std::vector<std::string> stored_words() {
    std::int32_t count = 0;
    char** words = nullptr;
    get_pending_pair(&count, &words);
    return std::vector<std::string>(words, words + count);
}

class StoreSettings : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        // This runs before every test, but only the first call in the process stores the default
        // list. A later test therefore starts with the list its predecessor left, and stores its
        // own first if the content matters.
        settings_init();
    }
};

TEST(StoreSettingsRanges, SettersCheckTheirRangeAndKeepTheOldValue) {
    struct Setting {
        const char* name;
        std::int32_t (*set)(std::int32_t);
        std::int32_t (*get)();
        std::int32_t low, high;
        message_code code;
    };
    // setting_720017_set returns nothing, so its row wraps it in a lambda without captures that
    // answers 0. The lambda converts to the same function pointer type as the other setters and
    // meets the same check of the result.
    const Setting settings[] = {
        {"720032", setting_720032_set, setting_720032_get, 0, 1, SETTING_720032_RANGE},
        {"720032 level", setting_720032_level_set, setting_720032_level_get, 2, 5,
         SETTING_720032_RANGE},
        {"720032 b", setting_720032_b_set, setting_720032_b_get, 0, 1, SETTING_720032_RANGE},
        {"720011", setting_720011_set, setting_720011_get, 0, 2, SETTING_720011_RANGE},
        {"720012", setting_720012_set, setting_720012_get, 0, 1, SETTING_720012_RANGE},
        {"720012 b", setting_720012_b_set, setting_720012_b_get, 0, 1, SETTING_720012_RANGE},
        {"720017", [](std::int32_t v) { return setting_720017_set(v), 0; }, setting_720017_get, 0,
         1, SETTING_720017_RANGE},
    };
    for (const Setting& s : settings) {
        // The values are taken in ascending order, so the setting ends at s.high, which is the old
        // value that the refusals below must keep. The level, for example, takes 2, 3, 4 and 5,
        // and then 1 and 6 must raise and leave 5. The settings stay at their high values after
        // the test.
        for (std::int32_t value = s.low; value <= s.high; ++value) {
            // No accepted call answers -1, so a result that was never assigned cannot pass for the
            // expected 0.
            std::int32_t result = -1;
            EXPECT_EQ(raised([&] { result = s.set(value); }), 0) << s.name << " " << value;
            EXPECT_EQ(result, 0) << s.name;
            EXPECT_EQ(s.get(), value) << s.name;
        }
        for (std::int32_t value : {s.low - 1, s.high + 1, INT32_MIN, INT32_MAX}) {
            EXPECT_EQ(raised([&] { s.set(value); }), s.code) << s.name << " " << value;
            EXPECT_EQ(s.get(), s.high) << s.name << " keeps its value after " << value;
        }
    }
}

TEST(StoreSettingsRanges, PositiveAndByteSettingsTakeAnyValue) {
    struct Case {
        std::int32_t value;
        std::int32_t positive;  // stored by the positive settings
        std::uint8_t byte;      // stored by the byte settings
    };
    // The value -3 is 0xFFFFFFFD, so its low byte is 0xFD and it is not positive. 0x1FF loses its
    // upper bit and leaves 0xFF. INT32_MIN is 0x80000000, which gives 0 by both rules.
    const Case cases[] = {{-3, 0, 0xFD}, {0, 0, 0},        {1, 1, 1},
                          {7, 1, 7},     {0x1FF, 1, 0xFF}, {INT32_MIN, 0, 0}};
    for (const Case& k : cases) {
        // A setter answers its argument and not what it stored: for 7 the call returns 7, while
        // the getter afterwards gives 1.
        EXPECT_EQ(setting_positive_a_set(k.value), k.value);
        EXPECT_EQ(setting_positive_b_set(k.value), k.value);
        EXPECT_EQ(setting_positive_c_set(k.value), k.value);
        EXPECT_EQ(setting_positive_a_get(), k.positive) << k.value;
        EXPECT_EQ(setting_positive_b_get(), k.positive) << k.value;
        EXPECT_EQ(setting_positive_c_get(), k.positive) << k.value;
        std::int32_t out = -1;
        // This getter hands out the value twice, as its result and through the pointer, and both
        // must agree. The -1 beforehand is a value the positive settings never store.
        EXPECT_EQ(setting_positive_c_get_ba(&out), k.positive);
        EXPECT_EQ(out, k.positive);
        EXPECT_EQ(setting_byte_set(k.value), k.value);
        EXPECT_EQ(setting_flag_set(k.value), k.value);
        EXPECT_EQ(setting_byte_get(), k.byte) << k.value;
        EXPECT_EQ(setting_flag_get(), k.byte) << k.value;
        EXPECT_EQ(setting_word_set(k.value), k.value);
        EXPECT_EQ(setting_word_get(), k.value);
    }
}

TEST_F(StoreSettings, DefaultListStartsWithTheEightCharacterWordAndInitRunsOnce) {
    // The built-in list puts the eight-character word first, unlike the four, five, eight order in
    // which settings_words_set appends missing words. The check of the first word depends on that
    // difference.
    const std::vector<std::string> defaults{SETTINGS_WORD_EIGHT, SETTINGS_WORD_FOUR,
                                            SETTINGS_WORD_FIVE};
    EXPECT_EQ(stored_words(), defaults);
    EXPECT_EQ(settings_first_word_is_default(), 1);
    const char* words[] = {"other"};
    // The missing defaults are appended, so the stored list is now other, base, local, standard.
    settings_words_set(1, words);
    settings_init();  // a second start-up keeps the configured list
    EXPECT_EQ(stored_words().front(), "other");
    EXPECT_EQ(settings_first_word_is_default(), 0);
    // The count is taken while the four-word list is stored. A reset that did not free that list
    // would end four blocks higher instead of one lower.
    const std::int64_t in_use = testsupport::pool_blocks_in_use(1);
    settings_words_reset();
    EXPECT_EQ(stored_words(), defaults);
    EXPECT_EQ(settings_first_word_is_default(), 1);
    // Four words and an array out, three and one in.
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), in_use - 1);
}

TEST_F(StoreSettings, WordListDropsQuotesTakesTheAliasAndAppendsMissingDefaults) {
    struct Case {
        std::vector<const char*> given;
        std::vector<std::string> stored;
        std::vector<std::string> got;  // settings_words_get: the alias given back
    };
    const std::string alias = SETTINGS_ALIAS_WORD, target = SETTINGS_ALIAS_TARGET;
    const std::string four = SETTINGS_WORD_FOUR, five = SETTINGS_WORD_FIVE,
                      eight = SETTINGS_WORD_EIGHT;
    // The rows fix the order of the steps. Quotes go before the alias is compared, so the quoted
    // alias is stored as its target too. A target given directly also reads back as the alias, so
    // the reader cannot tell which was given. Words are compared with case, so Base does not stand
    // for base, which is still appended. Given duplicates stay, and a pair of quotes alone leaves
    // an empty word that is kept.
    const Case cases[] = {
        {{}, {four, five, eight}, {four, five, eight}},
        {{"\"fast path\""}, {"fast path", four, five, eight}, {"fast path", four, five, eight}},
        {{SETTINGS_ALIAS_WORD}, {target, four, five, eight}, {alias, four, five, eight}},
        {{"\"lightweight\""}, {target, four, five, eight}, {alias, four, five, eight}},
        {{"lite"}, {target, four, five, eight}, {alias, four, five, eight}},
        {{"standard", "local", "base"}, {eight, five, four}, {eight, five, four}},
        {{"\"local\"", "x"}, {five, "x", four, eight}, {five, "x", four, eight}},
        {{"base", "base"}, {four, four, five, eight}, {four, four, five, eight}},
        {{"\"\""}, {"", four, five, eight}, {"", four, five, eight}},
        {{"Base"}, {"Base", four, five, eight}, {"Base", four, five, eight}},
    };
    for (const Case& k : cases) {
        // For the first row the count is 0 and data() of the empty vector may be null, so the
        // words pointer must not be read then.
        settings_words_set(static_cast<std::int32_t>(k.given.size()), k.given.data());
        EXPECT_EQ(stored_words(), k.stored) << k.given.size() << " words";
        char** copy = nullptr;
        const std::int32_t count = settings_words_get(&copy);
        EXPECT_EQ(std::vector<std::string>(copy, copy + count), k.got);
        settings_words_free(count, copy);
    }
}

TEST_F(StoreSettings, QuoteInsideAWordRefusesTheListAndChangesNothing) {
    const char* kept[] = {"kept", "list"};
    settings_words_set(2, kept);
    std::int32_t count = 0;
    char** before = nullptr;
    // The array pointer is kept as well as the words, because a refusal must leave the very same
    // array in place and not an equal copy.
    get_pending_pair(&count, &before);
    const std::vector<std::string> words_before = stored_words();
    const std::int64_t in_use = testsupport::pool_blocks_in_use(1);
    // One quote character alone cannot be both the opening and the closing quote, so it is
    // refused, as is a quote on one side only. In the last row the enclosing pair is dropped and
    // in"side still holds a quote. The row of three words has its bad word in the middle, so a
    // word accepted before it must not stay allocated.
    const std::vector<std::vector<const char*>> refused = {
        {"mid\"dle"},    {"\""}, {"\"open"}, {"close\""}, {"ok", "bad\"word", "ok too"},
        {"\"in\"side\""}};
    for (const auto& given : refused) {
        EXPECT_EQ(raised([&] {
                      settings_words_set(static_cast<std::int32_t>(given.size()), given.data());
                  }),
                  SETTINGS_WORD_QUOTE)
            << given.back();
        char** after = nullptr;
        get_pending_pair(&count, &after);
        EXPECT_EQ(after, before);
        EXPECT_EQ(stored_words(), words_before);
        EXPECT_EQ(testsupport::pool_blocks_in_use(1), in_use) << "the refused words are freed";
    }
}

TEST_F(StoreSettings, SessionTextsEndAtTheirLengthInsideTheirField) {
    persistent_object* record = session_settings_record();
    std::uint32_t* words = object_words(record);
    // A text is a length word followed by its characters, and text k begins at word k *
    // SESSION_TEXT_WORDS. The characters are copied without a zero, so any terminator seen later
    // was supplied by the getter.
    auto text_set = [&](std::int32_t k, std::int32_t length, const std::string& chars) {
        words[k * SESSION_TEXT_WORDS] = static_cast<std::uint32_t>(length);
        std::memcpy(words + k * SESSION_TEXT_WORDS + 1, chars.data(), chars.size());
    };
    // The length 5 ends the text before junk, so the zero has to be written over the j.
    text_set(0, 5, "hellojunk");
    text_set(1, 132, std::string(132, 'b'));  // fills its field: no room for the zero there
    text_set(2, 0, "zzz");
    text_set(3, 1000, std::string(132, 'd'));  // a length beyond the field reads the field
    words[SESSION_WORD] = 77;
    EXPECT_STREQ(session_text_a(), "hello");
    EXPECT_EQ(std::string(session_text_b()), std::string(132, 'b'));
    EXPECT_EQ(words[2 * SESSION_TEXT_WORDS], 0u) << "the next field's length is untouched";
    EXPECT_STREQ(session_text_c(), "");
    EXPECT_EQ(std::string(session_text_d()), std::string(132, 'd'));
    EXPECT_EQ(words[SESSION_WORD], 77u);
    EXPECT_EQ(session_word(), 77);
    // A text shorter than its field is returned as a pointer into the record, just behind its
    // length word, and is not a copy.
    EXPECT_EQ(session_text_a(), reinterpret_cast<char*>(words + 1)) << "made in place";
}

}  // namespace

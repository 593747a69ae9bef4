// The display word's flag, which survives every rewrite of the word and makes an absent word from
// the defaults, and the display pair as its small code.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessors.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"

namespace {

// Drives the display accessors on a real entity of a fresh model and checks what each write reads
// back as. The first test follows one entity from no word through flag, value and flag writes, so
// its steps depend on their order. The second runs small codes through the pair and back. The
// fixture makes the model current before each test.
class DisplayWord : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("display word"); }
    entitydb_test::Model model;
};

std::uint8_t flag_of(entity_tag tag) {
    // Starts at 9, a value no test expects, so a getter that wrote nothing would show.
    std::uint8_t flag = 9;
    display_attrs_flag_get({tag, &flag});
    return flag;
}

TEST_F(DisplayWord, TheFlagSurvivesRewritesAndMakesAnAbsentWord) {
    EXPECT_EQ(flag_of(0), 0);
    const entity_tag tag = entitydb_test::make(model, 5);
    EXPECT_EQ(flag_of(tag), 0);
    display_attrs_flag_set({tag, 1});
    EXPECT_EQ(flag_of(tag), 1);
    std::int32_t status = -1, a = 0, b = 0, level = 0;
    display_attrs_get_ref(&tag, &status, &a, &b, &level);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(
        (std::vector<std::int32_t>{a, b, level}),
        (std::vector<std::int32_t>{DISPLAY_DEFAULT_A, DISPLAY_DEFAULT_B, DISPLAY_DEFAULT_LEVEL}))
        << "made from the defaults";
    // Level 7 cannot be written: it is stored as level 1, and the flag stays.
    const std::int32_t two = 2, one = 1, seven = 7;
    // The status pointer is null here, so this write passes only the two values and the level.
    display_attrs_set_ref(&tag, nullptr, &two, &one, &seven);
    display_attrs_get_ref(&tag, &status, &a, &b, &level);
    EXPECT_EQ((std::vector<std::int32_t>{a, b, level}), (std::vector<std::int32_t>{2, 1, 1}));
    EXPECT_EQ(flag_of(tag), 1);
    display_attrs_flag_set({tag, 0});
    EXPECT_EQ(flag_of(tag), 0);
    display_attrs_get_ref(&tag, &status, &a, &b, &level);
    EXPECT_EQ(a, 2) << "clearing the flag keeps the values";
}

TEST_F(DisplayWord, PairCodesMapOntoPairsAndBack) {
    const entity_tag tag = entitydb_test::make(model, 5);
    struct Case {
        // Code 3 writes (4, 2) and reads back as 4, while 0 and 9 write (4, 0) and read back as 1.
        std::int32_t code, first, second, read_back;
    } const cases[] = {
        {1, 4, 0, 1}, {2, 4, 2, 4}, {3, 4, 2, 4}, {4, 4, 2, 4},
        {5, 4, 2, 4}, {6, 6, 0, 6}, {0, 4, 0, 1}, {9, 4, 0, 1},
    };
    for (const Case& c : cases) {
        entity_pair_code_set_ref(&tag, &c.code);
        std::int32_t first = 0, second = 0, code = 0;
        // The second number comes before the first in this call, and in pair_make_ref below.
        entity_int_pair_get_ref(&tag, &second, &first);
        entity_pair_code_get_ref(&tag, &code);
        EXPECT_EQ(first, c.first) << c.code;
        EXPECT_EQ(second, c.second) << c.code;
        EXPECT_EQ(code, c.read_back) << c.code;
    }
    const std::int32_t six = 6, two = 2;
    pair_make_ref(&tag, &two, &six);
    std::int32_t code = 0;
    entity_pair_code_get(&tag, &code);
    EXPECT_EQ(code, 4) << "(6, 2) reads as code 4";
}

}  // namespace

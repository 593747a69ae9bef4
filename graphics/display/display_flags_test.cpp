// The display flag bytes: the named getters and setters with their by-address forms, the bytes
// set from an entity's packed display word and nine display values, and the view options.
#include "graphics/display/display_flags.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/accessors.h"
#include "app/app.h"
#include "graphics/display/device.h"
#include "graphics/display/display_test_support.h"

namespace {

using Bytes = std::vector<std::int32_t>;

Bytes flag_bytes() {
    std::uint8_t bytes[DISPLAY_FLAG_BYTES];
    display_flags_save(bytes);
    return Bytes(bytes, bytes + DISPLAY_FLAG_BYTES);
}

TEST(DisplayFlags, EachByteHasItsGetterAndSetterAndTheirByAddressForms) {
    using Get = std::uint8_t (*)();
    using GetRef = void (*)(std::int32_t*);
    using Set = void (*)(std::int32_t);
    using SetRef = void (*)(const std::int32_t*);
    struct Named {
        Get get;
        GetRef get_ref;
        Set set;
        SetRef set_ref;
    } const named[DISPLAY_FLAG_BYTES] = {
        {display_flag0_get, display_flag0_get_ref, display_flag0_set, display_flag0_set_ref},
        {display_flag1_get, display_flag1_get_ref, display_flag1_set, display_flag1_set_ref},
        {display_flag2_get, display_flag2_get_ref, display_flag2_set, display_flag2_set_ref},
        {display_flag3_get, display_flag3_get_ref, display_flag3_set, display_flag3_set_ref},
        {display_flag4_get, display_flag4_get_ref, display_flag4_set, display_flag4_set_ref},
    };
    for (std::int32_t n = 0; n < DISPLAY_FLAG_BYTES; ++n) {
        SCOPED_TRACE(n);
        display_flags_clear();
        // The setter keeps the low byte; the by-address getter answers 0 or 1.
        named[n].set(0x102);
        EXPECT_EQ(named[n].get(), 2);
        EXPECT_EQ(display_flag_get(n), 2);
        std::int32_t read = -1;
        named[n].get_ref(&read);
        EXPECT_EQ(read, 1);
        // The by-address setter stores 1 only for the value 1.
        const std::int32_t two = 2, one = 1;
        named[n].set_ref(&two);
        EXPECT_EQ(named[n].get(), 0);
        named[n].set_ref(&one);
        EXPECT_EQ(named[n].get(), 1);
        Bytes only(DISPLAY_FLAG_BYTES, 0);
        only[static_cast<std::size_t>(n)] = 1;
        EXPECT_EQ(flag_bytes(), only) << "no other byte moved";
    }
    const std::uint8_t saved[DISPLAY_FLAG_BYTES] = {1, 0, 1, 0, 1};
    display_flags_restore(saved);
    EXPECT_EQ(flag_bytes(), (Bytes{1, 0, 1, 0, 1}));
    EXPECT_NE(display_test::raised([] { (void)display_flag_get(DISPLAY_FLAG_BYTES); }), 0);
    display_aux_byte_set(7);
    EXPECT_EQ(display_aux_byte_get(), 7);
}

class DisplayFlagsForEntity : public testing::Test {
protected:
    void SetUp() override {
        entity = display_test::displayed_entity(3);
        display_flags_clear();
        display_view_options_clear();
        device_capability_words_set({0, 0, 0, 0});
    }
    void TearDown() override { device_capability_words_set({0, 0, 0, 0}); }
    // The packed display word, the display pair and, when given, the nine display values.
    void display(std::int32_t a, std::int32_t b, std::int32_t level, std::int32_t first = 4,
                 std::int32_t second = 0) {
        display_attrs_set({entity, a, b, level});
        entity_int_pair_set({entity, {first, second}});
    }
    void values(std::int32_t shown, std::int32_t state_a, std::int32_t hidden_kind,
                std::int32_t option) {
        entity_display_attr_set(entity, 1, shown);
        entity_display_attr_set(entity, 2, state_a);
        entity_display_attr_set(entity, 5, hidden_kind);
        entity_display_attr_set(entity, 7, option);
    }
    Bytes flags_for(std::int32_t mode) {
        display_flags_for_entity({entity, mode});
        return flag_bytes();
    }
    entity_tag entity = 0;
};

// An entity without the nine display values takes its bytes from its packed display word: byte 2
// from state a, byte 3 from state b, byte 4 always, bytes 1 and 0 from the level.
TEST_F(DisplayFlagsForEntity, WithoutDisplayValuesThePackedWordDecides) {
    struct Case {
        std::int32_t a, b, level;
        Bytes bytes;
    } const cases[] = {
        {1, 1, 1, {0, 0, 0, 1, 1}}, {2, 1, 1, {0, 0, 1, 1, 1}}, {1, 2, 1, {0, 0, 0, 0, 1}},
        {1, 1, 2, {0, 1, 0, 1, 1}}, {2, 2, 3, {1, 1, 1, 0, 1}}, {1, 1, 4, {0, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.level);
        display(c.a, c.b, c.level);
        EXPECT_EQ(flags_for(0), c.bytes);
    }
    EXPECT_EQ(view_option_word_get(), 0) << "only the display values set the option word";
}

// With the nine display values, mode 1 takes state a from value 2, state b 1, the level from
// values 1 and 5 and the view-option word from value 7; the suppress flag of the packed word
// leaves the values unread.
TEST_F(DisplayFlagsForEntity, DisplayValuesOfModeOneGiveStateLevelAndViewOption) {
    display(1, 2, 1);
    entity_display_attrs_create(entity);
    struct Case {
        std::int32_t shown, state_a, hidden_kind, option;
        Bytes bytes;
    } const cases[] = {
        {1, 2, 0, 1, {0, 1, 1, 1, 1}},  // level 2
        {1, 1, 2, 0, {1, 1, 0, 1, 1}},  // level 3
        {1, 1, 1, 1, {0, 0, 0, 1, 1}},  // level 1
        {0, 2, 0, 3, {0, 0, 1, 1, 1}},  // not shown: level 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.hidden_kind);
        values(c.shown, c.state_a, c.hidden_kind, c.option);
        EXPECT_EQ(flags_for(1), c.bytes);
        EXPECT_EQ(view_option_word_get(), c.option);
    }
    // Mode 0: state b is the mode; value 2 is read only when value 1 is not 1.
    values(1, 2, 0, 5);
    EXPECT_EQ(flags_for(0), (Bytes{0, 0, 0, 0, 1}));
    EXPECT_EQ(view_option_word_get(), 3) << "mode 0 leaves the option word";
    values(0, 2, 0, 5);
    EXPECT_EQ(flags_for(0), (Bytes{0, 0, 1, 0, 1}));
    // Suppressed: the packed word alone.
    display_attrs_flag_set({entity, 1});
    EXPECT_EQ(flags_for(1), (Bytes{0, 0, 0, 0, 1}));
}

// Levels 2 and 3 leave hidden elements to a device whose option word B is 1 when the display
// pair asks for it (second value 2, or first 6 with second 0).
TEST_F(DisplayFlagsForEntity, ThePairHandsHiddenElementsToTheDevice) {
    struct Case {
        std::int32_t first, second, device_word;
        Bytes bytes;
    } const cases[] = {
        {4, 2, 1, {0, 0, 0, 1, 1}}, {6, 0, 1, {0, 0, 0, 1, 1}}, {4, 2, 0, {1, 1, 0, 1, 1}},
        {4, 1, 1, {1, 1, 0, 1, 1}}, {6, 1, 1, {1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.device_word);
        device_capability_words_set({0, 0, c.device_word, 0});
        display(1, 1, 3, c.first, c.second);
        EXPECT_EQ(flags_for(0), c.bytes);
    }
}

TEST(ViewOptions, AreKeptUntilCleared) {
    double block[VIEW_OPTION_REALS];
    for (std::int32_t k = 0; k < VIEW_OPTION_REALS; ++k) block[k] = k + 0.5;
    view_option_word_set(1);
    view_option_flag_set(1);
    view_real_block_set(block);
    double read[VIEW_OPTION_REALS] = {};
    view_real_block_get(read);
    EXPECT_EQ(std::vector<double>(read, read + VIEW_OPTION_REALS),
              std::vector<double>(block, block + VIEW_OPTION_REALS));
    EXPECT_EQ(view_option_word_get(), 1);
    EXPECT_EQ(view_option_flag_get(), 1);
    display_view_options_clear();
    view_real_block_get(read);
    EXPECT_EQ(read[14], 0.0);
    EXPECT_EQ(view_option_word_get(), 0);
    EXPECT_EQ(view_option_flag_get(), 0);
}

}  // namespace

// The drawing settings lookup (an entity's own override before its list's settings, through a
// cache of one list) and the exporter's angle, frame, collinearity and text-width helpers.
#include "export/convert/drawing_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "export/convert/neutral_fixture_testing.h"
#include "export/neutral/neutral_attrs.h"

namespace {

using neutral_fixture::entity_in;
using neutral_fixture::put;
using neutral_fixture::settings_in;

using neutral_fixture::PI;

// Checks each lookup against settings built afresh in a neutral store, then checks the helpers on
// small inputs worked out by hand. The lookup tests share two pieces of global state, the store
// and the settings cache, so the fixture clears both before each test. Each then fills list 1,
// adds entities to it and compares what the getters return. The helper tests touch neither and
// need no fixture.
class SettingsLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        // The cache recognises a list by its index alone. Without this reset, list 1 of the new
        // store would be answered with the values loaded from list 1 of the previous test.
        settings_cache_reset();
    }
};

TEST_F(SettingsLookup, AnOverrideChangesOnlyItsOwnSetting) {
    settings_in(1);
    neutral_entity* plain = entity_in(1, 250);
    neutral_entity* own = entity_in(1, 250);
    // An override is found by its number field, not its position: this is the entity's first
    // element, yet it replaces setting 5. Codes are written number first, while the reals and
    // names below put the value first.
    put<neutral_setting_code>(own, nattr_main_setting_codes, {{5, 55}});
    put<neutral_setting_real>(own, nattr_main_setting_reals, {{9.0, 5}});
    put<neutral_setting_code>(own, nattr_setting_codes, {{5, 77}});
    const char* text = nullptr;
    ASSERT_EQ(neutral_text_copy("ANSI", &text, 4), NEUTRAL_OK);
    put<neutral_setting_name>(own, nattr_setting_names, {{text, 2}});

    // The expected list values follow the index: 100 + n for codes, 0.25 n for reals, 200 + n for
    // the second codes. Settings 4 and 6 of the overriding entity sit on either side of its
    // override and must still come from the list, as must its text 1.
    struct Case {
        const neutral_entity* entity;
        std::int32_t index;
        std::int32_t code;
        double real;
        std::int32_t code_b;
        const char* text;  // index 1 or 2 only
    } const cases[] = {
        {plain, 5, 105, 1.25, 205, nullptr}, {own, 5, 55, 9.0, 77, nullptr},
        {own, 4, 104, 1.0, 204, nullptr},    {own, 6, 106, 1.5, 206, nullptr},
        {plain, 2, 102, 0.5, 202, "DIN"},    {own, 2, 102, 0.5, 202, "ANSI"},
        {own, 1, 101, 0.25, 201, "ISO"},
    };
    for (const Case& c : cases) {
        std::int32_t code = 0, code_b = 0;
        double real = 0.0;
        EXPECT_EQ(setting_int_get(c.entity, c.index, &code), 0);
        EXPECT_EQ(code, c.code) << c.index;
        EXPECT_EQ(setting_real_get(c.entity, c.index, &real), 0);
        EXPECT_EQ(real, c.real) << c.index;
        EXPECT_EQ(setting_int_b_get(c.entity, c.index, &code_b), 0);
        EXPECT_EQ(code_b, c.code_b) << c.index;
        if (c.text != nullptr) {
            EXPECT_STREQ(setting_text_get(c.entity, c.index), c.text);
        }
    }
    double real_b = 0.0;
    EXPECT_EQ(setting_real_b_get(plain, 1, &real_b), 0);
    EXPECT_EQ(real_b, 0.5);
}

TEST_F(SettingsLookup, ASecondLookupInTheSameListDoesNotReadTheStoreAgain) {
    neutral_entity* settings = settings_in(1);
    neutral_entity* a = entity_in(1, 30);
    neutral_entity* b = entity_in(1, 30);
    std::int32_t value = 0;
    ASSERT_EQ(setting_int_get(a, 7, &value), 0);
    EXPECT_EQ(value, 107);

    // Changed behind the cache's back: the cached list still answers with what it read.
    neutral_setting_code* stored = nullptr;
    // The element pointer leads into the store itself, so writing through it changes the setting
    // without the cache noticing.
    ASSERT_EQ(neutral_attr_element(settings, &nattr_main_setting_codes, 7, &stored), NEUTRAL_OK);
    stored->value = 700;
    // List 1 is still the cached one, so the load returns early and 107 comes from the table. Only
    // list values are cached; overrides are looked up on the entity at each call.
    ASSERT_EQ(setting_int_get(b, 7, &value), 0);
    EXPECT_EQ(value, 107);

    // The reset only forgets which list is loaded. The old values stay in the tables until the
    // next lookup reads them all again.
    settings_cache_reset();
    ASSERT_EQ(setting_int_get(b, 7, &value), 0);
    EXPECT_EQ(value, 700);

    // Another list has settings of its own.
    std::int32_t other_list = 0;
    ASSERT_EQ(neutral_list_create(3, &other_list), NEUTRAL_OK);
    neutral_entity* other_settings = settings_in(other_list);
    neutral_setting_code* other_stored = nullptr;
    ASSERT_EQ(neutral_attr_element(other_settings, &nattr_main_setting_codes, 7, &other_stored),
              NEUTRAL_OK);
    other_stored->value = 17;
    neutral_entity* elsewhere = entity_in(other_list, 30);
    // The cache holds one list, so a different index forces a load that replaces the values of
    // list 1. Getting 17 rather than 700 shows the switch.
    ASSERT_EQ(setting_int_get(elsewhere, 7, &value), 0);
    EXPECT_EQ(value, 17);
}

TEST_F(SettingsLookup, WithoutSettingsOrWithAnIndexOutsideTheTablesTheDefaultStays) {
    neutral_entity* lonely = entity_in(1, 30);
    std::int32_t value = -3;
    double real = -3.0;
    // With no settings entity in the list the load fails, and the getter returns before writing
    // its output.
    EXPECT_EQ(setting_int_get(lonely, 1, &value), 1);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(setting_real_get(lonely, 1, &real), 1);
    EXPECT_EQ(real, -3.0);
    EXPECT_EQ(setting_text_get(lonely, 1), nullptr);

    settings_in(1);
    // The list is readable now, so only the index can fail these calls. Each is just outside its
    // table: 91 of 90, 0 below the first, 7 of 6, 2 of 1 and 3 of 2.
    EXPECT_EQ(setting_int_get(lonely, 91, &value), 1);
    EXPECT_EQ(setting_real_get(lonely, 0, &real), 1);
    EXPECT_EQ(setting_int_b_get(lonely, 7, &value), 1);
    EXPECT_EQ(setting_real_b_get(lonely, 2, &real), 1);
    EXPECT_EQ(setting_text_get(lonely, 3), nullptr);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(real, -3.0);
}

TEST(DrawingHelpers, AnglesFromSineAndCosine) {
    EXPECT_EQ(angle_from_sine_cosine(0.0, -1.0), PI);
    EXPECT_EQ(angle_from_sine_cosine(0.0, 1.0), 0.0);
    EXPECT_EQ(angle_from_sine_cosine(-1.0, 0.0), 3 * PI / 2);
    EXPECT_EQ(angle_from_sine_cosine(2.0, 0.0), PI / 2);
    // atan2 gives -pi/4 here; adding a whole turn to a negative sine's angle brings it to 7 pi/4,
    // about 5.498.
    const double fourth = angle_from_sine_cosine(-0.5, 0.5);
    EXPECT_GT(fourth, 3 * PI / 2);
    EXPECT_LT(fourth, 2 * PI);
    EXPECT_NEAR(fourth, 7 * PI / 4, 1e-15);

    const double x[2] = {1, 0}, y[2] = {0, 3}, tiny[2] = {1e-12, 0};
    double angle = -1;
    angle_from_sine_cosine_b(x, y, &angle);
    EXPECT_NEAR(angle, PI / 2, 1e-15);
    angle_from_sine_cosine_b(y, x, &angle);
    EXPECT_NEAR(angle, 3 * PI / 2, 1e-15);
    // The vector of length 1e-12 is below the 1e-10 tolerance and has no direction. The output
    // still holds 3 pi/2 from the call before, so 0 proves it was written.
    angle_from_sine_cosine_b(x, tiny, &angle);
    EXPECT_EQ(angle, 0.0);
}

TEST(DrawingHelpers, SignedAnglesBetweenVectors) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, z[3] = {0, 0, 1}, minus_x[3] = {-3, 0, 0};
    // The sign comes from b x a against the reference z. For a = y and b = x the product is +z,
    // giving pi/2; swapped, it is -z, and the negative sine wraps to 3 pi/2. Parallel pairs have
    // no usable product, so the dot product chooses: -3 gives pi.
    struct Case {
        const double* a;
        const double* b;
        double angle;
    } const cases[] = {
        {y, x, PI / 2},      // turning b onto a goes positively about z
        {x, y, 3 * PI / 2},  // and back negatively
        {x, minus_x, PI},    // opposite
        {x, x, 0.0},         // parallel
    };
    for (const Case& c : cases) {
        double angle = -1;
        vector_angle_signed(c.a, c.b, z, &angle);
        EXPECT_NEAR(angle, c.angle, 1e-15);
    }
}

TEST(DrawingHelpers, FramesFromADirectionAreRightHanded) {
    // The first two directions lie along z, where the helper axis must switch to y because z x
    // direction would vanish. The last is tilted: z x d is (0, 0.6, 0), normalised to X = (0, 1,
    // 0), and Y becomes (-0.8, 0, 0.6).
    const double directions[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.6, 0, 0.8}};
    for (const auto& d : directions) {
        double frame[9];
        frame_from_direction(d, frame);
        double cross[3] = {frame[1] * frame[5] - frame[2] * frame[4],
                           frame[2] * frame[3] - frame[0] * frame[5],
                           frame[0] * frame[4] - frame[1] * frame[3]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(cross[k], d[k], 1e-15) << "X x Y is the direction";
            // The third row is a plain copy of the direction, hence the exact comparison. It is
            // not normalised, so a caller has to pass a unit vector to get a unit axis.
            EXPECT_EQ(frame[6 + k], d[k]);
        }
    }
    double up[9];
    const double z[3] = {0, 0, 1};
    frame_from_direction(z, up);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(up[k], identity[k]);
}

TEST(DrawingHelpers, WhereAPointLiesAgainstASegment) {
    const double b[2] = {0, 0}, c[2] = {4, 0};
    // Beyond means farther from one end than the segment's length of 4: (6, 0) is 6 from b, and
    // (-1, 0) is 5 from c. At c itself the distance equals 4 and is not greater, so the end counts
    // as between.
    struct Case {
        double a[2];
        std::int32_t where;
    } const cases[] = {
        {{2, 0}, 1},   // between
        {{6, 0}, 2},   // beyond c
        {{-1, 0}, 2},  // beyond b
        {{4, 0}, 1},   // on c itself
        {{2, 1}, 0},   // off the line
    };
    for (const Case& k : cases) EXPECT_EQ(points_collinear_test(k.a, b, c), k.where) << k.a[0];
    EXPECT_EQ(points_collinear_test(c, b, b), -1);
}

TEST(DrawingHelpers, TextWidthsWithControlSequences) {
    // At a height equal to the fonts' divisor a width is in font units: the fixed-pitch font
    // (also the one an unknown name gets) gives 20 a character and an end gap of 4.
    struct Case {
        const char* text;
        const char* font;
        std::int32_t result;
        double width;
    } const cases[] = {
        {"AB", "monotxt", 0, 44.0},        {"AB", "no such font", 0, 44.0},
        {"AB", nullptr, 0, 44.0},          {"AB", "txt", 0, 18 + 21 + 4.0},
        {"%%d", "txt", 0, 14 + 4.0},        // the degree sign
        {"%%%", "txt", 0, 24 + 4.0},        // the percent sign
        {"1%%u2%%O", "monotxt", 0, 44.0},   // the toggles draw nothing
        {"%%065", "txt", 0, 18 + 4.0},      // an A by its code
        {"%%135", "monotxt", 0, 20 + 8.0},  // the closing mark widens the end gap
        {"\xe9", "monotxt", 0, 4.0},        // beyond the fonts' characters
        {"A%%x", "txt", -2, 18.0},          // no such sequence
        {"%%06", "txt", -2, 0.0},           // two digits only
        {"50%", "txt", -2, 40.0},           // a lone percent sign
        {"%%200", "txt", -2, 0.0},          // past the font's characters
    };
    for (const Case& c : cases) {
        // The estimate adds to its output, so the width has to start from zero for each case.
        double width = 0.0;
        EXPECT_EQ(text_width_estimate(c.text, c.font, 21.0, &width), c.result) << c.text;
        EXPECT_DOUBLE_EQ(width, c.width) << c.text;
    }
    // Height 42 is twice the divisor of 21, so the 20 of the character and the end gap of 4 both
    // double to 48 on top of the initial 1.
    double width = 1.0;
    EXPECT_EQ(text_width_estimate("A", "monotxt", 42.0, &width), 0);
    EXPECT_DOUBLE_EQ(width, 1.0 + 2 * 24) << "adds to the width it is given, scaled by height";
}

}  // namespace

// Name checks per mode, the stop on a negative file status, and the exponent-form writer of reals
// with its rounding, clamped widths and the exponents its two digits cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/lists/lists.h"
#include "runtime/heap.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"
#include "services/system/counted_string.h"

namespace {

// Each character is tried in the middle of a three-character name with position 1, which shows
// that positions count from zero. The x before it catches a check that changes a neighbour. Column
// mode + 1 of the table holds the expected status, so mode -1 reads the first column.
TEST(NameChecks, EachModeAcceptsItsOwnCharacters) {
    // Per character: the status under modes -1, 0, 1, 2 and 3.
    constexpr std::int32_t R = NAME_CHAR_REFUSED;
    struct Case {
        char c;
        std::int32_t status[5];
    };
    const Case cases[] = {
        {'7', {0, 0, 0, 0, 0}}, {'Q', {R, 0, 0, 0, 0}}, {'q', {R, 1, 1, 1, 1}},
        {'-', {R, 0, 0, 0, 0}}, {'.', {R, 0, 0, 0, 0}}, {'/', {R, 0, 0, 0, 0}},
        {'#', {R, 0, 0, 0, 0}}, {'_', {R, 0, 0, 0, 0}}, {'*', {R, R, 0, R, 0}},
        {'+', {R, R, 0, R, R}}, {'@', {R, R, R, 0, R}}, {'?', {R, R, R, R, 0}},
        {' ', {R, R, R, R, R}}, {'$', {R, R, R, R, R}}, {'\xE9', {R, R, R, R, R}},
    };
    for (const Case& c : cases) {
        for (std::int32_t mode = -1; mode <= 3; ++mode) {
            SCOPED_TRACE(std::string(1, c.c) + " mode " + std::to_string(mode));
            char name[] = {'x', c.c, 'y'};
            const std::int32_t position = 1;
            // The status starts at 99, a value no row expects, so a call that leaves it unwritten
            // fails.
            std::int32_t character = 0, status = 99;
            name_char_check(name, &mode, &position, &character, &status);
            // For q under mode 0 the status is 1, name[1] becomes Q, and the character handed back
            // is still the code of q as it stood before the change. Under mode -1 the same q is
            // refused and stays lower case.
            EXPECT_EQ(status, c.status[mode + 1]);
            // The code is expected sign-extended: the byte E9 comes back as -23, not 233. The cast
            // through signed char makes this hold whether or not the platform's plain char is
            // signed.
            EXPECT_EQ(character, static_cast<std::int32_t>(static_cast<signed char>(c.c)));
            EXPECT_EQ(name[1], status == 1 ? 'Q' : c.c);  // only a lower-case letter changes
            EXPECT_EQ(name[0], 'x');
        }
    }
}

// The return value is 0 in every row, refused names included, so the verdict is read from the last
// argument alone. The change to upper case is made in place as the scan goes: "part*" under mode 2
// has its letters changed before the star is refused, while "abc" under mode -1 stops at its first
// letter and stays as it was.
TEST(NameChecks, ANameIsCheckedUpToItsFirstRefusedCharacter) {
    struct Case {
        std::string name;
        std::int32_t mode;
        std::int32_t bad;
        std::string after;
    };
    const Case cases[] = {
        {"ab-1.x", 0, 0, "AB-1.X"},
        {"ab c", 0, 1, "AB c"},  // stops at the blank: the c stays as
                                 // it was
        {"part*", 1, 0, "PART*"},
        {"part*", 2, 1, "PART*"},
        {"", 0, 0, ""},
        {"abc", -1, 1, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        const auto length = static_cast<std::int32_t>(name.size());
        // Starting at 7 makes both verdicts, 0 and 1, values that the call has to write.
        std::int32_t bad = 7;
        EXPECT_EQ(name_chars_check(&length, name.data(), &c.mode, &bad), 0);
        EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(name, c.after);
    }
}

// The hook is a plain function with no state of its own, so what it sees is kept here for the test
// to read. The vector lives until the program ends and must be cleared between expectations.
std::vector<std::string>& stops() {
    static std::vector<std::string> seen;
    return seen;
}
// The text is copied by its length and does not rely on a terminator. The copy stays valid after
// the message itself is gone.
void stop_seen(counted_string* message) {
    stops().emplace_back(message->text, static_cast<std::size_t>(message->length));
}

// A status of 0 calls the hook not at all, -1 calls it twice, first with the caller's message and
// then with the file layer's text, and -999 calls it once because there is no text to add.
TEST(FileStatusStop, PassesTheMessageAndTheFileLayersTextOfANegativeStatus) {
    stop_hook_set(stop_seen);
    counted_string message{};
    ASSERT_EQ(counted_string_from_c("the listing was not written", &message), 0);
    const std::int32_t fine = 0, missing = -1, untold = -999;
    EXPECT_EQ(file_status_stop(&message, &fine), 0);
    EXPECT_TRUE(stops().empty());

    EXPECT_EQ(file_status_stop(&message, &missing), 0);  // the run goes on
    counted_string missing_text{};
    // The expected text is asked of the same layer, so the test holds whatever the wording is. The
    // length check after it keeps an empty text from passing as a second message.
    file_status_text(&missing, &missing_text);
    ASSERT_GT(missing_text.length, 0);
    EXPECT_EQ(stops(),
              (std::vector<std::string>{"the listing was not written",
                                        std::string(missing_text.text, missing_text.length)}));
    // Without this the two entries of the -1 call would still stand in front of the one expected
    // for -999.
    stops().clear();
    EXPECT_EQ(file_status_stop(&message, &untold), 0);
    EXPECT_EQ(stops(), std::vector<std::string>{"the listing was not written"});
}

// Seven characters are fixed: the sign, one digit, the point and four for the exponent. The
// decimals are the width less 7, so width 10 writes 150 with three, as 1.500E+02. Widths are held
// between 7 and 21, the widest leaving 14 decimals. Values too large end in the greatest number
// the field can show, and NaN and infinity are written as an unsigned zero.
TEST(RealToEField, WritesDigitsRoundedToTheFieldsWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        std::int32_t width;
        const char* field;
        std::int32_t clamped;
    };
    const Case cases[] = {
        {150.0, 10, " 1.500E+02", 10},
        {-0.00123456, 12, "-1.23456E-03", 12},
        {9.9996, 9, " 1.00E+01", 9},  // rounding reaches 10: one more in the exponent
        {2.5, 3, " 3.E+00", 7},       // width clamped to 7: no decimals left
        {1.25, 30, " 1.25000000000000E+00", 21},
        {-7.0e-7, 9, "-7.00E-07", 9},
        {1.0e150, 13, " 9.999999E+99", 13},  // the exponent's two digits cannot hold 150
        {1.0e100, 10, " 9.999E+99", 10},
        {9.9996e99, 9, " 9.99E+99", 9},  // rounding reaches the exponent 100
        {9.99e99, 9, " 9.99E+99", 9},
        {-1.0e-150, 13, "-0.000000E+00", 13},  // below the field: a signed zero
        {0.0, 9, " 0.00E+00", 9},
        {nan, 9, " 0.00E+00", 9},
        {-std::numeric_limits<double>::infinity(), 9, " 0.00E+00", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        char field[32];
        // The fill makes a write past the field visible. At 32 characters the array is longer than
        // the widest field of 21, so the character after the field can be read in every case.
        std::fill(std::begin(field), std::end(field), '#');
        std::int32_t width = c.width;
        real_to_e_field(&c.value, &width, field);
        EXPECT_EQ(width, c.clamped);
        // The width is passed both ways, and the length used here is the one the call handed back:
        // 7 for the case that asked for 3.
        EXPECT_EQ(std::string(field, static_cast<std::size_t>(width)), c.field);
        EXPECT_EQ(field[width], '#');  // nothing written past the field
    }
}

}  // namespace

namespace {

// The two size settings: the unit word and factor of the session, the length and factor
// settings (registered with -1, which no check accepts), and what size_settings_get answers.
TEST(SizeSettings, LengthAndFactorComeFromTheSettingsWithinTheKernelsResolution) {
    double length = 0, factor = 0;
    drawing_session()->unit_word = 1;
    drawing_session()->unit_factor = UNIT_FACTOR_INCHES;
    // This read comes before the settings are registered below, so the defaults answer. The
    // default length is a count of units times the session's factor, while the default factor is
    // not scaled.
    size_settings_get(&length, &factor);
    EXPECT_DOUBLE_EQ(length, UNIT_FACTOR_INCHES * SIZE_DEFAULT_LENGTH_UNITS) << "no settings";
    EXPECT_DOUBLE_EQ(factor, SIZE_DEFAULT_FACTOR);

    struct Case {
        const char* what;
        std::int32_t unit_word;
        double unit_factor;
        double length_setting;
        double factor_setting;
        double length;
        double factor;
    };
    const double resolution = KERNEL_LINEAR_RESOLUTION;
    // The least length is the resolution divided by the unit factor. A setting short of it by less
    // than the margin is raised to it, and one further below gives the default of 5 units: 5.0 at
    // factor 1, 127.0 at 25.4. In inches, a tenth of the resolution is above the limit of
    // resolution / 25.4 and is kept, while a hundredth is below it.
    const Case cases[] = {
        {"settings of -1", 2, 1.0, -1, -1, 5.0, 0.5},
        {"settings used", 2, 1.0, 3.0, 0.75, 3.0, 0.75},
        {"length below the resolution", 2, 1.0, resolution / 2, -1, 5.0, 0.5},
        {"length within the margin", 2, 1.0, resolution - SIZE_MARGIN / 2, -1, resolution, 0.5},
        {"factor below the margin", 2, 1.0, -1, SIZE_MARGIN / 2, 5.0, 0.5},
        {"inches: within the margin", 1, 25.4, resolution / 25.4 - SIZE_MARGIN / 2, 2.0,
         resolution / 25.4, 2.0},
        {"inches: below the resolution", 1, 25.4, resolution / 100, -1, 127.0, 0.5},
        {"inches: above it", 1, 25.4, resolution / 10, -1, resolution / 10, 0.5},
    };
    const double unset = -1.0;
    setting_register(SIZE_SETTING_LENGTH, SETTING_DOUBLE, &unset);
    setting_register(SIZE_SETTING_FACTOR, SETTING_DOUBLE, &unset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawing_session()->unit_word = c.unit_word;
        drawing_session()->unit_factor = c.unit_factor;
        // The length is read in the context of the session's unit: the other context holds a
        // value that must not be taken.
        const std::uint32_t context = c.unit_word == 1 ? 1u : 2u;
        const double other = 1234.0;
        // Taking the context from 3 swaps 1 and 2, so this fills the context that the session's
        // unit does not use.
        ASSERT_EQ(setting_set(SIZE_SETTING_LENGTH, 3u - context, &other), 1);
        ASSERT_EQ(setting_set(SIZE_SETTING_LENGTH, context, &c.length_setting), 1);
        // The factor has no unit, so it is set under context 0 for both kinds of session.
        ASSERT_EQ(setting_set(SIZE_SETTING_FACTOR, 0, &c.factor_setting), 1);
        size_settings_get(&length, &factor);
        EXPECT_DOUBLE_EQ(length, c.length);
        EXPECT_DOUBLE_EQ(factor, c.factor);
    }
}

// The motion-output state on a model with a motion list and a motion run: mode 2 reads them, with
// the start the list's node list holds and the normal of its two directions, mode 1 forgets them;
// every mode copies the working frame (transposed) and sets the defaults.
TEST(MotionOutputState, ModesReadOrForgetTheModelsMotionEntitiesAndSetTheDefaults) {
    ASSERT_TRUE(mem_init(mem_error_report));
    const entitydb_test::Model model = entitydb_test::model_current("motion");
    const entity_tag list = entitydb_test::make(model, CLASS_MOTION_LIST.value);
    const entity_tag run = entitydb_test::make(model, CLASS_MOTION_RUN.value);
    node_list* nodes = node_list_create_default(nullptr, NODE_LIST_FLAT);
    // The order matters: first the start, then the two directions. Each vector goes in behind the
    // last one, and the values read back below are expected in the same order.
    for (const auto& vector : {std::vector<double>{5, 6, 7}, std::vector<double>{0, 2, 0},
                               std::vector<double>{-3, 0, 0}}) {
        auto* payload = static_cast<double*>(pool1_calloc(3, sizeof(double), __LINE__, __FILE__));
        std::copy(vector.begin(), vector.end(), payload);
        ASSERT_NE(node_list_insert(nodes, nodes->last, payload), nullptr);
    }
    ASSERT_EQ(motion_list_nodes_set(list, nodes), 1);
    motion_output_state* state = motion_output_state_current();
    // The state is spoiled first, so that the defaults checked later can only come from the reset
    // and not from values that were already there.
    state->entity = 77;
    state->words[4] = 9;
    std::fill(std::begin(state->fields[5]), std::end(state->fields[5]), 'x');

    const std::int32_t read = 2, forget = 1;
    motion_output_state_reset(&read);
    EXPECT_EQ(state->source, list);
    EXPECT_EQ(state->second, run);
    EXPECT_EQ(state->entity, 0u);
    ASSERT_EQ(state->value_count, 3);
    const double values[3][3] = {{5, 6, 7}, {0, 2, 0}, {-3, 0, 0}};
    for (int vector = 0; vector < 3; ++vector)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(state->values[vector][axis], values[vector][axis]);
    // The cross product of (0, 2, 0) and (-3, 0, 0) is (0, 0, 6), which has length 1 along z once
    // normalised. The directions in the other order would give -1.
    EXPECT_EQ(std::vector<double>(state->normal, state->normal + 3),
              (std::vector<double>{0, 0, 1}));
    const std::int32_t words[] = {2, 2, 2, 1, 0, 0, 1, 0, 1, 1};
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), state->words));
    EXPECT_EQ(state->reals[0], 100.0);
    EXPECT_EQ(state->reals[1], 1.0);
    EXPECT_TRUE(std::all_of(std::begin(state->entries), std::end(state->entries),
                            [](std::int32_t e) { return e == 3; }));
    EXPECT_EQ(std::string(state->fields[5], MOTION_OUTPUT_FIELD_CHARS), std::string(16, ' '));
    EXPECT_EQ(std::string(state->title, MOTION_OUTPUT_FIELD_CHARS), std::string(16, ' '));
    EXPECT_EQ(state->flag, 1);
    double origin[3], rotation[9];
    working_frame_get(origin, rotation);
    // Rows and columns are swapped between the two arrays: element 1 of the state is element 3 of
    // the working frame.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(state->rotation[row * 3 + column], rotation[column * 3 + row]);
    EXPECT_TRUE(std::equal(origin, origin + 3, state->origin));

    motion_output_state_reset(&forget);
    EXPECT_EQ(state->source, 0u);
    EXPECT_EQ(state->second, 0u);
    EXPECT_EQ(state->value_count, 0);
    // The list entity has to let go of the nodes before they are destroyed, or it would keep a
    // pointer to a freed list.
    EXPECT_EQ(motion_list_nodes_set(list, nullptr), 1);
    EXPECT_EQ(node_list_destroy(nodes), 1);
}

// The selection is emptied first, so a level found selected afterwards was selected by the call.
// Levels 32 and 33 lie on either side of a 32-bit word's edge, 1 and 256 are the ends of the
// range, and 0 and 257 lie just outside it.
TEST(Levels, AllSelectSelectsEveryLevelAndNothingBeyond) {
    const std::int32_t none[LEVEL_SELECTION_WORDS] = {};
    level_selection_set(none, 0, 1);
    EXPECT_EQ(level_is_selected(1, 1), 0);
    levels_all_select();
    for (std::int32_t level : {1, 2, 32, 33, 255, 256}) EXPECT_EQ(level_is_selected(level, 1), 1);
    EXPECT_EQ(level_is_selected(0, 1), 0);
    EXPECT_EQ(level_is_selected(257, 1), 0);
}

}  // namespace

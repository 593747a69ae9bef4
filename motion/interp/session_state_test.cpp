// The session state of the motion interpreter: its start from the named settings (once, then only
// the unit values), the option field and its repair, the directory name with its check and its
// default from the current model's path, the notices of the third and fourth numbers, and the
// interrupt check. This file stands in front of the library's interrupt hook and session notice
// (the core is a shared library in the test build) to ask for an interrupt and to hear the
// notices.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "motion/interp/interp.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/lists/lists.h"
#include "runtime/fileunit.h"
#include "runtime/hooks.h"
#include "services/objstore/objstore.h"
#include "services/shared/motion_services.h"
#include "testsupport/raised.h"

bool interrupt_asked_for = false;
std::int32_t interrupt_pending() {
    using Hook = std::int32_t (*)();
    static const Hook library_hook =
        reinterpret_cast<Hook>(dlsym(RTLD_NEXT, "_Z17interrupt_pendingv"));
    assert(library_hook != nullptr && "the core library defines the hook");
    return interrupt_asked_for ? 1 : library_hook();
}

static std::vector<std::int32_t> notified;
void session_value_notify(const std::int32_t* value) {
    using Notice = void (*)(const std::int32_t*);
    static const Notice library_notice =
        reinterpret_cast<Notice>(dlsym(RTLD_NEXT, "_Z20session_value_notifyPKi"));
    assert(library_notice != nullptr && "the shared model services define the notice");
    notified.push_back(*value);
    library_notice(value);
}

namespace {

using testsupport::raised;

class SessionState : public testing::Test {
protected:
    void SetUp() override {
        entitydb_test::model_current("/models/motion/run.mdl");
        path_separator_mode_set(2);
        std::int32_t status = -1;
        file_layer_start(&status);
        ASSERT_EQ(status, 0);
    }
    static void set_int(const char* name, std::int32_t value) {
        ASSERT_EQ(setting_set(name, 0, &value), 1) << name;
    }
    static void set_flag(const char* name, std::uint8_t value) {
        ASSERT_EQ(setting_set(name, 0, &value), 1) << name;
    }
    static void set_real(const char* name, double value) {
        ASSERT_EQ(setting_set(name, 0, &value), 1) << name;
    }
};

// The first start reads the modes and numbers from their settings; a later start reads only the
// two unit values again.
TEST_F(SessionState, TheFirstStartReadsTheSettingsAndLaterOnesOnlyTheUnitValues) {
    set_int("motion.setting_session_int", 2);
    set_int("motion.setting_session_choice", 1);
    set_flag("motion.setting_session_flag_a", 1);
    set_flag("motion.setting_session_flag_b", 3);
    set_int("motion.setting_session_word", 7);
    set_real("motion.setting_session_scale_a", 2.5);
    set_real("motion.setting_session_scale_b", 0.5);
    EXPECT_EQ(session_state_init(), 1);

    struct Case {
        motion_word word;
        std::int32_t value;
    };
    const Case started[] = {
        {motion_word::first_mode, 2},    {motion_word::second_mode, 1},
        {motion_word::third_mode, 2},    {motion_word::first_number, 1},
        {motion_word::second_number, 3}, {motion_word::fifth_number, 7},
        {motion_word::sixth_number, 0},  {motion_word::flag_1, 0},
        {motion_word::flag_2, 1},        {motion_word::flag_3, 1},
        {motion_word::flag_4, 0},
    };
    for (const Case& c : started)
        EXPECT_EQ(motion_word_get(c.word), c.value) << static_cast<int>(c.word);
    EXPECT_EQ(session_unit_value_get(1), 2.5);
    EXPECT_EQ(session_unit_value_get(2), 0.5);
    EXPECT_EQ(motion_mode_is_1(motion_word::second_mode), 1);
    EXPECT_EQ(motion_mode_is_2(motion_word::second_mode), 0);

    set_int("motion.setting_session_int", 1);
    set_int("motion.setting_session_choice", 5);
    set_int("motion.setting_session_word", 9);
    set_real("motion.setting_session_scale_a", 4.0);
    session_state_init_a();
    for (const Case& c : started)
        EXPECT_EQ(motion_word_get(c.word), c.value) << static_cast<int>(c.word);
    EXPECT_EQ(session_unit_value_get(1), 4.0);

    // The by-address twins answer and write the same.
    std::int32_t out = 0;
    const std::int32_t fifth = static_cast<std::int32_t>(motion_word::fifth_number);
    const std::int32_t second_mode = static_cast<std::int32_t>(motion_word::second_mode);
    EXPECT_EQ(motion_word_get_a(&fifth, &out), 7);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(motion_mode_is_2_a(&second_mode, &out), 0);
    EXPECT_EQ(out, 0);
    const std::int32_t no_word = 99;
    EXPECT_NE(raised([&] { (void)motion_word_get_a(&no_word, &out); }), 0);
}

// The option field holds 1 + first flag + 2 x second flag in the low byte of the option word; a
// field outside 1 to 4 is repaired to 4, the other bits of the word are left alone.
TEST_F(SessionState, OptionFlagsMakeTheFieldAndABadFieldBecomesBoth) {
    struct Given {
        std::int32_t first, second, field;
    };
    const Given given[] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {7, -2, 4}};
    for (const Given& c : given) {
        *session_option_word() = 0x300;
        session_option_flags_set(&c.first, &c.second);
        EXPECT_EQ(*session_option_word(), 0x300 | c.field) << c.first << " " << c.second;
        session_option_flags_get();
        EXPECT_EQ(session_option_flag_get(1), c.first != 0 ? 1 : 0);
        EXPECT_EQ(session_option_flag_get(2), c.second != 0 ? 1 : 0);
    }
    struct Stored {
        std::int32_t word, repaired, first, second;
    };
    const Stored stored[] = {
        {0, 4, 1, 1}, {0x1FF, 0x104, 1, 1}, {5, 4, 1, 1}, {3, 3, 0, 1}, {0x402, 0x402, 1, 0}};
    for (const Stored& c : stored) {
        *session_option_word() = c.word;
        session_option_flags_get();
        EXPECT_EQ(*session_option_word(), c.repaired) << c.word;
        EXPECT_EQ(session_option_flag_get(1), c.first) << c.word;
        EXPECT_EQ(session_option_flag_get(2), c.second) << c.word;
    }
    // At the start a field of 0 gives both flags.
    *session_option_word() = 0;
    (void)session_state_init();
    EXPECT_EQ(*session_option_word(), 4);
    EXPECT_EQ(session_option_flag_get(1), 1);
    EXPECT_EQ(session_option_flag_get(2), 1);
}

// The directory name starts as the directory of the current model's file; a name the file layer's
// check refuses (longer than 132 characters) keeps the old one.
TEST_F(SessionState, TheDirectoryStartsFromTheModelAndKeepsItAgainstARefusedName) {
    (void)session_state_init();
    char buffer[COUNTED_STRING_CAPACITY + 1];
    EXPECT_EQ(session_directory_get(buffer), 16);
    EXPECT_STREQ(buffer, "/models/motion/");

    const std::string longest(132, 'd'), too_long(133, 'd');
    EXPECT_GE(session_directory_set(longest.c_str()), 0);
    EXPECT_EQ(session_directory_get(buffer), 133);
    EXPECT_EQ(std::string(buffer), longest);
    EXPECT_EQ(session_directory_set(too_long.c_str()), -172);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(session_directory_get(buffer) - 1)),
              longest);
    EXPECT_GE(session_directory_set("/work/programs/"), 0);
    counted_string counted{};
    session_directory_get_a(&counted);
    EXPECT_EQ(counted_view(counted), "/work/programs/");
    session_directory_default(buffer);
    EXPECT_STREQ(buffer, "/work/programs/") << "a name that is set is the default";
}

// The default directory of a path: every part but the last, each followed by the separator, the
// leading separator of an absolute path kept.
TEST_F(SessionState, TheDefaultDirectoryIsThePathWithoutItsLastPart) {
    struct Case {
        const char* path;
        const char* directory;
    };
    const Case cases[] = {{"/a/b/f", "/a/b/"}, {"a/b/f", "a/b/"}, {"f", ""}, {"/f", "/"}};
    for (const Case& c : cases) {
        const entitydb_test::Model model = entitydb_test::model(c.path);
        set_current_container_raw(model.id);
        char buffer[COUNTED_STRING_CAPACITY + 1];
        session_directory_default(buffer);
        EXPECT_STREQ(buffer, c.directory) << c.path;
    }
}

// A third number of 1 or more is told to the shared model services; a nonzero fourth number makes
// the working frame the item frame and tells 1.
TEST_F(SessionState, TheThirdAndFourthNumbersTellTheSharedServices) {
    (void)session_state_init();
    notified.clear();
    motion_word_set(motion_word::third_number, 0);
    motion_word_set(motion_word::third_number, -3);
    EXPECT_TRUE(notified.empty());
    motion_word_set(motion_word::third_number, 2);
    EXPECT_EQ(notified, std::vector<std::int32_t>{2});
    EXPECT_EQ(motion_word_get(motion_word::third_number), 2);

    const double origin[3] = {1, 2, 3};
    const double matrix[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    session_frame_set(origin, matrix);
    notified.clear();
    motion_word_set(motion_word::fourth_number, 0);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(item_frame_values()[0], 0.0) << "the item frame stays the world frame";
    motion_word_set(motion_word::fourth_number, 5);
    EXPECT_EQ(notified, std::vector<std::int32_t>{1});
    const double expected[ITEM_FRAME_VALUES] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (std::int32_t at = 0; at < ITEM_FRAME_VALUES; ++at) {
        EXPECT_EQ(item_frame_values()[at], expected[at]) << at;
        EXPECT_EQ(item_frame_display_values()[at], expected[at]) << at;
    }
    double origin_back[3], matrix_back[9];
    session_frame_get(origin_back, matrix_back);
    EXPECT_EQ(std::memcmp(origin_back, origin, sizeof origin), 0);
    EXPECT_EQ(std::memcmp(matrix_back, matrix, sizeof matrix), 0);
}

// A pending interrupt unwinds to the innermost guard with MOTION_INTERRUPTED; otherwise the check
// returns.
TEST_F(SessionState, APendingInterruptUnwindsWithItsCode) {
    interrupt_asked_for = false;
    EXPECT_EQ(raised([] { session_interrupt_check(); }), 0);
    interrupt_asked_for = true;
    EXPECT_EQ(raised([] { session_interrupt_check(); }), MOTION_INTERRUPTED);
    interrupt_asked_for = false;
}

}  // namespace

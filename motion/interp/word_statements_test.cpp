// The tool line: its values converted into the geometry by tool kind and variant, the kind words
// into the options, the current tool shape (the straight-sided layout of kind 8) and its profile
// built again in a pool of its own; and the tool frame by its mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "motion/interp/drivers.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/reader/program_test_support.h"
#include "motion/reader/reader.h"
#include "motion/tool/tool.h"
#include "runtime/heap.h"

namespace {

constexpr double U = MOTION_UNSET;
constexpr double A = 0.017453292519943295;  // a degree
constexpr double Q = 1.5707963267948966;

class MotionToolLines : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        unsetenv("MDDXF_WORDS0");
        motion_reader_test::program_rows_set({"GOTO/0,0,0"});
        session_state_init();
        motion_reader_reset();
        name_store_layout(MOTION_NAME_STORE_WORDS);
        statement_reader_get()->statement_format_mode = 0;
        reader_interpreter_mode_set(INTERPRETER_MODE_RUN);
    }
    void TearDown() override { tool_profile_release(); }
    // Reads the line as the tool line of a run whose records have just started.
    void tool_line(const std::string& text) {
        motion_records_init(&options_, &geometry_);
        reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
        motion_statement_get()->statement_class = STATEMENT_TEXT_LINE;
        std::int32_t again = -1;
        statement_classify(&again);
        ASSERT_EQ(again, 0) << text;
        const std::int32_t output = 0;
        std::int32_t header[MOTION_OUTPUT_HEADER_WORDS] = {}, units[MOTION_OUTPUT_UNIT_WORDS] = {};
        EXPECT_EQ(statement_tool_line(&options_, &geometry_, &output, header, units), 0);
    }
    static std::int32_t tool_profile_pools() {
        std::int32_t count = 0;
        for (std::int32_t pool = mem_pool_next(-2); pool != -2; pool = mem_pool_next(pool))
            if (std::strstr(mem_pool_name(pool), "tool profile") != nullptr) ++count;
        return count;
    }
    motion_options options_{};
    motion_geometry geometry_{};
};

TEST_F(MotionToolLines, ValuesAreConvertedByKindAndVariant) {
    const double t = std::atan2(2.0, 1.0);
    struct Case {
        const char* text;
        std::int32_t kind, variant;
        std::vector<std::pair<std::int32_t, double>> elements;  // geometry element, value
    };
    const Case cases[] = {
        {"CUTTER/   T1, MILL 10,2,0", 1, 0, {{41, 10}, {42, 2}, {43, 0}}},
        {"TLDATA/NAME, DRILL TWIST 1,2,3,4,5", 2, 2, {{44, 0}, {45, 4 * A}, {46, 5}}},
        {"TLDATA/NAME, SLOT RADIAL 1,2,3,4",
         3,
         1,
         {{42, 1}, {43, t}, {44, t + Q}, {45, -2 * t}, {46, 3}, {50, 4 * A}}},
        {"tldata/name, thread form lh 1,2,3,4,5,6,7,8",
         4,
         1,
         {{43, 0}, {44, 3}, {45, 4 * A}, {46, 7}, {47, 8}, {50, 6 * A}}},
        {"TLDATA/NAME, BALL 1,2,3",
         6,
         0,
         {{42, 0}, {43, 1}, {44, 0}, {45, 3.141592653589793}, {46, 2}, {47, 3}}},
        {"TLDATA/NAME, MILL 10,2,3,4,5", 1, 0, {{41, 10}, {44, 4 * A}, {45, 5 * A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tool_line(c.text);
        EXPECT_EQ(options_.at(OPTION_TOOL_SHAPE), c.kind);
        EXPECT_EQ(options_.at(59), c.variant);
        for (const auto& [element, value] : c.elements)
            EXPECT_NEAR(geometry_.at(element), value, 1e-12) << "element " << element;
        EXPECT_EQ(tool_shape_current()->kind, c.kind);
        EXPECT_EQ(motion_move_state_get()->tool_change_pending, 1);
    }
}

// Kind 8 takes the straight-sided layout, parameters 2 and 7 unset, its values as given; its
// profile is built, and a second tool line builds it again in a new pool, the old one deleted.
TEST_F(MotionToolLines, TheStraightSidedToolLeavesTwoParametersUnsetAndItsProfileIsRebuilt) {
    tool_line("TLDATA/NAME, LOLIPOP 10,2,3,4,5,6");
    const tool_shape* shape = tool_shape_current();
    const std::vector<double> parameters(shape->parameters, shape->parameters + 9);
    EXPECT_EQ(parameters, (std::vector<double>{10, U, 2, 3, 4, 5, U, 6, U}));
    const tool_profile* first = tool_profile_current();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(tool_profile_pools(), 1);
    tool_line("TLDATA/NAME, LOLIPOP 12,2,3,4,5,6");
    EXPECT_NE(tool_profile_current(), nullptr);
    EXPECT_EQ(tool_profile_pools(), 1);
    EXPECT_EQ(tool_profile_use_stored(), tool_profile_current());
}

// The tool frame: as given in mode 0, a quarter turn about the third axis in mode 1, unchanged
// in another mode.
TEST_F(MotionToolLines, TheToolFrameByItsMode) {
    const double origin[3] = {1, 2, 3};
    const double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double turned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    motion_interpreter* in = motion_interpreter_get();
    in->tool_frame_mode = 0;
    tool_frame_set(origin, matrix);
    EXPECT_EQ(std::vector<double>(in->tool_frame + 3, in->tool_frame + 12),
              std::vector<double>(matrix, matrix + 9));
    in->tool_frame_mode = 1;
    tool_frame_set(origin, matrix);
    EXPECT_EQ(std::vector<double>(in->tool_frame + 3, in->tool_frame + 12),
              std::vector<double>(turned, turned + 9));
    in->tool_frame_mode = 2;
    tool_frame_set(origin, turned);
    EXPECT_EQ(std::vector<double>(in->tool_frame + 3, in->tool_frame + 12),
              std::vector<double>(turned, turned + 9));
    EXPECT_EQ(in->tool_frame[2], 3.0);
}

}  // namespace

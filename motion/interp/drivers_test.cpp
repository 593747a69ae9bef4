// The drivers on real motion items whose programs sit in their program attribute: the batch path
// on the recording device (the first move draws nothing, the next ones continue the stroke, arcs,
// the end at a macro header, errors of circles and word statements), the device path beside it
// (the same segments, the tool outline of a plunge, pacing, the interrupt, an error inside the
// run) and the entry's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "motion/interp/drawn_shapes_test_support.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/reader/program_test_support.h"
#include "motion/reader/reader.h"
#include "runtime/heap.h"
#include "services/shared/label_output.h"
#include "services/shared/pauses.h"
#include "services/shared/statement_sources.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using point2 = std::pair<double, double>;
using segment2 = std::pair<point2, point2>;

class MotionRuns : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        unsetenv("MDDXF_WORDS0");
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -100;
        v.xmax = v.ymax = 100;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        // The library and the session started: the working frame the world's.
        motion_reader_test::program_rows_set({"GOTO/0,0,0"});
        session_state_init();
    }
    void TearDown() override {
        pause_replacement_set(nullptr);
        interrupt_asked_for = false;
        RecordingDevice::TearDown();
    }
    // The records as the entry starts them, the reader reset, for the program.
    void prepare(const std::vector<std::string>& rows) {
        motion_reader_test::program_rows_set(rows);
        motion_reader_reset();
        name_store_layout(MOTION_NAME_STORE_WORDS);
        motion_records_init(&options_, &geometry_);
    }
    // Runs the program on the batch path: the hit.
    std::int32_t batch(const std::vector<std::string>& rows) {
        motion_reader_test::program_rows_set(rows);
        std::int32_t hit = -1;
        EXPECT_EQ(motion_program_batch_run(&options_, &geometry_, &hit, first_),
                  STATEMENT_SOURCE_OPEN);
        return hit;
    }
    // Runs the program on the device path with the records as prepare left them (and changed).
    void device_run(std::int32_t pacing = 0) {
        statement_source_block block{};
        std::int32_t status = 0, handle = 0, record[STATEMENT_SOURCE_RECORD_WORDS] = {};
        statement_source_open(&MOTION_SOURCE_CONSTANT, &block, &status, record, &handle);
        ASSERT_EQ(status, STATEMENT_SOURCE_OPEN);
        const std::int32_t mode = INTERPRETER_MODE_RUN, view = 1, output = 0;
        std::int32_t end = 0, spare = 0;
        std::int32_t header[MOTION_OUTPUT_HEADER_WORDS] = {}, units[MOTION_OUTPUT_UNIT_WORDS] = {};
        EXPECT_EQ(motion_run_device(&block, &mode, &options_, &geometry_, &view, &end, record,
                                    &spare, &output, header, units, &pacing),
                  0);
        std::int32_t result = 0;
        statement_source_close(&MOTION_SOURCE_CONSTANT, record, &handle, &result);
    }
    // The batch path's segments: consecutive points of each stroke sent.
    std::vector<segment2> stroke_segments() const {
        std::vector<segment2> out;
        bool open = false;
        point2 last{};
        for (const gdev_call& call : device.calls) {
            if (call.name == "stroke_start") open = false;
            if (call.name != "send_point") continue;
            const point2 p{call.values[0], call.values[1]};
            if (open) out.push_back({last, p});
            last = p;
            open = true;
        }
        return out;
    }
    std::vector<double> position() {
        const double* p = geometry_.point(GEOMETRY_POSITION);
        return {p[0], p[1], p[2]};
    }
    static std::vector<std::int32_t> errors() {
        const reader_error_list* list = reader_errors_get();
        return {list->error_numbers, list->error_numbers + list->error_count};
    }
    motion_options options_{};
    motion_geometry geometry_{};
    double first_[3] = {};
};

// The segments the device path hands to the pick tests.
std::vector<segment2> recorded_segments;
void record_segment(const double* ends) {
    recorded_segments.push_back({{ends[0], ends[1]}, {ends[3], ends[4]}});
}
void record_nothing(std::uint32_t, const double*, double) {}
void record_no_text(const double*, double, double, const char*, std::int32_t) {}
const pick_recorder segment_recorder{record_segment, record_nothing, record_no_text};

// The first move only sets the position, the next ones draw one stroke on from it; the hit point
// is where the drawing begins; a word statement or a remark between them changes nothing.
TEST_F(MotionRuns, TheBatchPathDrawsFromTheFirstMoveOnAndFindsWhereItBegins) {
    open();
    const std::int32_t hit =
        batch({"GOTO/1,2,0", "REMARK the second move", "GOTO/5,2,0", "DRAW/PACE,5", "GOTO/5,6,0"});
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(std::vector<double>(first_, first_ + 3), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(stroke_segments(),
              (std::vector<segment2>{{{1, 2}, {5, 2}}, {{5, 2}, {5, 6}}}));
    EXPECT_EQ(position(), (std::vector<double>{5, 6, 0}));
    EXPECT_TRUE(errors().empty());
}

// A program without moves has nothing to hit; neither has a program that ends at a macro header
// met as a statement before its moves. Statements after the header are not read.
TEST_F(MotionRuns, AProgramWithoutMovesOrEndedByAMacroHeaderFindsNothing) {
    open();
    EXPECT_EQ(batch({"PACE/5", "REMARK nothing moves"}), 0);
    EXPECT_EQ(batch({"MACRO", "GOTO/1,2,3", "GOTO/4,5,6"}), 0);
    EXPECT_EQ(batch({"GOTO/1,0,0", "GOTO/2,0,0", "MACRO", "GOTO/9,9,9"}), 1);
    EXPECT_EQ(position(), (std::vector<double>{2, 0, 0}));
}

// A circular move draws its arc from the current position about the centre to the move that
// ends it; a circle followed by a word statement records the error, the statement is skipped and
// nothing is drawn for the circle; a statement that does not begin with a major word is an error
// too.
TEST_F(MotionRuns, CircularMovesAndFaultyStatements) {
    open();
    EXPECT_EQ(batch({"GOTO/10,0,0", "CIRCLE/0,0,0,0,0,1,10,0,0,0,0", "GOTO/0,10,0"}), 1);
    EXPECT_EQ(position(), (std::vector<double>{0, 10, 0}));
    bool on_the_arc = false;
    for (const gdev_call& call : device.calls) {
        if (call.name != "send_point") continue;
        const double x = call.values[0], y = call.values[1];
        if (std::abs(x) > 1 && std::abs(y) > 1 && std::abs(std::hypot(x, y) - 10.0) < 0.5)
            on_the_arc = true;
    }
    EXPECT_TRUE(on_the_arc) << "the arc runs about the centre between the axes";

    device.calls.clear();

    EXPECT_EQ(batch({"GOTO/1,0,0", "CIRCLE/0,0,0,0,0,1,1,0,0,0,0", "PACE/5", "5,3"}), 1);
    EXPECT_EQ(errors(), (std::vector<std::int32_t>{READER_ERROR_CIRCLE_WITHOUT_MOVE,
                                                   READER_ERROR_NOT_A_MAJOR_WORD}));
    EXPECT_EQ(position(), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(stroke_segments(), std::vector<segment2>{}) << "no stray arc";
}

// A circular move that ends where it starts is a full circle: the batch path draws the whole
// turn about the centre, whichever side of the centre it starts on; an arc that ends elsewhere
// keeps its sweep (three quarters here, the move turning about the reversed axis).
TEST_F(MotionRuns, AFullCircleOnTheBatchPathDrawsTheWholeTurn) {
    open();
    const struct {
        const char *start, *end;
        double sweep;
    } cases[] = {{"GOTO/10,0,0", "GOTO/10,0,0", 2 * M_PI},
                 {"GOTO/0,-10,0", "GOTO/0,-10,0", 2 * M_PI},
                 {"GOTO/-10,0,0", "GOTO/-10,0,0", 2 * M_PI},
                 {"GOTO/10,0,0", "GOTO/0,10,0", 1.5 * M_PI}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        device.calls.clear();
        EXPECT_EQ(batch({c.start, "CIRCLE/0,0,0,0,0,1,10,0,0,0,0", c.end}), 1);
        const auto drawn = drawn_shapes::arcs_about(drawn_shapes::strokes(device), 0, 0, 10);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NEAR(std::abs(drawn[0].sweep), c.sweep, 1e-9);
        EXPECT_TRUE(errors().empty());
    }
}

// The device path shows the same segments as the batch path draws.
TEST_F(MotionRuns, TheDevicePathShowsTheBatchPathsSegments) {
    open();
    const std::vector<std::string> program = {"GOTO/0,0,0", "GOTO/10,0,0", "GOTO/10,10,0",
                                              "GOTO/0,10,5"};
    batch(program);
    const std::vector<segment2> drawn = stroke_segments();
    prepare(program);
    recorded_segments.clear();
    pick_recorder_set(&segment_recorder);
    device_run();
    pick_recorder_set(nullptr);
    EXPECT_EQ(recorded_segments, drawn);
    EXPECT_EQ(position(), (std::vector<double>{0, 10, 5}));
}

// With the tool shown, a plunge along the tool axis shows the tool's outline and no segment; a
// move to the current position has no direction and is drawn as a segment.
TEST_F(MotionRuns, WithTheToolShownAPlungeIsNoSegmentButAMoveOfNoLengthIs) {
    open();
    prepare({"GOTO/0,0,10", "GOTO/0,0,0", "GOTO/0,0,0", "GOTO/5,0,0"});
    options_.at(OPTION_TOOL_DISPLAY) = 2;
    recorded_segments.clear();
    pick_recorder_set(&segment_recorder);
    device_run();
    pick_recorder_set(nullptr);
    EXPECT_EQ(recorded_segments, (std::vector<segment2>{{{0, 0}, {0, 0}}, {{0, 0}, {5, 0}}}));
    EXPECT_EQ(position(), (std::vector<double>{5, 0, 0}));
}

// With the tool shown, a circular move of the program shows the band of the tool: arcs at the
// circle radius less and plus the tool radius over the move's sweep; through a small aperture
// the pick sees the outer arc and nothing on the move's own path between the arcs.
TEST_F(MotionRuns, WithTheToolShownACircleShowsTheToolsBand) {
    open();
    const std::vector<std::string> program = {"GOTO/10,0,0", "CIRCLE/0,0,0,0,0,1,10,0,0,0,0",
                                              "GOTO/0,10,0"};
    const struct {
        const char* what;
        double x, y, half;
        bool hit;
    } looks[] = {{"whole", 0, 0, 100, true},
                 {"outer arc", 12 * std::sqrt(0.5), -12 * std::sqrt(0.5), 0.05, true},
                 {"the move's path", 10 * std::sqrt(0.5), -10 * std::sqrt(0.5), 0.05, false}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.what);
        viewing_state v = viewing_state_get();
        v.xmin = look.x - look.half;
        v.xmax = look.x + look.half;
        v.ymin = look.y - look.half;
        v.ymax = look.y + look.half;
        viewing_state_set(v);
        prepare(program);
        options_.at(OPTION_TOOL_DISPLAY) = 2;
        geometry_.at(GEOMETRY_TOOL_VALUES) = 4;  // the tool's diameter
        geometry_.at(GEOMETRY_DISPLAY_SCALE) = 1;
        device.calls.clear();
        device_run();
        const auto sent = drawn_shapes::strokes(device);
        EXPECT_EQ(!device.named("send_point").empty(), look.hit);
        if (look.half > 1) {
            const auto inner = drawn_shapes::arcs_about(sent, 0, 0, 8);
            const auto outer = drawn_shapes::arcs_about(sent, 0, 0, 12);
            ASSERT_EQ(inner.size(), 1u);
            ASSERT_EQ(outer.size(), 1u);
            EXPECT_NEAR(inner[0].sweep, outer[0].sweep, 1e-9);
            EXPECT_NEAR(std::abs(outer[0].sweep), 1.5 * M_PI, 1e-9);
            EXPECT_EQ(drawn_shapes::arcs_about(sent, 0, 10, 2).size(), 1u);
            EXPECT_EQ(drawn_shapes::arcs_about(sent, 10, 0, 2).size(), 1u);
        }
        EXPECT_EQ(position(), (std::vector<double>{0, 10, 0}));
    }
}

std::vector<std::int32_t> pauses;
void pause_recorded(std::int32_t milliseconds) {
    pauses.push_back(milliseconds);
}

// A paced run pauses after each move for 1000 - 100 x speed; speeds 0 and 10 do not pause, and
// neither does a run whose pacing flag is off.
TEST_F(MotionRuns, PacingPausesByTheSpeed) {
    open();
    pause_replacement_set(pause_recorded);
    const struct {
        std::int32_t speed, flag;
        std::vector<std::int32_t> pauses;
    } cases[] = {{9, 1, {100, 100}}, {1, 1, {900, 900}}, {0, 1, {}}, {10, 1, {}}, {5, 0, {}}};
    for (const auto& c : cases) {
        prepare({"GOTO/0,0,0", "GOTO/1,0,0"});
        options_.at(OPTION_PACING_SPEED) = c.speed;
        pauses.clear();
        device_run(c.flag);
        EXPECT_EQ(pauses, c.pauses) << "speed " << c.speed;
    }
}

// A pending interrupt ends the device run before its first statement is run.
TEST_F(MotionRuns, AnInterruptEndsTheDeviceRun) {
    open();
    prepare({"GOTO/1,0,0", "GOTO/2,0,0"});
    interrupt_asked_for = true;
    device_run();
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 0);
    EXPECT_EQ(geometry_.at(GEOMETRY_POSITION), MOTION_UNSET);
}

std::int32_t tool_profile_pools() {
    std::int32_t count = 0;
    for (std::int32_t pool = mem_pool_next(-2); pool != -2; pool = mem_pool_next(pool))
        if (std::strstr(mem_pool_name(pool), "tool profile") != nullptr) ++count;
    return count;
}
void segment_refused(const double*) {
    report_error(__FILE__, __LINE__, "a segment refused");
}
const pick_recorder refusing_recorder{segment_refused, record_nothing, record_no_text};

// The device entry: an error inside the run unwinds with the source closed and the tool profile's
// pool gone; a finished run closes its source; a motion item without program runs nothing.
TEST_F(MotionRuns, TheDeviceEntryClosesItsSourceOnEveryPath) {
    open();
    motion_reader_test::program_rows_set(
        {"TLDATA/NAME, MILL 10,2,3,4,5", "GOTO/0,0,0", "GOTO/1,0,0"});
    const std::int32_t before = statement_sources_open_count();
    pick_recorder_set(&refusing_recorder);
    EXPECT_NE(testsupport::raised([] { motion_device_path(); }), 0);
    pick_recorder_set(nullptr);
    EXPECT_EQ(statement_sources_open_count(), before);
    EXPECT_EQ(tool_profile_pools(), 0);

    EXPECT_EQ(testsupport::raised([] { motion_device_path(); }), 0);
    EXPECT_EQ(statement_sources_open_count(), before);

    motion_item_current_set(0);
    device.calls.clear();
    EXPECT_EQ(testsupport::raised([] { motion_device_path(); }), 0);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(reader_errors_get()->error_count, 0);
}

// The records' starting values: no position, the tool axis up, the working frame's matrix
// transposed, the tool factor setting as an angle.
TEST(MotionEntry, TheRecordsStartWithoutPositionAndWithTheToolAxisUp) {
    motion_reader_test::program_rows_set({"GOTO/0,0,0"});
    session_state_init();
    motion_options options{};
    motion_geometry geometry{};
    const double origin[3] = {1, 2, 3}, rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    session_frame_set(origin, rows);
    EXPECT_EQ(motion_records_init(&options, &geometry), 0);
    for (std::int32_t k = 1; k <= 3; ++k) EXPECT_EQ(geometry.at(k), MOTION_UNSET);
    EXPECT_EQ(std::vector<double>(geometry.point(GEOMETRY_TOOL_AXIS),
                                  geometry.point(GEOMETRY_TOOL_AXIS) + 3),
              (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(std::vector<double>(geometry.point(GEOMETRY_FRAME_MATRIX),
                                  geometry.point(GEOMETRY_FRAME_MATRIX) + 9),
              (std::vector<double>{0, -1, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(geometry.at(GEOMETRY_FRAME_ORIGIN + 2), 3.0);
    EXPECT_DOUBLE_EQ(geometry.at(44), setting_tool_factor() * TOOL_FACTOR_SCALE);
    EXPECT_NE(geometry.at(44), setting_tool_factor());
    EXPECT_EQ(options.at(OPTION_POSITION_KNOWN), 0);
    EXPECT_EQ(options.at(OPTION_PATH_COLOUR), 7);
    EXPECT_EQ(motion_interpreter_get()->tool_frame_mode, -1);
    const double world[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[3] = {};
    session_frame_set(zero, world);
}

// The words of the steering statements the whole programs below use, by their codes.
class MotionSteeredRuns : public MotionRuns {
protected:
    void SetUp() override {
        MotionRuns::SetUp();
        testsupport::write_file(words_.file("words"),
                                "CYCLE 1054\nRAPID 5\nWHO 999\nRAPTO 280\nCONE 173\n"
                                "DRILL 163\nDEPTH 281\nHIDE 3017\nPLAIN 54\nNONE 53\n"
                                "LTEXT 3019\n");
        setenv("MDDXF_WORDS0", words_.file("words").c_str(), 1);
        vocabulary_reset();
        open();
    }
    void TearDown() override {
        unsetenv("MDDXF_WORDS0");
        vocabulary_reset();
        MotionRuns::TearDown();
    }
    // The batch path's segments of the program after the first two moves, (0,0,0) and
    // (10,0,0), with the statements between them.
    std::vector<segment2> segments_between(const std::vector<std::string>& statements) {
        std::vector<std::string> program = {"GOTO/0,0,0"};
        program.insert(program.end(), statements.begin(), statements.end());
        program.push_back("GOTO/10,0,0");
        device.calls.clear();
        EXPECT_EQ(batch(program), 1);
        EXPECT_TRUE(errors().empty());
        return stroke_segments();
    }
    testsupport::TempDir words_{"runs."};
};

// Moves made only while drawing is off give no hit and draw nothing; a circle made then changes
// nothing; drawing on again starts afresh from the next move.
TEST_F(MotionSteeredRuns, MovesWhileDrawingIsOffGiveNoHit) {
    EXPECT_EQ(batch({"DRAW/HIDE", "GOTO/1,0,0", "GOTO/2,0,0"}), 0);
    EXPECT_EQ(stroke_segments(), std::vector<segment2>{});
    EXPECT_EQ(batch({"GOTO/1,0,0", "DRAW/HIDE", "CIRCLE/0,0,0,0,0,1,1,0,0,0,0", "GOTO/0,1,0"}), 1);
    EXPECT_EQ(position(), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(stroke_segments(), std::vector<segment2>{});
    EXPECT_EQ(batch({"DRAW/HIDE", "GOTO/1,0,0", "DRAW/DRAW", "GOTO/2,0,0", "GOTO/3,0,0"}), 1);
    EXPECT_EQ(stroke_segments(), (std::vector<segment2>{{{2, 0}, {3, 0}}}));
    EXPECT_TRUE(errors().empty());
}

// The modal state of the whole program decides: state 3 with the approach alone is straight, with
// the approach and a cone value a modal move; a drilling state expands; a rapid move is always
// straight.
TEST_F(MotionSteeredRuns, TheModalStateDecidesWhetherAMoveExpands) {
    const std::vector<segment2> straight = {{{0, 0}, {10, 0}}};
    EXPECT_EQ(segments_between({}), straight);
    EXPECT_EQ(segments_between({"CYCLE/WHO,RAPTO,2"}), straight);
    EXPECT_NE(segments_between({"CYCLE/WHO,RAPTO,2,CONE,5"}), straight);
    EXPECT_NE(segments_between({"CYCLE/DRILL,RAPTO,2,DEPTH,5"}), straight);
    EXPECT_EQ(segments_between({"CYCLE/DRILL,RAPTO,2,DEPTH,5", "RAPID"}), straight);
    EXPECT_EQ(options_.at(OPTION_LAST_MODAL_STATE), 4);
}

std::vector<std::pair<std::string, point2>> device_labels;
void device_label(const char* text, std::int32_t length, std::uint32_t, const double* position,
                  std::int32_t) {
    device_labels.push_back({std::string(text, static_cast<std::size_t>(length)),
                             {position[0], position[1]}});
}
const label_output_recorder device_label_recorder{device_label};

// On the device path the program's text is shown once at the position the next move starts from,
// and the name of a drilling state at the end of the run after its modal move.
TEST_F(MotionSteeredRuns, TheDevicePathLabelsTheTextAndTheModalState) {
    prepare({"GOTO/0,0,0", "DRAW/LTEXT,SPOT!", "GOTO/5,0,0", "GOTO/6,0,0",
             "CYCLE/DRILL,RAPTO,2,DEPTH,5", "GOTO/10,0,0"});
    device_labels.clear();
    label_output_recorder_set(&device_label_recorder);
    device_run();
    label_output_recorder_set(nullptr);
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(device_labels.size(), 2u);
    EXPECT_EQ(device_labels[0], (std::pair<std::string, point2>{"SPOT", {0, 0}}));
    EXPECT_EQ(device_labels[1].first, "DRILL");
}

// A paced program is not paced on the batch path, its modal moves included: a pick does not
// wait.
TEST_F(MotionSteeredRuns, TheBatchPathIsNeverPaced) {
    pause_replacement_set(pause_recorded);
    pauses.clear();
    EXPECT_NE(segments_between({"DRAW/PACE,1", "CYCLE/DRILL,RAPTO,2,DEPTH,5"}),
              (std::vector<segment2>{{{0, 0}, {10, 0}}}));
    EXPECT_EQ(pauses, std::vector<std::int32_t>{});
}

// Macros and statement files: the files of a data directory beside a decoy outside it.
class MotionMacros : public MotionSteeredRuns {
protected:
    void SetUp() override {
        MotionSteeredRuns::SetUp();
        std::filesystem::create_directories(data_);
        std::filesystem::create_directories(outside_);
        setenv("MDDXF_DATA_DIR1", data_.c_str(), 1);
        unsetenv("MDDXF_DATA_DIR2");
        file("decoy", {"MACRO", "GOTO/66,66,0", "TERMAC"}, outside_);
    }
    void TearDown() override {
        unsetenv("MDDXF_DATA_DIR1");
        motion_batch_budget_set(0);
        MotionSteeredRuns::TearDown();
    }
    void file(const std::string& name, const std::vector<std::string>& lines,
              const std::string& in = {}) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        testsupport::write_file((in.empty() ? data_ : in) + "/" + name, text);
    }
    // The run's points: where each stroke begins and goes, in order.
    std::vector<point2> points() const {
        std::vector<point2> out;
        for (const gdev_call& call : device.calls)
            if (call.name == "send_point") out.push_back({call.values[0], call.values[1]});
        return out;
    }
    std::vector<point2> run(const std::vector<std::string>& program) {
        device.calls.clear();
        batch(program);
        EXPECT_EQ(motion_interpreter_get()->file_count, 0);
        EXPECT_EQ(statement_reader_get()->source_kind, SOURCE_STATEMENTS);
        return points();
    }
    testsupport::TempDir root_{"macros."};
    const std::string data_ = root_.file("data"), outside_ = root_.file("outside");
};

// A call's argument overrides the default of the header, an omitted one takes it; a default
// may be read from the caller's own argument; a macro calls a statement file.
TEST_F(MotionMacros, ArgumentsOverTheDefaultsOfTheHeader) {
    EXPECT_EQ(run({"SQ=MACRO/X=5,Y=7", "GOTO/X,Y,0", "TERMAC", "GOTO/0,0,0", "CALL/SQ,X=2",
                   "CALL/SQ", "GOTO/1,1,0"}),
              (std::vector<point2>{{0, 0}, {2, 7}, {5, 7}, {1, 1}}));
    EXPECT_TRUE(errors().empty());
    file("corner", {"MACRO/X=1,Y", "GOTO/X,Y,0", "TERMAC"});
    EXPECT_EQ(
        run({"M2=MACRO/A=4", "CALL/corner,Y=A", "TERMAC", "GOTO/0,0,0", "CALL/M2", "CALL/M2,A=8"}),
        (std::vector<point2>{{0, 0}, {1, 4}, {1, 8}}));
    EXPECT_TRUE(errors().empty());
}

// A repeat count of 0 reads nothing again and its record goes at once; a count of n reads the
// stretch n times more, moved by the translation or turned by the angle of each pass; the label
// read again at its own place is no error; the block end goes back to its repeat statement.
TEST_F(MotionMacros, RepeatBlocksReadTheirStretchAgain) {
    EXPECT_EQ(run({"GOTO/0,0,0", "LABEL/1", "GOTO/1,0,0", "REPEAT/1,PLAIN,0", "GOTO/2,0,0"}),
              (std::vector<point2>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(run({"GOTO/0,0,0", "LABEL/1", "GOTO/1,0,0", "REPEAT/1,TRANS,0,1,0,2", "GOTO/3,0,0"}),
              (std::vector<point2>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {3, 0}}));
    const std::vector<point2> turned =
        run({"GOTO/0,0,0", "LABEL/4", "GOTO/2,0,0", "REPEAT/4,ROTATE,90,1"});
    ASSERT_EQ(turned.size(), 3u);
    EXPECT_NEAR(turned[2].first, 0.0, 1e-12);
    EXPECT_NEAR(turned[2].second, 2.0, 1e-12);
    EXPECT_TRUE(errors().empty());
    // Inside a macro, with the block end going back to the repeat.
    EXPECT_EQ(run({"ROW=MACRO", "LABEL/2", "GOTO/1,0,0", "REPEAT/2,TRANS,1,0,0,1", "TERMAC",
                   "GOTO/0,0,0", "CALL/ROW", "GOTO/5,5,0"}),
              (std::vector<point2>{{0, 0}, {1, 0}, {2, 0}, {5, 5}}));
    EXPECT_TRUE(errors().empty());
    // A label beyond the integer range is no label.
    run({"GOTO/0,0,0", "LABEL/99999999999", "REPEAT/99999999999,PLAIN,1"});
    EXPECT_EQ(errors(),
              (std::vector<std::int32_t>{READER_ERROR_BAD_LABEL, READER_ERROR_BAD_REPEAT}));
    // A repeat of a label not read yet, a label at a second place, a negative count.
    run({"GOTO/0,0,0", "REPEAT/9,PLAIN,1", "LABEL/3", "LABEL/3", "REPEAT/3,PLAIN,-1"});
    EXPECT_EQ(errors(),
              (std::vector<std::int32_t>{READER_ERROR_MISSING_LABEL, READER_ERROR_DUPLICATE_LABEL,
                                         READER_ERROR_NEGATIVE_COUNT}));
}

// A macro name of seven characters is a statement file's even when the program defines it; a
// failed call leaves the caller at its next statement; an eleventh file open at once is refused.
TEST_F(MotionMacros, StatementFilesAndFailedCalls) {
    file("LONGNAM", {"MACRO", "GOTO/9,9,0", "TERMAC"});
    EXPECT_EQ(run({"LONGNAM=MACRO", "GOTO/1,1,0", "TERMAC", "GOTO/0,0,0", "CALL/LONGNAM"}),
              (std::vector<point2>{{0, 0}, {9, 9}}));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(run({"GOTO/0,0,0", "CALL/nosuch", "GOTO/3,0,0"}),
              (std::vector<point2>{{0, 0}, {3, 0}}));
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_CALL_FAILED});
    file("nohead", {"GOTO/7,7,0", "TERMAC"});
    EXPECT_EQ(run({"GOTO/0,0,0", "CALL/nohead", "GOTO/3,0,0"}),
              (std::vector<point2>{{0, 0}, {3, 0}}));
    EXPECT_EQ(errors(),
              (std::vector<std::int32_t>{READER_ERROR_NO_HEADER, READER_ERROR_CALL_FAILED}));
    // Each file calls itself once more: ten are open, the eleventh call fails, every file then
    // ends and returns.
    file("deeper", {"MACRO", "GOTO/1,0,0", "CALL/deeper", "GOTO/2,0,0", "TERMAC"});
    const std::vector<point2> nested = run({"GOTO/0,0,0", "CALL/deeper", "GOTO/3,0,0"});
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_CALL_FAILED});
    EXPECT_EQ(std::count(nested.begin(), nested.end(), point2{2, 0}), 10);
    EXPECT_EQ(nested.back(), (point2{3, 0}));
}

// Names that leave the data directories are refused and nothing outside is opened: the decoy's
// move never happens.
TEST_F(MotionMacros, CallsOfFilesOutsideTheDataDirectoriesAreRefused) {
    std::filesystem::create_symlink(outside_ + "/decoy", data_ + "/inlink");
    for (const std::string& name :
         {outside_ + "/decoy", std::string("../outside/decoy"), std::string("inlink")}) {
        EXPECT_EQ(run({"GOTO/0,0,0", "CALL/" + name, "GOTO/3,0,0"}),
                  (std::vector<point2>{{0, 0}, {3, 0}}))
            << name;
        EXPECT_EQ(errors(),
                  (std::vector<std::int32_t>{READER_ERROR_FILE_REFUSED, READER_ERROR_CALL_FAILED}))
            << name;
    }
}

// A program that loops for ever ends at the statement budget with its reader error, the files it
// had open closed.
TEST_F(MotionMacros, AProgramThatLoopsForEverEndsAtTheBudget) {
    motion_batch_budget_set(5000);
    file("spin", {"MACRO", "LABEL/1", "GOTO/1,0,0", "REPEAT/1,PLAIN,2000000000", "TERMAC"});
    run({"GOTO/0,0,0", "CALL/spin", "GOTO/3,0,0"});
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_STATEMENT_BUDGET});
    EXPECT_NE(position(), (std::vector<double>{3, 0, 0}));
}

// Name lists define names with values; a defined name or the call word as a value is an error.
TEST_F(MotionMacros, NameLists) {
    EXPECT_EQ(run({"NAMES/A,4,B,5", "GOTO/A,B,0", "GOTO/B,A,0"}),
              (std::vector<point2>{{4, 5}, {5, 4}}));
    EXPECT_TRUE(errors().empty());
    run({"NAMES/C,1", "NAMES/C,2", "NAMES/D,CALL"});
    EXPECT_EQ(errors(),
              (std::vector<std::int32_t>{READER_ERROR_DEFINED_NAME, READER_ERROR_CALL_AS_VALUE}));
}

}  // namespace

// The statements that steer a run: the modal words and parameter words as a table, the statements
// below code 2000 and the option statements read from lines with the output on, their records
// read back from the entity the output goes to, and the refused names of program files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_save.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "motion/interp/drivers.h"
#include "motion/interp/output_records.h"
#include "motion/interp/steering.h"
#include "motion/reader/program_test_support.h"
#include "motion/reader/reader.h"
#include "services/shared/motion_record_writer.h"
#include "services/system/file_layer.h"
#include "testsupport/files.h"

namespace {

constexpr double U = MOTION_UNSET;

// The words of the statements below, by their codes.
constexpr char STEERING_WORDS[] =
    "RAPID 5\nGOHOME 1027\nCYCLE 1054\nFEDRAT 1009\nOFF 72\nON 71\nDRILL 163\nDEEP 168\n"
    "TAP 82\nTHRU 151\nLATHE 190\nPECK 158\nBRKCHP 256\nIPM 73\nRAPTO 280\nDEPTH 281\n"
    "RETURN 295\nAUTO 88\nCONE 173\nFACE 293\nSIDE 294\nWHO 999\nNO 53\nPICT 147\nENDS 225\n"
    "HIDE 3017\nVALUE 3018\nTEXT 3019\nSHOW 3020\nANGLE 3021\n";

class MotionSteering : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        testsupport::write_file(words_.file("words"), STEERING_WORDS);
        setenv("MDDXF_WORDS0", words_.file("words").c_str(), 1);
        vocabulary_reset();
        motion_reader_test::program_rows_set({"GOTO/0,0,0"});
        session_state_init();
        motion_reader_reset();
        name_store_layout(MOTION_NAME_STORE_WORDS);
        statement_reader_get()->statement_format_mode = 0;
        reader_interpreter_mode_set(INTERPRETER_MODE_RUN);
        reader_caller_set(MOTION_CALLER_BATCH);
        motion_interpreter_get()->interpreter_mode = INTERPRETER_MODE_RUN;
        motion_records_init(&options_, &geometry_);
        out_ = entitydb_test::make(model(), CLASS_MOTION_ENTITY.value, MOTION_ENTITY_PLAIN);
        motion_record_unit_set(units_, out_);
    }
    void TearDown() override {
        unsetenv("MDDXF_WORDS0");
        vocabulary_reset();
    }
    static const entitydb_test::Model& model() {
        static const entitydb_test::Model made = entitydb_test::model("steering");
        return made;
    }
    // Runs the line as a word statement with the output on: whether it made a move.
    std::int32_t statement(const std::string& text, std::int32_t output = 1) {
        reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
        motion_statement_get()->statement_class = STATEMENT_TEXT_LINE;
        std::int32_t again = -1;
        statement_classify(&again);
        EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_WORD) << text;
        statement_source_block block{};
        std::int32_t move = 0;
        const std::int32_t device = 0;
        statement_word_dispatch(&block, &options_, &geometry_, &output, units_, &move, &device);
        return move;
    }
    // The reader errors recorded since the last call.
    std::vector<std::int32_t> errors() {
        const reader_error_list* list = reader_errors_get();
        std::vector<std::int32_t> numbers(list->error_numbers,
                                          list->error_numbers + list->error_count);
        reader_errors_reset(READER_ERROR_LIMIT);
        return numbers;
    }
    std::vector<motion_output_record> records() const {
        std::vector<motion_output_record> all(motion_record_count(out_));
        for (std::size_t k = 0; k < all.size(); ++k)
            motion_record_read(out_, static_cast<std::int32_t>(k + 1), &all[k]);
        return all;
    }
    std::vector<std::int32_t> codes() const {
        std::vector<std::int32_t> all;
        for (const motion_output_record& r : records()) all.push_back(r.code);
        return all;
    }
    testsupport::TempDir words_{"steering."};
    motion_options options_{};
    motion_geometry geometry_{};
    entity_tag out_ = 0;
    std::int32_t units_[MOTION_OUTPUT_UNIT_WORDS] = {};
};

// The modal words and the parameter words, one case a row: the state, slot and status they
// leave, the slot values they keep and the cycle flag.
TEST(MotionModalWords, WordsGiveTheStatesAndSlotsOfTheTables) {
    struct Case {
        std::int32_t state_before;
        bool parameter;  // a parameter word (else the modal word)
        std::int32_t code, previous_slot;
        std::int32_t state, slot, status;
    };
    const Case cases[] = {
        {1, false, 72, 0, 1, -1, 0},   {1, false, 71, 0, 2, -1, 0},   {1, false, 163, 0, 4, -1, 0},
        {1, false, 168, 0, 8, -1, 0},  {1, false, 82, 0, 9, -1, 0},   {1, false, 151, 0, 14, -1, 0},
        {1, false, 190, 0, 15, -1, 0}, {1, false, 158, 0, 16, -1, 0}, {1, false, 999, 0, 3, -1, 2},
        {4, true, 158, 0, 13, 0, 0},   {3, true, 158, 0, 3, 0, 0},    {4, true, 256, 0, 5, 0, 0},
        {4, true, 153, 0, 6, 0, 0},    {4, true, 288, 0, 7, 0, 0},    {4, true, 278, 0, 10, 0, 0},
        {4, true, 289, 0, 11, 0, 0},   {4, true, 317, 0, 12, 0, 0},   {4, true, 73, 0, 4, 4, 1},
        {4, true, 316, 0, 4, 4, 1},    {4, true, 280, 3, 4, 1, 1},    {4, true, 281, 0, 4, 2, 1},
        {4, true, 295, 0, 4, 3, 2},    {4, true, 88, 3, 4, 3, 0},     {4, true, 88, 1, 4, 8, 2},
        {4, true, 77, 3, 4, 0, 1},     {4, true, 173, 0, 4, 5, 1},    {4, true, 293, 0, 4, 7, 1},
        {4, true, 294, 0, 4, 6, 1},    {4, true, 999, 0, 4, 8, 2},
    };
    for (const Case& c : cases) {
        motion_moves_reset();
        motion_modal* modal = motion_modal_get();
        modal->modal_state = c.state_before;
        modal->slot = -1;
        std::int32_t status = -1;
        if (c.parameter)
            modal_parameter_word_apply(&c.code, &status, &c.previous_slot);
        else
            modal_word_apply(&c.code, &status);
        EXPECT_EQ(modal->modal_state, c.state) << c.code;
        EXPECT_EQ(modal->slot, c.slot) << c.code;
        EXPECT_EQ(status, c.status) << c.code;
        if (c.code == 88 && c.previous_slot == 3) {
            EXPECT_EQ(modal->slot_values[2], MODAL_NO_RETRACT);
        }
    }
}

// A modal word above state 2 unsets slots 3, 5, 6 and 7 and clears the cycle flag; after 72 and
// 71 the values and the flag stay; the parameter word of state 5 sets the flag.
TEST(MotionModalWords, SlotValuesAndTheCycleFlag) {
    for (const std::int32_t code : {72, 71, 163}) {
        motion_moves_reset();
        motion_modal* modal = motion_modal_get();
        for (std::int32_t k = 0; k < MODAL_SLOT_COUNT; ++k) modal->slot_values[k] = k + 1.0;
        modal->cycle_flag = 1;
        std::int32_t status = 0;
        modal_word_apply(&code, &status);
        const bool kept = code != 163;
        const std::vector<double> values(modal->slot_values, modal->slot_values + 7);
        const std::vector<double> expected = kept ? std::vector<double>{1, 2, 3, 4, 5, 6, 7}
                                                  : std::vector<double>{1, 2, U, 4, U, U, U};
        EXPECT_EQ(values, expected) << code;
        EXPECT_EQ(modal->cycle_flag, kept ? 1 : 0) << code;
    }
    motion_modal_get()->modal_state = 4;
    const std::int32_t cycle = 256, previous = 0;
    std::int32_t status = 0;
    modal_parameter_word_apply(&cycle, &status, &previous);
    EXPECT_EQ(motion_modal_get()->cycle_flag, 1);
}

// The modal statement fills the slots its parameter words name, ignores numbers after an
// unknown word, keeps the state of the last modal word and writes one modal record.
TEST_F(MotionSteering, ModalStatementsFillTheirSlots) {
    EXPECT_EQ(statement("CYCLE/DRILL,RAPTO,2,DEPTH,5,RETURN,AUTO,IPM,300"), 0);
    const motion_modal* modal = motion_modal_get();
    EXPECT_EQ(modal->modal_state, 4);
    EXPECT_EQ(std::vector<double>(modal->slot_values, modal->slot_values + 4),
              (std::vector<double>{2, 5, MODAL_NO_RETRACT, 300}));
    EXPECT_EQ(options_.at(OPTION_LAST_MODAL_STATE), 4);
    EXPECT_TRUE(errors().empty());
    // Numbers after an unknown word are ignored; the word is no error.
    EXPECT_EQ(statement("CYCLE/DRILL,WHO,7,DEPTH,6"), 0);
    EXPECT_EQ(modal->slot_values[1], 6.0);
    EXPECT_EQ(modal->slot_values[0], 2.0);
    EXPECT_TRUE(errors().empty());
    // A delimiter out of place is an error of the statement.
    statement("CYCLE/DRILL/3");
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_MODAL_STATEMENT});
    const std::vector<motion_output_record> all = records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].code, RECORD_MODAL);
    EXPECT_EQ(all[0].ints[0], 4);
    EXPECT_EQ(all[0].doubles[2], MODAL_NO_RETRACT);
    // Read in the free mode, a modal word that is no word is an error.
    motion_interpreter_get()->interpreter_mode = INTERPRETER_MODE_FREE;
    statement("CYCLE/5");
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_MODAL_WORD});
}

// The low codes: an unlisted code does nothing; the rapid flag writes one record however often
// it is given; the rapid position is a move; the single value; the frame of nine numbers, and
// one of eight that stores nothing.
TEST_F(MotionSteering, StatementsBelowCode2000) {
    EXPECT_EQ(statement("END"), 0);
    EXPECT_EQ(statement("TRANS"), 0);  // no numbers: an error, nothing stored
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_FRAME});
    EXPECT_TRUE(codes().empty());

    statement("RAPID");
    statement("RAPID");
    EXPECT_EQ(motion_switches_get()->rapid_move, 1);
    EXPECT_EQ(codes(), std::vector<std::int32_t>{RECORD_RAPID});

    motion_switches_get()->rapid_move = 0;
    EXPECT_EQ(statement("GOHOME/1,2,3"), 1);
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_MOVE);
    EXPECT_EQ(motion_statement_get()->values[2], 3.0);
    EXPECT_EQ(motion_switches_get()->rapid_move, 1);
    EXPECT_EQ(statement("GOHOME/1,2,3,4"), 0);
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_POSITION});

    statement("FEDRAT/IPM,250");
    EXPECT_EQ(geometry_.at(GEOMETRY_LABEL_VALUE), 250.0);
    statement("FEDRAT");
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_VALUE_MISSING});

    const std::vector<double> frame = {1, 2, 3, 0, 1, 0, -1, 0, 0};
    statement("TRANS/1,2,3,0,1,0,-1,0,0");
    EXPECT_EQ(std::vector<double>(geometry_.point(GEOMETRY_FRAME_ORIGIN),
                                  geometry_.point(GEOMETRY_FRAME_ORIGIN) + 12),
              (std::vector<double>{1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1}));
    statement("TRANS/9,9,9,1,0,0,0,1");
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_FRAME});
    EXPECT_EQ(geometry_.at(GEOMETRY_FRAME_ORIGIN), 1.0);
    statement("TRANS/9,9,9,1,0,0,2,0,0");  // parallel axes: nothing stored
    EXPECT_EQ(geometry_.at(GEOMETRY_FRAME_ORIGIN), 1.0);
    EXPECT_EQ(codes(),
              (std::vector<std::int32_t>{RECORD_RAPID, RECORD_RAPID, RECORD_VALUE, RECORD_FRAME}));
}

// The position statement: a move from which nothing is drawn; three or six values.
TEST_F(MotionSteering, PositionStatements) {
    options_.at(OPTION_POSITION_KNOWN) = 1;
    EXPECT_EQ(statement("FROM/1,2,3,0,0,1"), 1);
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_MOVE_AXIS);
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 0);
    EXPECT_EQ(statement("PLACE/1,2,3"), 0);
    for (const char* faulty : {"FROM/1,2", "FROM/1,2,3,4,5,6,7", "FROM/1,RAPID,3", "FROM"}) {
        EXPECT_EQ(statement(faulty), 0) << faulty;
        EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_POSITION}) << faulty;
    }
}

// The options by the Part's table: drawing off and on, the pacing range, the label text of 40
// characters and one longer, the tool angle 0 read as 180, colours, an unknown option word.
TEST_F(MotionSteering, OptionStatements) {
    statement("DRAW/DRAW");  // drawing is on: nothing happens, nothing is written
    EXPECT_TRUE(codes().empty());
    options_.at(OPTION_POSITION_KNOWN) = 1;
    statement("DRAW/HIDE");
    EXPECT_EQ(motion_switches_get()->output_suppressed, 1);
    statement("DRAW/DRAW");
    EXPECT_EQ(motion_switches_get()->output_suppressed, 0);
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 0);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{RECORD_DRAWING, RECORD_DRAWING}));

    for (const auto& [speed, accepted] : std::vector<std::pair<const char*, bool>>{
             {"0", false}, {"11", false}, {"1", true}, {"10", true}, {"2.5", false}}) {
        options_.at(OPTION_PACING_SPEED) = 0;
        statement(std::string("DRAW/PACE,") + speed);
        EXPECT_EQ(errors().empty(), accepted) << speed;
        EXPECT_EQ(options_.at(OPTION_PACING_SPEED), accepted ? std::atoi(speed) : 0) << speed;
    }

    const std::string forty(40, 'A');
    statement("DRAW/TEXT," + forty + "!");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(std::string(motion_interpreter_get()->label_text), forty);
    EXPECT_EQ(options_.at(OPTION_LABEL_TEXT), 1);
    statement("DRAW/TEXT," + forty + "BC!");
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_TEXT_TOO_LONG});
    EXPECT_EQ(std::string(motion_interpreter_get()->label_text), forty);

    geometry_.at(GEOMETRY_TOOL_VALUES) = 10.0;
    statement("DRAW/ANGLE,0");
    EXPECT_EQ(geometry_.at(45), 180.0);
    EXPECT_NEAR(geometry_.at(43), 0.0, 1e-12);  // a flat end
    statement("DRAW/ANGLE,90,3");
    EXPECT_NEAR(geometry_.at(43), 5.0, 1e-12);  // the cone of a right angle over 10
    EXPECT_EQ(options_.at(OPTION_TOOL_SHAPE), 2);
    EXPECT_EQ(options_.at(OPTION_PICTURE_INTERVAL), 3);
    statement("DRAW/ANGLE,181");
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_ANGLE});
    EXPECT_EQ(geometry_.at(45), 90.0);

    statement("DRAW/COLOR,CYAN");
    EXPECT_EQ(options_.at(OPTION_PATH_COLOUR), 4);
    statement("DRAW/COLOR,SHADEB");
    EXPECT_EQ(options_.at(OPTION_PATH_COLOUR), colour_shades[2]);
    statement("DRAW/COLOR,SHADEB");  // unchanged: no record
    statement("DRAW/COLOR");
    statement("DRAW/WHO");
    EXPECT_EQ(errors(),
              (std::vector<std::int32_t>{READER_ERROR_BAD_OPTION, READER_ERROR_BAD_OPTION_WORD}));
    std::int32_t display_modes = 0;
    for (const std::int32_t code : codes()) display_modes += code == RECORD_DISPLAY_MODE;
    EXPECT_EQ(display_modes, 2);

    // The switches, the move-end display and the tool display.
    statement("DRAW/NUMBER");
    EXPECT_EQ(options_.at(OPTION_LABEL_SEQUENCE), 1);
    statement("DRAW/NUMBER,NO");
    EXPECT_EQ(options_.at(OPTION_LABEL_SEQUENCE), 0);
    statement("DRAW/STYLE,PICT,-3");
    EXPECT_EQ(options_.at(OPTION_MOVE_END_DISPLAY), 3);
    EXPECT_EQ(options_.at(OPTION_PICTURE_INTERVAL + 1), 3);
    statement("DRAW/SHOW,TOOL,2,0,1,0");
    EXPECT_EQ(options_.at(OPTION_TOOL_DISPLAY), 2);
    EXPECT_EQ(options_.at(OPTION_AXIS_FOLLOWS), 2);
    EXPECT_EQ(geometry_.at(37), 1.0);
    statement("DRAW/SHOW");
    EXPECT_EQ(options_.at(OPTION_TOOL_DISPLAY), 0);
    EXPECT_TRUE(errors().empty());
    // Whole numbers beyond the integer range are refused and change nothing.
    for (const char* beyond : {"DRAW/STYLE,PICT,99999999999", "DRAW/COLOR,99999999999",
                               "DRAW/ANGLE,90,-99999999999"}) {
        statement(beyond);
        EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_BAD_OPTION}) << beyond;
    }
    EXPECT_EQ(options_.at(OPTION_PICTURE_INTERVAL), -3);
    EXPECT_EQ(options_.at(OPTION_PATH_COLOUR), colour_shades[2]);
}

// The output records of moves: one feed record for two moves at one feed; a zero feed in the
// plain state written each time; a tool state of 2 written as 0 in modal state 4.
TEST_F(MotionSteering, MoveRecordsAreWrittenOnChange) {
    const double target[3] = {1, 2, 3};
    const std::int32_t colour = 7, follows = 1;
    const double scale = 1.0;
    std::int32_t tool = 0;
    double feed = 100.0;
    motion_move_write(units_, target, &feed, &tool, &colour, &follows, &scale);
    motion_move_write(units_, target, &feed, &tool, &colour, &follows, &scale);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{RECORD_FEED, RECORD_DISPLAY_MODE, RECORD_MOVE,
                                                  RECORD_MOVE}));
    motion_record_unit_set(units_, out_ = entitydb_test::make(model(), CLASS_MOTION_ENTITY.value));
    feed = 0.0;
    motion_move_write(units_, target, &feed, &tool, &colour, &follows, &scale);
    motion_move_write(units_, target, &feed, &tool, &colour, &follows, &scale);
    EXPECT_EQ(codes(),
              (std::vector<std::int32_t>{RECORD_FEED, RECORD_MOVE, RECORD_FEED, RECORD_MOVE}));

    motion_record_unit_set(units_, out_ = entitydb_test::make(model(), CLASS_MOTION_ENTITY.value));
    motion_modal_get()->modal_state = 4;
    feed = 100.0;  // the feed written last: no record
    tool = TOOL_STATE_SHOWN;
    motion_move_write(units_, target, &feed, &tool, &colour, &follows, &scale);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{RECORD_MOVE}));  // 2 counts as 0, as before
    motion_modal_get()->modal_state = 5;
    motion_move_write(units_, target, &feed, &tool, &colour, &follows, &scale);
    const std::vector<motion_output_record> all = records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].code, RECORD_TOOL_STATE);
    EXPECT_EQ(all[1].ints[0], TOOL_STATE_SHOWN);
}

// Names of program files: only inside the data directories; absolute names, ".." and links out
// are refused, and the decoy outside is never the file found.
TEST(MotionProgramFiles, NamesResolveOnlyInsideTheDataDirectories) {
    testsupport::TempDir root("programs.");
    const std::string data = root.file("data"), outside = root.file("outside");
    std::filesystem::create_directories(data + "/sub");
    std::filesystem::create_directories(outside);
    testsupport::write_file(data + "/macro1", "MACRO\n");
    testsupport::write_file(data + "/sub/macro2", "MACRO\n");
    testsupport::write_file(outside + "/decoy", "DECOY\n");
    std::filesystem::create_symlink(outside + "/decoy", data + "/link");
    setenv("MDDXF_DATA_DIR1", data.c_str(), 1);
    unsetenv("MDDXF_DATA_DIR2");
    struct Case {
        std::string name;
        std::int32_t status;
        std::string found;
    };
    const Case cases[] = {
        {"macro1", 0, data + "/macro1"},
        {"sub/macro2", 0, data + "/sub/macro2"},
        {" macro1 ", 0, data + "/macro1"},
        {outside + "/decoy", PROGRAM_FILE_REFUSED, ""},
        {"../outside/decoy", PROGRAM_FILE_REFUSED, ""},
        {"sub/../../outside/decoy", PROGRAM_FILE_REFUSED, ""},
        {"sub\\..\\..\\outside\\decoy", PROGRAM_FILE_REFUSED, ""},
        {"link", PROGRAM_FILE_REFUSED, ""},
        {"decoy", FILE_NOT_FOUND, ""},
        {"", PROGRAM_FILE_REFUSED, ""},
    };
    const std::string real_data = std::filesystem::canonical(data).string();
    for (const Case& c : cases) {
        std::string found;
        std::int32_t status = 1;
        program_file_resolve(c.name, &found, &status);
        EXPECT_EQ(status, c.status) << c.name;
        std::string expected = c.found;
        if (!expected.empty()) expected = real_data + expected.substr(data.size());
        EXPECT_EQ(found, expected) << c.name;
    }
    unsetenv("MDDXF_DATA_DIR1");
}

// A marker model whose name is refused, or that does not load, leaves the markers off.
TEST_F(MotionSteering, AMarkerModelThatDoesNotLoadLeavesMarkersOff) {
    testsupport::TempDir data("markers.");
    testsupport::write_file(data.file("marks"), "not a model");
    setenv("MDDXF_DATA_DIR1", data.path().c_str(), 1);
    options_.at(OPTION_MARKERS) = 1;
    statement("DRAW/MARKER,marks,3,0,0,1");
    EXPECT_EQ(options_.at(OPTION_MARKERS), 2);
    EXPECT_TRUE(errors().empty());
    statement("DRAW/MARKER,/etc/passwd,3,0,0,1");
    EXPECT_EQ(options_.at(OPTION_MARKERS), 2);
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_FILE_REFUSED});
    statement("DRAW/MARKER,NO");
    EXPECT_EQ(options_.at(OPTION_MARKERS), 2);
    EXPECT_EQ(option_model_get(), 0u);
    unsetenv("MDDXF_DATA_DIR1");
}

// A marker model saved in a data directory loads: markers on with their interval and vector,
// the option records written; "off" lets it go.
TEST_F(MotionSteering, AMarkerModelLoadsFromTheDataDirectory) {
    testsupport::TempDir data("markers.");
    const entitydb_test::Model marks = entitydb_test::model(data.file("marks.mdl").c_str());
    entitydb_test::make(marks, 5);
    std::int32_t saved = -1;
    ASSERT_EQ(archive_save_as(marks.id, data.file("saved.mdl").c_str(), &saved), 0);
    setenv("MDDXF_DATA_DIR1", data.path().c_str(), 1);
    std::int32_t move = 0;
    const std::string line = "DRAW/MARKER,saved.mdl,3,0,0,1";
    reader_line_set(line.data(), static_cast<std::int32_t>(line.size()));
    motion_statement_get()->statement_class = STATEMENT_TEXT_LINE;
    std::int32_t again = -1;
    statement_classify(&again);
    statement_source_block block{};
    const std::int32_t output = 1, device = 1;  // the device path writes the marker records
    statement_word_dispatch(&block, &options_, &geometry_, &output, units_, &move, &device);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(options_.at(OPTION_MARKERS), 1);
    EXPECT_EQ(options_.at(OPTION_MARKER_INTERVAL), 3);
    EXPECT_EQ(geometry_.at(53), 1.0);
    EXPECT_NE(option_model_get(), 0u);
    const std::vector<motion_output_record> all = records();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().code, RECORD_OPTIONS);
    EXPECT_EQ(all.back().ints[1], 1);  // markers on, with the interval
    EXPECT_EQ(all.back().ints[2], 3);
    statement("DRAW/MARKER,NO");
    EXPECT_EQ(options_.at(OPTION_MARKERS), 2);
    EXPECT_EQ(option_model_get(), 0u);
    unsetenv("MDDXF_DATA_DIR1");
}

}  // namespace

namespace {

// The writers of a motion entity: rows of a reference and four integers, replaced whole or in
// part; row 0 or past the last reports status 1 and writes nothing; the entity made once.
TEST(MotionWriters, RowsAreAppendedAndReplaced) {
    static const entitydb_test::Model m = entitydb_test::model_current("writers");
    const entity_tag entity =
        entitydb_test::make(m, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_PLAIN);
    const entity_tag a = entitydb_test::make(m, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_PLAIN);
    const entity_tag b = entitydb_test::make(m, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_PLAIN);
    const std::int32_t first[MOTION_ROW_INTS] = {1, 2, 3, 4},
                       second[MOTION_ROW_INTS] = {5, 6, 7, 8};
    motion_row_append(&entity, first, &a);
    motion_row_append(&entity, second, &b);
    const auto row = [&](std::int32_t k) {
        std::vector<std::int32_t> ints(MOTION_ROW_INTS);
        const std::int32_t one = 1;
        attr_get_int_rows(&entity, &MOTION_INT_ROW_KEY, &k, &one, ints.data());
        entity_tag ref = 0;
        attr_get_refs(&entity, &MOTION_ROW_REFS_KEY, &k, &one, &ref);
        ints.push_back(ref == a ? -1 : (ref == b ? -2 : 0));
        return ints;
    };
    const std::int32_t ints_only = 1, refs_only = 2, both = 0;
    std::int32_t status = -1;
    const std::int32_t one = 1;
    motion_row_replace(&entity, &one, &ints_only, &b, second, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row(1), (std::vector<std::int32_t>{5, 6, 7, 8, -1}));
    const std::int32_t two = 2;
    motion_row_replace(&entity, &two, &refs_only, &a, first, &status);
    EXPECT_EQ(row(2), (std::vector<std::int32_t>{5, 6, 7, 8, -1}));
    for (const std::int32_t outside : {0, -1, 3}) {
        motion_row_replace(&entity, &outside, &both, &b, first, &status);
        EXPECT_EQ(status, 1) << outside;
    }
    EXPECT_EQ(row(1), (std::vector<std::int32_t>{5, 6, 7, 8, -1}));
    EXPECT_EQ(row(2), (std::vector<std::int32_t>{5, 6, 7, 8, -1}));
    EXPECT_EQ(attr_value_count(&entity, &MOTION_INT_ROW_KEY), 2);

    const std::int32_t cls = CLASS_MOTION_ENTITY.value, subtype = MOTION_ENTITY_PLAIN;
    entity_tag made = 99;
    motion_entity_create_once(&cls, &subtype, &made);
    EXPECT_EQ(made, 0u);  // the model has entities of the class
    motion_entity_create(&cls, &subtype, &made);
    EXPECT_NE(made, 0u);
}

}  // namespace

namespace {

// A tool line with the output on writes the header of the tool; a circle ended by a move writes
// the world end of the move, with the tool axis for a move that has one.
TEST_F(MotionSteering, TheToolHeaderAndTheCircleEnd) {
    motion_statement* statement = motion_statement_get();
    const std::string line = "CUTTER/   T1, MILL 10,2,0";
    reader_line_set(line.data(), static_cast<std::int32_t>(line.size()));
    statement->statement_class = STATEMENT_TEXT_LINE;
    std::int32_t again = -1;
    statement_classify(&again);
    const std::int32_t output = 1;
    std::int32_t header[MOTION_OUTPUT_HEADER_WORDS] = {};
    statement_tool_line(&options_, &geometry_, &output, header, units_);
    std::vector<motion_output_record> all = records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].code, RECORD_HEADER);
    EXPECT_EQ(all[0].ints[0], 1);
    EXPECT_EQ(all[0].ints[1], options_.at(OPTION_TOOL_SHAPE));
    EXPECT_EQ(all[0].doubles[0], 10.0);
    EXPECT_EQ(all[0].doubles[1], 2.0);

    const double end[6] = {1, 2, 3, 0, 0, 1};
    circle_end_record_put(units_, STATEMENT_MOVE, end);
    circle_end_record_put(units_, STATEMENT_MOVE_AXIS, end);
    all = records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].double_count, 3);
    EXPECT_EQ(all[2].double_count, 6);
    EXPECT_EQ(std::vector<double>(all[2].doubles, all[2].doubles + 6),
              std::vector<double>(end, end + 6));
    tool_profile_release();
}

}  // namespace

// The hit test of the motion run entities with the device closed: the program of the current
// motion item run in memory (hit, status 1 and the start of its drawing), the option field and
// the run word that allow it, the frame entity picked at the item frame's origin; and the readers
// of a motion entity's attributes, through a referring entity to the one it stands for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "graphics/display/device.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/viewing.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/motion.h"
#include "motion/reader/program_test_support.h"
#include "services/shared/statement_sources.h"

namespace {

class MotionHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        unsetenv("MDDXF_WORDS0");
        device_is_open_set(0);
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -100;
        v.xmax = v.ymax = 100;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        motion_reader_test::program_rows_set({"GOTO/0,0,0"});  // the library started
        session_state_init();
        saved_option_ = *session_option_word();
        *session_option_word() = 3;
        session_words_set(0, 0, MOTION_RUN_WORD_BATCH);
    }
    void TearDown() override {
        *session_option_word() = saved_option_;
        session_words_set(0, 0, 0);
        display_query_callback_set(nullptr);
    }
    struct Hit {
        std::vector<double> point;
        std::int32_t status, hit;
    };
    static Hit hit_test(std::int32_t subtype = 0) {
        const entity_tag run = entitydb_test::make(model(), CLASS_MOTION_RUN.value, subtype);
        Hit out{{-1, -1, -1}, -1, -1};
        EXPECT_EQ(motion_entity_hit_test(&run, out.point.data(), &out.status, &out.hit), 0);
        return out;
    }
    static const entitydb_test::Model& model() {
        static const entitydb_test::Model made = entitydb_test::model("hits");
        return made;
    }
    std::int32_t saved_option_ = 0;
};

const std::vector<double> origin = {0, 0, 0};

// A program with moves is hit at the start of its drawing with status 1; a program without moves,
// an option field other than 3, or no device and no batch run word give zeros.
TEST_F(MotionHitTest, AProgramIsHitWhereItsDrawingBegins) {
    motion_reader_test::program_rows_set({"PACE/5", "GOTO/3,4,5", "GOTO/6,4,5"});
    const Hit found = hit_test();
    EXPECT_EQ(found.hit, 1);
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.point, (std::vector<double>{3, 4, 5}));

    *session_option_word() = 2;
    const Hit off = hit_test();
    EXPECT_EQ(off.hit, 0);
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.point, origin);

    *session_option_word() = 3;
    session_words_set(0, 0, 0);
    EXPECT_EQ(hit_test().hit, 0);
    session_words_set(0, 0, MOTION_RUN_WORD_BATCH);

    motion_reader_test::program_rows_set({"PACE/5", "REMARK no move"});
    const Hit none = hit_test();
    EXPECT_EQ(none.hit, 0);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.point, origin);

    motion_item_current_set(0);
    EXPECT_EQ(hit_test().hit, 0) << "no program to open";
}

std::int32_t display_answers_yes(std::int32_t, const char*, std::int32_t) {
    return 1;
}

// The frame entity is picked at the item frame's origin only when the current item's flag is 1
// and the display query or the session's mode words allow it; a hit gives status 2.
TEST_F(MotionHitTest, TheFrameEntityIsPickedAtTheFrameOrigin) {
    motion_reader_test::program_rows_set({"GOTO/1,1,1"});
    const entity_tag item = motion_item_current_get();
    entitydb_test::append_ints(item, MOTION_FLAG_KEY, {1});
    item_frame_reset();
    const Hit refused = hit_test(MOTION_RUN_FRAME);
    EXPECT_EQ(refused.hit, 0);
    EXPECT_EQ(refused.status, 0);

    session_words_set(SESSION_MODE_FRAMES, SESSION_FLAG_FRAMES, 0);
    const Hit by_mode = hit_test(MOTION_RUN_FRAME);
    EXPECT_EQ(by_mode.hit, 1);
    EXPECT_EQ(by_mode.status, 2);

    session_words_set(0, 0, 0);
    display_query_callback_set(display_answers_yes);
    EXPECT_EQ(hit_test(MOTION_RUN_FRAME).status, 2);
}

// The readers of a motion entity: the program rows behind a referring entity, the rows they read
// and refuse, and the integers written once.
TEST_F(MotionHitTest, TheReadersOfAMotionEntity) {
    const auto& m = model();
    const entity_tag carrier = entitydb_test::make(m, CLASS_MOTION_ENTITY.value, 0);
    for (const char* row : {"GOTO/1,2,3", "GOTO/4,5,6", "GOTO/7,8,9"}) {
        const std::int32_t length = static_cast<std::int32_t>(std::string(row).size());
        const attribute_key key = MOTION_PROGRAM_KEY;
        attr_append_text(&carrier, &key, &length, row);
    }
    entitydb_test::append_reals(carrier, MOTION_DOUBLE_ROW_KEY, {1, 2, 3, 4, 5, 6});
    entitydb_test::append_ints(carrier, MOTION_FLAG_KEY, {7});
    const entity_tag referring =
        entitydb_test::make(m, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_REFERRING);
    const attribute_key reference = MOTION_REFERENCE_KEY;
    const attribute_key inverse = MOTION_REFERENCE_INVERSE_KEY;
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&referring, &reference, &inverse, &one, &carrier, &row);
    const entity_tag unreferring =
        entitydb_test::make(m, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_REFERRING);

    const struct {
        entity_tag tag;
        std::int32_t count;
    } counts[] = {{referring, 3},
                  {unreferring, -1},
                  {entitydb_test::make(m, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_PLAIN), 0},
                  {entitydb_test::make(m, 101, 0), -1}};
    for (const auto& c : counts) EXPECT_EQ(motion_entity_reference_count(&c.tag), c.count);

    std::int32_t value = 0, status = -1;
    motion_entity_int_get(&referring, &value, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 7);

    double buffer[3] = {-1, -1, -1};
    for (const std::int32_t r : {0, 3}) {
        motion_entity_double_row_get(&referring, &r, buffer, &status);
        EXPECT_EQ(status, 1) << "row " << r;
        EXPECT_EQ(buffer[0], -1.0);
    }
    const std::int32_t second = 2;
    motion_entity_double_row_get(&referring, &second, buffer, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<double>(buffer, buffer + 3), (std::vector<double>{4, 5, 6}));

    const std::int32_t values[2] = {11, 12};
    motion_entity_ints_add_once(&referring, values, &status);
    EXPECT_EQ(status, 0);
    motion_entity_ints_add_once(&carrier, values, &status);
    EXPECT_EQ(status, 1) << "the referring entity wrote them into the one it stands for";
}

}  // namespace

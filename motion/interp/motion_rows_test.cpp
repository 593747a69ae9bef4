// The interpreter's motion entity: made with its run entity and header on first use, made sure of
// by the current-item layer, its rows kept once per key with the closing row last; and the
// current item's upkeep (its flag put, its elements checked, the frame kept in the model).
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "motion/interp/current_frame.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/motion_rows.h"
#include "motion/interp/placed_items.h"
#include "motion/interp/steering.h"
#include "motion/reader/reader.h"
#include "services/objstore/objstore.h"
#include "services/shared/statement_sources.h"

namespace {

struct Row {
    std::int32_t key;
    entity_tag ref;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rows_of(entity_tag motion) {
    std::vector<Row> rows;
    for (std::int32_t row = 1;; ++row) {
        std::int32_t ints[MOTION_ROW_INTS] = {};
        entity_tag ref = 0;
        std::int32_t status = 1;
        motion_row_read(&motion, &row, ints, &ref, &status);
        if (status != 0) break;
        rows.push_back({ints[0], ref});
    }
    return rows;
}

std::vector<entity_tag> of_class(std::int32_t class_code) {
    std::vector<entity_tag> found;
    entity_tag cursor = 0;
    for (class_iter_next_current_model(&class_code, &cursor); cursor != 0;
         class_iter_next_current_model(&class_code, &cursor))
        found.push_back(cursor);
    return found;
}

class MotionEntityRows : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("motion-rows");
        motion_item_current_set(0);
        motion_companion_forget();
        session_words_set(0, 0, 0);
    }
    void TearDown() override {
        motion_item_current_set(0);
        motion_companion_forget();
        session_words_set(0, 0, 0);
    }
    // A motion entity made current through the first put.
    entity_tag first_put() {
        const std::int32_t item[MOTION_ROW_INTS] = {};
        const entity_tag none = 0;
        std::int32_t status = -1;
        motion_row_put(item, &none, &status);
        return motion_item_current_get();
    }
    entity_tag motion_entity() {
        return entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_PLAIN);
    }
    entitydb_test::Model model_;
};

// The first put makes the motion entity and its run entity, writes the header {1, 1, 1} read back
// as the current item's and the item word of its setting as its flag, and writes no row.
TEST_F(MotionEntityRows, TheFirstPutMakesTheEntityAndWritesNoRow) {
    const std::int32_t item_word = 6;
    ASSERT_EQ(setting_set("motion.setting_item_word", 0, &item_word), 1);
    motion_interpreter_get()->header_words[0] = 0;
    const std::int32_t item[MOTION_ROW_INTS] = {5, 0, 0, 0};
    const entity_tag none = 0;
    std::int32_t status = -1;
    motion_row_put(item, &none, &status);
    EXPECT_EQ(status, item_word);

    const entity_tag motion = motion_item_current_get();
    ASSERT_NE(motion, 0u);
    std::int32_t type = 0, subtype = -1;
    entity_type_subtype(&motion, &type, &subtype);
    EXPECT_EQ(type, CLASS_MOTION_ENTITY.value);
    EXPECT_EQ(subtype, MOTION_ENTITY_PLAIN);
    EXPECT_TRUE(rows_of(motion).empty());
    const std::vector<std::int32_t> header(motion_interpreter_get()->header_words,
                                           motion_interpreter_get()->header_words + 3);
    EXPECT_EQ(header, (std::vector<std::int32_t>{1, 1, 1}));
    std::int32_t flag = -1;
    EXPECT_EQ(current_item_ref(&flag), 1);
    EXPECT_EQ(flag, item_word);

    const std::vector<entity_tag> runs = of_class(CLASS_MOTION_RUN.value);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(entity_subtype_code(&runs[0]), MOTION_RUN_PROGRAM);
    EXPECT_EQ(motion_companion_get(), runs[0]);
    std::int32_t known = 0;
    motion_companion_exists(&known);
    EXPECT_EQ(known, 1);

    const std::int32_t zero = 0;
    ASSERT_EQ(setting_set("motion.setting_item_word", 0, &zero), 1);

    // In another model the run entity of the first one is not taken: the model gets its own.
    const entitydb_test::Model other = entitydb_test::model("motion-rows-other");
    set_current_container_raw(other.id);
    motion_item_current_set(0);
    first_put();
    const std::vector<entity_tag> other_runs = of_class(CLASS_MOTION_RUN.value);
    ASSERT_EQ(other_runs.size(), 1u);
    EXPECT_NE(other_runs[0], runs[0]);
    EXPECT_EQ(motion_companion_get(), other_runs[0]);
    set_current_container_raw(model_.id);
}

// Each put writes the item's row, replacing the row of its key; the closing row is there once
// and last after every put.
TEST_F(MotionEntityRows, ARowPerKeyAndTheClosingRowLast) {
    const entity_tag motion = first_put();
    const entity_tag a = motion_entity(), b = motion_entity(), c = motion_entity();
    struct Put {
        std::int32_t key;
        entity_tag handle;
        std::vector<Row> rows;
    };
    const std::vector<Put> puts{
        {5, a, {{5, a}, {MOTION_ROW_CLOSING, 0}}},
        {7, b, {{5, a}, {7, b}, {MOTION_ROW_CLOSING, 0}}},
        {5, c, {{5, c}, {7, b}, {MOTION_ROW_CLOSING, 0}}},  // replaced, not added
        {2, a, {{5, c}, {7, b}, {2, a}, {MOTION_ROW_CLOSING, 0}}},
        {7, a, {{5, c}, {7, a}, {2, a}, {MOTION_ROW_CLOSING, 0}}},
    };
    for (const Put& put : puts) {
        const std::int32_t item[MOTION_ROW_INTS] = {put.key, 1, 2, 3};
        std::int32_t status = -1;
        motion_row_put(item, &put.handle, &status);
        EXPECT_EQ(status, MOTION_ROW_WRITTEN) << put.key;
        EXPECT_EQ(rows_of(motion), put.rows) << put.key;
    }
    // The row's other integers are the item's.
    std::int32_t ints[MOTION_ROW_INTS] = {};
    entity_tag ref = 0;
    std::int32_t status = -1;
    const std::int32_t second = 2;
    motion_row_read(&motion, &second, ints, &ref, &status);
    EXPECT_EQ(std::vector<std::int32_t>(ints, ints + 4), (std::vector<std::int32_t>{7, 1, 2, 3}));
}

// An entity not complete or of another class is refused and nothing is written; rows outside the
// entity's rows are not read.
TEST_F(MotionEntityRows, RefusedEntitiesAndRowsOutside) {
    const entity_tag motion = first_put();
    const entity_tag open = motion_entity();
    entity_record_status_set(entitydb_test::record_of(open), ENTITY_STATE_OPEN);
    const entity_tag other = entitydb_test::make(model_, CLASS_MOTION_RUN.value, 0);
    struct Case {
        const char* what;
        entity_tag handle;
        std::int32_t status;
    };
    for (const Case& c : std::vector<Case>{{"open", open, MOTION_ROW_INCOMPLETE},
                                           {"another class", other, MOTION_ROW_NOT_MOTION}}) {
        const std::int32_t item[MOTION_ROW_INTS] = {3, 0, 0, 0};
        std::int32_t status = -1;
        motion_row_put(item, &c.handle, &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_TRUE(rows_of(motion).empty()) << c.what;
    }
    const entity_tag good = motion_entity();
    const std::int32_t item[MOTION_ROW_INTS] = {3, 0, 0, 0};
    std::int32_t status = -1;
    motion_row_put(item, &good, &status);
    for (const std::int32_t row : {0, -1, 3}) {
        std::int32_t ints[MOTION_ROW_INTS] = {-7, -7, -7, -7};
        entity_tag ref = 77;
        motion_row_read(&motion, &row, ints, &ref, &status);
        EXPECT_EQ(status, 1) << row;
        EXPECT_EQ(ints[0], -7) << row;
        EXPECT_EQ(ref, 77u) << row;
    }
}

// Making sure of the current item: a run entity already in the model is found and no second one
// made; the motion entity is made once; the session's frames become pickable and the item's
// display is due.
TEST_F(MotionEntityRows, TheCurrentItemIsMadeSureOfOnce) {
    const entity_tag run = entitydb_test::make(model_, CLASS_MOTION_RUN.value, MOTION_RUN_PROGRAM);
    entitydb_test::make(model_, CLASS_MOTION_RUN.value, MOTION_RUN_FRAME);
    session_words_set(0, 7, 0);
    current_item_words_get()->bits = ITEM_BIT_SHOWN | 4;
    current_item_words_get()->changed = 1;
    motion_item_ensure();
    const entity_tag motion = motion_item_current_get();
    ASSERT_NE(motion, 0u);
    EXPECT_EQ(motion_companion_get(), run);
    EXPECT_EQ(session_mode_word(), SESSION_MODE_FRAMES);
    EXPECT_EQ(session_flag_word(), 0);
    EXPECT_EQ(current_item_words_get()->bits, 4);
    EXPECT_EQ(current_item_words_get()->changed, 0);
    EXPECT_EQ(current_item_words_get()->display_due, 1);

    session_words_set(0, SESSION_FLAG_FRAMES, 0);
    const std::int32_t value = 9;
    current_item_attr_put(&value);  // the flag is there already: kept
    EXPECT_EQ(motion_item_current_get(), motion);
    EXPECT_EQ(session_flag_word(), SESSION_FLAG_FRAMES);
    EXPECT_EQ(of_class(CLASS_MOTION_ENTITY.value).size(), 1u);
    EXPECT_EQ(of_class(CLASS_MOTION_RUN.value).size(), 2u);
    std::int32_t flag = -1;
    current_item_ref(&flag);
    EXPECT_EQ(flag, 0);

    // A current item without a flag takes the value put.
    const entity_tag bare = entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, 0);
    motion_item_current_set(bare);
    current_item_attr_put(&value);
    current_item_ref(&flag);
    EXPECT_EQ(flag, 9);
}

// The modal record and the switches go back to their defaults.
TEST_F(MotionEntityRows, TheTablesGoBackToTheirDefaults) {
    motion_modal_get()->modal_state = 5;
    motion_modal_get()->slot_values[2] = 4.5;
    motion_switches_get()->rapid_move = 1;
    motion_tables_reset();
    EXPECT_EQ(motion_modal_get()->modal_state, motion_modal{}.modal_state);
    for (const double value : motion_modal_get()->slot_values) EXPECT_EQ(value, MOTION_UNSET);
    EXPECT_EQ(motion_switches_get()->rapid_move, 0);
}

// The elements of a placed item: with the follower check, an element of class 72 that follows
// another entity than the first element's is taken out with its whole row; the others stay.
TEST_F(MotionEntityRows, FollowersOfAnotherEntityAreTakenOut) {
    const entity_tag item = entitydb_test::make(model_, CLASS_MOTION_STATEMENTS.value, 4);
    const entity_tag first = entitydb_test::make(model_, CLASS_COMPOUND.value, 0);
    const entity_tag stranger = entitydb_test::make(model_, CLASS_COMPOUND.value, 0);
    const auto follower = [&](entity_tag followed) {
        const entity_tag made = entitydb_test::make(model_, CLASS_ELEMENT_FOLLOWER.value, 0);
        const std::int32_t ints[PLACED_ITEM_INTS] = {};
        const double reals[PLACED_ITEM_REALS] = {};
        item_row_add(&made, &followed, ints, reals);
        return made;
    };
    const entity_tag keeps = follower(first), leaves_a = follower(stranger),
                     leaves_b = follower(stranger), keeps_too = follower(first);
    const std::vector<entity_tag> elements{first, leaves_a, leaves_b, keeps, keeps_too};
    for (std::size_t k = 0; k < elements.size(); ++k) {
        const std::int32_t ints[PLACED_ITEM_INTS] = {static_cast<std::int32_t>(k + 1), 0, 0, 0};
        const double reals[PLACED_ITEM_REALS] = {static_cast<double>(k + 1)};
        item_row_add(&item, &elements[k], ints, reals);
    }
    const std::int32_t plain = 0;
    motion_item_refs_check(&item, &plain);  // tells, takes nothing out
    EXPECT_EQ(attr_value_count(&item, &PLACED_ITEM_INTS_KEY), 5);

    const std::int32_t followers = ITEM_REFS_CHECK_FOLLOWERS;
    motion_item_refs_check(&item, &followers);
    ASSERT_EQ(attr_value_count(&item, &PLACED_ITEM_REFS_KEY), 3);
    ASSERT_EQ(attr_value_count(&item, &PLACED_ITEM_INTS_KEY), 3);
    ASSERT_EQ(attr_value_count(&item, &PLACED_ITEM_REALS_KEY), 3);
    const std::vector<std::pair<entity_tag, std::int32_t>> expected{{first, 1}, {keeps, 4},
                                                                    {keeps_too, 5}};
    for (std::int32_t row = 1; row <= 3; ++row) {
        entity_tag ref = 0;
        std::int32_t ints[PLACED_ITEM_INTS] = {};
        double reals[PLACED_ITEM_REALS] = {};
        std::int32_t status = 1;
        placed_item_read_kind4(&item, &row, &ref, ints, reals, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ref, expected[row - 1].first) << row;
        EXPECT_EQ(ints[0], expected[row - 1].second) << row;
        EXPECT_EQ(reals[0], expected[row - 1].second) << row;
    }
}

// The working frame kept in the model: a coordinate system at the frame's origin on a frame
// entity equal to its axes, the same frame entity for a second save; the frame entity of the
// interpreter made once.
TEST_F(MotionEntityRows, TheFrameKeptInTheModel) {
    const double c = 0.6, s = 0.8;
    const double matrix[9] = {c, -s, 0, s, c, 0, 0, 0, 1};  // columns: (c, s, 0), (-s, c, 0), z
    const double origin[3] = {1, 2, 3};
    current_frame_set(matrix, origin);
    const entity_tag saved = current_frame_save_entity();
    ASSERT_NE(saved, 0u);
    EXPECT_EQ(entity_class_code(&saved), CLASS_COORDINATE_SYSTEM.value);
    double position[3];
    entity_position_get(&saved, position);
    EXPECT_EQ(std::vector<double>(position, position + 3), std::vector<double>({1, 2, 3}));
    const entity_tag again = current_frame_save_entity();
    EXPECT_NE(again, saved);
    entity_tag frame = 0, frame_again = 0;
    entity_frame_handle_get_ref(&saved, &frame);
    entity_frame_handle_get_ref(&again, &frame_again);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(frame_again, frame);
    EXPECT_EQ(entity_class_code(&frame), CLASS_FRAME.value);
    double axes[9];
    frame_matrix_build(frame, axes);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(axes[k], matrix[3 * (k % 3) + k / 3], 1e-12) << k;
    std::int32_t run_frames = 0;
    for (const entity_tag run : of_class(CLASS_MOTION_RUN.value)) {
        if (entity_subtype_code(&run) != MOTION_RUN_FRAME) continue;
        ++run_frames;
    }
    EXPECT_EQ(run_frames, 1);
}

}  // namespace

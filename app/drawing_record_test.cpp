// The drawing record from the model's sizes and box, and the common view block from the layout
// frame.
#include "app/drawing_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/app.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/drawing_sizes.h"

namespace {

// A new model, current and second current: the layout frames are read from its layouts.
void record_model(const char* name) {
    entitydb_test::model_current(name);
    set_current_second(current_container());
}

std::int32_t warnings_so_far() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}

struct record_case {
    double sizes[3];
    double box[6];
    double expected[14];
    bool warns;
};

TEST(DrawingRecord, PositionsFollowTheSizesAndTheBox) {
    secondary_mode_word_set(0);
    const record_case cases[] = {
        {{420.0, 297.0, 10.0},
         {-10.0, 200.0, 5.0, 105.0, 0.0, 30.0},
         {420.0, 297.0, 10.0, 1.0, 190.0, 110.0, 30.0, 0.5, 210.0, 100.0, 30.0, 297.0 / 420.0, 0.0,
          0.0},
         false},
        {{100.0, 50.0, 0.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {100.0, 50.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0},
         false},
        // A first size of 0 divides as 1.0, with a warning.
        {{0.0, 30.0, 2.0},
         {1.0, 4.0, -2.0, 2.0, 0.0, 1.0},
         {0.0, 30.0, 2.0, 1.0, 5.0, 0.0, 1.0, 3.0, 3.0, 4.0, 1.0, 30.0, 0.0, 0.0},
         true},
    };
    for (const record_case& c : cases) {
        model_sizes_set(c.sizes);
        drawing_box_set(c.box);
        std::uint8_t first[32];
        double second[14];
        for (std::uint8_t& byte : first) byte = 0xAB;
        for (double& value : second) value = -7.0;
        const std::int32_t warnings = warnings_so_far();
        drawing_record_init(first, second);
        EXPECT_EQ(warnings_so_far() - warnings, c.warns ? 1 : 0) << c.sizes[0];
        for (std::uint8_t byte : first) EXPECT_EQ(byte, 0);
        for (int k = 0; k < 14; ++k) {
            EXPECT_TRUE(std::isfinite(second[k]));
            EXPECT_NEAR(second[k], c.expected[k], 1e-12) << c.sizes[0] << " position " << k;
        }
        EXPECT_EQ(current_drawing_scale(), second[7]);
    }
    const double defaults[3] = {MODEL_SIZE_DEFAULT, MODEL_SIZE_DEFAULT, MODEL_SIZE_DEFAULT};
    model_sizes_set(defaults);
    const double zero_box[6] = {};
    drawing_box_set(zero_box);
}

// In the secondary display mode 2 the record is the layout frame, the module's frame block is
// made from it, and the drawing scale is the frame's eighth value.
TEST(DrawingRecord, TheSecondaryModeTakesTheLayoutFrame) {
    record_model("drawing_record_secondary");
    secondary_mode_word_set(2);
    std::uint8_t first[32];
    double second[14];
    for (std::uint8_t& byte : first) byte = 1;
    drawing_record_init(first, second);
    for (std::uint8_t byte : first) EXPECT_EQ(byte, 0);
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    const std::int32_t type = LAYOUT_FRAME_FIRST;
    layout_frame_get_ref(&type, box, frame);
    for (int k = 0; k < 14; ++k) EXPECT_EQ(second[k], frame[k]) << k;
    double block[DRAWING_FRAME_BLOCK_LENGTH], expected[DRAWING_FRAME_BLOCK_LENGTH];
    drawing_frame_block_get(block);
    layout_frame_block_ref(frame, expected);
    for (int k = 0; k < DRAWING_FRAME_BLOCK_LENGTH; ++k) EXPECT_EQ(block[k], expected[k]) << k;
    EXPECT_EQ(current_drawing_scale(), frame[7]);
    secondary_mode_word_set(0);
}

// Scale = device span / frame size, offset = -scale x lower corner, for the default frame and
// for the frame of a layout entity of the model; a second run stores nothing.
TEST(DrawingRecord, TheViewScaleBlockFollowsTheLayoutFrame) {
    record_model("drawing_record_block");
    const std::int32_t box[LAYOUT_BOX_WORDS] = {};
    const double stored[LAYOUT_FRAME_LENGTH] = {8, 4, 0, 1, -1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
    for (bool with_entity : {false, true}) {
        if (with_entity) layout_frame_store(1, LAYOUT_FRAME_FIRST, box, stored);
        std::int32_t frame_box[LAYOUT_BOX_WORDS];
        double frame[LAYOUT_FRAME_LENGTH];
        const std::int32_t type = LAYOUT_FRAME_FIRST;
        layout_frame_get_ref(&type, frame_box, frame);
        if (with_entity) {
            EXPECT_EQ(frame[0], 8.0);
        }
        const double depth = std::fabs(frame[2]) <= DRAWING_DIVISOR_TOLERANCE ? frame[0] : frame[2];
        const double expected[6] = {
            DEVICE_SPAN_XY / frame[0], -DEVICE_SPAN_XY / frame[0] * frame[4],
            DEVICE_SPAN_XY / frame[1], -DEVICE_SPAN_XY / frame[1] * frame[5],
            DEVICE_SPAN_DEPTH / depth, -DEVICE_SPAN_DEPTH / depth * frame[6]};
        init_view_scale_record();
        double block[6];
        view_common_block_get(block);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(block[k], expected[k]) << with_entity << k;
        view_table_changed_clear();
        init_view_scale_record();
        EXPECT_EQ(view_table_changed_get(), 0);
        double again[6];
        view_common_block_get(again);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(again[k], block[k]) << k;
    }
}

// A frame of zero width and height divides as 1.0, with a warning each; a zero depth takes the
// width. No value of the block is infinite.
TEST(DrawingRecord, AFlatLayoutFrameGivesAFiniteBlock) {
    record_model("drawing_record_flat");
    std::int32_t default_box[LAYOUT_BOX_WORDS];
    double default_frame[LAYOUT_FRAME_LENGTH];
    layout_default_get(LAYOUT_FRAME_FIRST, default_box, default_frame);
    struct frame_case {
        double frame[14];
        std::int32_t warnings;
        double expected[6];
    };
    const frame_case cases[] = {
        {{0, 0, 0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1},
         2,
         {64000.0, -128000.0, 64000.0, -192000.0, 64000.0, -256000.0}},
        {{0, 4, 2, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}, 1, {64000.0, 0.0, 16000.0, 0.0, 32000.0, 0.0}},
        {{8, 4, 0, 1, -1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
         0,
         {8000.0, 8000.0, 16000.0, -16000.0, 8000.0, 0.0}},
    };
    for (const frame_case& c : cases) {
        layout_default_put(LAYOUT_FRAME_FIRST, default_box, c.frame);
        const std::int32_t warnings = warnings_so_far();
        init_view_scale_record();
        EXPECT_EQ(warnings_so_far() - warnings, c.warnings) << c.frame[0] << " " << c.frame[1];
        double block[6];
        view_common_block_get(block);
        for (int k = 0; k < 6; ++k) {
            EXPECT_TRUE(std::isfinite(block[k]));
            EXPECT_DOUBLE_EQ(block[k], c.expected[k]) << c.frame[0] << " " << k;
        }
    }
    layout_default_put(LAYOUT_FRAME_FIRST, default_box, default_frame);
}

}  // namespace

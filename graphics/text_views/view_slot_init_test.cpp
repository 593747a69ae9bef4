// A view slot set up from a view entity of the entity database: every value the entity keeps of
// the view it was stored from comes back in the slot, a slot set up again from a bare entity
// keeps nothing of the view it showed before, and slots outside the table are refused.
#include "graphics/text_views/view_slot_init.h"

#include <gtest/gtest.h>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

// Checks the slot setup by a round trip through the entity database. The fixture makes a model,
// stored_view writes the constants below into a new view entity, view_slot_init loads that entity
// into a slot, and slot_view reads the slot back through the display getters for comparison. The
// first test expects the stored values again. The second reuses a filled slot for a bare entity
// and expects defaults, then tries a zero scale and slot numbers outside the table.
constexpr double FRAME[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
// ROW4 has length 0.01, since 0.006 and 0.008 are the legs of a 3-4-5 triangle; that makes the
// expected eye distance a round 100.
constexpr double TRANSLATION[3] = {1, 2, 3}, ROW4[3] = {0, 0.006, 0.008};
constexpr double TRIPLE[3] = {4, 5, 6}, FACTOR = 0.25, SCALE = 2.0;
// Both rectangles are ordered x low, x high, y low, y high. They differ, so a window wrongly
// replaced by the viewport would be noticed.
constexpr double WINDOW[4] = {-4, 6, -1, 3}, VIEWPORT[4] = {-3, 3, -2, 2};
constexpr std::int32_t MODE = 3;
// The second limit is written from two doubles, and the slot is expected to show the first, 9.
constexpr double LIMIT_A = -7.0, LIMIT_B[2] = {9.0, 0.0};

// Gives each test a fresh model and a way to make a fully stored view entity. The attribute block
// stays in the fixture because the first test compares the slot's words with it.
class ViewSlotInit : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view slot init");
        // The count of slots in use is raised to the whole table, so slots 7 and 9 and the last
        // slot, read at the end, all lie within it.
        view_slot_count_set(VIEW_SLOT_COUNT);
    }
    // A view entity stored from a perspective view with an attribute block and both limits.
    entity_tag stored_view() {
        entity_tag view = 0;
        view_entity_make(&view);
        set_current_second_raw(model.id);  // the frame entities live in the second container
        entity_frame_reals_put(&view, FRAME);
        view_entity_translation_put(&view, TRANSLATION);
        view_entity_scale_put(&view, &SCALE);
        view_entity_window_put(&view, WINDOW);
        view_entity_row4_put(&view, ROW4);
        view_entity_triple_put(&view, TRIPLE);
        view_entity_factor_put(&view, &FACTOR);
        view_entity_mode_put(&view, &MODE);
        // Every word gets a different value, so a shifted or shortened copy of the block would
        // fail the comparison.
        for (std::int32_t k = 0; k < VIEW_ATTR_BLOCK_WORDS; ++k) block[k] = 100 + k;
        view_entity_attr_block_put(&view, block);
        first_row_reals_write(view, access_keys::REALS_G, &LIMIT_A);
        first_row_reals_write(view, access_keys::REALS_H, LIMIT_B);
        return view;
    }
    entitydb_test::Model model;
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS] = {};
};

// Every value of the slot that a view entity sets, read back.
struct SlotView {
    double rotation[9], translation[3], row4[3], scale, window[4], viewport[4], triple[3], factor;
    // The first four doubles of map are used as x factor, x offset, y factor and y offset.
    double limit_a, limit_b, map[6];
    std::int32_t full_matrix, mode, attr_flag, attr_block[VIEW_ATTR_BLOCK_WORDS], word_a, word_b;
    std::int32_t binding;
};
// The result starts zeroed, so a field that a getter leaves alone has a fixed value. The slot
// comes by value because the getters need an address, which a literal would not have.
SlotView slot_view(std::int32_t slot) {
    SlotView v{};
    view_get_rotation(&slot, v.rotation);
    view_get_translation(&slot, v.translation);
    view_get_row4(&slot, v.row4);
    view_get_scale(&slot, &v.scale);
    view_get_window(&slot, v.window);
    view_get_viewport(&slot, v.viewport);
    view_get_triple(&slot, v.triple);
    view_get_factor(&slot, &v.factor);
    view_get_mode_param_a(&slot, &v.limit_a);
    view_get_mode_param_b(&slot, &v.limit_b);
    view_get_block_a(&slot, v.map);
    view_get_full_matrix_flag(&slot, &v.full_matrix);
    view_get_mode(&slot, &v.mode);
    view_get_attr_flag(&slot, &v.attr_flag);
    view_get_attr_block(&slot, v.attr_block);
    view_get_word_a(&slot, &v.word_a);
    view_get_word_b(&slot, &v.word_b);
    v.binding = view_binding_word_get(slot);
    return v;
}

TEST_F(ViewSlotInit, TheSlotTakesBackTheViewItsEntityWasStoredFrom) {
    const entity_tag view = stored_view();
    const std::int32_t slot = 7;
    view_slot_init(&slot, &view, VIEWPORT);
    const SlotView v = slot_view(slot);
    EXPECT_EQ(v.binding, static_cast<std::int32_t>(view));
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(v.rotation[k], FRAME[k]) << k;
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(v.translation[k], TRANSLATION[k]) << k;
        EXPECT_DOUBLE_EQ(v.row4[k], ROW4[k]) << k;
        EXPECT_DOUBLE_EQ(v.triple[k], TRIPLE[k]) << k;
    }
    EXPECT_EQ(v.full_matrix, VIEW_MATRIX_PERSPECTIVE) << "a fourth row of length 0.01";
    EXPECT_DOUBLE_EQ(v.scale, SCALE);
    EXPECT_DOUBLE_EQ(v.factor, FACTOR);
    EXPECT_EQ(v.mode, MODE);
    // The flag tells a block set from an entity, 1, from a cleared one, 0, which the second test
    // expects.
    EXPECT_EQ(v.attr_flag, 1);
    for (int k = 0; k < VIEW_ATTR_BLOCK_WORDS; ++k) EXPECT_EQ(v.attr_block[k], block[k]) << k;
    EXPECT_DOUBLE_EQ(v.limit_a, LIMIT_A);
    EXPECT_DOUBLE_EQ(v.limit_b, LIMIT_B[0]);
    // The number is spelled out because the constant for a limit taken from the entity is local to
    // the implementation file.
    EXPECT_EQ(v.word_a, 1);
    EXPECT_EQ(v.word_b, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(v.window[k], WINDOW[k]) << k;
        EXPECT_DOUBLE_EQ(v.viewport[k], VIEWPORT[k]) << k;
    }
    // Remapped: the window's corners land on the viewport's.
    for (int corner = 0; corner < 2; ++corner) {
        // In x, -4 must go to -3 and 6 to 3, so the factor is 6 / 10 = 0.6 and the offset -0.6:
        // 0.6 * 6 - 0.6 = 3. In y, -1 goes to -2 and 3 to 2, giving factor 1 and offset -1.
        EXPECT_NEAR(v.map[0] * WINDOW[corner] + v.map[1], VIEWPORT[corner], 1e-12);
        EXPECT_NEAR(v.map[2] * WINDOW[2 + corner] + v.map[3], VIEWPORT[2 + corner], 1e-12);
    }
    // The fourth row's reciprocal length is the eye distance.
    EXPECT_DOUBLE_EQ(view_slot_values_from_entity(slot, view), 100.0);
}

TEST_F(ViewSlotInit, ABareEntityLeavesNothingOfThePreviousViewAndOutsideSlotsAreRefused) {
    const entity_tag full = stored_view();
    entity_tag bare = 0;
    view_entity_make(&bare);
    const std::int32_t slot = 9;
    // The full view has to go in first: on an untouched slot the default checks below could pass
    // without anything being reset.
    view_slot_init(&slot, &full, VIEWPORT);
    // Differs from VIEWPORT and WINDOW, so a window left over from the first setup cannot pass for
    // the new viewport.
    const double other_viewport[4] = {0, 4, 0, 2};
    view_slot_init(&slot, &bare, other_viewport);
    const SlotView v = slot_view(slot);
    EXPECT_EQ(v.binding, static_cast<std::int32_t>(bare));
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(v.rotation[k], identity[k]) << k;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v.translation[k], 0.0) << k;
        EXPECT_EQ(v.row4[k], 0.0) << k;
        EXPECT_EQ(v.triple[k], 0.0) << k;
    }
    EXPECT_EQ(v.full_matrix, VIEW_MATRIX_PLAIN);
    EXPECT_EQ(v.scale, 1.0) << "no stored scale";
    EXPECT_EQ(v.factor, 0.0);
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(v.attr_flag, 0) << "the block is the display's default again";
    EXPECT_EQ(v.word_a, 0);
    EXPECT_EQ(v.word_b, 0);
    EXPECT_EQ(v.limit_a, 0.0);
    EXPECT_EQ(v.limit_b, 0.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v.window[k], other_viewport[k]) << "no stored window";
    EXPECT_EQ(view_slot_values_from_entity(slot, bare), 0.0) << "a plain view has no eye";

    // A stored scale that cannot map is replaced by 1.
    const double zero = 0.0;
    // Here a scale is stored but is not positive, so the result 1 comes from the replacement
    // branch with its warning, not from the default for a missing value.
    view_entity_scale_put(&bare, &zero);
    view_slot_init(&slot, &bare, other_viewport);
    EXPECT_EQ(slot_view(slot).scale, 1.0);

    // Slots outside the table change nothing.
    for (const std::int32_t outside : {0, -1, VIEW_SLOT_COUNT + 1}) {
        // The full entity is passed on purpose: if a refused slot number were written to some slot
        // after all, there would be values to leave behind.
        view_slot_init(&outside, &full, VIEWPORT);
        EXPECT_EQ(view_slot_values_from_entity(outside, full), 0.0) << outside;
    }
    // Slot 9 still belongs to the bare entity, and the last slot is still unbound, so
    // VIEW_SLOT_COUNT + 1 was not clamped down to it.
    EXPECT_EQ(slot_view(slot).binding, static_cast<std::int32_t>(bare));
    EXPECT_EQ(view_binding_word_get(VIEW_SLOT_COUNT), 0);
}

}  // namespace

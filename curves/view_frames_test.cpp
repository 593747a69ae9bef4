// The base frames of the view slots: what a reset leaves, the saved frame against the live view,
// a frame applied relative to the base frame, and the zoom about a point with its limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "curves/curves.h"
#include "graphics/display/view_changes.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

namespace {

using Doubles = std::vector<double>;

// A live view of the slot: a quarter turn about z, a translation and a scale.
void live_view(std::int32_t slot) {
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const double translation[3] = {4.0, 5.0, 6.0};
    const double scale = 2.5;
    view_set_rotation(&slot, rotation);
    view_set_translation(&slot, translation);
    view_set_scale(&slot, &scale);
}

struct Frame {
    Doubles rotation = Doubles(9), point = Doubles(3);
    double scale = 0.0;
};
Frame frame_of(std::int32_t slot) {
    Frame f;
    view_frame_get(&slot, f.rotation.data(), f.point.data(), &f.scale);
    return f;
}

TEST(ViewBaseFrames, ResetGivesScaleOneNoFlagsAndTheLiveViewAsFrame) {
    for (std::int32_t slot : {1, 50}) {
        const double scale = 7.0, vector[3] = {1, 2, 3};
        const std::int32_t one = 1;
        view_base_scale_set(&slot, &scale);
        view_base_vector_set(&slot, vector);
        view_frame_flag_set(&slot, &one);
        live_view(slot);
    }
    std::vector<std::int32_t> changes_before(VIEW_SLOT_COUNT + 1);
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot)
        changes_before[slot] = view_change_count(slot);
    view_slots_reset_all();
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        // the transform's reset and the clears of the two words each count as a change
        ASSERT_EQ(view_change_count(slot), changes_before[slot] + 3) << slot;
        Doubles rotation(9), vector(3);
        double scale = 0.0;
        std::int32_t flag = -1, word_b = -1;
        view_base_get(&slot, rotation.data(), vector.data(), &scale);
        view_frame_flag_get(&slot, &flag);
        view_slot_word_b_get(&slot, &word_b);
        ASSERT_EQ(scale, 1.0) << slot;
        ASSERT_EQ(rotation, (Doubles{1, 0, 0, 0, 1, 0, 0, 0, 1})) << slot;
        ASSERT_EQ(vector, (Doubles{0, 0, 0})) << slot;
        ASSERT_EQ(flag, 0) << slot;
        ASSERT_EQ(word_b, 0) << slot;
    }
    const Frame live = frame_of(50);
    EXPECT_EQ(live.rotation, (Doubles{0, -1, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(live.point, (Doubles{4, 5, 6}));
    EXPECT_EQ(live.scale, 2.5);
}

TEST(ViewBaseFrames, AppliedFrameSetsTheViewAndIsShownWhileTheFlagIsOne) {
    std::int32_t slot = 3;
    view_slots_reset_all();
    const double block_b[6] = {2.0, 4.0, 0.0, 6.0, 0.0, 8.0};
    view_set_block_b(&slot, block_b);
    // A slightly skewed rotation comes back orthonormal; with the base rotation the identity the
    // translation is the point itself (R0 (w / f) - w / f vanishes).
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const double point[3] = {1.0, -2.0, 3.0};
    const double scale = 4.0;
    view_frame_apply(&slot, rotation, point, &scale);
    Doubles view_rotation(9), translation(3);
    view_get_rotation(&slot, view_rotation.data());
    view_get_translation(&slot, translation.data());
    for (std::int32_t k = 0; k < 9; ++k) EXPECT_NEAR(view_rotation[k], rotation[k], 1e-15) << k;
    EXPECT_EQ(translation, (Doubles{1, -2, 3}));

    live_view(slot);  // the live view moves on; the saved frame shows only under the flag
    EXPECT_EQ(frame_of(slot).scale, 2.5);
    const std::int32_t one = 1;
    view_frame_flag_set(&slot, &one);
    const Frame saved = frame_of(slot);
    EXPECT_EQ(saved.rotation, Doubles(rotation, rotation + 9));
    EXPECT_EQ(saved.point, (Doubles{1, -2, 3}));
    EXPECT_EQ(saved.scale, 4.0);

    std::int32_t mode = 0, zero = 0;
    view_frame_flag_set(&zero, &one);
    view_frame_mode_get(&mode);
    EXPECT_EQ(mode, 1);
    view_frame_mode_clear();
    view_frame_mode_get(&mode);
    EXPECT_EQ(mode, 0);
}

TEST(ViewBaseFrames, ZoomMovesTheVectorTowardsTheCentreAndKeepsToTheLimits) {
    const double upper = view_scale_upper_limit();
    struct Case {
        double base_scale, factor;
        double scale;  // expected
    };
    const Case cases[] = {
        {1.5, 2.0, 3.0},            // no limit reached: c + 2 (V - c)
        {1.0, 0.5, 0.5},            // zooming out moves the vector half way to the centre
        {upper / 4.0, 8.0, upper},  // clamped to the upper limit before the vector is made
        {1.0, 1.0e-12, 1.0e-8},     // and to the lower limit
    };
    const double vector[3] = {10.0, -4.0, 2.0}, centre[3] = {1.0, 2.0, 3.0};
    for (const Case& c : cases) {
        double scale = 0.0, out[3];
        view_zoom_about(&c.base_scale, vector, centre, &c.factor, &scale, out);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.factor;
        const double a = c.scale / c.base_scale;
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(out[k], centre[k] + a * (vector[k] - centre[k])) << c.factor << k;
    }
}

TEST(ViewBaseFrames, RefitZoomsByTheDisplayScaleAboutTheExtentCentre) {
    // The display's least forms: reference point and extent box at the origin, display scale 1,
    // so the refit keeps the scale and the vector.
    std::int32_t slot = 9;
    view_slots_reset_all();
    const double scale = 3.0, vector[3] = {1.0, 2.0, 3.0};
    view_base_scale_set(&slot, &scale);
    view_base_vector_set(&slot, vector);
    view_base_refit(&slot);
    Doubles rotation(9), out(3);
    double out_scale = 0.0;
    view_base_get(&slot, rotation.data(), out.data(), &out_scale);
    EXPECT_EQ(out_scale, 3.0);
    EXPECT_EQ(out, (Doubles{1, 2, 3}));
}

}  // namespace

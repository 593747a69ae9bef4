// The view module's display services: the hold on display updates, the working matrix of a
// parallel and of a perspective slot, the 2D box of an entity without extent, and the closing of
// every slot bound to a key.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

using Doubles = std::vector<double>;

TEST(ViewModule, HeldUpdateIsMarkedPendingAndRunsOnceAtTheRelease) {
    display_update_hold();
    display_update_request();
    EXPECT_EQ(display_update_pending_get(), 1);
    display_update_request_b();  // still held: still only pending
    EXPECT_EQ(display_update_pending_get(), 1);
    display_update_release();
    EXPECT_EQ(display_update_pending_get(), 0);
    display_update_flush();  // nothing pending: nothing to do
    EXPECT_EQ(display_update_pending_get(), 0);

    display_update_mark_pending();
    display_update_flush();
    EXPECT_EQ(display_update_pending_get(), 0);
    display_update_hold_b();
    display_update_release_b();  // nothing pending: the release asks for nothing
    EXPECT_EQ(display_update_pending_get(), 0);
}

// A slot whose matrix has rotation rows (1 2 3), (5 6 7), (9 10 11), translation (4, 8, 12) and
// row four as given.
std::int32_t slot_with_matrix(std::int32_t slot, const double (&row4)[3], std::int32_t full) {
    const double rotation[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11}, translation[3] = {4, 8, 12};
    view_set_rotation(&slot, rotation);
    view_set_translation(&slot, translation);
    view_set_row4(&slot, row4);
    view_set_full_matrix_flag(&slot, &full);
    return slot;
}

TEST(ViewModule, WorkingMatrixOfAParallelSlotHasNoTranslation) {
    const std::int32_t slot = slot_with_matrix(7, {0, 0, 0}, 0);
    ASSERT_EQ(view_working_matrix_set(&slot), 0);
    Doubles working(16);
    view_working_matrix_get(working.data());
    EXPECT_EQ(working, (Doubles{1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1}));
}

TEST(ViewModule, WorkingMatrixOfAPerspectiveSlotMovesTheTranslationInFront) {
    // With the translation matrix T (identity but for -4, -8, -12 in its last column) the working
    // matrix is T M by rows: the rotation rows less the translation times row four.
    const std::int32_t slot = slot_with_matrix(8, {0, 0, 0.5}, 1);
    Doubles matrix(16);
    view_get_matrix(&slot, matrix.data());
    ASSERT_EQ(view_working_matrix_set(&slot), 0);
    Doubles working(16);
    view_working_matrix_get(working.data());
    const double t[3] = {-4, -8, -12};
    for (std::int32_t row = 0; row < 3; ++row)
        for (std::int32_t col = 0; col < 4; ++col)
            EXPECT_EQ(working[4 * row + col], matrix[4 * row + col] + t[row] * matrix[12 + col])
                << row << col;
    for (std::int32_t col = 0; col < 4; ++col) EXPECT_EQ(working[12 + col], matrix[12 + col]);
}

TEST(ViewModule, BoxOfAnEntityWithoutExtentLeavesTheOutputAlone) {
    const std::int32_t flag = 0, entity_class = 2, subtype = 0;
    const std::uint32_t tag = 5;
    double out[4] = {9, 9, 9, 9};
    std::int32_t status_word = -1;
    EXPECT_EQ(entity_view_box_2d(&flag, &tag, &entity_class, &subtype, out, &status_word), 0);
    EXPECT_EQ(status_word, 0);
    EXPECT_EQ(Doubles(out, out + 4), (Doubles{9, 9, 9, 9}));
}

TEST(ViewModule, CloseByBindingClosesEverySlotBoundToTheKey) {
    for (std::int32_t slot : {2, 9, 40}) view_binding_word_set(slot, 77);
    view_binding_word_set(3, 78);
    const std::int32_t key = 77;
    EXPECT_EQ(views_close_by_binding(&key), 0);
    for (std::int32_t slot : {2, 9, 40}) EXPECT_EQ(view_binding_word_get(slot), 0) << slot;
    EXPECT_EQ(view_binding_word_get(3), 78);
}

}  // namespace

// The view module's display services: the hold on display updates, the working matrix of a
// parallel and of a perspective slot, the 2D box of an entity without extent, the closing of
// every slot bound to a key, the redisplay of a bound entity's entities and its frame record, the
// current view's box, the guarded display of an entity and the making of a view entity.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "access/accessors.h"
#include "app/app.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/render_batch.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/paged.h"
#include "testsupport/raised.h"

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

// The update run's view step and the current view's matrix and origin reach the view module and
// the slot table: each with what the stand-in answered and what the module answers now.
TEST(ViewModule, UpdateStepAndCurrentViewOriginReadTheViewTable) {
    struct Case {
        const char* call;
        double stand_in, now;
        double value;
    };
    std::vector<Case> cases;
    display_update_mark_pending();
    view_table_update_step();  // not held: the pending update runs
    cases.push_back(
        {"pending after view_table_update_step", 1, 0, 1.0 * display_update_pending_get()});
    display_update_hold();
    view_table_update_step();  // held: it stays pending
    cases.push_back(
        {"pending after a held view_table_update_step", 0, 1, 1.0 * display_update_pending_get()});
    display_update_release();

    double matrix[9], origin[3];
    current_view_origin_get(matrix, origin);  // slot 1, current from the start, never loaded
    cases.push_back({"current_view_origin_get matrix[0], slot 1 not loaded", 1, 0, matrix[0]});
    std::int32_t slot = 3;
    const double rotation[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}, triple[3] = {5, 6, 7};
    view_set_rotation(&slot, rotation);
    view_set_triple(&slot, triple);
    view_set_current(&slot);
    current_view_origin_get(matrix, origin);
    cases.push_back({"current_view_origin_get matrix[0]", 1, 0, matrix[0]});
    cases.push_back({"current_view_origin_get matrix[1]", 0, 1, matrix[1]});
    cases.push_back({"current_view_origin_get matrix[3]", 0, -1, matrix[3]});
    cases.push_back({"current_view_origin_get origin[0]", 0, 5, origin[0]});
    cases.push_back({"current_view_origin_get origin[2]", 0, 7, origin[2]});
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.now) << c.call << " (the stand-in gave " << c.stand_in << ")";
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
    const std::int32_t flag = 0, entity_class = CLASS_VIEW.value, subtype = 0;  // a view: no extent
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

entity_tag new_entity() {
    static const entitydb_test::Model model = entitydb_test::model_current("views");
    return entitydb_test::make(model, 12, 0);
}

TEST(ViewModule, RedisplayOfAnUnboundEntityChangesNothingAndABoundOneKeepsTheCurrentView) {
    const entity_tag entity = new_entity();
    const std::int32_t current = 3;
    view_set_current(&current);
    bound_entity_redisplay(entity);  // bound to no slot
    std::int32_t slot = 0;
    view_get_current(&slot);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(bound_entity_display_level_get(), 0);
    EXPECT_EQ(bound_frame_valid_get(), 0);

    // Bound to slot 5: the redisplay runs in slot 5 and gives the current view back.
    view_binding_word_set(5, static_cast<std::int32_t>(entity));
    bound_entity_redisplay(entity);
    view_get_current(&slot);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(bound_entity_display_level_get(), 0);
}

TEST(ViewModule, RenderListReadsTheUnitAndPassesAnErrorOn) {
    // A unit with a count word and two tags is read through into the render batch, which
    // refuses tags that are no kernel bodies when it is prepared: the refusal reaches the caller
    // and the batch is left clear. A closed unit is refused (880007) and the error reaches the
    // caller.
    new_entity();  // the heap and the model
    const std::int32_t no_words = 0, one = 1;
    std::int32_t unit = 0;
    paged_file_open("RLIST", &no_words, &no_words, &unit);
    for (std::int32_t word : {2, 41, 42}) paged_file_write_words(&unit, &one, &word);
    EXPECT_EQ(testsupport::raised([&] { bound_entity_render_list(unit, 0, 0, 0, 0); }), 65);
    std::int32_t bodies = -1, transforms = -1, count = -1;
    render_batch_lists_get(&bodies, &transforms, &count);
    EXPECT_EQ(count, 0);
    paged_file_close(&unit);
    EXPECT_EQ(testsupport::raised([&] { bound_entity_render_list(unit, 0, 0, 0, 1); }),
              PAGED_NOT_OPEN);
}

TEST(ViewModule, FrameUpdateOfAnEntityWithoutABoxLeavesTheRecordAlone) {
    const entity_tag entity = new_entity();
    Doubles before(BOUND_FRAME_DOUBLES), after(BOUND_FRAME_DOUBLES);
    bound_frame_copy(before.data());
    Doubles record(BOUND_FRAME_DOUBLES, 7.0);
    EXPECT_EQ(bound_frame_compute(entity, record.data()), 0);
    EXPECT_EQ(record, Doubles(BOUND_FRAME_DOUBLES, 7.0));
    bound_frame_update(1, entity);
    EXPECT_EQ(bound_frame_valid_get(), 0);
    bound_frame_copy(after.data());
    EXPECT_EQ(after, before);
}

TEST(ViewModule, CurrentViewBoxFromTheStoredBoxOrTheDrawingRecord) {
    display_pipeline_state().length_factor = 2.0;
    Doubles box(6);
    // The drawing record of a unit box on a sheet of first size 1: half sizes L * 1 / (1 * 1), z
    // as y.
    const double unit_box[6] = {-0.5, 0.5, -0.5, 0.5, 0.0, 1.0};
    drawing_box_set(unit_box);
    EXPECT_EQ(current_view_box(box.data()), 0);
    EXPECT_EQ(box, (Doubles{-2, 2, -2, 2, -2, 2}));
    const double stored[6] = {1, 2, 3, 4, 5, 6};
    current_view_box_set(2, stored);  // not the stored-box mode
    EXPECT_EQ(current_view_box(box.data()), 0);
    EXPECT_EQ(box, (Doubles{-2, 2, -2, 2, -2, 2}));
    current_view_box_set(1, stored);
    EXPECT_EQ(current_view_box(box.data()), 0);
    EXPECT_EQ(box, (Doubles{2, 4, 6, 8, 10, 12}));
    const double no_box[6] = {};
    drawing_box_set(no_box);
}

TEST(ViewModule, GuardedDisplayOfAnEntityAnswersStatusZero) {
    const entity_tag entity = new_entity();
    const std::int32_t kind = 1, mode = 0;
    std::int32_t status = -1;
    display_entity_guarded(entity, &kind, 0, &mode, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(display_pipeline_state().last_interrupted, 0);
}

TEST(ViewModule, ViewEntityIsMadeNamedAndActivated) {
    new_entity();  // the model
    struct Case {
        std::string name;
    };
    // A name longer than a counted text holds is cut for its list's name, not overrun.
    for (const Case& c : {Case{"PLAN"}, Case{std::string(200, 'N')}}) {
        const auto length = static_cast<std::int32_t>(c.name.size());
        const std::int32_t a = 1, d = 2;
        const double b[3] = {1, 2, 3}, values_c[3] = {4, 5, 6};
        entity_tag view = 0;
        ASSERT_EQ(view_entity_create(&length, c.name.data(), &a, b, values_c, &d, &view), 0);
        ASSERT_NE(view, 0u);
        EXPECT_EQ(entity_class_code(&view), 60);
        if (length > 100) continue;
        char name[140] = {};
        std::int32_t name_length = 0, found = 0;
        entity_name_get(view, name, &name_length, &found);
        EXPECT_EQ(std::string(name, static_cast<std::size_t>(name_length)), c.name);
    }
    const std::int32_t current = 4;
    view_set_current(&current);
    entity_tag view = 0;
    std::int32_t slot = 0;
    EXPECT_EQ(view_entity_activate(&view, &slot), 0);
    EXPECT_EQ(slot, 4);

    display_flag_set(1);
    EXPECT_EQ(view_display_flag_get(), 1);
}

}  // namespace

// View slot helpers on real view entities: a slot loaded from its entity and copied, the display
// pair and kind of the bound entity, the eye of a view and the counts over the shown views.
#include "app/view_slot_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "services/shared/view_service.h"

namespace {

constexpr double FRONT[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};

// A view entity of the model keeping a frame, translation, scale, fourth row, window, triple,
// factor and mode.
entity_tag stored_view(const entitydb_test::Model& model, const double row4[3]) {
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    entity_frame_reals_put(&view, FRONT);
    const double translation[3] = {1, 2, 3}, scale = 2.5, window[4] = {-4, 4, -3, 3};
    const double triple[3] = {7, 8, 9}, factor = 0.75;
    const std::int32_t mode = 3;
    first_row_reals_write(view, access_keys::VIEW_STORED_TRANSLATION, translation);
    first_row_reals_write(view, access_keys::VIEW_STORED_SCALE, &scale);
    first_row_reals_write(view, access_keys::VIEW_STORED_ROW4, row4);
    first_row_reals_write(view, access_keys::VIEW_STORED_WINDOW, window);
    first_row_reals_write(view, access_keys::VIEW_STORED_TRIPLE, triple);
    first_row_reals_write(view, access_keys::VIEW_STORED_FACTOR, &factor);
    first_row_ints_write(view, access_keys::VIEW_STORED_MODE, &mode);
    return view;
}

struct slot_fields {
    std::array<double, 9> rotation;
    std::array<double, 3> translation, row4, triple;
    std::array<double, 4> window, viewport;
    double scale, factor, parameter_a;
    std::int32_t flag, mode, word_a;
    bool operator==(const slot_fields&) const = default;
};
slot_fields fields_of(std::int32_t slot) {
    slot_fields f{};
    view_get_rotation(&slot, f.rotation.data());
    view_get_translation(&slot, f.translation.data());
    view_get_row4(&slot, f.row4.data());
    view_get_triple(&slot, f.triple.data());
    view_get_window(&slot, f.window.data());
    view_get_viewport(&slot, f.viewport.data());
    view_get_scale(&slot, &f.scale);
    view_get_factor(&slot, &f.factor);
    view_get_mode_param_a(&slot, &f.parameter_a);
    view_get_full_matrix_flag(&slot, &f.flag);
    view_get_mode(&slot, &f.mode);
    view_get_word_a(&slot, &f.word_a);
    return f;
}

class ViewSlotHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view_slot_helpers");
        set_current_second(model.id);
    }
    entitydb_test::Model model;
};

// A slot takes the entity's view (a fourth row shorter than the tolerance gives the plain flag,
// a longer one the perspective flag) and its display pair goes to the entity bound to the slot;
// a copy into another slot gives the same fields.
TEST_F(ViewSlotHelpers, ASlotLoadsFromItsEntityAndCopiesWhole) {
    const double short_row[3] = {0, 0, 1e-12}, long_row[3] = {0, 0, 0.5};
    for (const double* row4 : {short_row, long_row}) {
        const entity_tag view = stored_view(model, row4);
        const std::int32_t six = 6, zero = 0;
        pair_make(&view, &zero, &six);
        const entity_tag bound = entitydb_test::make(model, CLASS_VIEW.value);
        const std::int32_t slot = 3, copy = 6;
        view_binding_word_set(slot, static_cast<std::int32_t>(bound));
        view_slot_load_from_entity_ref(&view, &slot);
        const slot_fields f = fields_of(slot);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(f.rotation[k], FRONT[k]) << k;
        EXPECT_EQ(f.translation, (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(f.scale, 2.5);
        EXPECT_EQ(f.window, (std::array<double, 4>{-4, 4, -3, 3}));
        EXPECT_EQ(f.triple, (std::array<double, 3>{7, 8, 9}));
        EXPECT_EQ(f.factor, 0.75);
        EXPECT_EQ(f.mode, 3);
        EXPECT_EQ(f.flag, row4 == short_row ? 0 : 1);
        std::int32_t second = -1, first = -1;
        entity_int_pair_get(&bound, &second, &first);
        EXPECT_EQ(first, 6);
        EXPECT_EQ(second, 0);

        view_binding_word_set(
            copy, static_cast<std::int32_t>(entitydb_test::make(model, CLASS_VIEW.value)));
        view_slot_copy(slot, copy);
        EXPECT_EQ(fields_of(copy), f);
        EXPECT_EQ(view_binding_value_get(copy), 6);
    }
}

// Without word a the target keeps its own word-a parameter; with it the parameter is copied.
TEST_F(ViewSlotHelpers, TheWordParametersFollowOnlyTheirWords) {
    const std::int32_t source = 2, target = 4, none = 0, set = 1;
    const double source_parameter = 1.5, target_parameter = 5.0;
    view_set_mode_param_a(&source, &source_parameter);
    view_set_mode_param_a(&target, &target_parameter);
    view_set_word_a(&source, &none);
    view_slot_copy_ref(&source, &target);
    double parameter = 0.0;
    view_get_mode_param_a(&target, &parameter);
    EXPECT_EQ(parameter, 5.0);
    view_set_word_a(&source, &set);
    view_slot_copy(source, target);
    view_get_mode_param_a(&target, &parameter);
    EXPECT_EQ(parameter, 1.5);
}

// Kinds written to the bound entity read back as the pair's kind: 6 for (6, 0), 4 for a second
// of 2, 1 otherwise; a slot outside the table is refused.
TEST_F(ViewSlotHelpers, BindingValuesByKind) {
    const std::int32_t slot = 8;
    const entity_tag bound = entitydb_test::make(model, CLASS_VIEW.value);
    view_binding_word_set(slot, static_cast<std::int32_t>(bound));
    struct kind_case {
        std::int32_t kind, first, second, read;
    };
    const kind_case cases[] = {{1, 4, 0, 1}, {2, 4, 2, 4}, {5, 4, 2, 4},
                               {6, 6, 0, 6}, {9, 4, 0, 1}, {4, 4, 2, 4}};
    for (const kind_case& c : cases) {
        view_binding_value_set_ref(&slot, &c.kind);
        std::int32_t second = -1, first = -1;
        view_binding_pair_get_ref(&slot, &second, &first);
        EXPECT_EQ(first, c.first) << c.kind;
        EXPECT_EQ(second, c.second) << c.kind;
        EXPECT_EQ(view_binding_value_get_ref(&slot), c.read) << c.kind;
    }
    std::int32_t errors = 0, warnings = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    const std::int32_t before = warnings;
    EXPECT_EQ(view_binding_value_get(0), 0);
    view_binding_value_set(51, 6);
    view_slot_copy(3, 51);
    error_counts(&warnings, &errors, &generic);
    EXPECT_EQ(warnings - before, 3);
}

// The eye is the model point the view's translation takes to its origin.
TEST_F(ViewSlotHelpers, TheEyeIsTheViewsOriginInTheModel) {
    const double row4[3] = {};
    const entity_tag view = stored_view(model, row4);
    double eye[3];
    view_entity_eye_get_ref(&view, eye);
    // R eye + t = 0 for R the front rotation and t (1, 2, 3).
    EXPECT_EQ(eye[0], -1.0);
    EXPECT_EQ(eye[1], 3.0);
    EXPECT_EQ(eye[2], -2.0);
}

// Every shown view of second 1 and level 2 gives j = -1; l counts them too.
TEST_F(ViewSlotHelpers, KindsCountReportsACountOfAllAsMinusOne) {
    view_slot_count_set(VIEW_SLOT_COUNT);
    const std::int32_t no_device = 0, kept = SLOT_KEPT, settled = SLOT_SETTLED;
    for (std::int32_t slot : {2, 5}) {
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
        const std::int32_t second = 1, first = 4;
        pair_make(&view, &second, &first);
        display_attrs_set({view, 1, 1, 2});
        view_slot_bind_member(&slot, &view, &no_device);
        view_slot_state_set(&slot, &kept);
        view_slot_state_set(&slot, &settled);
    }
    std::int32_t j = 0, k = 0, l = 0;
    EXPECT_EQ(view_kinds_count(&j, &k, &l), 1);
    EXPECT_EQ(j, -1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(l, -1);
}

// The slot takes the entity's extra data (zeros from an entity without) and shows in the entity's
// display state, which the entity bound to the slot takes; a copy carries the extra data along.
TEST_F(ViewSlotHelpers, ExtraDataAndTheDisplayStateFollowTheLoadAndTheCopy) {
    const double row4[3] = {};
    const entity_tag view = stored_view(model, row4);
    const double extra[VIEW_SLOT_EXTRA_LENGTH] = {1.5, -2, 3, 0.25};
    view_entity_extra_set(view, extra);
    display_attrs_set({view, 2, 1, 5});
    const entity_tag bound = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t slot = 7, copy = 9;
    view_binding_word_set(slot, static_cast<std::int32_t>(bound));
    view_slot_load_from_entity(view, slot);
    std::array<double, VIEW_SLOT_EXTRA_LENGTH> got{};
    view_slot_extra_get(slot, got.data());
    EXPECT_EQ(got, (std::array<double, VIEW_SLOT_EXTRA_LENGTH>{1.5, -2, 3, 0.25}));
    std::array<std::int32_t, 3> state{};
    display_attrs_get({bound, &state[0], &state[1], &state[2]});
    EXPECT_EQ(state, (std::array<std::int32_t, 3>{2, 1, 5}));
    view_slot_copy(slot, copy);
    view_slot_extra_get(copy, got.data());
    EXPECT_EQ(got, (std::array<double, VIEW_SLOT_EXTRA_LENGTH>{1.5, -2, 3, 0.25}));

    view_slot_load_from_entity(stored_view(model, row4), copy);
    view_slot_extra_get(copy, got.data());
    EXPECT_EQ(got, (std::array<double, VIEW_SLOT_EXTRA_LENGTH>{}));
}

// A full update (mode 1, or mode 0 with kind 4) reports a state change before a pair change, any
// other only a pair change; every call stores the new pair, word and state.
TEST_F(ViewSlotHelpers, DisplayUpdatesReportTheirChange) {
    struct update_case {
        std::int32_t kind, mode, word, a, b, level, change;
    };
    // Stored before each call: pair (first 4, second 0), word 7, state (1, 1, 1).
    const update_case cases[] = {
        {4, 0, 7, 1, 1, 1, 0},  // full, nothing changed
        {4, 0, 7, 1, 1, 2, 1},  // full, the level
        {4, 0, 7, 1, 2, 1, 1},  // full, state b at level 1
        {4, 0, 8, 2, 1, 1, 1},  // full, state and word: the state wins
        {4, 1, 7, 1, 1, 1, 2},  // full, the mode
        {4, 0, 9, 1, 1, 1, 2},  // full, the word
        {6, 0, 7, 1, 1, 3, 2},  // not full: the kind, the state kept for the refresh
        {6, 2, 7, 1, 1, 1, 2},  // not full: kind and mode
        {6, 0, 7, 1, 1, 1, 2},  // not full: the kind alone
    };
    for (const update_case& c : cases) {
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
        const std::int32_t first = 4, second = 0, word = 7;
        pair_make(&view, &second, &first);
        first_row_ints_write(view, access_keys::VIEW_DISPLAY_UPDATE_WORD, &word);
        display_attrs_set({view, 1, 1, 1});
        std::int32_t change = -1;
        view_entity_display_update_ref(&view, nullptr, &c.kind, &c.mode, &c.word, &c.a, &c.b,
                                       &c.level, &change);
        EXPECT_EQ(change, c.change) << c.kind << " " << c.mode << " " << c.word << " " << c.level;
        std::int32_t read_second = -1, read_first = -1;
        entity_int_pair_get(&view, &read_second, &read_first);
        EXPECT_EQ(read_first, c.kind);
        EXPECT_EQ(read_second, c.mode);
        std::array<std::int32_t, 3> state{};
        display_attrs_get({view, &state[0], &state[1], &state[2]});
        EXPECT_EQ(state, (std::array<std::int32_t, 3>{c.a, c.b, c.level}));
        std::int32_t change_again = -1;
        view_entity_display_update(view, 0, c.kind, c.mode, c.word, c.a, c.b, c.level,
                                   &change_again);
        EXPECT_EQ(change_again, 0) << "the word was stored as well";
    }
}

// A state change outside a full update refreshes every slot that shows the entity; a full update
// or an unchanged state refreshes none.
TEST_F(ViewSlotHelpers, AStateChangeOutsideAFullUpdateRefreshesTheSlotsShowingTheView) {
    view_slot_count_set(VIEW_SLOT_COUNT);
    graphics_enabled_set(1);
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t slot = 4, no_device = 0, kept = SLOT_KEPT, settled = SLOT_SETTLED;
    view_slot_bind_member(&slot, &view, &no_device);
    view_slot_state_set(&slot, &kept);
    view_slot_state_set(&slot, &settled);
    struct refresh_case {
        std::int32_t kind, mode, level;
        bool refreshed;
    };
    const refresh_case cases[] = {
        {6, 0, 3, true}, {6, 0, 3, false}, {4, 0, 5, false}, {6, 2, 2, true}};
    for (const refresh_case& c : cases) {
        const std::int32_t before = view_change_count(slot);
        std::int32_t change = -1;
        view_entity_display_update(view, 0, c.kind, c.mode, 0, 1, 1, c.level, &change);
        EXPECT_EQ(view_change_count(slot) != before, c.refreshed)
            << c.kind << " " << c.mode << " " << c.level;
    }
}

}  // namespace

// View slot records on real view entities: a standard view keeps its orientation, a locked slot
// keeps a valid stored translation and window, and a saved slot loads back the same.
#include "graphics/display/view_slot_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/later_services.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

constexpr double FRONT[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
constexpr double TURNED[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};

template <std::size_t N>
std::array<double, N> stored(entity_tag view, attribute_key key) {
    std::array<double, N> out{};
    const std::int32_t row = 1, position = 1, count = static_cast<std::int32_t>(N);
    attr_get_doubles(&view, &key, &row, &position, &count, out.data());
    return out;
}

// A slot with a turned rotation, its own translation, scale, window, triple, factor and mode.
void slot_set_up(std::int32_t slot) {
    const double translation[3] = {9, 8, 7}, scale = 3.0, window[4] = {-6, 6, -5, 5};
    const double triple[3] = {1, 2, 3}, factor = 0.5, row4[3] = {};
    const std::int32_t mode = 2, plain = 0;
    view_set_rotation(&slot, TURNED);
    view_set_translation(&slot, translation);
    view_set_scale(&slot, &scale);
    view_set_window(&slot, window);
    view_set_triple(&slot, triple);
    view_set_factor(&slot, &factor);
    view_set_mode(&slot, &mode);
    view_set_row4(&slot, row4);
    view_set_full_matrix_flag(&slot, &plain);
}

class ViewSlotRecords : public ::testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view_slot_records");
        set_current_second(model.id);
    }
    void TearDown() override { view_slot_lock_set(SLOT, 0); }
    entity_tag view_with(std::int32_t subtype, const double window[4]) {
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value, subtype);
        entity_frame_reals_put(&view, FRONT);
        const double translation[3] = {1, 2, 3};
        view_entity_translation_put(&view, translation);
        view_entity_window_put(&view, window);
        return view;
    }
    static constexpr std::int32_t SLOT = 3;
    entitydb_test::Model model;
};

// A standard view keeps its orientation; any other view takes the slot's rotation.
TEST_F(ViewSlotRecords, StandardViewsKeepTheirOrientation) {
    slot_set_up(SLOT);
    const double window[4] = {-4, 4, -3, 3};
    const entity_tag standard = view_with(STANDARD_VIEW_SUBTYPE, window);
    const entity_tag other = view_with(0, window);
    view_slot_save_to_entity(&SLOT, &standard);
    view_slot_save_to_entity(&SLOT, &other);
    const auto kept = stored<9>(standard, access_keys::FRAME);
    const auto taken = stored<9>(other, access_keys::FRAME);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(kept[k], FRONT[k]) << k;
        EXPECT_EQ(taken[k], TURNED[k]) << k;
    }
    EXPECT_EQ(stored<1>(standard, access_keys::VIEW_STORED_SCALE)[0], 3.0);
}

// Locked over a valid stored window, neither translation nor window changes; over a degenerate
// one, or unlocked, both are written.
TEST_F(ViewSlotRecords, TheLockKeepsAValidStoredTranslationAndWindow) {
    slot_set_up(SLOT);
    struct lock_case {
        std::int32_t locked;
        std::array<double, 4> stored_window;
        bool written;
    };
    const lock_case cases[] = {
        {1, {-4, 4, -3, 3}, false},
        {1, {0, 0, 1, 1}, true},
        {0, {-4, 4, -3, 3}, true},
    };
    for (const lock_case& c : cases) {
        const entity_tag view = view_with(0, c.stored_window.data());
        view_slot_lock_set(SLOT, c.locked);
        view_slot_save_to_entity(&SLOT, &view);
        const auto translation = stored<3>(view, access_keys::VIEW_STORED_TRANSLATION);
        const auto window = stored<4>(view, access_keys::VIEW_STORED_WINDOW);
        EXPECT_EQ(translation,
                  (c.written ? std::array<double, 3>{9, 8, 7} : std::array<double, 3>{1, 2, 3}))
            << c.locked << " " << c.stored_window[0];
        EXPECT_EQ(window, (c.written ? std::array<double, 4>{-6, 6, -5, 5} : c.stored_window))
            << c.locked;
        EXPECT_EQ(stored<1>(view, access_keys::VIEW_STORED_SCALE)[0], 3.0);
    }
}

// Saved into a view entity and loaded into another slot, the slot's view comes back whole.
TEST_F(ViewSlotRecords, ASavedSlotLoadsBackTheSame) {
    slot_set_up(SLOT);
    const std::int32_t word = 1, other = 7;
    const double parameter = 0.25;
    view_set_word_a(&SLOT, &word);
    view_set_mode_param_a(&SLOT, &parameter);
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    view_slot_save_to_entity(&SLOT, &view);
    view_slot_load_from_entity(view, other);
    double rotation[9], translation[3], window[4], triple[3], scale = 0, factor = 0, param = 0;
    std::int32_t mode = 0, loaded_word = 0;
    view_get_rotation(&other, rotation);
    view_get_translation(&other, translation);
    view_get_window(&other, window);
    view_get_triple(&other, triple);
    view_get_scale(&other, &scale);
    view_get_factor(&other, &factor);
    view_get_mode(&other, &mode);
    view_get_word_a(&other, &loaded_word);
    view_get_mode_param_a(&other, &param);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rotation[k], TURNED[k]) << k;
    EXPECT_EQ((std::array<double, 3>{translation[0], translation[1], translation[2]}),
              (std::array<double, 3>{9, 8, 7}));
    EXPECT_EQ((std::array<double, 4>{window[0], window[1], window[2], window[3]}),
              (std::array<double, 4>{-6, 6, -5, 5}));
    EXPECT_EQ(triple[2], 3.0);
    EXPECT_EQ(scale, 3.0);
    EXPECT_EQ(factor, 0.5);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(loaded_word, 1);
    EXPECT_EQ(param, 0.25);
}

// The display word goes to the entity bound to the slot; a slot without one changes nothing.
TEST_F(ViewSlotRecords, DisplayAttributesGoToTheBoundEntity) {
    const entity_tag bound = entitydb_test::make(model, CLASS_VIEW.value);
    view_binding_word_set(SLOT, static_cast<std::int32_t>(bound));
    const std::int32_t a = 2, b = 1, level = 3, unbound = 9;
    std::int32_t status = -1;
    view_display_attrs_set(&SLOT, &a, &b, &level, &status);
    EXPECT_EQ(status, 0);
    std::int32_t read_a = 0, read_b = 0, read_level = 0;
    display_attrs_get({bound, &read_a, &read_b, &read_level});
    EXPECT_EQ(read_a, 2);
    EXPECT_EQ(read_b, 1);
    EXPECT_EQ(read_level, 3);
    status = -1;
    view_display_attrs_set(&unbound, &a, &b, &level, &status);
    EXPECT_EQ(status, 0);
}

// The new member takes the old one's placement in the active view object's member list; a slot
// that is not open, or an old member not in the list, changes nothing.
TEST_F(ViewSlotRecords, AReplacedMemberKeepsItsPlacement) {
    const entity_tag sheet = entitydb_test::make(model, CLASS_PLACED_MODEL.value);
    const entity_tag first = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag old_member = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag new_member = entitydb_test::make(model, CLASS_VIEW.value);
    const double first_place[3] = {1, 1, 0}, old_place[3] = {4, 5, 6};
    entity_row_add_reals(&sheet, &first, first_place);
    entity_row_add_reals(&sheet, &old_member, old_place);
    view_slot_count_set(VIEW_SLOT_COUNT);
    active_view_set(SLOT, sheet);
    const auto old_value = static_cast<std::int32_t>(old_member);
    const auto new_value = static_cast<std::int32_t>(new_member);
    std::int32_t row = 0;

    view_slot_open_word_set(SLOT, 0);
    view_member_replace(&SLOT, &old_member, &new_member);
    entity_list_find(&sheet, &old_value, &row);
    EXPECT_EQ(row, 2) << "a closed slot changes nothing";

    view_slot_open_word_set(SLOT, 1);
    view_member_replace(&SLOT, &new_member, &first);  // not a member: nothing
    view_member_replace(&SLOT, &old_member, &new_member);
    entity_list_find(&sheet, &old_value, &row);
    EXPECT_EQ(row, 0);
    entity_list_find(&sheet, &new_value, &row);
    ASSERT_NE(row, 0);
    double placement[3];
    entity_reals_get_at(&sheet, &row, placement);
    EXPECT_EQ((std::array<double, 3>{placement[0], placement[1], placement[2]}),
              (std::array<double, 3>{4, 5, 6}));
    const auto first_value = static_cast<std::int32_t>(first);
    entity_list_find(&sheet, &first_value, &row);
    EXPECT_EQ(row, 1);
    view_slot_open_word_set(SLOT, 0);
}

}  // namespace

namespace {

std::array<std::int32_t, 3> display_state_of(entity_tag e) {
    std::array<std::int32_t, 3> s{};
    display_attrs_get({e, &s[0], &s[1], &s[2]});
    return s;
}

std::string label_of(std::int32_t slot) {
    char text[VIEW_LABEL_CAPACITY + 1];
    std::int32_t length = -1;
    view_label_build(&slot, &length, text);
    if (length == 0) return "";
    EXPECT_EQ(text[length], VIEW_LABEL_END);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

// A slot drawn at scale 1 stores the window its viewport mapping spans (about 0, or about its
// effective origin less its translation in mode 1); the binding entity's unit word and the display
// state of the slot's view go into the entity beside the view.
TEST_F(ViewSlotRecords, SavingWritesTheMappedWindowTheBindingWordAndTheDisplayState) {
    device_does_viewing_set(0);
    slot_set_up(SLOT);
    const double one = 1.0, off_centre[4] = {2, 8, 1, 3};
    view_set_scale(&SLOT, &one);
    view_set_window(&SLOT, off_centre);
    const entity_tag bound = entitydb_test::make(model, CLASS_VIEW.value);
    view_binding_word_set(SLOT, static_cast<std::int32_t>(bound));
    std::int32_t unit_word = 0;
    binding_unit_word_get(&bound, &unit_word);
    EXPECT_EQ(unit_word, BINDING_UNIT_WORD_DISPLAY) << "an entity without a unit word";
    const std::int32_t inches = 2;
    first_row_ints_write(bound, access_keys::VIEW_BINDING_ATTR, &inches);
    display_attrs_set({bound, 2, 2, 4});

    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    view_slot_save_to_entity(&SLOT, &view);
    EXPECT_EQ(stored<4>(view, access_keys::VIEW_STORED_WINDOW),
              (std::array<double, 4>{-3, 3, -1, 1}));
    binding_unit_word_get(&view, &unit_word);
    EXPECT_EQ(unit_word, inches);
    EXPECT_EQ(display_state_of(view), (std::array<std::int32_t, 3>{2, 2, 4}));

    const std::int32_t mode_one = 1;
    view_set_mode(&SLOT, &mode_one);
    view_slot_save_to_entity(&SLOT, &view);
    double origin[3], translation[3];
    view_origin_effective(&SLOT, origin);
    view_get_translation(&SLOT, translation);
    const double cx = origin[0] - translation[0], cy = origin[1] - translation[1];
    EXPECT_EQ(stored<4>(view, access_keys::VIEW_STORED_WINDOW),
              (std::array<double, 4>{cx - 3, cx + 3, cy - 1, cy + 1}));
}

// The label: the name up to the end character, the markers whose conditions hold in their order,
// the end character after the length; empty inside a layout.
TEST_F(ViewSlotRecords, LabelsCarryTheNameTheMarkersAndTheEndCharacter) {
    const std::int32_t other = SLOT + 1;
    EXPECT_EQ(label_of(SLOT), "") << "no view entity, no marker";
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t name_length = 10;
    entity_name_set_ref(&view, "Front$side", &name_length);
    view_binding_word_set(SLOT, static_cast<std::int32_t>(view));
    view_set_current(&other);
    EXPECT_EQ(label_of(SLOT), "Front (view)");
    view_set_current(&SLOT);
    view_display_switch_set(1);
    EXPECT_EQ(label_of(SLOT), "Front (view) (current) (shown)");
    view_binding_set(view, 1);
    EXPECT_EQ(label_of(SLOT), "Front (view) (current) (shown) (fixed)");
    view_display_switch_set(0);
    view_slot_in_layout_set(SLOT, 1);
    EXPECT_EQ(label_of(SLOT), "");
    view_slot_in_layout_set(SLOT, 0);
}

// The current slot's block is the display's live one (its groups with those the view always
// shows), any other slot's the stored one; both carry the two drawing bits.
TEST_F(ViewSlotRecords, TheCurrentSlotsBlockIsTheLiveOne) {
    const std::int32_t other = SLOT + 1;
    std::int32_t stored_block[VIEW_ATTR_BLOCK_WORDS] = {};
    stored_block[0] = 0x10;  // group 4
    view_set_attr_block(&SLOT, stored_block);
    view_set_attr_block(&other, stored_block);
    view_set_current(&SLOT);
    std::uint32_t shown[DISPLAY_GROUP_WORDS], live[DISPLAY_GROUP_WORDS];
    view_masks_get(shown, live);
    ASSERT_NE(live[7], 0u) << "the last group is always shown";

    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    view_get_attr_block_flagged(&SLOT, block);
    for (std::int32_t k = 0; k < DISPLAY_GROUP_WORDS; ++k)
        EXPECT_EQ(static_cast<std::uint32_t>(block[k]), live[k]) << k;
    EXPECT_EQ(block[8], 0x3) << "the two drawing bits";
    view_get_attr_block_flagged(&other, block);
    EXPECT_EQ(block[0], 0x10);
    EXPECT_EQ(block[7], 0);
    EXPECT_EQ(block[8], 0x3);
}

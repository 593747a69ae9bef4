// Entity display control on a class-62 sheet of the entity database with class-60 views, the
// update runs seen through a segment-0 node handler of the test's own (it records what each
// processed view carries and, when asked, places the view on its sheet as the display's node
// handler does): the display modes, the redisplay of views whose attributes changed, the members
// an update takes by its count, and a placement that fails inside a run and is rolled back.
#include "graphics/display/entity_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/failing_view_testing.h"
#include "app/nodes.h"
#include "app/view_links.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/session.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/sheet_items.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "testsupport/capture.h"
#include "access/entity_names.h"
#include "services/shared/display_setting.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

struct Processed {
    entity_tag entity;
    std::int32_t mode;  // the first word of its display payload; 0 without one
};
// A failure record as it stood after the placement that made it.
struct Failure {
    entity_tag handle;
    message_code code;
    std::int32_t flags;
    std::string message;
    std::int32_t stage;
};
struct Seen {
    std::vector<Processed> processed;
    std::vector<Failure> failures;
    std::vector<entity_tag> delivered;
    std::int32_t passes = 0;
    bool place = false;  // processing places the view on its sheet
};
Seen seen;

void pass_begin(void*) {
    ++seen.passes;
}
void process(void*, std::uint32_t entity, std::int32_t count, persistent_object* const* payloads) {
    Processed p{entity, 0};
    for (std::int32_t k = 0; k < count; ++k) {
        if (payloads[k] == nullptr || payloads[k] == node_payload_all()) continue;
        std::int32_t second = 0;
        node_payload_pair_get(payloads[k], &p.mode, &second);
        EXPECT_EQ(second, 1);
    }
    seen.processed.push_back(p);
    if (seen.place) {
        sheet_entity_update({entity, ENTITY_DISPLAY_DRAW});
        failure_record_row* rows = nullptr;
        std::uint8_t attention = 0;
        const std::int32_t count = failure_records_get(&rows, &attention);
        for (std::int32_t k = 0; k < count; ++k)
            if (rows[k].handle == entity)
                seen.failures.push_back({rows[k].handle, rows[k].code, rows[k].flags,
                                         rows[k].message,
                                         *static_cast<const std::int32_t*>(rows[k].payload)});
        mem_free(rows);
    }
    std::uint8_t has = 0;
    entity_has_node(entity, &has);
    if (has) entity_node_payloads_set(entity, 0, nullptr);
}
void merge(void*, std::uint32_t, std::int32_t, persistent_object* const*, persistent_object*,
           std::int32_t* kind, std::int32_t* count_out, persistent_object*** array_out) {
    *kind = 1;
    *count_out = 0;
    *array_out = nullptr;
}

class EntityDisplay : public testing::Test {
protected:
    entitydb_test::Model model;
    entity_tag sheet = 0;
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        init_module_600000_once();
        segment_handler_register(0, nullptr, nullptr, pass_begin, nullptr, nullptr, process,
                                 nullptr, nullptr, merge);
        failure_delivery_register(0, [](std::uint32_t handle, std::int32_t, message_code, void*) {
            seen.delivered.push_back(handle);
        });
        model = entitydb_test::model_current("entity display");
        set_current_second_raw(model.id);
        seen = Seen{};
        sheet = entitydb_test::make(model, CLASS_PLACED_MODEL.value);
        const double size[2] = {50.0, 100.0};
        first_row_reals_write(sheet, access_keys::SHEET_SIZE, size);
        // The sheet is the active view object: the services show views, graphics display on.
        display_services_mode_set(2);
        graphics_display_mode_store(1);
        active_view_set(1, sheet);
    }
    // A view on the sheet, flagged shown there, whose window lies inside (or left of) the sheet.
    entity_tag view(bool on_sheet = true, std::int32_t flag = 1) {
        const entity_tag v = entitydb_test::make(model, CLASS_VIEW.value);
        const double placement[3] = {on_sheet ? 20.0 : -200.0, 20.0, 0.0};
        entity_row_add_reals(&sheet, &v, placement);
        const double window[4] = {0, 10, 0, 10};
        first_row_reals_write(v, access_keys::VIEW_STORED_WINDOW, window);
        const auto value = static_cast<std::int32_t>(v);
        std::int32_t current = 0;
        entity_row_for_value_get(&sheet, &value, &current);
        entity_row_for_value_put(&sheet, &value, &flag);
        return v;
    }
    std::vector<entity_tag> processed_entities() const {
        std::vector<entity_tag> out;
        for (const Processed& p : seen.processed) out.push_back(p.entity);
        return out;
    }
};

TEST_F(EntityDisplay, ModeOneChangesNothingModeTwoErasesAndOtherModesAreRefused) {
    const entity_tag v = view();
    entity_display_attr_set(v, DISPLAY_ATTR_SHOWN, 1);
    std::vector<std::int32_t> before;
    for (std::int32_t k = 0; k < DISPLAY_VALUE_COUNT; ++k)
        before.push_back(entity_display_attr_get(v, k));
    const std::int32_t nodes_before = entity_attr_node_count(&v);
    entity_display(v, ENTITY_DISPLAY_NOTHING);
    for (std::int32_t k = 0; k < DISPLAY_VALUE_COUNT; ++k)
        EXPECT_EQ(entity_display_attr_get(v, k), before[k]) << k;
    EXPECT_EQ(entity_attr_node_count(&v), nodes_before);
    for (std::int32_t mode : {0, 3, 5})
        EXPECT_EQ(raised([&] { entity_display(v, mode); }), GENERIC_ERROR_CODE) << mode;
    EXPECT_EQ(entity_display_attr_get(v, DISPLAY_ATTR_SHOWN), 1);
    entity_display(v, ENTITY_DISPLAY_ERASE);
    EXPECT_EQ(entity_display_attr_get(v, DISPLAY_ATTR_SHOWN), 0);
}

TEST_F(EntityDisplay, OnlyViewsWhoseAttributesDifferFromTheDefaultsAreRedisplayed) {
    const entity_tag same = view(), coloured = view();
    // Views are shown unless erased, and drawn by the view side (attribute 1), which makes any
    // attribute count and not only attribute 2.
    display_attr_default_set(DISPLAY_ATTR_SHOWN, 1);
    display_attr_default_set(1, 1);
    entity_display_attrs_create(same);
    entity_display_attrs_create(coloured);
    const std::int32_t colour_index = 4;
    entity_display_attr_set(coloured, colour_index, display_attr_default_get(colour_index) + 1);
    const entity_tag list[2] = {same, coloured};
    display_attrs_changed_update(2, list);
    EXPECT_EQ(seen.passes, 1);
    ASSERT_EQ(seen.processed.size(), 1u);
    EXPECT_EQ(seen.processed[0].entity, coloured);
    EXPECT_EQ(seen.processed[0].mode, ENTITY_UPDATE_CHANGED);
    EXPECT_EQ(entity_display_attr_get(coloured, colour_index),
              display_attr_default_get(colour_index))
        << "the attributes are reset to the defaults";
}

TEST_F(EntityDisplay, AnUpdateTakesTheOwnersMembersByItsCount) {
    const entity_tag shown = view(), erased = view(), off_sheet = view(false),
                     unflagged = view(true, 0);
    entity_display_attr_set(erased, DISPLAY_ATTR_SHOWN, 0);
    for (entity_tag v : {shown, off_sheet, unflagged})
        entity_display_attr_set(v, DISPLAY_ATTR_SHOWN, 1);
    const struct {
        std::int32_t count;
        std::vector<entity_tag> expected;
    } cases[] = {
        {0, {shown, erased}},  // the visible members
        {-1, {shown}},         // the visible members that are shown
    };
    for (const auto& c : cases) {
        seen = Seen{};
        const std::int32_t result = entity_update_display({sheet, c.count, nullptr, 9});
        EXPECT_EQ(result, 0) << c.count;
        EXPECT_EQ(processed_entities(), c.expected) << c.count;
        for (const Processed& p : seen.processed) EXPECT_EQ(p.mode, 9);
    }
    // A list given as it is: no visibility test, but only members flagged on the owner.
    seen = Seen{};
    const entity_tag given[3] = {off_sheet, unflagged, shown};
    entity_update_display({sheet, 3, given, 7});
    EXPECT_EQ(processed_entities(), (std::vector<entity_tag>{off_sheet, shown}));
    // An owner without members: a run over nothing, and its result.
    seen = Seen{};
    const entity_tag empty = entitydb_test::make(model, CLASS_PLACED_MODEL.value);
    EXPECT_EQ(entity_update_display({empty, 0, nullptr, 5}), 0);
    EXPECT_TRUE(seen.processed.empty());
    EXPECT_EQ(seen.passes, 0) << "nothing was attached, so no pass ran";
}

TEST_F(EntityDisplay, AFailedPlacementIsRolledBackRecordedAndTheRunGoesOn) {
    // The first view shows nothing to cut (and its cut annotation is in record state 2), so
    // building it fails at stage 1 after the sheet's frame was refitted; the second view (a special member, whose placement
    // fits no frame) is placed as usual.
    checkpoint_participants_start();
    const entity_tag failing = view(), next = view();
    const entity_tag record = failing_view_testing::failing_and_next_views(model, failing, next);
    ASSERT_EQ(member_cut_record(failing), record);
    const double frame[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    first_row_reals_write(sheet, access_keys::SHEET_FRAME, frame);

    // A slot shows the failing view, so its build gets as far as the annotation's state.
    view_slot_count_set(1);
    view_binding_word_set(1, static_cast<std::int32_t>(failing));
    view_slot_open_word_set(1, 1);

    seen.place = true;
    const entity_tag list[2] = {failing, next};
    entity_update_display({sheet, 2, list, ENTITY_DISPLAY_DRAW});
    EXPECT_EQ(processed_entities(), (std::vector<entity_tag>{failing, next}));

    double after[9] = {};
    const std::int32_t row = 1, position = 1, count = 9;
    attr_get_doubles(&sheet, &access_keys::SHEET_FRAME, &row, &position, &count, after);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(after[k], 7.0) << "rolled back, " << k;

    ASSERT_EQ(seen.failures.size(), 1u) << "the placement of the next view succeeded";
    const Failure& failure = seen.failures[0];
    EXPECT_EQ(failure.handle, failing);
    EXPECT_EQ(failure.code, CUT_VIEW_EMPTY);
    EXPECT_EQ(failure.flags, 7) << "the view is shown: every response allowed";
    EXPECT_NE(failure.message.find("building the cut view"), std::string::npos) << failure.message;
    EXPECT_EQ(failure.stage, 1);
    EXPECT_EQ(seen.delivered, (std::vector<entity_tag>{failing})) << "delivered at the run's end";

    // Outside an update run a placement is refused.
    EXPECT_EQ(raised([&] {
                  sheet_entity_update({next, ENTITY_DISPLAY_DRAW});
              }),
              GENERIC_ERROR_CODE);
}

TEST_F(EntityDisplay, SuspendingTheDisplayTakesTheActiveObjectAway) {
    entity_tag active = 0;
    active_view_object_default(&active);
    EXPECT_EQ(active, sheet);
    EXPECT_EQ(display_suspend_set(5), 5);
    EXPECT_EQ(display_suspended(), 1);
    active_view_object_default(&active);
    EXPECT_EQ(active, 0u);
    display_suspend_set(0);
    graphics_display_mode_store(0);
    active_view_object_default(&active);
    EXPECT_EQ(active, 0u) << "no graphics display and no context";
}

TEST_F(EntityDisplay, AStatusTextCutsTheNameAtTwentyNineCharacters) {
    // A name of 40 characters read from a model: the status line keeps its first 29.
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    message_stream_set(stream);
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    const entity_tag named = view(), unnamed = view();
    const auto length = static_cast<std::int32_t>(name.size());
    entity_name_set_ref(&named, name.c_str(), &length);
    sheet_status_text("Updating view", named);
    sheet_status_text("Updating view", unnamed);
    EXPECT_EQ(testsupport::stream_text(stream),
              "Updating view " + name.substr(0, 29) + "\nUpdating view\n");
    message_stream_set(stderr);
    std::fclose(stream);
}

TEST_F(EntityDisplay, DrawingAViewFreesTheSlotShowingIt) {
    const entity_tag v = view(), other = view();
    const std::int32_t slot = 6, other_slot = 7, no_device = 0, on = 1;
    for (const auto& [s, e] : {std::pair{slot, v}, std::pair{other_slot, other}}) {
        view_slot_bind_member(&s, &e, &no_device);
        layout_slot_window_switch(&s, &on);
        ASSERT_EQ(view_slot_state_get(s), SLOT_SETTLED);
    }
    entity_display(v, ENTITY_DISPLAY_DRAW);
    EXPECT_EQ(view_slot_state_get(slot), SLOT_FREE);
    EXPECT_EQ(view_slot_state_get(other_slot), SLOT_SETTLED) << "another view keeps its window";
}

TEST_F(EntityDisplay, MovingTheDisplayStateRedisplaysOnlyViewsThatAreNotCutViews) {
    const struct {
        std::int32_t kind;
        std::size_t runs;  // views processed by an update run with the moved mode
    } cases[] = {{MEMBER_KIND_PRIMARY, 1}, {MEMBER_KIND_SECTION, 0}};
    for (const auto& c : cases) {
        seen = Seen{};
        const entity_tag moved = view(), other = view();
        first_row_ints_write(moved, access_keys::INTS, &c.kind);
        sheet_entity_move_ref(&moved, &other);
        EXPECT_EQ(entity_display_attr_get(moved, DISPLAY_ATTR_SHOWN),
                  display_attr_default_get(DISPLAY_ATTR_SHOWN))
            << "display values made from the defaults, kind " << c.kind;
        ASSERT_EQ(seen.processed.size(), c.runs) << c.kind;
        for (const Processed& p : seen.processed) {
            EXPECT_EQ(p.entity, moved);
            EXPECT_EQ(p.mode, ENTITY_UPDATE_MOVED);
        }
    }
    // A cut view takes the other's values; built from a section view whose annotation is not
    // valid, the move is refused as the build refuses it.
    const entity_tag cut = view(), section = view();
    std::int32_t kind = MEMBER_KIND_CUT;
    first_row_ints_write(cut, access_keys::INTS, &kind);
    kind = MEMBER_KIND_SECTION;
    first_row_ints_write(section, access_keys::INTS, &kind);
    entity_display_attrs_create(section);
    entity_display_attr_set(section, 4, 9);
    EXPECT_EQ(raised([&] {
                  sheet_entity_move({cut, section});
              }),
              GENERIC_ERROR_CODE)
        << "a section view without an annotation";
    EXPECT_EQ(entity_display_attr_get(cut, 4), 9);
}

// A cut annotation of the view (its parameter record in the given record state).
entity_tag annotate(const entitydb_test::Model& model, entity_tag view, std::int32_t state) {
    const entity_tag record = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    param_record_create(record);
    set_param_field(6, record, &state);
    const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
    const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&view, &link, &users, &one, &record, &first);
    return record;
}
void kind_set(entity_tag view, std::int32_t kind) {
    first_row_ints_write(view, access_keys::INTS, &kind);
}
std::vector<entity_tag> members_of(entity_tag sheet) {
    entity_tag* array = nullptr;
    const std::int32_t count = sheet_members_get({sheet, &array});
    std::vector<entity_tag> out(array, array + count);
    mem_free(array);
    return out;
}
double placement_x(entity_tag sheet, entity_tag member) {
    const auto value = static_cast<std::int32_t>(member);
    std::int32_t row = 0;
    entity_list_find(&sheet, &value, &row);
    double placement[3] = {};
    if (row > 0) entity_reals_get_at(&sheet, &row, placement);
    return placement[0];
}

// The row a sheet keeps for a member goes with its placement and flag; the rows after it keep
// theirs, and the view itself stays.
TEST_F(EntityDisplay, DroppingACutViewsRowOfItsSheetKeepsTheOtherRowsParallel) {
    const entity_tag before = view(true, 1), cut = view(true, 1), after = view(false, 0);
    kind_set(cut, MEMBER_KIND_CUT);
    (void)annotate(model, cut, 1);
    EXPECT_EQ(sheet_member_row_drop(sheet, cut), 1);
    EXPECT_EQ(members_of(sheet), (std::vector<entity_tag>{before, after}));
    EXPECT_EQ(sheet_member_flag(sheet, before), 1);
    EXPECT_EQ(sheet_member_flag(sheet, after), 0) << "the flag list stays parallel";
    EXPECT_EQ(placement_x(sheet, after), -200.0) << "and so do the placements";
    EXPECT_EQ(placement_x(sheet, before), 20.0);
    EXPECT_NE(handle_is_live(cut), 0) << "only the row goes, not the view";
    // A member the sheet does not list (any more), and no sheet: nothing is deleted.
    EXPECT_EQ(sheet_member_row_drop(sheet, cut), 0);
    EXPECT_EQ(sheet_member_row_drop(0, before), 0);
    EXPECT_EQ(members_of(sheet), (std::vector<entity_tag>{before, after}));
}

// Drawing a view re-reads the items it shows: a link whose entity is gone is dropped.
TEST_F(EntityDisplay, DrawingAViewReReadsItsItems) {
    const entity_tag v = view();
    (void)view_link_create(v, 0);
    ASSERT_EQ(view_link_count(v), 1);
    entity_display(v, ENTITY_DISPLAY_DRAW);
    EXPECT_EQ(view_link_count(v), 0);
}

TEST_F(EntityDisplay, OnlyCutViewsWithAnAnnotationAndSectionViewsHaveTheirItemsReRead) {
    const struct {
        std::int32_t kind;
        bool annotated;
        std::int32_t refreshed;
    } cases[] = {{MEMBER_KIND_CUT, true, 1},
                 {MEMBER_KIND_CUT, false, 0},
                 {MEMBER_KIND_SECTION, false, 1},
                 {MEMBER_KIND_PRIMARY, true, 0},
                 {MEMBER_KIND_SPECIAL, false, 0}};
    for (const auto& c : cases) {
        const entity_tag v = view();
        kind_set(v, c.kind);
        if (c.annotated) (void)annotate(model, v, 1);
        (void)view_link_create(v, 0);
        EXPECT_EQ(sheet_item_refresh({v, c.kind}), c.refreshed) << c.kind << c.annotated;
        EXPECT_EQ(view_link_count(v), 1 - c.refreshed) << c.kind << c.annotated;
    }
}

// Only members of kinds 2 to 5 count, and only a link still marked dirty.
TEST_F(EntityDisplay, ASheetHasAnItemToDrawWhenAFurtherMemberHasADirtyLink) {
    const entity_tag primary = view(), special = view(), further = view();
    kind_set(primary, MEMBER_KIND_PRIMARY);
    kind_set(special, MEMBER_KIND_CUT);
    kind_set(further, MEMBER_KIND_FURTHER_B);
    const entity_tag body = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_GROUP);
    (void)view_link_create(primary, body);
    view_link_dirty_set(view_link_create(special, body), 1);
    EXPECT_EQ(sheet_any_item_flag({sheet}), 0) << "a clean link, and a dirty one of kind 6";
    const entity_tag pending = view_link_create(further, body);
    EXPECT_EQ(sheet_any_item_flag({sheet}), 0);
    view_link_dirty_set(pending, 1);
    EXPECT_EQ(sheet_any_item_flag({sheet}), 1);
    EXPECT_EQ(sheet_any_item_flag({0}), 0);
}

TEST_F(EntityDisplay, ASheetsSettingsComeFromItsAttributesOrTheDefaults) {
    const entity_tag shown = view(true, 1), hidden = view(true, 0), odd = view(true, -3);
    (void)shown, (void)hidden, (void)odd;
    sheet_settings s = sheet_settings_load(sheet);
    EXPECT_EQ(s.size[0], 50.0);
    EXPECT_EQ(s.size[1], 100.0);
    for (double v : s.frame) EXPECT_EQ(v, 0.0) << "no frame";
    EXPECT_EQ(s.flags, (std::vector<std::int32_t>{1, 0, 0})) << "a flag below 0 reads as 0";
    EXPECT_EQ(s.defaulted, 2);
    EXPECT_EQ(sheet_member_flag(sheet, odd), -3) << "the stored flag is left as it is";

    const double size[2] = {-1.0, 100.0};
    first_row_reals_write(sheet, access_keys::SHEET_SIZE, size);
    const double frame[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    first_row_reals_write(sheet, access_keys::SHEET_FRAME, frame);
    const std::int32_t flag = 1;
    const auto value = static_cast<std::int32_t>(odd);
    entity_row_for_value_put(&sheet, &value, &flag);
    s = sheet_settings_load(sheet);
    EXPECT_EQ(s.size[0], 0.0) << "a size below 0";
    EXPECT_EQ(s.size[1], 0.0);
    EXPECT_EQ(s.frame[8], 9.0);
    EXPECT_EQ(s.flags, (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_EQ(s.defaulted, 1);

    s = sheet_settings_load(entitydb_test::make(model, CLASS_PLACED_MODEL.value));
    EXPECT_TRUE(s.flags.empty());
    EXPECT_EQ(s.defaulted, 2);
}

// The update callback of kind 1 draws the view a display settings record lists first.
TEST_F(EntityDisplay, TheSheetCallbackDrawsTheViewOfTheSettingsRecord) {
    static std::vector<std::int32_t> redrawn;
    redrawn.clear();
    view_refresh_hooks_set(
        {[](std::int32_t slot) { redrawn.push_back(slot); }, [](std::int32_t) {}});
    const entity_tag shown = view(), record = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t slot = 9;
    view_slot_count_set(slot);
    view_binding_word_set(slot, static_cast<std::int32_t>(shown));
    const double placement[3] = {};
    entity_row_add_reals(&record, &shown, placement);
    const entity_tag empty = entitydb_test::make(model, CLASS_VIEW.value);

    sheet_display_callback_install();
    graphics_enabled_set(0);
    EXPECT_EQ(
        display_update_callback_call(DISPLAY_UPDATE_SHEET_SLOT, static_cast<std::int32_t>(record)),
        0)
        << "graphics output off";
    graphics_enabled_set(1);
    const std::int32_t changes = view_change_count(slot);
    EXPECT_EQ(
        display_update_callback_call(DISPLAY_UPDATE_SHEET_SLOT, static_cast<std::int32_t>(empty)),
        0);
    EXPECT_EQ(view_change_count(slot), changes);
    EXPECT_EQ(
        display_update_callback_call(DISPLAY_UPDATE_SHEET_SLOT, static_cast<std::int32_t>(record)),
        1);
    EXPECT_EQ(view_change_count(slot), changes + 1) << "the view's slot is redrawn";
    graphics_enabled_set(0);
    display_update_callback_set(DISPLAY_UPDATE_SHEET_SLOT, nullptr);
}

}  // namespace

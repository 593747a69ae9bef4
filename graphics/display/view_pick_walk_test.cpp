// The pick walk over a view: it hands picking's test the same entities that picking's own list
// walk draws, defers compound objects by pass mode, and releases its lists when the walk fails.
#include "graphics/display/view_pick_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "access/ranges.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/display_flags.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_records.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/host_hooks.h"
#include "graphics/display/pick_lists.h"
#include "graphics/display/primitive.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entity_list_draw.h"
#include "graphics/pick/pick_state.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

constexpr std::int32_t SLOT = 4;
constexpr std::int32_t BLANKED_CODE = 9;
constexpr std::int32_t RANGE_CODE = 6;  // bit 4: the entity may be split into ranges
// The host callback of the failure test raises this code, and the test expects the same code back
// from the walk, so an error replaced on the way out would show.
constexpr message_code WALK_FAILED = 905777;

// Fixture with one view slot and one view entity, `list`, whose grouped members are what gets
// walked. The line and arc helpers append each new entity to `list` themselves, so a test only has
// to create geometry before walking. What a walk did is read back from the display records of the
// slot, which is why recording is switched on in SetUp.
class ViewPickWalk : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(CLASS_LINE.value);
        // A function-local static is initialised once per process, so the callbacks are installed
        // by the first test that runs and stay in place for the later ones.
        static const bool installed = [] {
            primitive_callbacks_install();
            return true;
        }();
        (void)installed;
        model = entitydb_test::model_current("pick walk");
        for (const model_class c : {CLASS_LINE, CLASS_ARC})
            entity_type_flag_word_set(c.value,
                                      entity_type_flag_word(c.value) | TYPE_FLAG_PROPERTY_CLASS);
        graphics_enabled_set(1);
        display_mode_set(2);
        display_recording_switch_set(1);
        const double window[4] = {-10, 10, -10, 10};
        display_test::plain_view_slot(SLOT, window);
        list = entitydb_test::make(model, CLASS_VIEW.value);
        // With capture off, view_pick_setup takes the pick aperture branch instead of the direct
        // mapping.
        pick_capture_on_set(0);
        pick_lists_pool_create();
    }
    void TearDown() override {
        // The callbacks go first, so the one that raises an error in the failure test cannot fire
        // during the rest of the teardown or in a later test.
        user_callbacks_set(nullptr, nullptr);
        pick_lists_release();
        display_record_table_drop(SLOT);
        display_recording_switch_set(0);
        graphics_enabled_set(0);
        RecordingDevice::TearDown();
    }
    void add(entity_tag member) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUPED);
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&list, &key, &inverse, &one, &member, &first);
    }
    entity_tag line(double x0, double y0, double x1, double y1) {
        const double ends[6] = {x0, y0, 0, x1, y1, 0};
        entity_tag tag = 0;
        line_create_plain(ends, &tag);
        add(tag);
        return tag;
    }
    entity_tag arc(double cx, double cy, double radius) {
        // The block holds the start and end angle, the centre and the radius: arc(0, 0, 3) is the
        // quarter circle from (3, 0) to (0, 3).
        const double block[6] = {0, std::numbers::pi / 2, cx, cy, 0, radius};
        entity_tag tag = 0;
        arc_entity_create_plain(block, 0, &tag);
        add(tag);
        return tag;
    }
    static void property(entity_tag tag, std::int32_t code, std::int32_t value) {
        property_values values{};
        values.second_value = value;
        entity_set_property(&tag, &code, &values);
    }
    // Keeps those of the given entities that have a display record in the slot. The result is a
    // set, so two walks compare equal even if they visit the entities in different orders.
    std::set<entity_tag> recorded(const std::vector<entity_tag>& among) const {
        std::set<entity_tag> out;
        for (const entity_tag tag : among)
            if (display_record_exists(SLOT, tag) != 0) out.insert(tag);
        return out;
    }
    void walk() {
        // The setup has to come first, because the walk takes its slot and entity from the words
        // stored here.
        view_pick_setup(&SLOT, &list);
        view_pick_walk();
    }

    entitydb_test::Model model;
    entity_tag list = 0;
};

// Lines and arcs inside the window, one clipped away, a blanked line and a line hidden by a range
// under the view: the walk records exactly what picking's list walk records.
TEST_F(ViewPickWalk, TheWalkMarksTheEntitiesPickingsListWalkMarks) {
    // The second line lies wholly outside the window, which spans -10 to 10 on both axes.
    std::vector<entity_tag> all = {line(0, 0, 5, 5), line(20, 20, 30, 30), arc(0, 0, 3),
                                   arc(2, 2, 1)};
    const entity_tag blanked = line(1, 1, 2, 2);
    property(blanked, BLANKED_CODE, 1);
    const entity_tag ranged = line(2, 2, 4, 4);
    property(ranged, RANGE_CODE, 1);
    const index_range whole{-32000, 32000, -1, 0, 3, 1};
    range_store(ranged, list, &whole, 1);
    all.push_back(blanked);
    all.push_back(ranged);

    const std::int32_t list_word = static_cast<std::int32_t>(list);
    ASSERT_EQ(pick_entity_list(&SLOT, &list_word), 0);
    const std::set<entity_tag> by_list = recorded(all);
    // Six entities exist and the next two checks rule out the blanked and the ranged one, so the
    // four left include the line from (20, 20) to (30, 30): lying outside the window does not keep
    // an entity from being recorded.
    EXPECT_EQ(by_list.size(), 4u) << "two lines and two arcs";
    EXPECT_EQ(by_list.count(blanked), 0u);
    EXPECT_EQ(by_list.count(ranged), 0u);

    // A fresh table drops the records of the list walk. Without it the comparison below could pass
    // on leftovers even if the pick walk recorded nothing.
    display_record_table_create(SLOT);
    ASSERT_TRUE(recorded(all).empty());
    walk();
    EXPECT_EQ(recorded(all), by_list);
    EXPECT_EQ(deferred_list_exists(), 0) << "freed after a walk without a device";
    EXPECT_EQ(view_pick_words_get().range_hit, 1);
}

// Compound faces are deferred in the first pass mode, edges in the second; neither is tested.
TEST_F(ViewPickWalk, CompoundObjectsAreDeferredByPassModeAndNotTested) {
    (void)display_test::displayed_entity(CLASS_COMPOUND.value);
    entity_type_flag_word_set(CLASS_COMPOUND.value, TYPE_FLAG_PROPERTY_CLASS);
    const entity_tag face = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    const entity_tag edge = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_KIND_MEMBER);
    for (const entity_tag tag : {face, edge})
        entity_record_property_word_set(handle_to_object(tag), PROPERTY_CONTAINER_HELD);
    // Edges are deferred only in the second row, with option 1, a nonzero count and a display type
    // other than the plain one. The third and fourth rows each undo one of those conditions and
    // fall back to deferring faces.
    struct Case {
        std::int32_t option, count, display_type;
        entity_tag deferred;
    } const cases[] = {
        {0, 0, 2, face},
        {1, 3, 2, edge},
        {1, 0, 2, face},                        // no pick count
        {1, 3, PICK_PLAIN_DISPLAY_MODE, face},  // the plain display type
    };
    for (const Case& c : cases) {
        view_pick_options_set(c.option, c.count);
        graphics_display_mode_store(c.display_type);
        view_pick_setup(&SLOT, &list);
        view_pick_record record{};
        // Options and display type are stored before this call because they decide the pass mode
        // that the record carries.
        view_pick_record_init(&record);
        // The callback is called directly here, outside view_pick_walk, so the test has to create
        // the deferred list, read it and free it itself.
        deferred_list_reset();
        for (const entity_tag tag : {face, edge})
            (void)view_pick_callback(tag, CLASS_COMPOUND.value, entity_subtype_code(&tag), &record);
        std::vector<entity_tag> deferred;
        deferred_list_get(&deferred);
        // The list must hold exactly one entity, and the count of tested entities stays 0, so the
        // compound object that is not deferred is not handed to the test either.
        EXPECT_EQ(deferred, std::vector<entity_tag>{c.deferred}) << c.option << " " << c.count;
        EXPECT_EQ(record.tested, 0);
        deferred_list_free();
    }
    // TearDown does not reset this mode, so the plain type left by the last row would otherwise
    // carry over into later tests.
    graphics_display_mode_store(0);
}

// A failure inside the walk (here the host's callback after the walk) frees the deferred and
// identifier lists and reaches the caller.
TEST_F(ViewPickWalk, AFailureInsideTheWalkFreesItsListsAndIsRaisedAgain) {
    (void)line(0, 0, 5, 5);
    // Puts an entry in the identifier list beforehand, so that finding the list gone at the end
    // proves it was freed.
    id_list_add_unique(42);
    user_callbacks_set(nullptr, [](std::int32_t, std::int32_t) {
        EXPECT_EQ(deferred_list_exists(), 1) << "the list lives during the walk";
        report_error_code(__FILE__, __LINE__, WALK_FAILED, "the host refused the walk");
    });
    EXPECT_EQ(testsupport::raised([&] { walk(); }), WALK_FAILED);
    EXPECT_EQ(deferred_list_exists(), 0);
    EXPECT_EQ(id_list_exists(), 0);
}

// The display hook of slot 2 hears of a walk over a view whose binding pair starts with 1.
TEST_F(ViewPickWalk, TheHostHearsOfAWalkOverAViewOfTheReportedPair) {
    // Static, because the hook is a plain function pointer and its lambda therefore cannot capture
    // a local vector.
    static std::vector<std::int32_t> heard;
    display_hooks_set({nullptr, nullptr,
                       [](std::int32_t slot) {
                           heard.push_back(slot);
                           return std::int32_t{0};
                       },
                       nullptr, nullptr, nullptr, nullptr});
    // The first walk runs before the pair is changed and must stay silent, so the single entry
    // after the second walk is due to the pair (1, 0).
    walk();
    EXPECT_TRUE(heard.empty());
    const std::int32_t pair[2] = {1, 0};
    view_binding_pair_set(SLOT, pair);
    walk();
    EXPECT_EQ(heard, std::vector<std::int32_t>{SLOT});
}

// A mode-3 view of the group pairs takes the session's current group as its pick group, unless
// picking captures points.
TEST_F(ViewPickWalk, AModeThreeViewOfTheGroupPairsPicksInTheSessionsGroup) {
    // The first two rows reach the group through (6, 0) and through a pair ending in 2. Each of
    // the others changes one thing in the first row: the second word of the pair, the mode or the
    // capture switch.
    struct Case {
        std::int32_t mode, first, second, capture;
        bool grouped;
    } const cases[] = {
        {3, 6, 0, 0, true},  {3, 1, 2, 0, true},  {3, 6, 1, 0, false},
        {2, 6, 0, 0, false}, {3, 6, 0, 1, false},
    };
    for (const Case& c : cases) {
        const std::int32_t pair[2] = {c.first, c.second};
        view_binding_pair_set(SLOT, pair);
        view_set_mode(&SLOT, &c.mode);
        pick_capture_on_set(c.capture);
        const std::int32_t before = -7;
        // The getter returns a reference to the live words, so the marker -7 is planted just where
        // the setup would write the group. It is planted again for each row, so a group taken in
        // an earlier row cannot be mistaken for a new one.
        view_pick_words& words = const_cast<view_pick_words&>(view_pick_words_get());
        words.group = before;
        view_pick_setup(&SLOT, &list);
        EXPECT_EQ(view_pick_words_get().group, c.grouped ? session_current_group() : before)
            << c.mode << " (" << c.first << ", " << c.second << ") " << c.capture;
    }
    pick_capture_on_set(0);
}

}  // namespace

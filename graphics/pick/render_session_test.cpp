// Render sessions on the real kernel: compound entities of a block (1 by 2 by 3 from the origin)
// and of a cylinder in the current view, the pass each request runs (hidden-line, device or
// general), what the general pass draws against the block's edges, the fill of a batch by
// definition, and an error inside a session.
#include "graphics/pick/render_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/records.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/primitive.h"
#include "graphics/display/projection.h"
#include "graphics/display/render_batch.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/viewing.h"
#include "graphics/display/display_records.h"
#include "graphics/display/view_mapping.h"
#include "kernel_if/kernel_if.h"
#include "runtime/report.h"
#include "graphics/text_views/text_views.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entity_list_draw.h"
#include "graphics/pick/pick_state.h"
#include "services/gdevice/gdevice.h"
#include "services/kernel/kernel.h"
#include "runtime/heap.h"

namespace {

using display_test::raised;

class RenderSessions : public display_test::RecordingDevice {
protected:
    static constexpr std::int32_t SLOT = 1;
    void SetUp() override {
        RecordingDevice::SetUp();
        display_test::compound_library_prepare();
        model = entitydb_test::model_current("sessions");
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        ASSERT_EQ(kernel_block_make(corner, size, &block_body), KERNEL_OK);
        class70_group_from_body(block_body, &block);
        const double base[3] = {5, 5, 0}, axis[3] = {0, 0, 1};
        std::int32_t drum_body = 0;
        ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &drum_body), KERNEL_OK);
        class70_group_from_body(drum_body, &drum);
        const std::int32_t slot = SLOT;
        view_set_current(&slot);
        // The identity view over a window that holds both bodies.
        display_matrix m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
        display_matrix_set(m);
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -100.0;
        v.xmax = v.ymax = 100.0;
        v.near_clip = v.far_clip = v.perspective = 0;
        viewing_state_set(v);
        display_option_flag_set(DISPLAY_OPTION_HIDDEN_LINES, 0);
        // The view looks down the z axis.
        const render_transform_record looking_down = {
            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        render_transform_record_set(looking_down);
        view_device_render_set(SLOT, 0);
        collected_flag_set(0);
    }
    void TearDown() override {
        render_batch_clear();
        free_display_state();
        RecordingDevice::TearDown();
    }
    // The entity becomes the current entity (its class and subtype in the pick state) and its
    // session runs.
    static std::int32_t session(entity_tag entity) {
        std::int32_t displayable = 0, state = 0;
        (void)pick_state_load(&entity, &displayable, &state);
        return render_session_run(&entity);
    }
    void device_renders(std::int32_t count) {
        device.capabilities[GDEV_KEY_RENDERS] = count > 0 ? 1 : 0;
        device.capabilities[GDEV_KEY_RENDER_COUNT] = count;
        device_options_load();
        view_device_render_set(SLOT, count > 0 ? 1 : 0);
    }
    entitydb_test::Model model;
    std::int32_t block_body = 0;
    entity_tag block = 0, drum = 0;
};

TEST_F(RenderSessions, EachRequestRunsItsPass) {
    enum class pass { hidden_line, device, general };
    struct request_case {
        const char* what;
        std::int32_t subtype;
        bool hidden_asked;
        std::int32_t render_count;
        pass expected;
    };
    const request_case cases[] = {
        {"a group asking for hidden lines", COMPOUND_GROUP, true, 0, pass::hidden_line},
        {"a group, the device rendering", COMPOUND_GROUP, false, 4, pass::device},
        {"a group, the device not rendering", COMPOUND_GROUP, false, 0, pass::general},

    };
    open(2);
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.what);
        entity_subtype_set(&block, &c.subtype);
        display_option_flag_set(DISPLAY_OPTION_HIDDEN_LINES, c.hidden_asked ? 1 : 0);
        device_renders(c.render_count);
        const std::int32_t device_draws = render_batch_device_draws();
        device.calls.clear();
        EXPECT_EQ(session(block), 1);
        const bool by_device = render_batch_device_draws() > device_draws;
        EXPECT_EQ(by_device, c.expected == pass::device);
        if (!by_device) {
            EXPECT_EQ(get_mode_word(), c.expected == pass::hidden_line ? PASS_MERGE : PASS_DRAW);
        }
        // The device pass and the general pass draw the body's edges, the hidden-line pass the
        // runs of what the view sees.
        EXPECT_FALSE(
            device.named(c.expected == pass::hidden_line ? "polyline_begin" : "curve_put").empty())
            << "the body is drawn";
        // Its sets are gone after the session; a group's own list is its group record.
        EXPECT_TRUE(render_set_empty(RENDER_SET_A));
        EXPECT_TRUE(render_set_empty(RENDER_SET_B));
        const display_group_record& group = display_group_record_get();
        EXPECT_EQ(group.own_list, c.subtype == COMPOUND_GROUP ? 1 : 0);
        if (c.subtype == COMPOUND_GROUP) {
            EXPECT_EQ(group.entities, std::vector<entity_tag>{block});
            EXPECT_EQ(group.device, c.expected == pass::device ? 1 : 0);
        }
    }
    // A member of an edge of the block (subtype 3) never takes the device pass.
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_a(block_body, &count, &edges), KERNEL_OK);
    ASSERT_GT(count, 0);
    const std::int32_t edge = edges[0], relation = 0;
    mem_free(edges);
    entity_tag member = 0;
    class70_member_create_related(&edge, &relation, &member);
    std::int32_t member_class = 0, member_subtype = 0;
    entity_type_subtype(&member, &member_class, &member_subtype);
    ASSERT_EQ(member_subtype, COMPOUND_KIND_MEMBER);
    device_renders(4);
    const std::int32_t device_draws = render_batch_device_draws();
    EXPECT_EQ(session(member), 1);
    EXPECT_EQ(render_batch_device_draws(), device_draws);
    EXPECT_TRUE(render_set_empty(RENDER_SET_B));

    // A declared group is refused: a warning, no session.
    const std::int32_t declared = COMPOUND_GROUP_DECLARED;
    entity_subtype_set(&block, &declared);
    std::int32_t result = -1;
    EXPECT_EQ(display_test::warnings_during([&] {
                  std::int32_t displayable = 0, state = 0;
                  (void)pick_state_load(&block, &displayable, &state);
                  render_session_run_ref(&block, &result);
              }),
              1);
    EXPECT_EQ(result, 0);
}

// The general pass draws the kernel's edges of the block: one line per edge, and together they are
// the twelve edges of the 1 by 2 by 3 box (each an axis-parallel piece between two of its
// corners).
TEST_F(RenderSessions, TheGeneralPassDrawsTheKernelsEdgesOfTheBody) {
    open(2);
    ASSERT_EQ(session(block), 1);
    using corner = std::array<long, 3>;
    std::set<std::pair<corner, corner>> drawn, expected;
    for (const gdev_call& curve : device.named("curve_put")) {
        ASSERT_GE(curve.values.size(), 7u);
        EXPECT_EQ(curve.values[0], 2.0) << "a straight line";
        corner a, b;
        for (int k = 0; k < 3; ++k) {
            a[k] = std::lround(curve.values[1 + k]);
            b[k] = std::lround(curve.values[4 + k]);
            EXPECT_NEAR(curve.values[1 + k], double(a[k]), 1e-6);
            EXPECT_NEAR(curve.values[4 + k], double(b[k]), 1e-6);
        }
        drawn.insert(std::minmax(a, b));
    }
    const long size[3] = {1, 2, 3};
    for (long x = 0; x <= 1; ++x)
        for (long y = 0; y <= 2; y += 2)
            for (long z = 0; z <= 3; z += 3)
                for (int axis = 0; axis < 3; ++axis) {
                    corner from = {x, y, z}, to = from;
                    if (from[axis] != 0) continue;
                    to[axis] = size[axis];
                    expected.insert({from, to});
                }
    EXPECT_EQ(expected.size(), 12u);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(device.named("curve_put").size(), 12u) << "each edge once";
}

// With the per-definition filter off a step adds every entity; with it on only those of the step's
// definition. Nothing added answers 0.
TEST_F(RenderSessions, AFillAddsTheEntitiesOfTheStep) {
    const entity_tag entities[2] = {block, drum};
    const entity_tag owners[2] = {101, 102};
    struct fill_case {
        const char* what;
        entity_tag key;
        std::int32_t filter, added, bodies;
    };
    const fill_case cases[] = {
        {"no filter: every entity", 101, 0, 1, 2},
        {"the first definition", 101, 1, 1, 1},
        {"the second definition", 102, 1, 1, 1},
        {"no entity of the definition", 103, 1, 0, 0},
    };
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.what);
        render_batch_reset();
        EXPECT_EQ(render_batch_fill(entities, owners, 2, c.key, c.filter, 0), c.added);
        render_batch_prepare();
        std::int32_t bodies = 0, transforms = 0, count = 0;
        render_batch_lists_get(&bodies, &transforms, &count);
        EXPECT_EQ(count, c.bodies);
        render_batch_clear();
    }
}

// An error inside a session (an entity of set A without a kernel body) is raised again after the
// session's sets are freed.
TEST_F(RenderSessions, AnErrorInsideASessionFreesItsSets) {
    const entity_tag bare = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    EXPECT_EQ(raised([&] { (void)session(bare); }), GENERIC_ERROR_CODE);
    EXPECT_TRUE(render_set_empty(RENDER_SET_A));
    EXPECT_TRUE(render_set_empty(RENDER_SET_B));
    const entity_tag group = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_GROUP);
    EXPECT_EQ(raised([&] { (void)session(group); }), GENERIC_ERROR_CODE);
    render_batch_clear();
    // The next session runs as if nothing had happened.
    open(2);
    EXPECT_EQ(session(block), 1);
}

// The entities whose records the display refreshed.
std::vector<entity_tag> refreshed;
std::int32_t refresh_heard(std::int32_t, entity_tag entity, std::int32_t, const double*,
                           const double*) {
    refreshed.push_back(entity);
    return 0;
}

// A pass over set A without the per-definition filter (the hidden lines asked for, nothing
// collected to hide) steps over its definitions under the current definition of the walk. A step
// that adds something refreshes that definition's record, once for the whole pass; a step whose
// entities the view's filter refuses adds nothing and refreshes nothing.
TEST_F(RenderSessions, AStepThatAddsNothingDoesNotRefreshItsDefinition) {
    display_record_table_create(SLOT);
    display_change_hooks_set(refresh_heard, nullptr);
    const entity_tag current = drum;
    const entity_tag first_owner = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_GROUP);
    const entity_tag second_owner = entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_GROUP);
    struct step_case {
        const char* what;
        std::int32_t filter_word;
        std::size_t current_refreshes;
    };
    const step_case cases[] = {
        {"the view's filter refuses every entity", 0, 0},
        {"the view's filter takes every entity", ~0, 1},
    };
    display_option_flag_set(DISPLAY_OPTION_HIDDEN_LINES, 1);
    device_renders(4);
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(view_mapping_edit().filter_set,
                  view_mapping_edit().filter_set + VIEW_ATTR_BLOCK_WORDS, c.filter_word);
        display_record_put(SLOT, display_record_empty(current, 0, 0), 1);
        render_set_create(RENDER_SET_A);
        render_set_add(RENDER_SET_A, block, first_owner);
        render_set_add(RENDER_SET_A, block, second_owner);
        collected_flag_set(1);
        current_definition_set(current);
        refreshed.clear();
        const std::int32_t device_draws = render_batch_device_draws();
        const entity_tag none = 0;
        ASSERT_EQ(render_session_run(&none), 1);
        EXPECT_EQ(render_batch_device_draws(), device_draws + 2) << "one render a definition";
        EXPECT_EQ(static_cast<std::size_t>(std::count(refreshed.begin(), refreshed.end(), current)),
                  c.current_refreshes);
        render_set_free(RENDER_SET_A);
    }
    display_change_hooks_set(nullptr, nullptr);
}

}  // namespace

namespace {

// What the view's list callbacks heard: the callback, the view and the entities.
struct heard {
    char callback;
    std::int32_t view;
    std::vector<std::int32_t> entities;
};
std::vector<heard> calls_heard;
bool callback_raises = false;
void heard_a(std::int32_t view, const std::int32_t* entities, std::int32_t count) {
    calls_heard.push_back({'a', view, std::vector<std::int32_t>(entities, entities + count)});
    if (callback_raises) report_error(__FILE__, __LINE__, "a callback that fails");
}
void heard_b(std::int32_t view, const std::int32_t* entities, std::int32_t count) {
    calls_heard.push_back({'b', view, std::vector<std::int32_t>(entities, entities + count)});
}
// The display's refresh of a record marks the view's second list as wanted.
std::int32_t record_changed(std::int32_t view, entity_tag, std::int32_t, const double*,
                            const double*) {
    view_update_byte_set(view, 3, 1);
    return 0;
}

// After a session with no device open, the faces of a rendered group go to the view's callbacks
// when the view's update bytes ask for them: the second list to the first callback (the first list,
// empty, too, or to the second callback when the view's binding pair starts with 1). An error in a
// callback is raised again after both lists are freed.
TEST_F(RenderSessions, TheRenderedFacesGoToTheViewsCallbacks) {
    display_record_table_create(SLOT);
    display_record_put(SLOT, display_record_empty(block, 0, 0), 1);
    std::fill(view_mapping_edit().filter_set, view_mapping_edit().filter_set + VIEW_ATTR_BLOCK_WORDS,
              ~0);
    display_change_hooks_set(record_changed, nullptr);
    view_list_callbacks_set(heard_a, heard_b);
    std::int32_t faces = 0;
    get_entity_items_list_b(block, &faces, nullptr);
    ASSERT_EQ(faces, 6);
    for (const std::int32_t first_word : {0, 1}) {
        SCOPED_TRACE(first_word);
        const std::int32_t pair[2] = {first_word, 0};
        view_binding_pair_set(SLOT, pair);
        calls_heard.clear();
        ASSERT_EQ(session(block), 1);
        ASSERT_EQ(calls_heard.size(), 2u);
        EXPECT_EQ(calls_heard[0].callback, first_word == 1 ? 'b' : 'a');
        EXPECT_TRUE(calls_heard[0].entities.empty());
        EXPECT_EQ(calls_heard[1].callback, 'a');
        EXPECT_EQ(calls_heard[1].view, SLOT);
        EXPECT_EQ(calls_heard[1].entities.size(), 6u);
        display_record_put(SLOT, display_record_empty(block, 0, 0), 1);
    }
    const std::int32_t pair[2] = {0, 0};
    view_binding_pair_set(SLOT, pair);
    callback_raises = true;
    EXPECT_EQ(raised([&] { (void)session(block); }), GENERIC_ERROR_CODE);
    callback_raises = false;
    display_change_hooks_set(nullptr, nullptr);
    view_list_callbacks_set(nullptr, nullptr);
}

}  // namespace

// The hidden-line pass draws what the view sees of the block. Looking down the z axis it draws
// the four edges of the top face (z = 3), each once and each whole, against the block's corners;
// nothing of the bottom face, which the block hides, nor of the upright edges, seen end on.
TEST_F(RenderSessions, TheHiddenLinePassDrawsWhatTheViewSees) {
    open(2);
    display_option_flag_set(DISPLAY_OPTION_HIDDEN_LINES, 1);
    ASSERT_EQ(session(block), 1);
    EXPECT_EQ(get_mode_word(), PASS_MERGE);
    using corner = std::array<long, 3>;
    std::set<std::pair<corner, corner>> drawn;
    std::vector<corner> points;
    std::int32_t lines = 0;
    for (const gdev_call& call : device.calls) {
        if (call.name == "polyline_begin") points.clear();
        if (call.name == "send_point") {
            ASSERT_EQ(call.values.size(), 3u);
            corner c;
            for (int k = 0; k < 3; ++k) {
                c[k] = std::lround(call.values[k]);
                EXPECT_NEAR(call.values[k], double(c[k]), 1e-6);
            }
            points.push_back(c);
        }
        if (call.name == "polyline_end") {
            ++lines;
            ASSERT_EQ(points.size(), 2u) << "a straight edge, whole";
            drawn.insert(std::minmax(points[0], points[1]));
        }
    }
    const std::set<std::pair<corner, corner>> top = {
        {{0, 0, 3}, {1, 0, 3}}, {{0, 2, 3}, {1, 2, 3}},
        {{0, 0, 3}, {0, 2, 3}}, {{1, 0, 3}, {1, 2, 3}}};
    EXPECT_EQ(drawn, top);
    EXPECT_EQ(lines, 4) << "each edge once";
    EXPECT_TRUE(device.named("curve_put").empty()) << "no whole edges besides";
}

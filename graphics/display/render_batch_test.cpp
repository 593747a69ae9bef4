// The render batch on the real kernel: a box and a placed occurrence of a cylinder drawn through
// each render form, the option codes of each render kind, an empty batch, a render the display
// side stops and an error raised inside a render.
#include "graphics/display/render_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/records.h"
#include "graphics/display/display.h"
#include "graphics/display/display_flags.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "testsupport/occurrence_double.h"

namespace {

using display_test::raised;

// What reached the item hook: the body index of each item and the first value of its geometry.
struct Item {
    // The index is the entity's position in the batch counted from 1, so with the fixture's batch
    // the box is 1 and the drum 2.
    std::int32_t body;
    double first;
};
// The hooks are plain function pointers without a context argument, so what they record and what
// steers them sits at file level. It outlives a single test, and SetUp resets it.
std::vector<Item> items;
std::int32_t item_reply = 0;
bool item_raises = false;
std::int32_t on_item(std::int32_t, std::int32_t, display_pass_state* state) {
    // Raising comes before recording, so a refused item leaves nothing in items.
    if (item_raises) report_error(__FILE__, __LINE__, "an item the display refuses");
    // Both arrays are read at index 0, so an output lacking descriptors or geometry is not
    // recorded. It still gets the reply below.
    if (state->descriptor_count > 0 && state->geometry_count > 0)
        items.push_back({state->descriptors[0], state->geometry[0]});
    return item_reply;
}
// Item output alone is taken: the third hook is filled in and the third flag is 1, the other hooks
// being null with flag 0.
constexpr display_callback_record taking = {{nullptr, nullptr, on_item, nullptr}, {0, 0, 1, 0}};

// Calls of hook slots 4, 5 and 6.
std::vector<std::int32_t> slots_called;
// The three hooks append to one vector, so a test can check their order as well as their number.
void on_aborted() {
    slots_called.push_back(4);
}
void on_interrupted() {
    slots_called.push_back(5);
}
void on_starting(std::int32_t) {
    slots_called.push_back(6);
}

// Asks the kernel for the list's length and uses the error code alone. A tag that no longer names
// a list gives an error, which counts as absent.
bool list_exists(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    return error == KERNEL_OK;
}

class RenderBatch : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        display_test::compound_library_prepare();
        // Starting from the defaults leaves the slots that are not replaced here working as usual.
        primitive_hook_table table = primitive_hook_defaults();
        table.render_aborted = on_aborted;
        table.render_interrupted = on_interrupted;
        table.render_starting = on_starting;
        primitive_hook_table_set(table);
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        definition = entitydb_test::model_current("batch definition");
        const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        std::int32_t drum = 0;
        ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &drum), KERNEL_OK);
        class70_group_from_body(drum, &drum_group);
        model = entitydb_test::model("batch");
        // The container is switched between the two bodies: the drum's group is made before this
        // line and the box's after it, so the drum reaches the second model through the instance
        // alone.
        set_current_container_raw(model.id);
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        ASSERT_EQ(kernel_block_make(corner, size, &box_body), KERNEL_OK);
        class70_group_from_body(box_body, &box_group);
        instance = occurrences->instance(model.tag, definition.tag);
        drum_proxy = proxy_resolve_ptr(instance, drum_group);
        // Moves the occurrence to x 10 while the drum itself stays at the origin. No dimension of
        // either body exceeds 3, so an x of 5 tells placed output from unplaced.
        occurrences->place(drum_proxy, occurrence_double::placement(0, {10.0, 0.0, 0.0}, 1.0));
        items.clear();
        slots_called.clear();
        item_reply = 0;
        item_raises = false;
        display_flags_clear();
        open(2);
    }
    void TearDown() override {
        // Clears what a test leaves behind, such as the refused entity of the last test. The
        // batch, hooks and pass go first and the base class last, because the fixture was built on
        // top of it.
        render_batch_clear();
        primitive_hook_table_set(primitive_hook_defaults());
        free_display_state();
        RecordingDevice::TearDown();
    }
    // The order of the two adds fixes the body indices the tests expect. The batch is left
    // unprepared, since a render prepares it when needed.
    void fill() {
        render_batch_reset();
        render_batch_add(box_group);
        render_batch_add(drum_proxy);
    }
    entitydb_test::Model definition, model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    entity_tag box_group = 0, drum_group = 0, instance = 0, drum_proxy = 0;
    std::int32_t box_body = 0;
};

// The kernel lists alive among the tags up to a bound well past the newest tag.
std::int32_t lists_alive() {
    // A fresh list shows how far the tags have come. Callers compare the counts of two calls, so
    // the probe must not outlive its own call or the second count would be one higher.
    std::int32_t probe = 0;
    kernel_list_create_checked(KERNEL_LIST_TAGS, &probe);
    kernel_wrapper_086(probe);
    std::int32_t alive = 0;
    // With a probe tag of 120 this tries tags 1 to 619. The margin of 500 also catches lists whose
    // tags lie above the probe's.
    for (std::int32_t tag = 1; tag < probe + 500; ++tag) alive += list_exists(tag) ? 1 : 0;
    return alive;
}

TEST_F(RenderBatch, EachFormDrawsTheBoxInPlaceAndTheCylinderUnderItsPlacement) {
    struct Form {
        const char* what;
        std::int32_t a, b, c;
        bool stream;
    } const forms[] = {{"form A", 1, 0, 0, false},
                       {"form B", 0, 1, 0, false},
                       {"form C", 0, 0, 1, false},
                       {"stream", 0, 0, 0, true}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        items.clear();
        // Filled anew for each form, because the end of the loop body clears the batch.
        fill();
        const std::int32_t result =
            form.stream ? render_batch_stream(0, &taking, PASS_DRAW, 0)
                        : render_batch_run(&taking, 0, PASS_DRAW, form.a, form.b, form.c, 0);
        EXPECT_EQ(result, KERNEL_OK);
        // A body comes out as several items, so the indices are gathered in a set. Comparing the
        // whole set also rejects an index that belongs to neither body.
        std::set<std::int32_t> bodies;
        for (const Item& item : items) {
            bodies.insert(item.body);
            if (item.body == 1) {
                EXPECT_LT(item.first, 5.0) << "the box stays at the origin";
            }
            if (item.body == 2) {
                EXPECT_GT(item.first, 5.0) << "the cylinder is placed at x 10";
            }
        }
        EXPECT_EQ(bodies, (std::set<std::int32_t>{1, 2}));
        // A segment of the second body belongs to the occurrence; one of the first to the entity.
        EXPECT_EQ(render_batch_map_entity(drum_group, 2), drum_proxy);
        EXPECT_EQ(render_batch_map_entity(box_group, 1), box_group);
        EXPECT_EQ(slots_called, std::vector<std::int32_t>{6});
        // The vector grows over the loop. Without this the second form would see two sixes.
        slots_called.clear();
        render_batch_clear();
        EXPECT_EQ(render_batch_map_entity(drum_group, 2), drum_group) << "cleared";
    }
}

TEST_F(RenderBatch, EachRenderKindSendsItsOptionCodes) {
    // One row is the state a kind is built under and the exact sequence of codes expected. The
    // rows for byte 0 of the view and for the view faces differ in kind alone: code 37 then stands
    // where code 6 was.
    struct Case {
        const char* what;
        std::int32_t kind;
        std::uint8_t flags[5];
        std::int32_t perspective, mode, with_7;
        std::vector<std::int32_t> codes;
    } const cases[] = {
        {"edges, byte 2", RENDER_SET_EDGES, {0, 0, 1, 0, 0}, 0, 2, 1, {24, 1, 9, 7}},
        {"edges, byte 4", RENDER_SET_EDGES, {0, 0, 0, 0, 1}, 1, 2, 0, {24, 1, 3, 2, 22}},
        {"projected", RENDER_SET_PROJECTED, {0, 0, 1, 0, 1}, 1, 2, 1, {24, 8, 5, 7}},
        {"view, byte 0", RENDER_SET_VIEW, {1, 0, 1, 0, 0}, 0, 2, 1, {24, 6, 21, 7}},
        {"view, hidden-line mode", RENDER_SET_VIEW, {0, 0, 0, 0, 0}, 0, 3, 1, {24, 38, 7}},
        {"view faces", RENDER_SET_VIEW_FACES, {1, 0, 1, 0, 0}, 0, 2, 1, {24, 37, 21, 7}},
        {"view faces, perspective", RENDER_SET_VIEW_FACES, {1, 0, 0, 0, 0}, 1, 2, 0, {24, 8, 6}},
    };
    const viewing_state before = viewing_state_get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display_flags_restore(c.flags);
        // Each case starts from the saved state and changes perspective alone, so nothing carries
        // over from the row before.
        viewing_state v = before;
        v.perspective = c.perspective;
        viewing_state_set(v);
        set_mode_word(c.mode);
        std::int32_t count = 0, codes[RENDER_OPTIONS_MAX], values[RENDER_OPTIONS_MAX];
        render_options_build(c.kind, c.with_7, &count, codes, values);
        EXPECT_EQ(std::vector<std::int32_t>(codes, codes + count), c.codes);
        // Starts at 1 because entry 0 is code 24, which has a value list in each case. The other
        // codes of these cases carry none.
        for (std::int32_t k = 1; k < count; ++k) EXPECT_EQ(values[k], 0) << codes[k];
        render_options_delete(count, values);
    }
    set_mode_word(PASS_DRAW);
    // The chord tolerance of a tiny view scale is the least one, with its side and angle.
    viewing_state v = before;
    // Far below the least tolerance of 1e-8, so the lower bound decides the first real. The bound
    // is passed on as it is, which is why the check below can compare exactly.
    v.view_scale = 1e-15;
    viewing_state_set(v);
    std::int32_t count = 0, codes[RENDER_OPTIONS_MAX], values[RENDER_OPTIONS_MAX];
    render_options_build(RENDER_SET_EDGES, 0, &count, codes, values);
    double reals[3] = {};
    // The kernel entry takes its numbers by address, so the start position, counted from 1, and
    // the length need variables.
    const std::int32_t first = 1, three = 3;
    std::int32_t error = 0;
    kernel_entry_124(&values[0], &first, &three, reals, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(reals[0], RENDER_CHORD_LEAST);
    EXPECT_EQ(reals[1], 10000.0);
    EXPECT_EQ(reals[2], 0.0);
    // The tag is copied first because the delete receives the array as writable.
    const std::int32_t list = values[0];
    render_options_delete(count, values);
    EXPECT_FALSE(list_exists(list));
    viewing_state_set(before);
}

// With a view object active, a kind-3 render sends the view options: code 37 for the option word
// 1 (46 with flag byte 2), 49, and code 48 with the 15 reals of the option block while the option
// byte is set.
TEST_F(RenderBatch, AViewRenderSendsTheViewOptionsOfTheActiveViewObject) {
    const viewing_state before = viewing_state_get();
    viewing_state v = before;
    v.perspective = 0;
    viewing_state_set(v);
    set_mode_word(PASS_DRAW);
    active_view_set(1, box_group);
    double block[VIEW_OPTION_REALS];
    // Gives 0, 0.25, 0.5 and so on up to 3.5. The values differ, so a shifted or swapped entry
    // shows, and they are exact in binary, so they can be compared for equality.
    for (std::int32_t k = 0; k < VIEW_OPTION_REALS; ++k) block[k] = 0.25 * k;
    view_option_word_set(1);
    view_option_flag_set(1);
    view_real_block_set(block);
    const std::uint8_t flags[DISPLAY_FLAG_BYTES] = {0, 0, 1, 0, 0};
    display_flags_restore(flags);
    std::int32_t count = 0, codes[RENDER_OPTIONS_MAX], values[RENDER_OPTIONS_MAX];
    render_options_build(RENDER_SET_VIEW, 1, &count, codes, values);
    EXPECT_EQ(std::vector<std::int32_t>(codes, codes + count),
              (std::vector<std::int32_t>{24, 37, 46, 6, 49, 48, 21, 7}));
    double reals[VIEW_OPTION_REALS] = {};
    const std::int32_t first = 1, fifteen = VIEW_OPTION_REALS;
    std::int32_t error = 0;
    // Index 5 is the place of code 48 in the sequence checked above. If that sequence changes,
    // this index must follow.
    kernel_entry_124(&values[5], &first, &fifteen, reals, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(std::vector<double>(reals, reals + VIEW_OPTION_REALS),
              std::vector<double>(block, block + VIEW_OPTION_REALS));
    render_options_delete(count, values);
    // Without the option word and byte: neither 37 nor 48.
    display_view_options_clear();
    // The view object is still active and flag byte 2 still set, so 49 and 21 remain. Code 46 goes
    // together with 37, and 7 is absent because it was not asked for.
    render_options_build(RENDER_SET_VIEW, 0, &count, codes, values);
    EXPECT_EQ(std::vector<std::int32_t>(codes, codes + count),
              (std::vector<std::int32_t>{24, 6, 49, 21}));
    render_options_delete(count, values);
    // The active view and the viewing state are global, so both are put back for the tests that
    // follow.
    active_view_set(0, 0);
    viewing_state_set(before);
}

TEST_F(RenderBatch, AnEmptyBatchDrawsNothingAndCallsNoHook) {
    render_batch_reset();
    EXPECT_EQ(render_batch_run(&taking, 0, PASS_DRAW, 1, 0, 0, 0), 0);
    EXPECT_EQ(render_batch_stream(0, &taking, PASS_DRAW, 0), 0);
    // A result of 0 is also what lets a draw go on from form C to form B, so the silent hooks are
    // what prove that no render was started.
    EXPECT_TRUE(slots_called.empty());
    EXPECT_TRUE(items.empty());
}

TEST_F(RenderBatch, ARenderStoppedFromTheDisplayAnswers967AndCallsSlotFive) {
    fill();
    item_reply = DISPLAY_REPLY_STOP;
    // Forms B and C are both asked for. Form C runs first and answers 967, which is not 0, so form
    // B is skipped and slot 6 appears once.
    EXPECT_EQ(render_batch_run(&taking, 0, PASS_DRAW, 0, 1, 1, 0), KERNEL_OUTPUT_STOPPED);
    EXPECT_EQ(slots_called, (std::vector<std::int32_t>{6, 5}));
    EXPECT_EQ(items.size(), 1u) << "the first item stopped the output";
    std::int32_t bodies = 0, transforms = 0, count = 0;
    // A stopped render keeps the batch, so its lists can still be read here. The tags must be
    // taken before the clear, which forgets them.
    render_batch_lists_get(&bodies, &transforms, &count);
    render_batch_clear();
    EXPECT_FALSE(list_exists(bodies));
    EXPECT_FALSE(list_exists(transforms));
}

TEST_F(RenderBatch, AnErrorInsideARenderClearsTheBatchAndIsRaisedAgain) {
    fill();
    // Prepared by hand so that the list tags are known before the failing render deletes the
    // lists. The render finds the batch prepared and leaves it as it is.
    render_batch_prepare();
    std::int32_t bodies = 0, transforms = 0, count = 0;
    render_batch_lists_get(&bodies, &transforms, &count);
    EXPECT_EQ(count, 2);
    item_raises = true;
    EXPECT_NE(raised([] { (void)render_batch_run(&taking, 0, PASS_DRAW, 0, 0, 1, 0); }), 0);
    EXPECT_EQ(slots_called, (std::vector<std::int32_t>{6, 4}));
    EXPECT_FALSE(list_exists(bodies));
    EXPECT_FALSE(list_exists(transforms));
    std::int32_t after = 0;
    // Overwrites the two tags, so it has to come after the checks that the old lists are gone.
    render_batch_lists_get(&bodies, &transforms, &after);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(bodies, 0);
}

// Regression: a single-body render made its one-body list before its guard, so an error raised
// inside the render left that list in the kernel. Found by reading the renders' error branches;
// an item hook that raises shows it for both forms.
TEST_F(RenderBatch, AnErrorInsideASingleBodyRenderLeavesNoKernelList) {
    for (const bool form_b : {true, false}) {
        SCOPED_TRACE(form_b ? "form B" : "form C");
        // Counted before the batch is filled, so a list left by the batch would show as well as
        // the one-body list.
        const std::int32_t before = lists_alive();
        fill();
        // The single-body renders take no callback record. The pass has to be opened here for
        // their output to reach on_item.
        new_display_state(PASS_DRAW, &taking, 0);
        item_raises = true;
        EXPECT_NE(raised([&] {
                      (void)(form_b ? render_body_a(RENDER_SET_PROJECTED, box_body)
                                    : render_body_b(RENDER_SET_EDGES, box_body));
                  }),
                  0);
        // Lowered at once, since the second form and the render after the loop need a hook that
        // starts out quiet.
        item_raises = false;
        free_display_state();
        EXPECT_EQ(lists_alive(), before);
        std::int32_t bodies = 0, transforms = 0, count = 0;
        render_batch_lists_get(&bodies, &transforms, &count);
        EXPECT_EQ(count, 0) << "the batch is cleared";
    }
    // Without an error the one-body list goes as well.
    const std::int32_t before = lists_alive();
    fill();
    new_display_state(PASS_DRAW, &taking, 0);
    EXPECT_EQ(render_body_b(RENDER_SET_EDGES, box_body), KERNEL_OK);
    free_display_state();
    // A render that succeeds leaves the batch filled, unlike one that raises, so the test clears
    // it before counting.
    render_batch_clear();
    EXPECT_EQ(lists_alive(), before);
    // The raising hook recorded nothing, so these items come from the successful render and show
    // that it really drew.
    EXPECT_FALSE(items.empty());
}

// An entity that is neither a kernel body nor an occurrence of one is refused when the batch is
// prepared.
TEST_F(RenderBatch, AnEntityWithoutABodyIsRefused) {
    render_batch_reset();
    // Adding is accepted here; the refusal comes when the batch is prepared. Entity 0 is turned
    // away by the add itself.
    render_batch_add(entitydb_test::make(model, 3));
    EXPECT_NE(raised([] { render_batch_prepare(); }), 0);
    EXPECT_NE(raised([] { render_batch_add(0); }), 0);
}

}  // namespace

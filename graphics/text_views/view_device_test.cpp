// View output to the graphics device: the code buffer's growth and runs of one kind, the depth
// and style words of the device view record, and session mode 4 in which nothing changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "testsupport/pools.h"

namespace {

// Drives the view output through its public calls and reads the results back as snapshots, the
// code buffer through Buffer and the view record through device_view_record_get. Both live in one
// module-wide object that outlasts a test. Several expectations rest on its initial values or on
// session mode 4 not being set yet, so a test needs a process in which no earlier one has changed
// them.
struct Buffer {
    std::int32_t count = 0, capacity = 0, kind = 0;
    bool operator==(const Buffer&) const = default;
};
Buffer buffer() {
    Buffer b;
    device_codes_buffer_get(&b.count, &b.capacity, &b.kind);
    return b;
}

TEST(DeviceCodes, HeapBufferGrowsFourfoldWhenFull) {
    mem_messages_register();
    const std::int64_t before = testsupport::pool_blocks_in_use(1);
    const std::int32_t size = 2000;
    device_codes_begin(&size);
    // Beginning a buffer resets the count but not the kind, so kind 0 holds only while no code has
    // been buffered before.
    EXPECT_EQ(buffer(), (Buffer{0, 2000, 0}));
    for (std::int32_t k = 0; k < 2000; ++k) device_code_kind1(&k);
    EXPECT_EQ(buffer(), (Buffer{2000, 2000, 1}));
    const std::int32_t last = 2000;
    // Fullness is checked before a code is stored, so the 2000th code still fits and the 2001st
    // grows the block to 4 * 2000 = 8000.
    device_code_kind1(&last);
    EXPECT_EQ(buffer(), (Buffer{2001, 8000, 1}));
    device_codes_end();
    // Ending the buffer frees the grown block, so the pool count returns to its starting value.
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), before);
}

TEST(DeviceCodes, BuiltInAreaMovesToTheHeapAndAKindChangeFlushes) {
    mem_messages_register();
    const std::int32_t small = 10;
    device_codes_begin(&small);
    // A size up to 1024 takes the built-in area whole, so the capacity is 1024 and not 10.
    EXPECT_EQ(buffer(), (Buffer{0, 1024, 0}));
    // The loop adds 1025 codes; the last finds the area full, and the 1024 held are copied to a
    // heap block of 4096.
    for (std::int32_t k = 0; k <= 1024; ++k) device_code_kind2(&k);
    EXPECT_EQ(buffer(), (Buffer{1025, 4096, 2}));
    const std::int32_t value = 5;
    device_code_kind3(&value);  // the kind-2 run goes first
    // A flush empties the buffer but keeps the grown block, hence one code in a capacity of 4096.
    EXPECT_EQ(buffer(), (Buffer{1, 4096, 3}));
    // A new parameter of kind 5 ends the run held before it, even of the same kind.
    const std::int32_t p1 = 1, p2 = 2;
    // The stored parameter starts at 0, so p1 flushes the kind-3 run; the second call repeats p1
    // and joins the same run.
    device_code_kind5(&value, &p1);
    device_code_kind5(&value, &p1);
    EXPECT_EQ(buffer(), (Buffer{2, 4096, 5}));
    device_code_kind5(&value, &p2);
    EXPECT_EQ(buffer(), (Buffer{1, 4096, 5}));
    device_codes_flush();
    EXPECT_EQ(buffer().count, 0);
    device_codes_end();
}

TEST(DeviceCodes, SessionModeFourChangesNothing) {
    mem_messages_register();
    const std::int32_t size = 2000;
    ASSERT_EQ(set_session_mode(4), 0);
    device_codes_begin(&size);
    const std::int32_t value = 3;
    device_code_kind1(&value);
    device_codes_add(4, 9);
    // Even the begin call returned early, so the capacity is still 0 rather than 2000.
    EXPECT_EQ(buffer(), Buffer{});
    std::int32_t slot = 2;
    device_view_depth_fill(&slot);
    device_view_record record{};
    float eye[3];
    device_view_record_get(&record, eye);
    EXPECT_EQ(record.front_flag, 0);
}

TEST(DeviceViewRecord, PerspectiveFrontLimitBeyondTheEyeSendsTheEyeDistance) {
    struct Case {
        std::int32_t full, word_a, word_b;
        double param_a, param_b, row4_z;
        std::int32_t perspective, front_flag, back_flag;
        double front, back, eye;
    };
    // The eye distance is 1 over the length of row four: 1 / 0.5 = 2, which limits a front
    // distance of 9 to 2 and leaves 1.5 alone. Perspective turns the front flag on even with
    // word_a 0, while a limit whose flag is off is reported as 0 whatever its parameter.
    const Case cases[] = {
        {0, 0, 0, 3.0, 4.0, 0.0, 0, 0, 0, 0.0, 0.0, 0.0},  // no limits of a parallel view
        {0, 1, 1, 3.0, 4.0, 0.0, 0, 1, 1, 3.0, 4.0, 0.0},
        {1, 0, 0, 1.5, 4.0, 0.5, 1, 1, 0, 1.5, 0.0, 2.0},  // front limit before the eye
        {1, 0, 0, 9.0, 4.0, 0.5, 1, 1, 0, 2.0, 0.0, 2.0},  // beyond it: the eye distance
    };
    std::int32_t slot = 6;
    for (const Case& c : cases) {
        const double row4[3] = {0.0, 0.0, c.row4_z};
        view_set_full_matrix_flag(&slot, &c.full);
        view_set_word_a(&slot, &c.word_a);
        view_set_word_b(&slot, &c.word_b);
        view_set_mode_param_a(&slot, &c.param_a);
        view_set_mode_param_b(&slot, &c.param_b);
        view_set_row4(&slot, row4);
        device_view_depth_fill(&slot);
        device_view_record r{};
        float eye[3];
        device_view_record_get(&r, eye);
        const std::int32_t row = static_cast<std::int32_t>(&c - cases);
        EXPECT_EQ(r.perspective, c.perspective) << row;
        EXPECT_EQ(r.front_flag, c.front_flag) << row;
        EXPECT_EQ(r.back_flag, c.back_flag) << row;
        EXPECT_EQ(r.front_distance, c.front) << row;
        EXPECT_EQ(r.back_distance, c.back) << row;
        // A parallel view returns before the eye distance is computed, so eye[2] would hold
        // whatever an earlier fill left there.
        if (c.perspective != 0) {
            EXPECT_EQ(eye[2], c.eye) << row;
        }
    }
}

TEST(DeviceViewRecord, StyleWordsOfAPlainSlot) {
    std::int32_t slot = 4;
    // Mode 2 skips the slot's style and level lookups and keeps both at 1; level 1 gives style_1
    // the value 2.
    const std::int32_t mode = 2;
    view_set_mode(&slot, &mode);
    device_view_style_fill(&slot);
    device_view_record r{};
    float eye[3];
    device_view_record_get(&r, eye);
    EXPECT_EQ(r.style_1, 2);
    EXPECT_EQ(r.style_2, 0);
    EXPECT_EQ(r.style_3, 0);
}

}  // namespace

namespace {

TEST(DeviceViewRecord, ViewportIsSentCornerFirstAndAnAttributeUpdateMarksADisplayUpdate) {
    const double viewport[4] = {1.0, 5.0, 2.0, 8.0};  // x min, x max, y min, y max
    device_view_viewport_set(3, viewport);
    device_view_record r{};
    float eye[3];
    device_view_record_get(&r, eye);
    EXPECT_EQ(r.slot, 3);
    // The input pairs the limits by axis and the record pairs them by corner, so the middle two
    // values change places.
    EXPECT_EQ(std::vector<float>(r.viewport, r.viewport + 4), (std::vector<float>{1, 2, 5, 8}));

    // Cleared first so that the pending mark can come only from the attribute update.
    display_update_clear_pending();
    std::int32_t slot = 4;
    device_view_attributes_update(&slot);
    EXPECT_EQ(display_update_pending_get(), 1);
}

}  // namespace

namespace {

// Every selection makes its slot the device's slot and the slot last sent; a slot with an
// attribute block of its own is selected with it. In session mode 4 no selection changes them.
TEST(DeviceSelection, EverySelectionMakesItsSlotTheDeviceSlot) {
    using select_fn = void (*)(std::int32_t);
    // The lambdas capture nothing and so convert to one plain function pointer type, which hides
    // whether an entry takes the slot by value or by pointer.
    const select_fn selections[] = {
        [](std::int32_t slot) { device_view_select(slot, 0); },
        [](std::int32_t slot) { device_view_select_ref(&slot, &slot); },
        [](std::int32_t slot) { device_window_select(slot); },
        [](std::int32_t slot) { device_window_select_ref(&slot); },
        [](std::int32_t slot) { device_window_attributes_select(slot); },
        [](std::int32_t slot) { device_window_select_second(&slot); },
        [](std::int32_t slot) { device_window_reselect(&slot); },
    };
    std::int32_t with_block = 7;
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS] = {};
    block[0] = 5;
    view_set_attr_block(&with_block, block);
    // The two slots take both branches of the list building: slot 3 without a block of its own,
    // slot 7 with one.
    for (std::int32_t slot : {3, with_block}) {
        // The loop variable must be a reference, as the row number comes from its address within
        // the array.
        for (const select_fn select : selections) {
            const std::int32_t row = static_cast<std::int32_t>(&select - selections);
            // This writes the slot last sent but not the device slot, so a selection that failed
            // to set r.slot would leave 1 there.
            device_view_viewport_set(1, std::vector<double>(4, 0.0).data());  // slot last sent: 1
            select(slot);
            device_view_record r{};
            float eye[3];
            device_view_record_get(&r, eye);
            EXPECT_EQ(r.device_slot, slot) << row;
            EXPECT_EQ(r.slot, slot) << row;
        }
    }
    ASSERT_EQ(set_session_mode(4), 0);
    for (const select_fn select : selections) {
        select(9);
        device_view_record r{};
        float eye[3];
        device_view_record_get(&r, eye);
        // Slot 7 was the last one selected before the mode changed, so finding it here shows that
        // selecting 9 had no effect.
        EXPECT_EQ(r.device_slot, with_block);
    }
}

}  // namespace

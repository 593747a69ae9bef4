/*
 * Checks the request buffer, the device requests and the host callbacks by installing hooks that
 * record what they are given. The requests run through the public functions, the hooks write into
 * one shared record, and the tests compare that record with the expected lists, pairs and counts.
 * The fixture clears the record and installs the hooks before each test, and stops the buffer
 * afterwards. Secondary mode, session mode and the memory fault are global to the program, so a
 * test that changes one sets it back before it ends.
 */
#include "graphics/display/device_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"
#include "services/system/sysmem.h"

namespace {

// What the counting hooks received: one entry per list with its pair and values.
struct Sent {
    std::int32_t first, second;
    std::vector<std::int32_t> values;
};
// tagged holds a, c and the device word of the last query, followed by its tag-value pairs.
struct Received {
    std::vector<Sent> lists;
    std::int32_t queries = 0, clears = 0, modes = 0, syncs = 0, words = 0;
    std::vector<std::int32_t> tagged;
    std::int32_t record[2] = {};
};
// Global because the hooks are plain function pointers and get no context argument.
Received received;

void counting_list(const std::int32_t* run, std::int32_t first, std::int32_t second) {
    // The values are copied out because the buffer reuses its storage after the call. run[0] is
    // the count, so they end at run + 1 + run[0].
    received.lists.push_back({first, second, {run + 1, run + 1 + run[0]}});
}
void counting_single(const std::int32_t* run) {
    // -1 is in no pair of the table, so it marks a run that came through the single-list hook.
    received.lists.push_back({-1, -1, {run + 1, run + 1 + run[0]}});
}
std::int32_t counting_query(std::int32_t a, std::int32_t c, std::int32_t device_word,
                            const std::int32_t* tagged) {
    ++received.queries;
    received.tagged = {a, c, device_word};
    // Only the tag is compared with 0, so a pair with value 0 does not end the walk.
    for (const std::int32_t* t = tagged; *t != 0; t += 2) {
        received.tagged.push_back(t[0]);
        received.tagged.push_back(t[1]);
    }
    return 77;
}
void counting_clear(std::int32_t) {
    ++received.clears;
}
std::int32_t counting_mode_query(std::int32_t sides, std::int32_t flag) {
    ++received.modes;
    // Packs both arguments into one number: sides 5 with flag 1 gives 51, sides 3 with flag 0
    // gives 30.
    return 10 * sides + flag;
}
void counting_mode_set(std::int32_t, std::int32_t, std::int32_t) {
    ++received.modes;
}
void counting_sync(std::int32_t) {
    ++received.syncs;
}
void counting_word(const std::int32_t record[2]) {
    ++received.words;
    received.record[0] = record[0];
    received.record[1] = record[1];
}

class DeviceRequests : public testing::Test {
protected:
    void SetUp() override {
        (void)display_test::displayed_entity(1);  // the library and its heap
        // Cleared after the library call above, so that nothing from it or from an earlier test is
        // counted.
        received = {};
        device_request_hooks_set({counting_list, counting_single, counting_query, counting_clear,
                                  counting_mode_query, counting_mode_set, counting_sync,
                                  counting_word});
    }
    // Runs also when an assertion has ended the test early, so no running buffer is passed on to
    // the next test.
    void TearDown() override { request_buffer_stop(); }
    static std::int32_t values_sent() {
        std::int32_t n = 0;
        for (const Sent& s : received.lists) n += static_cast<std::int32_t>(s.values.size());
        return n;
    }
};

TEST_F(DeviceRequests, SmallCapacitiesUseTheBuiltInBufferAndLargerOnesTheHeap) {
    // The cases lie on both sides of the built-in size: 64 still fits, and 65 is the first to need
    // the heap.
    struct Case {
        std::int32_t capacity, built_in, kept;
    } const cases[] = {{-1, 1, 64}, {0, 1, 64}, {64, 1, 64}, {65, 0, 65}, {1000, 0, 1000}};
    for (const Case& c : cases) {
        // No stop between the cases: each start has to end the buffer before it, so the step from
        // 65 to 1000 also replaces one heap block by another.
        request_buffer_start(c.capacity);
        const request_buffer_state s = request_buffer_state_get();
        EXPECT_EQ(s.active, 1) << c.capacity;
        EXPECT_EQ(s.built_in, c.built_in) << c.capacity;
        EXPECT_EQ(s.capacity, c.kept) << c.capacity;
        EXPECT_EQ(s.count, 0) << c.capacity;
    }
    request_buffer_stop();
    EXPECT_EQ(request_buffer_state_get().active, 0);
    EXPECT_TRUE(received.lists.empty());  // nothing was asked, nothing is sent
}

TEST_F(DeviceRequests, AFullBufferDoublesAndSendsOneListAtTheEnd) {
    request_buffer_start(64);
    // 64 values fill the built-in buffer and the 65th makes it double to 128. The values count up
    // from 0, so a slip in the copy to the heap would show.
    for (std::int32_t k = 0; k < 65; ++k) request_a(k);
    EXPECT_TRUE(received.lists.empty());
    const request_buffer_state s = request_buffer_state_get();
    EXPECT_EQ(s.capacity, 128);
    EXPECT_EQ(s.built_in, 0);
    EXPECT_EQ(s.count, 65);
    request_buffer_stop();
    ASSERT_EQ(received.lists.size(), 1u);
    EXPECT_EQ(received.lists[0].first, 3);
    EXPECT_EQ(received.lists[0].second, 0);
    ASSERT_EQ(received.lists[0].values.size(), 65u);
    for (std::int32_t k = 0; k < 65; ++k) EXPECT_EQ(received.lists[0].values[k], k);
}

TEST_F(DeviceRequests, EachChangeOfKindSendsTheRunSoFarWithItsPair) {
    request_buffer_start(-1);
    request_a(1);
    request_b(2);
    request_b(3);
    request_c(4);
    request_d(5);
    request_e(6);
    request_f(7);
    request_g(8);
    // Kind 1 a second time is a run of its own and is not joined to the first. The nine values
    // make eight runs, of which seven have gone out by now.
    request_a(9);
    EXPECT_EQ(received.lists.size(), 7u);  // the last run waits for the flush
    request_buffer_flush();
    struct Want {
        std::int32_t first, second;
        std::vector<std::int32_t> values;
    } const want[] = {{3, 0, {1}},   {3, 1, {2, 3}}, {5, 1, {4}}, {5, 0, {5}},
                      {-1, -1, {6}}, {4, 1, {7}},    {4, 0, {8}}, {3, 0, {9}}};
    // Fatal on a difference, since the loop below indexes both lists by the same k.
    ASSERT_EQ(received.lists.size(), std::size(want));
    for (std::size_t k = 0; k < std::size(want); ++k) {
        EXPECT_EQ(received.lists[k].first, want[k].first) << k;
        EXPECT_EQ(received.lists[k].second, want[k].second) << k;
        EXPECT_EQ(received.lists[k].values, want[k].values) << k;
    }
}

TEST_F(DeviceRequests, WithoutTheBufferEachRequestGoesAloneAndSecondaryModeTwoSendsNothing) {
    // The buffer was not started, so each request must arrive as its own list of one value.
    request_b(42);
    const std::int32_t value = 43;
    request_a_ref(&value);
    ASSERT_EQ(received.lists.size(), 2u);
    EXPECT_EQ(received.lists[0].second, 1);
    EXPECT_EQ(received.lists[0].values, std::vector<std::int32_t>{42});
    EXPECT_EQ(received.lists[1].values, std::vector<std::int32_t>{43});
    secondary_mode_word_set(2);
    request_a(1);
    // The start is dropped too in this mode, which the state shows by active staying 0.
    request_buffer_start(-1);
    EXPECT_EQ(request_buffer_state_get().active, 0);
    // Set back here because stopping the buffer also does nothing in mode 2.
    secondary_mode_word_set(0);
    EXPECT_EQ(received.lists.size(), 2u);
}

// A heap that cannot grow the buffer: the run so far is sent instead and no request is lost.
TEST_F(DeviceRequests, AHeapFailureWhileGrowingSendsTheRunInsteadAndLosesNothing) {
    constexpr std::int32_t CAPACITY = 1 << 20;
    request_buffer_start(CAPACITY);
    ASSERT_EQ(request_buffer_state_get().built_in, 0);
    // Fills the buffer exactly, so the next request is the one that has to grow it.
    for (std::int32_t k = 0; k < CAPACITY; ++k) request_c(k);
    sys_memory_fault_arm(1);
    request_c(CAPACITY);
    // Shows that the growth really met the fault; otherwise the checks below would prove nothing.
    const bool fired = !sys_memory_fault_armed();
    // Disarmed before the assertion, so that a failure does not leave the fault armed for later
    // tests.
    sys_memory_fault_arm(0);
    ASSERT_TRUE(fired);
    ASSERT_EQ(received.lists.size(), 1u);
    EXPECT_EQ(received.lists[0].values.size(), static_cast<std::size_t>(CAPACITY));
    // The failed growth leaves block and capacity as they were, and the last value waits in them
    // alone until the stop.
    EXPECT_EQ(request_buffer_state_get().capacity, CAPACITY);
    request_buffer_stop();
    ASSERT_EQ(received.lists.size(), 2u);
    EXPECT_EQ(received.lists[1].values, std::vector<std::int32_t>{CAPACITY});
    EXPECT_EQ(values_sent(), CAPACITY + 1);
}

TEST_F(DeviceRequests, DeviceRequestsAskTheHooksUnlessNoDeviceIsAsked) {
    const std::int32_t word = 9;
    device_word_set(&word);
    EXPECT_EQ(device_open_query(1, 2, 3, 4, 5, 6, 7), 77);
    // 1, 3 and 9 are a, c and the device word; then come the pairs 4:6, 8:2, 9:7, 11:4 and 12:5.
    EXPECT_EQ(received.tagged,
              (std::vector<std::int32_t>{1, 3, 9, 4, 6, 8, 2, 9, 7, 11, 4, 12, 5}));
    std::int32_t out = -1;
    device_mode_query(1, 1, &out);
    EXPECT_EQ(out, 51);
    device_mode_query(0, 0, &out);
    EXPECT_EQ(out, 30);
    // Types 0 and 2 reach the hook, while -1 and 3 lie just outside the range: two clears.
    for (const std::int32_t type : {-1, 0, 2, 3}) device_clear_request(0, type);
    EXPECT_EQ(received.clears, 2);
    EXPECT_EQ(device_sync(6), 6);
    const std::int32_t second = 12;
    device_request_word_set(&second);
    EXPECT_EQ(received.record[0], 9);
    EXPECT_EQ(received.record[1], 12);

    // A copy of the counts so far: without a device the same calls must leave them unchanged.
    const Received before = received;
    const std::int32_t mode = get_session_mode();
    ASSERT_EQ(set_session_mode(SESSION_WITHOUT_DEVICE), 0);
    EXPECT_EQ(session_mode_get(), SESSION_WITHOUT_DEVICE);
    EXPECT_EQ(device_open_query(1, 2, 3, 4, 5, 6, 7), DEVICE_QUERY_WITHOUT_DEVICE);
    device_mode_query(1, 1, &out);
    EXPECT_EQ(out, 0);
    device_mode_set(1, 1, 1);
    device_clear_request(0, 1);
    EXPECT_EQ(device_sync(6), DEVICE_SYNC_WITHOUT_DEVICE);
    (void)set_session_mode(mode);
    EXPECT_EQ(received.queries, before.queries);
    EXPECT_EQ(received.modes, before.modes);
    EXPECT_EQ(received.clears, before.clears);
    EXPECT_EQ(received.syncs, before.syncs);
}

TEST_F(DeviceRequests, TheHostsCallbacksAnswerOnlyWhenSet) {
    counted_string name{};
    // This part needs a process in which no callbacks are installed yet, as the fixture does not
    // reset them.
    host_name_query(3, &name);
    EXPECT_EQ(name.length, 0);
    EXPECT_EQ(host_continue(), 0);
    host_notice_a();  // nothing set: nothing happens
    // Static, so the lambdas can use it without a capture; only lambdas without captures convert
    // to function pointers.
    static std::int32_t notices = 0;
    host_callbacks_set({[](std::int32_t slot, counted_string* text) {
                            counted_set(*text, "view " + std::to_string(slot));
                        },
                        [](std::int32_t) { ++notices; }, [] { return std::int32_t{2}; },
                        [] { ++notices; }, nullptr, [](std::int32_t word) { notices += word; }});
    host_name_query(3, &name);
    EXPECT_EQ(counted_view(name), "view 3");
    EXPECT_EQ(host_continue(), 1);
    host_slot_notice(1);
    host_notice_a();
    host_notice_b();
    host_notice_word(10);
    // The slot notice and notice a add 1 each, notice b has no callback and adds nothing, and the
    // word adds 10: 12 in all.
    EXPECT_EQ(notices, 12);
}

}  // namespace

// Value stack, int_stack with its stored form, key sets, identifier allocator and network byte
// order.
#include "runtime/stacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/fileunit_testing.h"
#include "runtime/heap.h"
#include "runtime/heapcheck.h"
#include "runtime/report.h"
#include "services/system/sysmem.h"

using namespace fileunit_testing;

namespace {

// Fixture of all tests here. It registers the memory messages before each test but does not touch
// the value stack or the key sets, which are module state that outlives a test, so each test has
// to bring those to a known state itself.
class Stacks : public testing::Test {
protected:
    void SetUp() override { mem_messages_register(); }
};

// An error raised by the call, 0 when it returned.
template <typename Call>
std::int32_t raised(Call call) {
    // The stored code is read only when guard_jump says the call did not return normally; a code
    // left by an earlier error would otherwise be taken for this call's.
    return guard_jump(call) ? 0 : last_error_code();
}

// Builds file headers byte by byte, lowest byte first, so the expected bytes do not depend on the
// host. The cast to unsigned makes the shift of a negative word bring in zeros: -3 becomes fd ff
// ff ff.
std::string little_endian_words(std::initializer_list<std::int32_t> words) {
    std::string bytes;
    for (const std::int32_t word : words)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(
                static_cast<char>((static_cast<std::uint32_t>(word) >> (8 * k)) & 0xff));
    return bytes;
}

}  // namespace

// ---- Value stack --------------------------------------------------------------------------------

TEST_F(Stacks, ValueStackRoundsToWordsAndGrowsInSteps) {
    value_stack_reset();
    EXPECT_EQ(value_stack_capacity(), 4096);
    // Four characters although the count is 3: the push rounds 3 up to 4 and copies the fourth as
    // well, so the source must be readable up to the rounded length.
    const char three[4] = {'a', 'b', 'c', 'd'};
    const std::int32_t n3 = 3;
    value_stack_push_bytes(&n3, three);
    EXPECT_EQ(value_stack_used(), 4);
    const double doubles[2] = {1.5, -2.25};
    const std::int32_t n2 = 2;
    value_stack_push(&n2, doubles);
    const std::int32_t one = 7, unused = 0;
    value_stack_push_int(&unused, &one);
    // 4 bytes for the rounded text, 2 x 8 for the doubles and 4 for the int make 24.
    EXPECT_EQ(value_stack_used(), 24);

    // The pops run in the reverse order of the pushes, with the same forms and counts, since the
    // stack is only bytes and keeps no types: 24 goes to 20, to 4, to 0.
    std::int32_t back = 0;
    value_stack_pop_int(&unused, &back);
    EXPECT_EQ(back, 7);
    double doubles_back[2] = {};
    value_stack_pop(&n2, doubles_back);
    EXPECT_EQ(doubles_back[1], -2.25);
    char bytes_back[4] = {};
    value_stack_pop_bytes(&n3, bytes_back);  // 3 bytes pop 4, all copied
    EXPECT_EQ(std::memcmp(bytes_back, three, 4), 0);
    EXPECT_EQ(value_stack_used(), 0);

    // 4097 bytes into the empty 4096: one more step.
    const std::vector<char> big(4100, 'x');
    // 4097 rounds up to 4100, hence the 4100 characters in the source. That is 4 bytes more than
    // one step holds, so the capacity becomes 2 x 4096.
    const std::int32_t n4097 = 4097;
    value_stack_push_bytes(&n4097, big.data());
    EXPECT_EQ(value_stack_capacity(), 8192);
    EXPECT_EQ(value_stack_used(), 4100);
    value_stack_free();
    EXPECT_EQ(value_stack_capacity(), 0);
}

TEST_F(Stacks, PoppingMoreThanTheStackHoldsChangesNothing) {
    value_stack_reset();
    const std::int32_t pair[2] = {1, 2}, unused = 0;
    value_stack_push_pair(&unused, pair);
    // Three words are 12 bytes, while the pair pushed only 8.
    const std::int32_t three = 3;
    std::int32_t out[3] = {9, 9, 9};
    EXPECT_EQ(raised([&] { value_stack_pop_words(&three, out); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(value_stack_used(), 8);
    // The 9 is still there, so the size is checked before anything is copied out; a partial pop
    // would have left a 1 or 2 here.
    EXPECT_EQ(out[0], 9);
    std::int32_t back[2] = {};
    value_stack_pop_pair(&unused, back);
    EXPECT_EQ(back[1], 2);
}

// ---- int_stack ----------------------------------------------------------------------------------

TEST_F(Stacks, ResizeRoundsToTheStepAndZeroFrees) {
    int_stack stack{0, 8, 0, nullptr};
    // ceil(9 / 8) is 2 steps, so 16 elements are allocated for a count of 9.
    ASSERT_EQ(int_stack_resize(-1, &stack, 9, 4), 0);
    EXPECT_EQ(stack.capacity, 16);
    EXPECT_EQ(stack.count, 9);
    EXPECT_EQ(mem_block_kind(stack.items), 1);
    // 16 is exactly two steps; a full last step must not round up to a third.
    ASSERT_EQ(int_stack_resize(-1, &stack, 16, 4), 0);
    EXPECT_EQ(stack.capacity, 16);
    ASSERT_EQ(int_stack_resize(-1, &stack, 0, 4), 0);
    EXPECT_EQ(stack.items, nullptr);
    EXPECT_EQ(stack.capacity, 0);
    EXPECT_EQ(stack.count, 0);
    // The step divides n in the rounding, so 0 has to be refused before the capacity is worked
    // out.
    int_stack no_step{0, 0, 0, nullptr};
    EXPECT_EQ(int_stack_resize(-1, &no_step, 3, 4), INT_STACK_BAD_STEP);
}

TEST_F(Stacks, StoredFormRoundTripsThroughAFileUnit) {
    layer_start();
    TempDir dir;
    const std::string path = dir.file("ids.bin");
    int_stack stack{0, 4, 0, nullptr};
    ASSERT_EQ(int_stack_resize(-1, &stack, 5, 4), 0);
    for (std::int32_t k = 0; k < 5; ++k) static_cast<std::int32_t*>(stack.items)[k] = 100 + k;

    std::int32_t unit = open_stream(path, 3);
    ASSERT_GE(unit, 0);
    EXPECT_EQ(int_stack_save(0, &stack, 4, unit), 0);
    ASSERT_EQ(close_unit(unit), 0);
    const std::string stored = read_file(path);
    // Only the 5 elements in use are stored, not the 8 allocated: 16 + 20 = 36 bytes.
    ASSERT_EQ(stored.size(), 16u + 5 * 4);
    EXPECT_EQ(stored.substr(0, 16), little_endian_words({5, 4, 8, 0}));

    unit = open_stream(path, 1);
    // Values no valid stack has, so a field that the load failed to set would show up below.
    int_stack loaded{-1, -1, -1, nullptr};
    EXPECT_EQ(int_stack_load(-1, &loaded, 4, unit), 0);
    ASSERT_EQ(close_unit(unit), 0);
    EXPECT_EQ(loaded.count, 5);
    EXPECT_EQ(loaded.step, 4);
    EXPECT_EQ(loaded.capacity, 8);
    ASSERT_NE(loaded.items, nullptr);
    // 20 bytes are the 5 stored elements; the 3 spare places were never written to the file, so
    // their contents are not compared.
    EXPECT_EQ(std::memcmp(loaded.items, stack.items, 20), 0);
    EXPECT_GE(mem_block_size(loaded.items), 8 * 4);  // room for the whole capacity
    // Each stack owns its own array, so both are freed.
    ASSERT_EQ(int_stack_resize(-1, &loaded, 0, 4), 0);
    ASSERT_EQ(int_stack_resize(-1, &stack, 0, 4), 0);
}

TEST_F(Stacks, DamagedStoredFormsAreRefusedWithoutReading) {
    // A header from a file must describe an array that can hold what follows it: a count above
    // the capacity would be read past the block, a negative one is no count at all.
    layer_start();
    TempDir dir;
    // 64 bytes are more than the largest count in the table asks for (9 x 4 = 36), so a bad header
    // is refused for its fields and not because the file ran out.
    const std::string elements(64, '\x5a');
    struct {
        const char* what;
        std::string bytes;
        std::int32_t status;
    } const cases[] = {
        {"count above capacity", little_endian_words({9, 4, 4, 0}) + elements,
         INT_STACK_BAD_STORED},
        {"negative count", little_endian_words({-3, 4, 4, 0}) + elements, INT_STACK_BAD_STORED},
        {"step 0", little_endian_words({2, 0, 4, 0}) + elements, INT_STACK_BAD_STORED},
        {"capacity off the step", little_endian_words({2, 4, 6, 0}) + elements,
         INT_STACK_BAD_STORED},
        {"capacity beyond any block", little_endian_words({1, 1, 0x7fffffff, 0}) + elements,
         INT_STACK_BAD_STORED},
        {"short header", little_endian_words({2, 4}), FILE_END},
        {"elements cut short", little_endian_words({4, 4, 4, 0}) + elements.substr(0, 10),
         FILE_END},
        {"empty stack", little_endian_words({0, 4, 8, 0}), 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("damaged.bin");
        write_file(path, c.bytes);
        const std::int32_t unit = open_stream(path, 1);
        ASSERT_GE(unit, 0) << c.what;
        // The stack's own address serves as a recognisable non-null pointer; it is only compared,
        // and a refused load must neither free nor replace it.
        int_stack stack{7, 7, 7, &stack};  // what the caller had must stay when refused
        const std::int32_t status = int_stack_load(-1, &stack, 4, unit);
        EXPECT_EQ(status, c.status) << c.what;
        if (status != 0) {
            EXPECT_EQ(stack.count, 7) << c.what;
            EXPECT_EQ(stack.items, &stack) << c.what;
        } else {
            // A count of 0 loads as a null array even though this header gives a capacity of 8.
            EXPECT_EQ(stack.count, 0) << c.what;
            EXPECT_EQ(stack.items, nullptr) << c.what;
        }
        ASSERT_EQ(close_unit(unit), 0) << c.what;
    }
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Stacks, FailedResizeKeepsTheOldArray) {
    // A resize that the heap cannot serve used to leave the stack with no array and its count
    // unchanged; the old array and its elements must stay. The heap answers null instead of
    // raising 903 here.
    const mem_error_fn raising =
        mem_error_callback_set([](std::int32_t, const void*, std::int64_t) { return 0; });
    int_stack stack{0, 4, 0, nullptr};
    ASSERT_EQ(int_stack_resize(-1, &stack, 3, 4), 0);
    static_cast<std::int32_t*>(stack.items)[2] = 42;
    void* before = stack.items;
    // Armed only once the small array exists, so that the fault meets the large resize and not the
    // setup.
    sys_memory_fault_arm(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(int_stack_resize(-1, &stack, 50000000, 4), INT_STACK_NO_MEMORY);
    // The text looked for is the element count; in bytes the request would be 200000000.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("50000000"), std::string::npos);
    sys_memory_fault_arm(0);
    EXPECT_EQ(stack.items, before);
    EXPECT_EQ(stack.count, 3);
    EXPECT_EQ(stack.capacity, 4);
    EXPECT_EQ(static_cast<std::int32_t*>(stack.items)[2], 42);
    // The callback is shared by the whole heap, so the previous one goes back for the tests that
    // follow.
    mem_error_callback_set(raising);
    ASSERT_EQ(int_stack_resize(-1, &stack, 0, 4), 0);
}

// ---- Key sets -----------------------------------------------------------------------------------

TEST_F(Stacks, KeySetsFindAddClearWalkAndCount) {
    std::int32_t set = -1;
    keyset_new(&set);
    // Slot 0 is expected because new sets take the lowest free slot; this needs every slot free on
    // entry.
    ASSERT_EQ(set, 0);
    for (const std::int32_t key : {5, 17, 300, -4}) keyset_add(&key, &set);
    const std::int32_t cleared = 17, missing = 99;
    keyset_clear(&cleared, &set);
    EXPECT_EQ(keyset_find(&cleared, &set), 0);
    EXPECT_EQ(keyset_find(&missing, &set), 0);
    const std::int32_t five = 5;
    EXPECT_EQ(keyset_find(&five, &set), KEYSET_PRESENT);
    EXPECT_EQ(keyset_status(), 0);

    // Collected in an ordered set so that the check does not depend on the order in which the hash
    // table is walked.
    std::set<std::int32_t> walked;
    keyset_walk_start(&set);
    while (const std::int32_t key = keyset_walk_next(&set)) walked.insert(key);
    EXPECT_EQ(walked, (std::set<std::int32_t>{5, 300, -4}));
    EXPECT_EQ(keyset_count(&set), 3);
    keyset_add(&cleared, &set);  // a cleared key comes back
    EXPECT_EQ(keyset_count(&set), 4);

    // A key of 0 reads as the end of a walk: a set holding only 0 walks as empty.
    std::int32_t zero_set = -1;
    keyset_new(&zero_set);
    const std::int32_t zero = 0;
    keyset_add(&zero, &zero_set);
    EXPECT_EQ(keyset_find(&zero, &zero_set), KEYSET_PRESENT);
    keyset_walk_start(&zero_set);
    EXPECT_EQ(keyset_walk_next(&zero_set), 0);
    keyset_free_all();
    // The variable still holds 0, a valid number, so the error is that of an unused slot and not
    // of a bad number.
    EXPECT_EQ(raised([&] { (void)keyset_count(&set); }), KEYSET_NOT_IN_USE);
}

TEST_F(Stacks, KeySetErrors) {
    std::int32_t sets[KEYSET_COUNT];
    for (std::int32_t& set : sets) keyset_new(&set);
    EXPECT_EQ(sets[7], 7);
    std::int32_t ninth = -5;
    EXPECT_EQ(raised([&] { keyset_new(&ninth); }), KEYSET_NO_FREE_SLOT);
    EXPECT_EQ(ninth, -5);

    keyset_free(&sets[3]);
    EXPECT_EQ(sets[3], -1);
    std::int32_t three = 3;
    keyset_free(&three);  // a free slot: nothing changes, the number stays
    EXPECT_EQ(three, 3);
    const std::int32_t key = 1, eight = 8, minus = -1;
    struct {
        const char* what;
        std::int32_t set;
        std::int32_t code;
    } const cases[] = {
        {"free slot", 3, KEYSET_NOT_IN_USE},
        {"beyond the table", eight, KEYSET_BAD_NUMBER},
        {"negative", minus, KEYSET_BAD_NUMBER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raised([&] { keyset_add(&key, &c.set); }), c.code) << c.what;
        EXPECT_EQ(raised([&] { (void)keyset_find(&key, &c.set); }), c.code) << c.what;
        EXPECT_EQ(raised([&] { keyset_walk_start(&c.set); }), c.code) << c.what;
    }
    std::int32_t outside = 8;
    EXPECT_EQ(raised([&] { keyset_free(&outside); }), KEYSET_BAD_NUMBER);
    keyset_new(&three);
    EXPECT_EQ(three, 3);  // the freed slot is the first free one

    // Forgetting every slot frees nothing but makes all eight free again.
    keyset_reset_all();
    std::int32_t again = -1;
    keyset_new(&again);
    EXPECT_EQ(again, 0);
}

// ---- Identifier allocator -----------------------------------------------------------------------

TEST_F(Stacks, ClaimingAnIdentifierReleasesTheOnesSkipped) {
    id_allocator ids{};
    ASSERT_EQ(id_allocator_init(&ids, 1, 100), 0);
    // The step is high - low, here 100 - 1.
    EXPECT_EQ(ids.released.step, 99);
    // With next at 1, claiming 10 pushes 1 to 9 in rising order and moves next to 11, so 9 lies on
    // top for reuse.
    ASSERT_EQ(int_stack_remove(&ids, 10), 0);
    EXPECT_EQ(ids.next, 11);
    ASSERT_EQ(ids.released.count, 9);
    for (std::int32_t k = 0; k < 9; ++k)
        EXPECT_EQ(static_cast<std::int32_t*>(ids.released.items)[k], k + 1);
    // In turn: claimed, skipped and so released, below low, equal to next, and high, which was
    // never handed out.
    struct {
        std::int32_t id;
        std::int32_t in_use;
    } const cases[] = {{10, 1}, {5, 0}, {0, 0}, {11, 0}, {100, 0}};
    for (const auto& c : cases) EXPECT_EQ(id_allocator_in_use(&ids, c.id), c.in_use) << c.id;

    // Claiming a released one takes it out, the later ones move down; the last released is
    // reused first.
    ASSERT_EQ(int_stack_remove(&ids, 4), 0);
    EXPECT_EQ(id_allocator_in_use(&ids, 4), 1);
    EXPECT_EQ(ids.released.count, 8);
    // The stack now reads 1 2 3 5 6 7 8 9: closing the gap keeps the order, and with it the order
    // of reuse.
    EXPECT_EQ(static_cast<std::int32_t*>(ids.released.items)[3], 5);
    EXPECT_EQ(int_stack_pop(&ids), 9);
    EXPECT_EQ(int_stack_pop(&ids), 8);
    ASSERT_EQ(int_stack_remove(&ids, 10), 0);  // in use: left alone
    // 8 less the two pops; the claim of 10 pushed and removed nothing.
    EXPECT_EQ(ids.released.count, 6);
    EXPECT_EQ(ids.next, 11);
    ASSERT_EQ(int_stack_resize(-1, &ids.released, 0, 4), 0);

    // A range of one identifier (its stack's step would have been 0).
    id_allocator single{};
    ASSERT_EQ(id_allocator_init(&single, 5, 5), 0);
    EXPECT_EQ(single.released.step, 1);
    // The identifier equals next, so none is skipped and nothing goes on the released stack.
    ASSERT_EQ(int_stack_remove(&single, 5), 0);
    EXPECT_EQ(id_allocator_in_use(&single, 5), 1);
}

TEST_F(Stacks, IntsToNetworkOrderInPlace) {
    std::int32_t values[3] = {0x01020304, -1, 0x11223344};
    const std::int32_t two = 2;
    ints_to_network_order(&two, values);
    // The reversed bytes are what a little-endian host gives; -1 reads the same in either order.
    EXPECT_EQ(values[0], 0x04030201);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(values[2], 0x11223344);  // beyond n: untouched
}

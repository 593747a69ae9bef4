// The kernel's boundary with its host: registered callbacks, failures of the modelling library
// turned into error words, and program errors raised by host callbacks that stop at the kernel
// instead of unwinding through it.
#include <gtest/gtest.h>

#include <Standard_ConstructionError.hxx>

#include <cstring>

#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel_inner.h"

namespace {

struct Seen {
    std::int32_t handler_runs = 0;
    std::int32_t error_calls = 0;
    kernel_error_record record{};
    std::int32_t segment_calls = 0;
};
Seen seen;

// The host's allocator as the kernel interface builds it: its own jump guard, whose handler
// hands control to the kernel; here the heap always fails.
void unwind_stop(message_code, void*) {
    ++seen.handler_runs;
    (void)kernel_error_recover();
}
void* failing_alloc(std::int32_t size) {
    const std::int32_t id = guard_push_jump(unwind_stop, nullptr);
    report_error_code(__FILE__, __LINE__, MEM_NO_MEMORY, "no room for %d bytes", size);
    guard_pop(id);
    return nullptr;
}
void* refusing_alloc(std::int32_t) {
    return nullptr;
}

std::int32_t remembering_callback(kernel_error_record* record) {
    ++seen.error_calls;
    seen.record = *record;
    return record->code;
}
std::int32_t raising_callback(kernel_error_record* record) {
    report_error_code(__FILE__, __LINE__, 820000 + record->code, "kernel error %d", record->code);
}

void segment(std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t*, double*, std::int32_t*,
             std::int32_t*, std::int32_t* reply) {
    ++seen.segment_calls;
    *reply = 0;
}

class KernelHost : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

TEST_F(KernelHost, OutputEntriesAreKeptForTheDisplayPass) {
    EXPECT_EQ(kernel_output_entries_get().open, nullptr);
    kernel_output_entries_register(segment, nullptr, segment);
    const kernel_output_entries entries = kernel_output_entries_get();
    EXPECT_EQ(entries.open, &segment);
    EXPECT_EQ(entries.close, nullptr);
    EXPECT_EQ(entries.put, &segment);
}

TEST_F(KernelHost, ArraysComeFromTheRegisteredAllocator) {
    std::int32_t code = KERNEL_OK;
    void* block = kernel_array_alloc(24, &code);  // no allocator set: the pooled heap
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(code, KERNEL_OK);
    mem_free(block);

    kernel_memory_callbacks_set(refusing_alloc, mem_free);
    EXPECT_EQ(kernel_call("array",
                          [] {
                              std::int32_t refused = KERNEL_OK;
                              EXPECT_EQ(kernel_array_alloc(24, &refused), nullptr);
                              return refused;
                          }),
              KERNEL_OUT_OF_MEMORY);
}

TEST_F(KernelHost, LibraryFailureAnswersAnErrorWordAndTellsTheCallback) {
    kernel_error_callback_set(remembering_callback);
    const std::int32_t code = kernel_call("kernel_entry_034", []() -> std::int32_t {
        throw Standard_ConstructionError("radius below zero");
    });
    EXPECT_EQ(code, KERNEL_LIBRARY_FAILURE);
    ASSERT_EQ(seen.error_calls, 1);
    EXPECT_STREQ(seen.record.routine, "kernel_entry_034");
    EXPECT_STREQ(seen.record.text, "radius below zero");
    EXPECT_EQ(seen.record.code, KERNEL_LIBRARY_FAILURE);
    EXPECT_EQ(seen.record.severity, 2);

    // A long text is cut to its field, never past it.
    const std::string long_text(100, 'x');
    (void)kernel_call("r", [&]() -> std::int32_t { throw Standard_Failure(long_text.c_str()); });
    EXPECT_EQ(std::strlen(seen.record.text), sizeof seen.record.text - 1);
}

// The host's allocator raises out of memory inside a kernel call: its own guard's handler runs,
// the kernel stops the unwinding at its boundary, the call answers 1065, and the caller's
// re-raise carries the program error on to the caller's guard. LeakSanitizer checks that
// nothing the call made is lost.
TEST_F(KernelHost, ProgramErrorInAHostCallbackEndsTheCallWith1065) {
    kernel_memory_callbacks_set(failing_alloc, mem_free);
    std::int32_t answered = -1;
    const bool finished = guard_jump([&] {
        answered = kernel_call("array", [] {
            std::int32_t code = KERNEL_OK;
            const std::string kept(64, 'k');  // a C++ object of the call, released on the way
            void* first = kernel_array_alloc(16, &code);
            EXPECT_EQ(first, nullptr);
            // Once unwound, the call makes no further host calls.
            void* second = kernel_array_alloc(16, &code);
            EXPECT_EQ(second, nullptr);
            return code;
        });
        if (answered == KERNEL_CALLBACK_UNWOUND) error_reraise();
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(answered, KERNEL_CALLBACK_UNWOUND);
    EXPECT_EQ(seen.handler_runs, 1);
    EXPECT_EQ(last_error_code(), MEM_NO_MEMORY);
    EXPECT_EQ(guard_depth(), 0);
    // The next call starts clean.
    kernel_memory_callbacks_set(nullptr, nullptr);
    EXPECT_EQ(kernel_call("next", [] { return KERNEL_OK; }), KERNEL_OK);
    // The host may tell that it abandons the interrupted call; nothing of it is left.
    std::int32_t error = -1;
    for (const std::int32_t value : {KERNEL_ABANDON_INTERRUPTED, 4}) {
        kernel_entry_150(&value, &error);
        EXPECT_EQ(error, value == KERNEL_ABANDON_INTERRUPTED ? KERNEL_OK : KERNEL_BAD_ARGUMENT);
    }
}

TEST_F(KernelHost, RaisingErrorCallbackEndsTheCallWith1065) {
    kernel_error_callback_set(raising_callback);
    std::int32_t answered = -1;
    const bool finished = guard_jump([&] {
        answered = kernel_call("kernel_entry_113", []() -> std::int32_t {
            throw Standard_ConstructionError("degenerate");
        });
    });
    EXPECT_TRUE(finished);  // the error stopped at the kernel; the caller decides what follows
    EXPECT_EQ(answered, KERNEL_CALLBACK_UNWOUND);
    EXPECT_EQ(last_error_code(), 820000 + KERNEL_LIBRARY_FAILURE);
}

// An entry whose operation comes with a later part of the kernel says so and writes nothing.
TEST_F(KernelHost, EntriesNotOfferedAnswerTheirWordAndWriteNothing) {
    std::int32_t outputs[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    const std::int32_t tag = 1;
    std::int32_t error = 0;
    kernel_entry_214(&error);
    EXPECT_EQ(error, KERNEL_NOT_AVAILABLE);
    kernel_entry_006(&tag, &tag, outputs, outputs + 1, outputs + 2, outputs + 3, &error);
    EXPECT_EQ(error, KERNEL_NOT_AVAILABLE);
    for (const std::int32_t output : outputs) EXPECT_EQ(output, -7);
}

}  // namespace

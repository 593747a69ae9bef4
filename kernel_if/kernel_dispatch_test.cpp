// The error dispatch: what a failed checked call does (over the stand-in kernel, which can answer
// any code, and on the kernel itself), the ignore list, the error callback, the memory callbacks
// and the texts of the kernel's facilities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_testing.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "services/system/sysmem.h"
#include "testsupport/capture.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;
using testsupport::StderrCapture;

constexpr message_code PENDING_CODE = 4242;  // the program error raised inside a callback

std::int32_t handler_runs = 0;
std::int32_t handler_argument = 0;
void counting_handler(std::int32_t argument) {
    ++handler_runs;
    handler_argument = argument;
}

class KernelDispatch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        kernel_callbacks_register();
    }
};

// The wrapper of position 25 over an entry that answers the code of each row. Precedence:
// 1065 before the handlers, the handlers before the ignore list, the list before the report.
TEST_F(KernelDispatch, AFailedCallIsReRaisedHandledDroppedOrReportedInThatOrder) {
    struct Case {
        const char* what;
        std::int32_t answer;                // the entry's error word
        std::vector<std::int32_t> ignored;  // the list set before the call
        std::vector<std::int32_t> handled;  // codes in the handler table
        std::int32_t result;                // when the wrapper returns
        message_code raised;                // when it unwinds (0: it returns)
        std::int32_t handler_runs;
    };
    const Case cases[] = {
        {"success", 0, {}, {}, 0, 0, 0},
        {"success with a list", 0, {22}, {}, 0, 0, 0},
        {"ignored", 22, {22}, {}, 22, 0, 0},
        {"ignored among others", 22, {1032, 22}, {}, 22, 0, 0},
        {"not on the list", 22, {1032}, {}, 0, KERNEL_ERROR_FACILITY + 22, 0},
        {"no list", 22, {}, {}, 0, KERNEL_ERROR_FACILITY + 22, 0},
        {"pending program error", KERNEL_CALLBACK_UNWOUND, {1065}, {1065}, 0, PENDING_CODE, 0},
        {"handler", 77, {}, {77}, 0, KERNEL_HANDLER_RAN, 1},
        {"handler before the list", 77, {77}, {77}, 0, KERNEL_HANDLER_RAN, 1},
        {"code without a text", 2000, {}, {}, 0, KERNEL_ERROR_FACILITY + 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handler_runs = 0;
        std::vector<kernel_error_handler> handlers;
        for (const std::int32_t code : c.handled) handlers.push_back({code, 31, counting_handler});
        set_kernel_error_handlers(static_cast<std::int32_t>(handlers.size()), handlers.data());
        fake_kernel::script(25, c.answer, [&] {
            if (c.answer != KERNEL_CALLBACK_UNWOUND) return;
            // A callback raised an error that the kernel stopped at its boundary.
            const bool finished = guard_cleanup(
                [] { report_error_code(__FILE__, __LINE__, PENDING_CODE, "in a callback"); });
            EXPECT_FALSE(finished);
        });
        kernel_ignore_set(static_cast<std::int32_t>(c.ignored.size()), c.ignored.data());
        std::int32_t result = -1, count = 0;
        const message_code code =
            raised([&] { result = fake_kernel::wrapper<25>::call(5, &count); });
        EXPECT_EQ(code, c.raised);
        if (c.raised == 0) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(handler_runs, c.handler_runs);
        if (c.handler_runs > 0) {
            EXPECT_EQ(handler_argument, 31);
        }
        EXPECT_EQ(guard_depth(), 0);
        // Whatever happened, the list is gone: the next call with 22 is reported.
        set_kernel_error_handlers(0, nullptr);
        fake_kernel::script(25, 22);
        EXPECT_EQ(raised([&] { fake_kernel::wrapper<25>::call(5, &count); }),
                  KERNEL_ERROR_FACILITY + 22);
    }
    EXPECT_EQ(message_text_for_code(KERNEL_ERROR_FACILITY + 2000), nullptr);
}

TEST_F(KernelDispatch, DispatchOfZeroDoesNothingAndTheHandlerTableIsReadAsAPair) {
    EXPECT_EQ(raised([] { kernel_error_dispatch(0); }), 0);
    const kernel_error_handler table[2] = {{5, 1, counting_handler}, {6, 2, counting_handler}};
    EXPECT_EQ(set_kernel_error_handlers(2, table), 2);
    std::int32_t count = 0;
    const kernel_error_handler* kept = nullptr;
    get_kernel_error_handlers(&count, &kept);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kept, table);
    // The first record of the code runs.
    EXPECT_EQ(raised([] { kernel_error_dispatch(6); }), KERNEL_HANDLER_RAN);
    EXPECT_EQ(handler_argument, 2);
    EXPECT_EQ(handler_runs, 1);
}

TEST_F(KernelDispatch, IgnoreErrorsTakesTheCodesBeforeTheFirstZeroAndRefusesTooMany) {
    EXPECT_EQ(kernel_ignore_errors(22, 0), 1);
    EXPECT_EQ(kernel_ignore_errors(1072, 939, 1075, 0), 3);
    EXPECT_EQ(kernel_ignore_errors(22, 0, 23), 1);
    // The list is the module's own copy: the call may answer any of the three.
    kernel_ignore_errors(1072, 939, 1075, 0);
    fake_kernel::script(25, 939);
    std::int32_t count = 0;
    EXPECT_EQ(fake_kernel::wrapper<25>::call(1, &count), 939);

    std::vector<std::int32_t> codes(KERNEL_IGNORE_LIMIT, 7);
    codes.push_back(0);
    EXPECT_EQ(kernel_ignore_codes(codes.data(), static_cast<std::int32_t>(codes.size())),
              KERNEL_IGNORE_LIMIT);
    codes.back() = 8;
    EXPECT_EQ(
        raised([&] { kernel_ignore_codes(codes.data(), static_cast<std::int32_t>(codes.size())); }),
        GENERIC_ERROR_CODE);
}

// On the kernel: a code not on the list is reported with the kernel's context of the failure,
// and the list is gone for the calls after it.
TEST_F(KernelDispatch, AKernelFailureIsReportedWithItsContextAndEndsTheList) {
    std::int32_t count = 0;
    kernel_ignore_errors(KERNEL_NOT_APPLICABLE, 0);
    StderrCapture capture;
    EXPECT_EQ(raised([&] { kernel_list_length_checked(424242, &count); }),
              KERNEL_ERROR_FACILITY + KERNEL_BAD_TAG);
    std::int32_t list = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &list), 0);
    std::int32_t record[3] = {}, words = 0;
    EXPECT_EQ(raised([&] { kernel_entity_property_checked(list, 4, record, &words); }),
              KERNEL_ERROR_FACILITY + KERNEL_NOT_APPLICABLE);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Kernel routine kernel_entry_025 failed: bad tag (code 10)\n"
                        "    the tag names no live kernel object\n"),
              std::string::npos)
        << text;
    // The kernel names no argument at fault: no argument line.
    EXPECT_EQ(text.find("Argument"), std::string::npos) << text;
}

TEST_F(KernelDispatch, TheContextQueryReportsItsOwnFailureWithoutTheHandlers) {
    const kernel_error_handler table[1] = {{KERNEL_BAD_ARGUMENT, 0, counting_handler}};
    set_kernel_error_handlers(1, table);
    std::int32_t number = 0, length = 0;
    char text[256] = {};
    kernel_ignore_errors(KERNEL_BAD_ARGUMENT, 0);
    EXPECT_EQ(raised([&] { kernel_context_word_query(99, &number, text, &length); }),
              KERNEL_ERROR_FACILITY + KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(handler_runs, 0);
}

// ---- The error callback ------------------------------------------------------------------------

kernel_error_record record_of(std::int32_t code, std::int32_t severity, std::int32_t argument) {
    kernel_error_record record{};
    std::strcpy(record.routine, "kernel_entry_113");
    std::strcpy(record.text, "degenerate curve");
    record.code = code;
    record.severity = severity;
    record.argument = argument;
    std::strcpy(record.argument_text, "parameter");
    record.value_a = 17;
    record.value_b = 18;
    return record;
}

TEST_F(KernelDispatch, TheErrorCallbackPrintsTheFailureAndRaisesItsMessage) {
    struct Case {
        std::int32_t code;
        std::int32_t severity;
        std::int32_t argument;
        std::int32_t pending;  // stored by a callback of the object services before the call
        message_code raised;
        const char* printed;  // 0 for code 0
        bool argument_line;
    };
    const Case cases[] = {
        {0, 2, 3, OBJECT_STATUS_NONE, 0, nullptr, false},
        {KERNEL_LIBRARY_FAILURE, 2, 0, OBJECT_STATUS_NONE, KERNEL_ERROR_FACILITY + 1060,
         "Kernel routine kernel_entry_113: degenerate curve (code 1060, error)\n", false},
        {KERNEL_LIBRARY_FAILURE, 9, 3, OBJECT_STATUS_NONE, KERNEL_ERROR_FACILITY + 1060,
         "(code 1060, unknown)\n", true},
        {KERNEL_CALLBACK_FAILED, 1, 0, 1065004, 1065004, "(code 5003, warning)\n", false},
        {KERNEL_CALLBACK_FAILED, 1, 0, OBJECT_STATUS_NONE, KERNEL_ERROR_FACILITY + 5003,
         "(code 5003, warning)\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        object_pending_status_store(c.pending);
        kernel_error_record record = record_of(c.code, c.severity, c.argument);
        std::int32_t answer = -1;
        StderrCapture capture;
        EXPECT_EQ(raised([&] { answer = kernel_error_callback(&record); }), c.raised);
        const std::string text = capture.text();
        if (c.printed == nullptr) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
        EXPECT_EQ(text.find("Argument parameter (number 3): 17 18\n") != std::string::npos,
                  c.argument_line)
            << text;
        // The pending status is taken once.
        EXPECT_EQ(object_pending_status_take(), OBJECT_STATUS_NONE);
    }
}

TEST_F(KernelDispatch, TheErrorCallbackReadsTheRecordsTextsWithinTheirFields) {
    kernel_error_record record = record_of(KERNEL_LIBRARY_FAILURE, 2, 0);
    std::memset(record.routine, 'r', sizeof record.routine);  // no NUL in the field
    StderrCapture capture;
    raised([&] { kernel_error_callback(&record); });
    const std::string text = capture.text();
    EXPECT_NE(text.find("Kernel routine " + std::string(32, 'r') + ": degenerate"),
              std::string::npos)
        << text;
}

// ---- Memory callbacks ---------------------------------------------------------------------------

TEST_F(KernelDispatch, MemoryCallbacksGiveAndTakeBlocksOfThePooledHeap) {
    void* block = kernel_memory_alloc_callback(40);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mem_block_size(block), 40);
    EXPECT_EQ(mem_block_kind(block), 0);
    kernel_memory_free_callback(block);
    EXPECT_EQ(guard_depth(), 0);
}

// A heap error outside any kernel call goes on to the caller's guard after the line of the
// callback's own guard.
TEST_F(KernelDispatch, AHeapErrorInAMemoryCallbackOutsideAKernelCallReachesTheCaller) {
    alignas(8) char not_a_block[16] = {};
    StderrCapture capture;
    EXPECT_EQ(raised([&] { kernel_memory_free_callback(not_a_block + 8); }), MEM_NOT_A_BLOCK);
    EXPECT_EQ(guard_depth(), 0);
    EXPECT_NE(capture.text().find("Error 901 in a memory request of the modelling kernel"),
              std::string::npos);
}

// Inside a kernel call the unwinding stops at the kernel's boundary: the call answers 1065,
// and the checked caller's dispatch carries the heap's error on.
TEST_F(KernelDispatch, AHeapErrorInsideAKernelCallEndsTheCallWithThePendingError) {
    const std::int32_t body = kernel_testing::sheet_body();
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    StderrCapture capture;
    sys_memory_fault_arm(1);
    const std::int32_t answer = kernel_entity_items_a(body, &count, &edges);
    sys_memory_fault_arm(0);
    EXPECT_EQ(answer, KERNEL_CALLBACK_UNWOUND);
    EXPECT_EQ(raised([&] { kernel_checked_finish(answer); }), MEM_NO_MEMORY);
    EXPECT_NE(capture.text().find("Error 903 in a memory request of the modelling kernel"),
              std::string::npos);
    EXPECT_EQ(guard_depth(), 0);
    // The kernel goes on: the same request now succeeds.
    ASSERT_EQ(kernel_entity_items_a(body, &count, &edges), KERNEL_OK);
    EXPECT_EQ(count, 4);
    mem_free(edges);
}

// ---- Texts --------------------------------------------------------------------------------------

TEST_F(KernelDispatch, KernelCodesOneTo1067HaveTextsAndTheHandlerFacilityIsRegistered) {
    EXPECT_STREQ(kernel_error_message_text(KERNEL_ERROR_FACILITY + KERNEL_BAD_TAG, nullptr),
                 "The kernel tag names no live kernel object");
    EXPECT_NE(kernel_error_message_text(KERNEL_ERROR_FACILITY + 1, nullptr), nullptr);
    EXPECT_NE(kernel_error_message_text(KERNEL_ERROR_FACILITY + 1067, nullptr), nullptr);
    EXPECT_EQ(kernel_error_message_text(KERNEL_ERROR_FACILITY, nullptr), nullptr);
    EXPECT_EQ(kernel_error_message_text(KERNEL_ERROR_FACILITY + 1068, nullptr), nullptr);
    EXPECT_NE(message_text_for_code(KERNEL_HANDLER_RAN), nullptr);
}

}  // namespace

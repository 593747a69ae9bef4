// The kernel error dispatch: what a nonzero kernel error word does to the program (a pending
// program error is re-raised, a registered handler runs, a code the caller declared harmless for
// this one call is dropped, any other code is reported as a kernel error and unwinds), the end
// of every checked call, the two message facilities of the kernel interface, and the callbacks
// the program hands to the kernel library. The wrappers themselves are in kernel_wrappers.h.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"

namespace {

struct DispatchState {
    // The one-shot ignore list: count 0 means empty; only the first count codes are read.
    std::int32_t ignore_count = 0;
    const std::int32_t* ignore_codes = nullptr;  // the caller's array, or ignore_array
    // What kernel_ignore_errors fills: the codes, then a 0.
    std::int32_t ignore_array[KERNEL_IGNORE_LIMIT + 1] = {};
    // The handler table, the caller's; set and read as a pair.
    std::int32_t handler_count = 0;
    const kernel_error_handler* handlers = nullptr;
    bool errors_registered = false;    // facility 820000 (on first use)
    bool handlers_registered = false;  // facility 825000
};
constinit DispatchState dispatch_state;

// Texts of the kernel codes that this kernel and the callers of the status checks give; any
// other code up to KERNEL_TEXT_CODES has the general text.
constexpr message_table kernel_code_texts[] = {
    {KERNEL_BAD_TAG, "The kernel tag names no live kernel object"},
    {KERNEL_WRONG_KIND, "The kernel object is of a kind the call does not take"},
    {KERNEL_BAD_ARGUMENT, "A position, count, key or value given to the kernel is out of range"},
    {KERNEL_OWNED, "The kernel object belongs to a body or curve and goes only with it"},
    {KERNEL_NOT_APPLICABLE, "The kernel property or relation does not apply"},
    {30, "The kernel curve has no exact record of its class"},
    {KERNEL_NO_GEOMETRY, "The face or edge carries no geometry"},
    {KERNEL_CANNOT_ATTACH, "There is no kernel attribute or identity to attach to"},
    {KERNEL_CANNOT_BOUND, "No bounded geometry can be made over those ranges"},
    {901, "No curve record was made of the kernel curve"},
    {987, "The spline's order is above 25"},
    {1001, "The spline has too many control points"},
    {KERNEL_LIBRARY_FAILURE, "The modelling library failed inside the kernel call"},
    {KERNEL_OUT_OF_MEMORY, "The kernel was given no memory for its answer"},
    {KERNEL_KIND_UNSUPPORTED, "The kernel holds no curve or surface of that kind"},
    {KERNEL_TOLERANCE_NOT_MET, "The kernel found no approximation within the tolerance"},
    {KERNEL_CALLBACK_UNWOUND, "A program error was raised in a callback of the kernel"},
    {KERNEL_NOT_AVAILABLE, "The kernel does not offer this operation"},
    {KERNEL_DAMAGED_DATA, "Stored kernel data fail their checks"},
    {0, nullptr},
};
constexpr const char* KERNEL_CODE_GENERAL_TEXT = "The modelling kernel reported an error";

constexpr message_table kernel_handler_texts[] = {
    {KERNEL_HANDLER_RAN, "A kernel error handler ran for the failed kernel call"},
    {0, nullptr},
};

// The words printed for the severities 0 to 3 of a failure the kernel tells, and for any other.
constexpr const char* SEVERITY_WORDS[5] = {"note", "warning", "error", "fatal", "unknown"};

const char* severity_word(std::int32_t severity) {
    return severity >= 0 && severity < 4 ? SEVERITY_WORDS[severity] : SEVERITY_WORDS[4];
}

// Context keys of kernel_context_word_query beyond the kernel's named ones: the further numbers
// of an argument at fault.
constexpr std::int32_t CONTEXT_NUMBER_A = 13105;
constexpr std::int32_t CONTEXT_NUMBER_B = 13106;
constexpr std::int32_t CONTEXT_NUMBER_C = 13107;
constexpr std::int32_t CONTEXT_NONE = -1;  // no argument or number

// One answer of the kernel's context of the last failure. The text buffer is as large as the
// longest text a key gives (the description, 255 characters and a NUL).
struct ContextAnswer {
    std::int32_t number = CONTEXT_NONE;
    char text[256] = {};
};

ContextAnswer context_answer(std::int32_t key) {
    ContextAnswer answer;
    answer.number = kernel_context_answer(key, answer.text, sizeof answer.text);
    return answer;
}

}  // namespace

void kernel_errors_register() {
    if (dispatch_state.errors_registered) return;
    dispatch_state.errors_registered = true;
    message_range_register(KERNEL_ERROR_FACILITY, 5000, kernel_error_message_text, nullptr);
}

std::int32_t kernel_context_answer(std::int32_t key, char* text, std::size_t size) {
    char answer[KERNEL_STATUS_TEXT_SIZE] = {};
    std::int32_t number = CONTEXT_NONE;
    std::int32_t length = 0;
    kernel_context_word_query(key, &number, answer, &length);
    const std::size_t kept = std::min(strnlen(answer, sizeof answer - 1), size - 1);
    std::memcpy(text, answer, kept);
    text[kept] = '\0';
    return number;
}

// ---- The end of a checked call -----------------------------------------------------------------

std::int32_t kernel_checked_finish(std::int32_t error) {
    if (error != KERNEL_OK) kernel_error_dispatch(error);
    dispatch_state.ignore_count = 0;
    return error;
}

std::int32_t kernel_context_query_finish(std::int32_t error) {
    dispatch_state.ignore_count = 0;
    if (error == KERNEL_OK) return error;
    kernel_errors_register();
    report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + error,
                      "kernel error %d while the context of a kernel failure was asked for", error);
}

// ---- Dispatch ----------------------------------------------------------------------------------

void kernel_error_dispatch(std::int32_t code) {
    DispatchState& s = dispatch_state;
    if (code == KERNEL_OK) return;
    if (code == KERNEL_CALLBACK_UNWOUND) {
        // The list lived for this call, which ends here as every call does.
        s.ignore_count = 0;
        error_reraise();
    }
    for (std::int32_t i = 0; i < s.handler_count; ++i) {
        const kernel_error_handler& handler = s.handlers[i];
        if (handler.code != code) continue;
        s.ignore_count = 0;
        handler.routine(handler.argument);
        register_kernel_messages();
        report_error_code(__FILE__, __LINE__, KERNEL_HANDLER_RAN,
                          "kernel error %d was answered by its handler", code);
    }
    for (std::int32_t i = 0; i < s.ignore_count; ++i)
        if (s.ignore_codes[i] == code) return;
    s.ignore_count = 0;
    report_kernel_error(code);
}

void report_kernel_error(std::int32_t code) {
    kernel_errors_register();
    kernel_context_print(code);
    const ContextAnswer routine = context_answer(KERNEL_CONTEXT_ROUTINE);
    report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + code, "kernel error %d in %s",
                      code, routine.text);
}

void kernel_context_print(std::int32_t code) {
    const ContextAnswer routine = context_answer(KERNEL_CONTEXT_ROUTINE);
    const ContextAnswer name = context_answer(KERNEL_CONTEXT_NAME);
    const ContextAnswer text = context_answer(KERNEL_CONTEXT_TEXT);
    const ContextAnswer argument = context_answer(KERNEL_CONTEXT_ARGUMENT);
    msg_printf("Kernel routine %s failed: %s (code %d)\n", routine.text, name.text, code);
    msg_printf("    %s\n", text.text);
    if (argument.number == CONTEXT_NONE) return;
    const std::int32_t number_a = context_answer(CONTEXT_NUMBER_A).number;
    const std::int32_t number_b = context_answer(CONTEXT_NUMBER_B).number;
    const std::int32_t number_c = context_answer(CONTEXT_NUMBER_C).number;
    char numbers[48] = "";
    std::int32_t used = 0;
    const std::int32_t first = number_a != CONTEXT_NONE ? number_a : number_b;
    if (first != CONTEXT_NONE)
        used += std::snprintf(numbers + used, sizeof numbers - used, " %d", first);
    if (number_c != CONTEXT_NONE)
        std::snprintf(numbers + used, sizeof numbers - used, " %d", number_c);
    msg_printf("    Argument %d (%s):%s\n", argument.number, argument.text, numbers);
    msg_printf("    End of the kernel's report.\n");
}

// ---- Ignore list and handlers ------------------------------------------------------------------

std::int32_t kernel_ignore_set(std::int32_t count, const std::int32_t* codes) {
    dispatch_state.ignore_count = count;
    dispatch_state.ignore_codes = codes;
    return count;
}

std::int32_t kernel_ignore_codes(const std::int32_t* codes, std::int32_t given) {
    DispatchState& s = dispatch_state;
    std::int32_t count = 0;
    while (count < given && codes[count] != 0) {
        if (count == KERNEL_IGNORE_LIMIT)
            report_error(__FILE__, __LINE__, "more than %d kernel codes to ignore",
                         KERNEL_IGNORE_LIMIT);
        s.ignore_array[count] = codes[count];
        ++count;
    }
    s.ignore_array[count] = 0;
    return kernel_ignore_set(count, s.ignore_array);
}

void get_kernel_error_handlers(std::int32_t* count, const kernel_error_handler** table) {
    *count = dispatch_state.handler_count;
    *table = dispatch_state.handlers;
}

std::int32_t set_kernel_error_handlers(std::int32_t count, const kernel_error_handler* table) {
    dispatch_state.handler_count = count;
    dispatch_state.handlers = table;
    return count;
}

// ---- Messages ----------------------------------------------------------------------------------

const char* kernel_error_message_text(message_code code, const void*) {
    const std::int32_t kernel_code = code - KERNEL_ERROR_FACILITY;
    if (kernel_code < 1 || kernel_code > KERNEL_TEXT_CODES) return nullptr;
    const char* text = message_table_lookup(kernel_code, kernel_code_texts);
    return text != nullptr ? text : KERNEL_CODE_GENERAL_TEXT;
}

void register_kernel_messages() {
    if (dispatch_state.handlers_registered) return;
    dispatch_state.handlers_registered = true;
    message_range_register(KERNEL_HANDLER_FACILITY, 5000, message_table_lookup,
                           kernel_handler_texts);
}

// ---- Callbacks of the kernel library -----------------------------------------------------------

void kernel_callbacks_register() {
    register_kernel_messages();
    kernel_error_callback_set(kernel_error_callback);
    kernel_memory_callbacks_set(kernel_memory_alloc_callback, kernel_memory_free_callback);
}

std::int32_t kernel_error_callback(kernel_error_record* record) {
    if (record->code == KERNEL_OK) return KERNEL_OK;
    kernel_errors_register();
    // The texts are the library's: each is read within its field.
    msg_printf("Kernel routine %.32s: %.32s (code %d, %s)\n", record->routine, record->text,
               record->code, severity_word(record->severity));
    if (record->argument != 0)
        msg_printf("    Argument %.32s (number %d): %d %d\n", record->argument_text,
                   record->argument, record->value_a, record->value_b);
    const message_code recovered = kernel_error_recover();
    if (recovered != 0)
        report_error_code(__FILE__, __LINE__, recovered, "recovery from kernel error %d",
                          record->code);
    if (record->code == KERNEL_CALLBACK_FAILED) {
        const message_code pending = object_pending_status_take();
        if (pending != OBJECT_STATUS_NONE)
            report_error_code(__FILE__, __LINE__, pending,
                              "a callback of the kernel failed in %.32s", record->routine);
    }
    report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + record->code,
                      "kernel error %d in %.32s: %.32s", record->code, record->routine,
                      record->text);
}

void* kernel_memory_alloc_callback(std::int32_t size) {
    const std::int32_t guard = guard_push_jump(kernel_callback_unwind_stop, nullptr);
    void* block = mem_alloc(size);
    guard_pop(guard);
    return block;
}

void kernel_memory_free_callback(void* block) {
    const std::int32_t guard = guard_push_jump(kernel_callback_unwind_stop, nullptr);
    mem_free(block);
    guard_pop(guard);
}

// The unwinding goes on once this returns: the kernel, told by kernel_error_recover, stops it at
// the boundary of the call in progress, which then answers 1065 (re-raised by the dispatch).
void kernel_callback_unwind_stop(message_code code, void*) {
    msg_printf("Error %d in a memory request of the modelling kernel; the kernel call stops.\n",
               code);
    (void)kernel_error_recover();
}

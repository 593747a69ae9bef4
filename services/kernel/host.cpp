// The kernel's side of its host: the callbacks the host registers (error, memory, display
// output), the state of the call in progress, and the calls out to the host that never let a
// program error unwind through the kernel (kernel_inner.h has the boundary itself).
#include "services/kernel/kernel_inner.h"

#include <algorithm>
#include <cstring>

#include "runtime/heap.h"

namespace {
struct HostState {
    kernel_error_callback_fn error_callback = nullptr;  // null: failures only answer a word
    kernel_alloc_callback_fn allocate = nullptr;        // null: the pooled heap directly
    kernel_free_callback_fn release = nullptr;
    kernel_output_entries output{};   // display pass entries, null when none
    kernel_detail::CallState call{};  // the entry call in progress
};
constinit HostState host_state;

void* heap_allocate(std::int32_t size) {
    return mem_alloc(size);
}
void heap_release(void* block) {
    mem_free(block);
}

// Copies a text into a fixed field of the error record, cut to fit and NUL-terminated.
void field_copy(char* field, std::size_t size, const char* text) {
    const std::size_t length = text == nullptr ? 0 : std::min(std::strlen(text), size - 1);
    if (length > 0) std::memcpy(field, text, length);
    field[length] = '\0';
}
}  // namespace

// The entry call in progress.
constinit kernel_detail::CallState kernel_detail::call_state;

void kernel_error_callback_set(kernel_error_callback_fn callback) {
    host_state.error_callback = callback;
}

void kernel_memory_callbacks_set(kernel_alloc_callback_fn allocate,
                                 kernel_free_callback_fn release) {
    host_state.allocate = allocate;
    host_state.release = release;
}

// Reached in the middle of an unwinding that started inside a kernel call, the kernel takes
// note and lets the unwinding go on to the guard of its host call, which stops it there; the
// call then answers 1065. Outside a call there is nothing to recover.
std::int32_t kernel_error_recover() {
    if (kernel_detail::call_state.depth > 0) kernel_detail::call_state.unwound = true;
    return 0;
}

void kernel_entry_150(const std::int32_t* value, std::int32_t* error) {
    *error = *value == KERNEL_ABANDON_INTERRUPTED ? KERNEL_OK : KERNEL_BAD_ARGUMENT;
}

void kernel_output_entries_register(kernel_segment_entry open, kernel_segment_entry close,
                                    kernel_segment_entry put) {
    host_state.output = {open, close, put};
}

kernel_output_entries kernel_output_entries_get() {
    return host_state.output;
}

void kernel_detail::library_failure(const char* routine, const char* text) {
    const kernel_error_callback_fn callback = host_state.error_callback;
    if (callback == nullptr) return;
    kernel_error_record record{};
    field_copy(record.routine, sizeof record.routine, routine);
    field_copy(record.text, sizeof record.text, text);
    record.code = KERNEL_LIBRARY_FAILURE;
    record.severity = 2;
    (void)host_call([&] { callback(&record); });
}

void* kernel_array_alloc(std::int64_t bytes, std::int32_t* code) {
    if (bytes < 0 || bytes > INT32_MAX) {
        *code = KERNEL_OUT_OF_MEMORY;
        return nullptr;
    }
    const kernel_alloc_callback_fn allocate =
        host_state.allocate != nullptr ? host_state.allocate : heap_allocate;
    void* block = nullptr;
    const std::int32_t size = static_cast<std::int32_t>(std::max<std::int64_t>(bytes, 1));
    if (!host_call([&] { block = allocate(size); })) {
        *code = KERNEL_CALLBACK_UNWOUND;
        return nullptr;
    }
    if (block == nullptr) *code = KERNEL_OUT_OF_MEMORY;
    return block;
}

void kernel_array_free(void* block) {
    if (block == nullptr) return;
    const kernel_free_callback_fn release =
        host_state.release != nullptr ? host_state.release : heap_release;
    (void)host_call([&] { release(block); });
}

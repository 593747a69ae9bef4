// Small entry points of the model files: the global unit factors and chord tolerance and the
// kernel-busy guard. Each keeps no state beyond the words of EntriesState.
#include "archive/entries.h"

#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "runtime/report.h"

namespace {
struct EntriesState {
    double unit_factor_first = 1.0;   // stored lengths to model units
    double unit_factor_second = 1.0;  // kernel lengths to model units
    double chord_tolerance = 0.01;    // model units
    std::uint8_t kernel_busy = 0;     // 1 while a kernel call runs under kernel_busy_enter
};
}  // namespace
static constinit EntriesState entries_state;

std::int32_t unit_factors_get(double* first_out, double* second_out) {
    *first_out = entries_state.unit_factor_first;
    *second_out = entries_state.unit_factor_second;
    return 0;
}

void unit_factors_set(double first, double second) {
    entries_state.unit_factor_first = first;
    entries_state.unit_factor_second = second;
}

double chord_tolerance_get() {
    note_chord_approximation();
    return entries_state.chord_tolerance;
}

void chord_tolerance_set(double tolerance) {
    entries_state.chord_tolerance = tolerance;
}

// The cleanup of the kernel-busy guard: the kernel is told (code 3) to abandon the call that the
// error interrupted; the unwind then goes on.
static void kernel_busy_cleanup(message_code, void*) {
    entries_state.kernel_busy = 0;
    const std::int32_t abandon = 3;
    kernel_wrapper_150(&abandon);
}

std::int32_t kernel_busy_enter() {
    const std::int32_t id = guard_push_cleanup(kernel_busy_cleanup, nullptr);
    entries_state.kernel_busy = 1;
    return id;
}

void kernel_busy_leave(std::int32_t guard_id) {
    entries_state.kernel_busy = 0;
    guard_pop(guard_id);
}

std::uint8_t kernel_busy_get() {
    return entries_state.kernel_busy;
}

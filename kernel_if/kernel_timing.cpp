// Where the time of kernel operations goes: three timers of the run time measure a whole
// operation, the part of it spent on display work, and in the detailed mode a detail span; at the
// end of an operation in the detailed mode a line with its label and times is printed.
#include "kernel_if/kernel_if.h"
#include "runtime/log.h"
#include "runtime/timers.h"

namespace {

constexpr std::int32_t MODE_OFF = 0;
constexpr std::int32_t MODE_DETAILED = 1;
constexpr std::int32_t MODE_SIMPLE = 2;
// timer_read kinds: the reading that stops the timer, so that the next operation starts it
// again, and the one that leaves it as it is.
constexpr std::int32_t READ_AND_STOP = TIMER_READ_STOP;
constexpr std::int32_t READ_ONLY = 0;

struct TimingState {
    std::int32_t mode = MODE_OFF;
    bool enabled = false;      // the mode is not 0
    bool timers_made = false;  // the three timers exist
    std::int32_t whole = 0;    // the whole operation
    std::int32_t display = 0;  // its display part
    std::int32_t detail = 0;   // the detail span (mode 1)
    std::int32_t label = 0;    // of the operation being timed
};
constinit TimingState timing_state;

void timers_make() {
    TimingState& s = timing_state;
    if (s.timers_made) return;
    s.whole = timer_new(0);
    s.display = timer_new(0);
    s.detail = timer_new(0);
    s.timers_made = true;
}

}  // namespace

std::int32_t kernel_timing_mode_set(std::int32_t mode) {
    timing_state.mode = mode;
    timing_state.enabled = mode != MODE_OFF;
    return mode;
}

std::int32_t kernel_timing_mode_get() {
    return timing_state.mode;
}

void kernel_timing_start(std::int32_t label) {
    TimingState& s = timing_state;
    timers_make();
    if (!s.enabled) return;
    s.label = label;
    if (timer_is_running(s.whole) == 0) timer_start(s.whole);
    if (s.mode == MODE_DETAILED && timer_is_running(s.detail) == 0) timer_start(s.detail);
}

void kernel_timing_stop() {
    TimingState& s = timing_state;
    if (!s.enabled || !s.timers_made) return;
    if (s.mode == MODE_SIMPLE) {
        if (timer_is_running(s.whole) != 0) timer_stop(s.whole);
        return;
    }
    if (s.mode != MODE_DETAILED || timer_is_running(s.whole) == 0) return;
    timer_reading whole{};
    timer_reading detail{};
    timer_reading display{};
    timer_read(s.whole, READ_AND_STOP, &whole);
    timer_read(s.detail, timer_is_running(s.detail) != 0 ? READ_AND_STOP : READ_ONLY, &detail);
    timer_read(s.display, READ_ONLY, &display);
    if (display.cpu > 0.0)
        msg_printf("Kernel operation %d: detail %.3f s, display %.3f s, whole %.3f s (CPU)\n",
                   s.label, detail.cpu, display.cpu, whole.cpu);
    else
        msg_printf("Kernel operation %d: detail %.3f s, whole %.3f s (CPU)\n", s.label, detail.cpu,
                   whole.cpu);
    timer_reset(s.detail);
    timer_reset(s.display);
}

// The display bracket makes the timers when it comes first, so that its pair always has a timer
// to start and stop.
void kernel_timing_display_start() {
    timers_make();
    timer_start(timing_state.display);
}

void kernel_timing_display_stop() {
    timers_make();
    timer_stop(timing_state.display);
}

void kernel_timing_reset() {
    TimingState& s = timing_state;
    if (!s.timers_made) return;
    timer_reset(s.whole);
    timer_reset(s.display);
    if (s.mode == MODE_DETAILED) timer_reset(s.detail);
}

void kernel_timing_read(double reading[4]) {
    const TimingState& s = timing_state;
    reading[0] = reading[1] = reading[2] = reading[3] = 0.0;
    if (!s.timers_made) return;
    timer_reading whole{};
    timer_reading display{};
    timer_read(s.whole, READ_ONLY, &whole);
    timer_read(s.display, READ_ONLY, &display);
    reading[0] = whole.cpu;
    reading[1] = whole.wall;
    reading[2] = display.cpu;
    reading[3] = display.wall;
}

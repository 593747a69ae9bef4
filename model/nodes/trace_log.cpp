// The trace log of the model layer: nested sections timed in processor seconds and written to the
// message stream (or a given stream) as each closes, while the trace switch is on; and the two
// settings of the model layer that regeneration and its neighbours read.
#include "model/nodes/nodes.h"

#include <string>

#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "runtime/timers.h"

struct trace_timer {
    std::string name;
    double start;  // processor seconds when it started
};

namespace {

// The elapsed time after a line's text: eight characters.
constexpr const char* TRACE_ELAPSED_FORMAT = "%8.3f\n";
constexpr const char* TRACE_PLACEHOLDER_NAME = "section";

struct trace_section {
    trace_timer* timer;
    trace_section* enclosing;
};

struct TraceState {
    std::int32_t on = 0;                 // the trace switch: 0 off
    std::int32_t depth = 0;              // open sections
    trace_section* innermost = nullptr;  // null when none is open
    std::int32_t level = 0;              // read by regeneration and the model layer
    std::int32_t setting = 0;
};
constinit TraceState trace_state;

}  // namespace

void trace_switch_set(std::int32_t value) {
    trace_state.on = value;
}
void trace_switch_get_ref(std::int32_t* value, std::int32_t* zero) {
    *value = trace_state.on;
    *zero = 0;
}
void trace_switch_set_ref(const std::int32_t* value) {
    trace_state.on = *value;
}

void trace_write(std::FILE* stream, const char* text, double elapsed) {
    if (trace_state.on == 0) return;
    if (stream != nullptr) {
        std::fputs(text, stream);
        std::fprintf(stream, TRACE_ELAPSED_FORMAT, elapsed);
        return;
    }
    msg_printf("%s", text);
    msg_printf(TRACE_ELAPSED_FORMAT, elapsed);
}

void trace_timer_start(const char* name, trace_timer** record) {
    *record = new trace_timer{name, cpu_seconds()};
}
void trace_timer_report(const trace_timer* record, std::FILE* stream) {
    trace_write(stream, record->name.c_str(), cpu_seconds() - record->start);
}
void trace_timer_end(trace_timer* record, std::FILE* stream) {
    trace_timer_report(record, stream);
    delete record;
}

void trace_section_push() {
    if (trace_state.on == 0) return;
    ++trace_state.depth;
    trace_timer* timer = nullptr;
    trace_timer_start(TRACE_PLACEHOLDER_NAME, &timer);
    trace_state.innermost = new trace_section{timer, trace_state.innermost};
}

void trace_section_pop(const char* name) {
    if (trace_state.on == 0) return;
    trace_section* section = trace_state.innermost;
    if (section == nullptr) {
        report_warning(__FILE__, __LINE__, "trace section %s closed without an open section", name);
        return;
    }
    // Indented by the depth of the section, the name kept whole however long it is.
    section->timer->name = std::string(static_cast<std::size_t>(2 * (trace_state.depth - 1)), ' ') +
                           std::to_string(trace_state.depth - 1) + " " + name + " ";
    trace_timer_end(section->timer, nullptr);
    trace_state.innermost = section->enclosing;
    delete section;
    --trace_state.depth;
}

std::int32_t trace_depth() {
    return trace_state.depth;
}

void trace_level_set(const std::int32_t* value) {
    trace_state.level = *value;
}
std::int32_t trace_level_get() {
    return trace_state.level;
}
void trace_setting_set(const std::int32_t* value) {
    trace_state.setting = *value;
}
std::int32_t trace_setting_get() {
    return trace_state.setting;
}

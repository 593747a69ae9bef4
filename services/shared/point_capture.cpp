/*
 * Keeps a list of reported points and pieces between a start and a stop. Reports and the
 * collecting flag share one state for the process, so a new start drops what an earlier caller has
 * not taken.
 */
#include "services/shared/point_capture.h"

#include <algorithm>
#include <utility>

namespace {
struct capture_state {
    bool collecting = false;
    std::vector<captured_point> reports;
};
// Built on the first call, so it can be used during the start-up of other static objects.
capture_state& capture() {
    static capture_state state;
    return state;
}
}  // namespace

std::int32_t pick_report_active() {
    return capture().collecting ? 1 : 0;
}

void pick_report_point(const std::int32_t* tag, const double point[3]) {
    // Outside a capture the report is dropped, so drawing code may call this without asking first.
    if (!capture().collecting) return;
    captured_point report{*tag, {}, {}, 0};
    std::copy(point, point + 3, report.first);
    capture().reports.push_back(report);
}

void pick_report_piece(const std::int32_t* tag, const double first[3], const double second[3]) {
    if (!capture().collecting) return;
    captured_point report{*tag, {}, {}, 1};
    std::copy(first, first + 3, report.first);
    std::copy(second, second + 3, report.second);
    capture().reports.push_back(report);
}

void pick_capture_start() {
    capture().reports.clear();
    capture().collecting = true;
}

std::vector<captured_point> pick_capture_stop() {
    capture().collecting = false;
    // Moves the reports out and leaves an empty list, so a second stop gives none.
    return std::exchange(capture().reports, {});
}

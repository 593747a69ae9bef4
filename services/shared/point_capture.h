// Point capture: while a caller collects, the pick tests hand it each visible point or piece of a
// tagged entity they draw (window coordinates). The service keeps what it is given, in order,
// until the collecting caller takes it.
#pragma once

#include <cstdint>
#include <vector>

// One report: the entity's tag, and a point (second end zero) or a piece's two ends.
struct captured_point {
    std::int32_t tag;
    double first[3];
    double second[3];
    std::int32_t piece;  // 1 for a piece, 0 for a point
};

// Nonzero while a caller collects.
std::int32_t pick_report_active();
void pick_report_point(const std::int32_t* tag, const double point[3]);
void pick_report_piece(const std::int32_t* tag, const double first[3], const double second[3]);
// A caller starts collecting (earlier reports are dropped), and stops, taking the reports.
void pick_capture_start();
std::vector<captured_point> pick_capture_stop();

// The handlers of groups, value pairs, nested blocks, the annotation classes that draw nothing and
// the application leader (group_handlers.cpp): the routines they share that other handlers call.
#pragma once

#include <cstdint>

// The representative point of a visible piece of a segment (two window points, six doubles): its
// midpoint; while point capture collects, the piece is reported under the tag.
void pick_segment_midpoint_report(const std::int32_t* tag, const double piece[6],
                                  double point_out[3]);

// The bit of the first pick option word (device_options.first_word) under which value pairs
// (class 29) are drawn.
constexpr std::int32_t OPTION_VALUE_PAIRS = 1 << 5;

// The work record that a node's second evaluation fills under the node's frame: the frame itself,
// the kernel entities made for the evaluation alone (released once the instance is placed) and
// the list of the nodes whose dependents must follow the evaluation.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

constexpr std::int32_t FRAME_RECORD_ITEMS_MAX = 24;

struct frame_record {
    double frame[16] = {};           // stored order; zeros until the fill sets it
    std::uint32_t changed_list = 0;  // object-list cell of the nodes whose dependents follow
    std::int32_t item_count = 0;
    kernel_tag items[FRAME_RECORD_ITEMS_MAX] = {};
};

// The record's items as a new array (mem_free; null when none) and their number. A count outside
// 0..FRAME_RECORD_ITEMS_MAX is the generic error.
void frame_record_release_list(const frame_record* record, kernel_tag** items_out,
                               std::int32_t* count_out);
// The record's frame (16 doubles).
void frame_record_read(const frame_record* record, double* frame_out);

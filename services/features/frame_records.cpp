// The items and frame of a second evaluation's work record.
#include "services/features/frame_records.h"

#include "runtime/heap.h"
#include "runtime/report.h"

// Copies a work record's kernel tags and its 16-double frame out to the caller, leaving the record
// unchanged. Both list outputs are set to null and 0 before the count is checked, so an empty
// record leaves them that way and allocates nothing.
void frame_record_release_list(const frame_record* record, kernel_tag** items_out,
                               std::int32_t* count_out) {
    *items_out = nullptr;
    *count_out = 0;
    const std::int32_t count = record->item_count;
    if (count < 0 || count > FRAME_RECORD_ITEMS_MAX)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a work record holds %d items, at most %d fit", count,
                          FRAME_RECORD_ITEMS_MAX);
    if (count == 0) return;
    // The array is sized to the count, not to the record's capacity: 3 items give room for exactly
    // 3 tags.
    auto* items = static_cast<kernel_tag*>(mem_alloc_pool1(
        static_cast<std::int32_t>(count * static_cast<std::int32_t>(sizeof(kernel_tag)))));
    for (std::int32_t k = 0; k < count; ++k) items[k] = record->items[k];
    *items_out = items;
    *count_out = count;
}

void frame_record_read(const frame_record* record, double* frame_out) {
    for (std::int32_t k = 0; k < 16; ++k) frame_out[k] = record->frame[k];
}

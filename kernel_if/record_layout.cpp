// Record layouts: the running offsets of a table of fields, each a whole number of words.
#include "kernel_if/kernel_if.h"
#include "runtime/report.h"

std::int32_t record_layout_compute(record_field* fields, std::int32_t count) {
    std::int32_t offset = 0;
    for (std::int32_t at = 0; at < count; ++at) {
        if (fields[at].size <= 0 || fields[at].size % 4 != 0)
            report_error(__FILE__, __LINE__, "field %d of a record layout has %d bytes", at,
                         fields[at].size);
        fields[at].offset = offset;
        offset += fields[at].size;
    }
    return offset;
}

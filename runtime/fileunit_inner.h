// Inside the file layer: what its source files share and no other room uses. The public door is
// fileunit.h.
#pragma once

#include <cstdint>

#include "runtime/fileunit.h"

namespace fileunit_inner {

// Bit of a kind in the kind masks of file_unit_record.
constexpr std::uint32_t kind_bit(std::int32_t kind) {
    return 1u << kind;
}
constexpr std::uint32_t ANY_KIND = 0x3e;  // kinds 1 to 5

// A length above 132 (a negative one taken unsigned is above too).
inline bool too_long(const counted_string& text, std::int32_t limit = FILE_NAME_MAX) {
    return static_cast<std::uint32_t>(text.length) > static_cast<std::uint32_t>(limit);
}

// Runs the start-up with program kind 2 when the table has never been initialised; false (and
// the start-up's failure in *status) when that fails.
bool layer_ready(std::int32_t* status);

// Unit table access for the layer's own files.
file_unit* slot_record(std::int32_t unit);  // the record in a slot, null for an empty one
void slot_empty(std::int32_t unit);         // the slot returns to the shared empty record

// Allocation from the pooled heap; null when the heap has nothing left.
void* block_alloc(std::int32_t bytes);
void block_free(void* block);

// Converts a 16-bit value between the byte order of machine format `format` and the native one.
std::int16_t short_in_format(std::int32_t format, std::int16_t value);

}  // namespace fileunit_inner

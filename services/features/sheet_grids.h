// What the solid-feature engine asks of the feature services to build a path feature from a grid
// of sheets.
#pragma once

#include <cstddef>
#include <cstdint>

// The number of cap slots of a grid: where the sweep starts and where it ends.
constexpr std::size_t SHEET_GRID_CAPS = 2;

// The profile pieces (model curves joined end to end) swept along the path handles (the same) as
// a grid of sheets: *grid, a new array (mem_free) of columns x rows kernel sheet bodies, column by
// column (path segments in order), each column's rows in piece order, 0 for a cell that made no
// sheet; *caps, a new array of the two caps (the planar sheets a closed profile bounds at the
// sweep's start and end; 0 when none or when caps are not wanted). *status 0, or the kernel's
// error word with nothing made. The tolerances and the flags choose nothing here.
void sheet_grid_build(const double tolerances[4], std::int32_t count, const std::int32_t* pieces,
                      std::uint32_t first_flags, std::int32_t second_count,
                      const std::int32_t* second_handles, std::uint32_t second_flags,
                      std::uint8_t caps_wanted, std::int32_t* rows, std::int32_t* columns,
                      std::int32_t** grid, std::int32_t** caps, std::int32_t* status);

// The sheet grid of a path feature: the profile pieces swept along the path segments, one sheet
// per profile piece and path segment, and the two caps a closed profile gives.
#include "services/features/sheet_grids.h"

#include <vector>

#include "runtime/heap.h"
#include "services/features/tube_services.h"
#include "services/kernel/kernel.h"

namespace {

// Joins the profile pieces and the path handles into one kernel body each, sweeps the first along
// the second, and copies the two lists the sweep answers into heap arrays for the caller. The
// joined bodies serve only as input and are deleted right after the sweep. Deleting goes through a
// helper that skips 0 and dead tags and then zeroes the variable, so a repeated delete does
// nothing.
void grid_tag_delete(std::int32_t* tag) {
    std::int32_t live = 0, error = 0;
    if (*tag != 0 && kernel_entity_is_valid(*tag, &live) == 0 && live != 0)
        kernel_entry_086(tag, &error);
    *tag = 0;
}

// Kernel lists count from 1, hence the first position passed to the read. A failed count gives an
// empty vector.
std::vector<std::int32_t> grid_list_words(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<std::int32_t> words(static_cast<std::size_t>(error == 0 ? count : 0));
    const std::int32_t first = 1;
    if (!words.empty()) kernel_entry_125(&list, &first, &count, words.data(), &error);
    return words;
}

std::int32_t* grid_array(std::size_t count) {
    auto* array = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(count * sizeof(std::int32_t))));
    for (std::size_t k = 0; k < count; ++k) array[k] = 0;
    return array;
}

}  // namespace

void sheet_grid_build(const double[4], std::int32_t count, const std::int32_t* pieces,
                      std::uint32_t, std::int32_t second_count, const std::int32_t* second_handles,
                      std::uint32_t, std::uint8_t caps_wanted, std::int32_t* rows,
                      std::int32_t* columns, std::int32_t** grid, std::int32_t** caps,
                      std::int32_t* status) {
    *rows = *columns = 0;
    *grid = nullptr;
    *caps = nullptr;
    *status = 0;
    std::int32_t profile = 0, path = 0, aux = 0;
    path_from_handles(0, &profile, &count, pieces, &aux, status);
    if (*status == 0) path_from_handles(0, &path, &second_count, second_handles, &aux, status);
    std::int32_t sheets = 0, cap_list = 0, error = 0;
    if (*status == 0) kernel_sweep_grid(&profile, &path, &sheets, rows, columns, &cap_list, &error);
    // A body that was not made is still 0 here, so both deletes are right on the failure paths
    // too.
    grid_tag_delete(&profile);
    grid_tag_delete(&path);
    // A join error wins: the sweep's word is taken only when both joins succeeded.
    if (*status == 0) *status = error;
    if (*status != 0) {
        *rows = *columns = 0;
        return;
    }
    const std::vector<std::int32_t> cells = grid_list_words(sheets);
    std::vector<std::int32_t> ends = grid_list_words(cap_list);
    grid_tag_delete(&sheets);
    grid_tag_delete(&cap_list);
    *grid = grid_array(cells.size());
    // The list order is kept: with 3 rows, row 2 of column 1 (both from 0) is at 1 * 3 + 2 = 5.
    for (std::size_t k = 0; k < cells.size(); ++k) (*grid)[k] = cells[k];
    *caps = grid_array(SHEET_GRID_CAPS);
    // The sweep is not told whether caps are wanted, so unwanted ones are deleted here; slots
    // without a cap keep the 0 from grid_array.
    for (std::size_t k = 0; k < ends.size() && k < SHEET_GRID_CAPS; ++k) {
        if (caps_wanted != 0)
            (*caps)[k] = ends[k];
        else
            grid_tag_delete(&ends[k]);
    }
}

// Feature services of curve features: the body built from a profile (curve_build.h).
#include "services/features/curve_build.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/features/curve_creation.h"
#include "services/features/path_services.h"
#include "services/features/tube_services.h"

namespace {

// The copy placed at the first value: moved along the direction by it, or turned about the axis
// through it. 0 when the value places the copy where the profile is.
std::int32_t curve_build_place(kernel_tag copy, curve_build_motion motion, const double point[3],
                               const double unit[3], double first) {
    // Without an offset no transform needs to be made or applied.
    if (first == 0.0) return KERNEL_OK;
    std::int32_t transform = 0;
    std::int32_t error = KERNEL_OK;
    if (motion == curve_build_motion::turned)
        kernel_entry_049(point, unit, &first, &transform, &error);
    else
        kernel_entry_051(unit, &first, &transform, &error);
    if (error != KERNEL_OK) return error;
    kernel_entry_003(&copy, &transform, &error);
    // The transform is released even when applying it failed, and into its own variable so that
    // the error returned is still that of the move.
    std::int32_t released = KERNEL_OK;
    kernel_entry_086(&transform, &released);
    return error;
}

// The lists of the sweep's answer are not used by the build.
void curve_build_lists_release(std::int32_t faces, std::int32_t sources, std::int32_t ends) {
    std::int32_t error = KERNEL_OK;
    // A list is still 0 when the sweep never ran, for instance after a failed placement. Errors of
    // the release are dropped.
    for (const std::int32_t list : {faces, sources, ends})
        if (list != 0) kernel_entry_086(&list, &error);
}

}  // namespace

// The profile is copied, the copy is moved to the first value and then swept by the difference of
// the two, so the caller's profile stays where it is. A straight build from 2 to 5 moves the copy
// by 2 and sweeps it by 3. The sweep works on the copy in place, so the copy's tag becomes the
// body's.
std::int32_t curve_build(kernel_tag profile, curve_build_motion motion, const double point[3],
                         const double direction[3], double first, double second,
                         kernel_tag* body_out) {
    *body_out = 0;
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                    direction[2] * direction[2]);
    // Checked before the division that makes the unit vector.
    if (length == 0.0) return KERNEL_BAD_ARGUMENT;
    const double unit[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    kernel_tag copy = 0;
    std::int32_t error = KERNEL_OK;
    kernel_entry_027(&profile, &copy, &error);
    if (error != KERNEL_OK) return error;
    error = curve_build_place(copy, motion, point, unit, first);
    std::int32_t faces = 0;
    std::int32_t sources = 0;
    std::int32_t ends = 0;
    std::int32_t count = 0;
    if (error == KERNEL_OK) {
        // The span keeps its sign: from 5 to 2 it is -3, and the sweep runs back against the
        // direction.
        const double span = second - first;
        if (motion == curve_build_motion::turned) {
            kernel_entry_241(&copy, point, unit, &span, &faces, &sources, &ends, &count, &error);
        } else {
            const double along[3] = {unit[0] * span, unit[1] * span, unit[2] * span};
            kernel_entry_240(&copy, along, &faces, &sources, &ends, &count, &error);
        }
    }
    curve_build_lists_release(faces, sources, ends);
    // The copy belongs to this function until it is handed out, so a failure releases it here; the
    // first error is the one returned.
    if (error != KERNEL_OK) {
        std::int32_t released = KERNEL_OK;
        kernel_entry_086(&copy, &released);
        return error;
    }
    *body_out = copy;
    return KERNEL_OK;
}

namespace {

// Where curves of a path are taken to meet (model lengths).
constexpr double SWEEP_PATH_GAP = 1e-6;
constexpr std::int32_t CURVE_VARIANT_OFFSET_FIRST = 101;
constexpr std::int32_t CURVE_VARIANT_OFFSET_LAST = 103;
constexpr std::int32_t CURVE_VARIANT_OFFSET_STEP = 100;

}  // namespace

void sweep_items_prepare(std::int32_t count, const std::int32_t* items,
                         const std::int32_t* path_count, const std::int32_t* path_items,
                         std::int32_t* sweep_data, std::int32_t* status) {
    *sweep_data = 0;
    *status = 0;
    // A negative count is read as an empty list.
    const std::vector<std::int32_t> leading(items, items + std::max(count, 0));
    // Items that lie on the path come first, then the rest of the path without repeats. Items 7, 4
    // and path 2, 4, 9 give 4, 2, 9 with starts = 1; item 7 is dropped.
    std::vector<std::int32_t> curves;
    for (const std::int32_t item : leading)
        if (std::find(path_items, path_items + *path_count, item) != path_items + *path_count)
            curves.push_back(item);
    const std::size_t starts = curves.size();
    for (std::int32_t k = 0; k < *path_count; ++k)
        if (std::find(curves.begin(), curves.end(), path_items[k]) == curves.end())
            curves.push_back(path_items[k]);
    std::vector<std::vector<std::int32_t>> chains;
    path_chains_order(static_cast<std::int32_t>(curves.size()), curves.data(), SWEEP_PATH_GAP,
                      &chains);
    // The sweep needs one connected path, so curves that fall into several chains are refused.
    if (chains.size() != 1) {
        *status = CURVE_BUILD_FAILED;
        return;
    }
    std::vector<std::int32_t>& path = chains.front();
    // The chain is turned round when the first chosen item is its last curve: 2, 9, 4 with item 4
    // becomes 4, 9, 2. A chosen item in the middle leaves the order alone.
    if (starts > 0 && path.back() == curves.front() && path.front() != curves.front())
        std::reverse(path.begin(), path.end());
    const auto path_length = static_cast<std::int32_t>(path.size());
    std::int32_t aux = 0, error = 0;
    path_from_handles(0, sweep_data, &path_length, path.data(), &aux, &error);
    if (error != 0) {
        *sweep_data = 0;
        *status = CURVE_BUILD_FAILED;
    }
}

// Zeroing the handle makes a second call do nothing.
void sweep_data_release(std::int32_t* sweep_data) {
    if (*sweep_data == 0) return;
    std::int32_t error = KERNEL_OK;
    kernel_entry_086(sweep_data, &error);
    *sweep_data = 0;
}

void value_record_copy(double outer, double inner, double record[2]) {
    record[0] = outer;
    record[1] = inner;
}

std::int32_t curve_build_kind5(std::int32_t* sweep_data, const double record[2],
                               kernel_tag* body_out) {
    *body_out = 0;
    std::int32_t work = 0, aux = 0, used = 0, status = 0;
    const double gap = SWEEP_PATH_GAP;
    tube_body_build(&work, sweep_data, &gap, record, &aux, body_out, &used, &status);
    // The path data is used up whether or not the build worked; the caller's handle is 0
    // afterwards.
    sweep_data_release(sweep_data);
    // The faces the tube service keeps for a solid feature's face links are not used here.
    tube_build_prepare();
    if (status != 0) *body_out = 0;
    return status;
}

// Kinds 101 to 103 are kinds 1 to 3 with both values shifted by x: kind 102 with x = 5 and values
// 0 and 10 becomes kind 2 with 5 and 15. The new kind lies outside the range, so a second call
// does not shift again.
void curve_kind_adjust(std::int32_t* kind, double x, double* first, double* second) {
    if (*kind < CURVE_VARIANT_OFFSET_FIRST || *kind > CURVE_VARIANT_OFFSET_LAST) return;
    *kind -= CURVE_VARIANT_OFFSET_STEP;
    *first += x;
    *second += x;
}

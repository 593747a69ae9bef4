// The shared steps of the converters of kernel geometry.
#include "export/convert/kernel_making.h"

#include <algorithm>
#include <cstring>

#include "archive/entries.h"
#include "curves/curves.h"
#include "export/convert/kernel_reports.h"
#include "services/kernel/kernel.h"

namespace convert {

// A zero word passes straight through, because api_status_text sends no message for it, so a
// caller can return this result without testing the word first.
std::int32_t kernel_failed(std::int32_t error) {
    api_status_text(error);
    return error;
}

// The unlink results are dropped so that the status that led here is the one the caller sees.
std::int32_t undo(std::int32_t status, neutral_entity** out, neutral_entity* made,
                  neutral_entity* frame) {
    if (made != nullptr) (void)neutral_entity_unlink(made);
    if (frame != nullptr) (void)neutral_entity_unlink(frame);
    *out = nullptr;
    // Undoing counts as a failure even when the status is 0, so a caller that tests only the
    // result cannot mistake a cleared slot for success.
    return status != 0 ? status : NEUTRAL_INVALID;
}

std::vector<double> list_reals(std::int32_t list, std::int32_t count, std::int32_t* error) {
    // The clamp comes before the cast: a negative count turned into size_t would ask for an
    // enormous vector.
    std::vector<double> values(static_cast<std::size_t>(std::max(count, 0)));
    const std::int32_t first = 1;
    // For a count of 0 or less the kernel is not called and *error keeps what it held, so callers
    // set it to 0 beforehand.
    if (count > 0) kernel_list_reals_get(&list, &first, &count, values.data(), error);
    return values;
}

std::vector<std::int32_t> list_ints(std::int32_t list, std::int32_t count, std::int32_t* error) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::max(count, 0)));
    const std::int32_t first = 1;
    if (count > 0) kernel_list_ints_get(&list, &first, &count, values.data(), error);
    return values;
}

std::int32_t codes_hold(std::int32_t list, std::int32_t count, std::int32_t code,
                        std::int32_t* error) {
    const std::vector<std::int32_t> codes = list_ints(list, count, error);
    return std::find(codes.begin(), codes.end(), code) != codes.end() ? 1 : 0;
}

std::vector<double> spline_knots_read(std::int32_t knot_list, std::int32_t order,
                                      std::int32_t count, bool periodic, std::int32_t* extra,
                                      std::int32_t* error) {
    *extra = 0;
    std::vector<double> knots = list_reals(knot_list, periodic ? count + 1 : count + order, error);
    if (periodic) {
        // The unwrapping works in place and lengthens the knots, so the buffer grows first: with
        // order 4 and 6 control points, 7 knots are read into room for 15. The resize afterwards
        // cuts it to the knots in use.
        knots.resize(static_cast<std::size_t>(count + 1 + 2 * order));
        std::int32_t knot_count = 0;
        kernel_knots_unwrap(order, count, knots.data(), &knot_count, extra);
        knots.resize(static_cast<std::size_t>(knot_count));
    } else if (!knots.empty()) {
        const std::int32_t knot_count = count + order;
        params_normalise(&order, &knot_count, knots.data(), knots.data());
    }
    return knots;
}

homogeneous_point homogeneous_scaled(const double* values, std::int32_t dimension, double s) {
    const double w = dimension == 4 ? values[3] : 1.0;
    // The weight multiplies the coordinates but is not itself scaled: (1, 2, 3) with weight 0.5
    // and s = 10 gives (5, 10, 15, 0.5), which divides back to (10, 20, 30).
    return {w * s * values[0], w * s * values[1], w * s * values[2], w};
}

void homogeneous_put(const double* values, std::int32_t dimension, double s, double* to) {
    const homogeneous_point p = homogeneous_scaled(values, dimension, s);
    to[0] = p.x;
    to[1] = p.y;
    to[2] = p.z;
    // With dimension 3 the fourth slot is left alone, since in a packed array it is the next
    // point's x.
    if (dimension == 4) to[3] = p.w;
}

std::int32_t arena_copy(const std::vector<double>& values, double** out) {
    *out = nullptr;
    // No values is a success with a null pointer, so callers must not read null as a failed
    // allocation.
    if (values.empty()) return 0;
    void* piece = nullptr;
    const std::int32_t status = arena_alloc(values.size() * sizeof(double), &piece);
    if (status != 0) return status;
    std::memcpy(piece, values.data(), values.size() * sizeof(double));
    *out = static_cast<double*>(piece);
    return 0;
}

std::int16_t surface_reversed(std::int32_t orientation, std::int32_t geometry) {
    const bool left_handed = orientation == 0;
    // Two reversals cancel: tag -57 with orientation 1 gives 1, but tag -57 with orientation 0
    // gives 0.
    return (left_handed && geometry > 0) || (!left_handed && geometry < 0) ? 1 : 0;
}

std::int32_t lists_delete(std::initializer_list<std::int32_t> lists) {
    std::int32_t last = 0;
    for (std::int32_t list : lists) {
        if (list == 0) continue;
        std::int32_t error = 0;
        kernel_delete_a(&list, &error);
        // The loop carries on after a failure so the remaining lists are still deleted, and a
        // later success does not clear the word kept here.
        if (error != 0) last = kernel_failed(error);
    }
    return last;
}

}  // namespace convert

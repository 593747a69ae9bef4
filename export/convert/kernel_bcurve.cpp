// Kernel B-curves of solids as splines (class 2690): a B-curve's own data, or for a curve that
// has none of its own (kinds 3004 and 3009) the kernel's B-spline of it within the curve
// tolerance, relaxed by the tolerance search when the kernel cannot meet it. A periodic curve is
// continued into an open spline whose first poles repeat at its end; other knots are normalised
// to [0, 1]. Poles are homogeneous in model units (x w s, y w s, z w s, w) for a rational curve,
// (x s, y s, z s) otherwise; the knots and poles are kept in the store's arena.
#include <algorithm>
#include <cstring>
#include <vector>

#include "export/convert/converter_making.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_making.h"
#include "export/convert/options.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/tolerance_search.h"
#include "export/neutral/neutral_classes.h"
#include "services/kernel/kernel.h"

using namespace convert;

namespace {
constexpr const char* SEARCH_TEXT = "A curve of a solid";
constexpr std::int32_t CLASSIFICATION = 5;

// The spline data lists a kernel query hands back.
struct SplineLists {
    std::int32_t controls = 0, dimension = 0, order = 0, count = 0, knots = 0, codes = 0,
                 code_count = 0;
    std::int32_t remove() const { return lists_delete({controls, knots, codes}); }
};

}  // namespace

void solid_tolerance_raise(neutral_entity* context, double tolerance) {
    if (context == nullptr) return;
    neutral_solid_ident* ident = nullptr;
    if (neutral_attr_element(context, &nattr_solid_ident, 1, &ident) != NEUTRAL_OK) return;
    ident->tolerance = std::max(ident->tolerance, tolerance);
}

std::int32_t kernel_bcurve_convert(neutral_entity* context, std::int32_t item,
                                   std::int32_t geometry, std::int32_t list_index,
                                   neutral_entity** out) {
    *out = nullptr;
    std::int32_t kind = KERNEL_CURVE_OTHER, error = 0;
    if (item != geometry) {
        std::int32_t record[3] = {}, words = 0;
        kernel_entity_property(&geometry, &CLASSIFICATION, record, &words, &error);
        if (error != 0) return kernel_failed(error);
        kind = record[2];
    }

    SplineLists lists;
    bool approximated = false;
    double used = 0.0;
    if (kind == KERNEL_CURVE_OTHER || kind == KERNEL_BOUNDED_CURVE) {
        approximated = true;
        const std::int32_t no_options = 0;
        const tolerance_search_result search =
            tolerance_search(SEARCH_TEXT, curve_fit_tolerance(), [&](double tolerance) {
                SplineLists tried;
                std::int32_t status = 0;
                kernel_bcurve_approximate(&geometry, &tolerance, &no_options, nullptr,
                                          &tried.controls, &tried.dimension, &tried.order,
                                          &tried.count, &tried.knots, &tried.codes,
                                          &tried.code_count, &status);
                if (status == 0) {
                    (void)lists.remove();
                    lists = tried;
                }
                return status;
            });
        if (search.status != 0) return kernel_failed(search.status);
        used = search.tolerance;
    } else if (kind == KERNEL_BCURVE) {
        kernel_bcurve_data(&geometry, &lists.controls, &lists.dimension, &lists.order, &lists.count,
                           &lists.knots, &lists.codes, &lists.code_count, &error);
        if (error != 0) return kernel_failed(error);
    } else {
        return 0;
    }

    const std::int32_t periodic =
        codes_hold(lists.codes, lists.code_count, KERNEL_PERIODIC, &error);
    std::int32_t extra = 0;
    const std::vector<double> knots =
        spline_knots_read(lists.knots, lists.order, lists.count, periodic != 0, &extra, &error);
    const std::int32_t dimension = lists.dimension;
    const std::vector<double> values = list_reals(lists.controls, lists.count * dimension, &error);
    std::int32_t status = error != 0 ? kernel_failed(error) : 0;
    const std::int32_t count = lists.count + extra;
    std::vector<double> poles(static_cast<std::size_t>(count) * dimension);
    const double s = kernel_length_factor();
    for (std::int32_t j = 0; j < count; ++j) {
        // The extra poles of a periodic curve repeat its first poles.
        const std::int32_t from = j < lists.count ? j : j - lists.count;
        homogeneous_put(values.data() + static_cast<std::size_t>(from) * dimension, dimension, s,
                        poles.data() + static_cast<std::size_t>(j) * dimension);
    }

    if (status == 0)
        status = kernel_entity_make(
            NEUTRAL_KERNEL_BCURVE, list_index, out, [&](converter_making& making) {
                const auto element = making.append<neutral_bcurve>(nattr_bcurve, 1);
                neutral_bcurve filled{dimension, lists.order, count, nullptr, nullptr, periodic};
                std::int32_t copied = making.status();
                if (copied == 0) copied = arena_copy(poles, &filled.poles);
                if (copied == 0) copied = arena_copy(knots, &filled.knots);
                if (copied == 0) *element[0] = filled;
                return copied;
            });
    if (status == 0 && approximated) solid_tolerance_raise(context, used);
    const std::int32_t delete_error = lists.remove();
    return status != 0 ? status : delete_error;
}

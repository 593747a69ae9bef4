// The surface readers of the model-data services, over the kernel's B-spline data.
#include "services/model_data/model_surfaces.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "access/access.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"

namespace {

// A kernel B-spline surface as an open spline: a periodic direction continued past its period
// with its first points (rows) repeated at the end, points homogeneous.
struct OpenSurface {
    // The counts include the repeated points, so they can exceed the kernel's own counts.
    std::int32_t u_order = 0, v_order = 0, u_count = 0, v_count = 0;
    // Set for a direction that is closed as well as for one that is periodic; only the periodic
    // one gets repeated points.
    bool u_closed = false, v_closed = false;
    // Points take four doubles each, in rows of constant v with u running fastest.
    std::vector<double> u_knots, v_knots, points;
};

// The knots of one direction as an open knot vector; *extra the points to repeat.
std::vector<double> open_knots(std::int32_t list, std::int32_t order, std::int32_t count,
                               bool periodic, std::int32_t* extra, std::int32_t* error) {
    *extra = 0;
    // A periodic direction stores count + 1 knots, an open one count + order.
    std::vector<double> knots =
        kernel_list_values(list, periodic ? count + 1 : count + order, error);
    if (periodic && *error == 0) {
        // The unwrapping works in place and lengthens the vector, so room is made first and cut to
        // the reported length afterwards. With order 4 and count 8, 9 knots are read and the
        // buffer grows to 17.
        knots.resize(static_cast<std::size_t>(count + 1 + 2 * order));
        std::int32_t knot_count = 0;
        kernel_knots_unwrap(order, count, knots.data(), &knot_count, extra);
        knots.resize(static_cast<std::size_t>(knot_count));
    }
    return knots;
}

// The kernel's B-spline lists (as kernel_bsurface_data gives them) read into an open surface;
// the lists are deleted.
struct SurfaceLists {
    std::int32_t controls = 0, dimension = 0, u_order = 0, v_order = 0, nu = 0, nv = 0, u_list = 0,
                 v_list = 0, codes = 0, code_count = 0;
};

// Takes over the four lists and deletes them whether or not reading succeeds. One error variable
// runs through all the reads: after a failure the later list reads are skipped, but control still
// reaches the deletion. On failure the contents of *out are not usable, so callers check the
// result first.
std::int32_t open_surface_lists(const SurfaceLists& lists, OpenSurface* out) {
    const std::int32_t controls = lists.controls, dimension = lists.dimension, nu = lists.nu,
                       nv = lists.nv, u_list = lists.u_list, v_list = lists.v_list,
                       codes = lists.codes, code_count = lists.code_count;
    std::int32_t error = 0;
    OpenSurface& s = *out;
    s.u_order = lists.u_order;
    s.v_order = lists.v_order;
    // Zeroed so that a direction whose code is absent from the list counts as open.
    std::int32_t words[2] = {};
    const std::int32_t first = 1, two = std::min(code_count, 2);
    if (two > 0) kernel_list_ints_get(&codes, &first, &two, words, &error);
    // Each direction has its own periodic code. Any other nonzero code marks the direction closed
    // without continuing it.
    const bool u_periodic = words[0] == KERNEL_U_PERIODIC,
               v_periodic = words[1] == KERNEL_V_PERIODIC;
    s.u_closed = words[0] != 0;
    s.v_closed = words[1] != 0;
    std::int32_t eu = 0, ev = 0;
    s.u_knots = open_knots(u_list, s.u_order, nu, u_periodic, &eu, &error);
    s.v_knots = open_knots(v_list, s.v_order, nv, v_periodic, &ev, &error);
    const std::vector<double> values = kernel_list_values(controls, nu * nv * dimension, &error);
    s.u_count = nu + eu;
    s.v_count = nv + ev;
    s.points.resize(static_cast<std::size_t>(s.u_count) * s.v_count * 4);
    if (error == 0)
        for (std::int32_t j = 0; j < s.v_count; ++j)
            for (std::int32_t i = 0; i < s.u_count; ++i) {
                // The remainders wrap the repeated points back to the stored ones. With nu = 8 and
                // 3 extra points, i = 8, 9, 10 read points 0, 1, 2 of the same row; rows wrap by
                // nv in the same way.
                const double* v =
                    values.data() + static_cast<std::size_t>((j % nv) * nu + (i % nu)) * dimension;
                // Only four-value points carry a weight. The coordinates are multiplied by it, so
                // (2, 0, 0) with weight 0.5 is stored as (1, 0, 0, 0.5).
                const double w = dimension == 4 ? v[3] : 1.0;
                double* p = s.points.data() + (static_cast<std::size_t>(j) * s.u_count + i) * 4;
                p[0] = v[0] * w;
                p[1] = v[1] * w;
                p[2] = v[2] * w;
                p[3] = w;
            }
    for (std::int32_t list : {controls, u_list, v_list, codes}) {
        // A separate status keeps a deletion from overwriting the reading error that is returned.
        std::int32_t ignored = 0;
        kernel_delete_a(&list, &ignored);
    }
    return error;
}

// If the kernel call fails, its status is returned at once and no list is deleted; after success
// the lists belong to open_surface_lists.
std::int32_t open_surface(std::int32_t surface, OpenSurface* out) {
    SurfaceLists lists;
    std::int32_t error = 0;
    kernel_bsurface_data(&surface, &lists.controls, &lists.dimension, &lists.u_order,
                         &lists.v_order, &lists.nu, &lists.nv, &lists.u_list, &lists.v_list,
                         &lists.codes, &lists.code_count, &error);
    if (error != 0) return error;
    return open_surface_lists(lists, out);
}

}  // namespace

// The result has max(count, 0) elements even when nothing was read, in which case they are zeros.
// Callers can therefore chain several reads and test *error once at the end.
std::vector<double> kernel_list_values(std::int32_t list, std::int32_t count, std::int32_t* error) {
    std::vector<double> values(static_cast<std::size_t>(std::max(count, 0)));
    const std::int32_t first = 1;
    if (count > 0 && *error == 0)
        kernel_list_reals_get(&list, &first, &count, values.data(), error);
    return values;
}

entity_tag kernel_rows_spline(const std::vector<double>& controls, std::int32_t dimension,
                              bool rational, std::int32_t order, std::int32_t count,
                              const std::vector<double>& knots, double scale) {
    std::vector<double> poles(static_cast<std::size_t>(count) * 4);
    // A rational point gives its last value to the weight, so a dimension of 3 means x, y, w when
    // rational and x, y, z otherwise.
    const std::int32_t coordinates = rational ? dimension - 1 : dimension;
    for (std::int32_t j = 0; j < count; ++j) {
        const double* v = controls.data() + static_cast<std::size_t>(j) * dimension;
        const double w = rational ? v[dimension - 1] : 1.0;
        double* p = poles.data() + static_cast<std::size_t>(j) * 4;
        // Missing coordinates become 0, and the scale touches the coordinates but not the weight.
        // For rational (10, 20, 0.5) with scale 0.1 the pole is (0.5, 1, 0, 0.5).
        for (std::int32_t c = 0; c < 3; ++c) p[c] = c < coordinates ? v[c] * scale * w : 0.0;
        p[3] = w;
    }
    return spline_entity_make(count, order, 0, knots.data(), poles.data());
}

// The result is built in a local surface and moved into *out after both steps succeed, which is
// what leaves *out untouched on failure.
std::int32_t face_bspline_get(std::int32_t face, double tolerance, face_bspline* out) {
    SurfaceLists lists;
    std::int32_t error = 0;
    kernel_face_bspline_approximate(&face, &tolerance, &lists.controls, &lists.dimension,
                                    &lists.u_order, &lists.v_order, &lists.nu, &lists.nv,
                                    &lists.u_list, &lists.v_list, &lists.codes, &lists.code_count,
                                    &error);
    if (error != 0) return error;
    OpenSurface s;
    error = open_surface_lists(lists, &s);
    if (error != 0) return error;
    *out = {s.u_order,
            s.v_order,
            s.u_count,
            s.v_count,
            s.u_closed ? 1 : 0,
            s.v_closed ? 1 : 0,
            std::move(s.u_knots),
            std::move(s.v_knots),
            std::move(s.points)};
    return 0;
}

// A zero tag, a tag whose class the kernel cannot tell, and a tag of any other class all answer
// MODEL_SURFACE_NONE. A failure to get a face's geometry returns the kernel's own status instead.
std::int32_t face_surface_get(const entity_tag* entity, std::int32_t* surface) {
    std::int32_t tag = 0;
    entity_first_data_word_v(entity, &tag);
    if (tag == 0) return MODEL_SURFACE_NONE;
    std::int32_t entity_class = 0;
    if (kernel_entity_class(tag, &entity_class) != 0) return MODEL_SURFACE_NONE;
    if (entity_class == KERNEL_SURFACE) {
        *surface = tag;
        return 0;
    }
    if (entity_class != KERNEL_FACE) return MODEL_SURFACE_NONE;
    // The sense is required by the call but dropped, so the caller does not learn the face's
    // orientation relative to its surface.
    std::int32_t geometry = 0, sense = 0, error = 0;
    kernel_geometry_of(&tag, &geometry, &sense, &error);
    if (error != 0) return error;
    *surface = geometry;
    return 0;
}

// This and the readers below rebuild the whole open surface on each call and keep nothing between
// calls. The sizes given here are the continued ones, so they are the right bounds for the knot
// and pole readers.
std::int32_t bspline_surface_size_get(const std::int32_t* surface, std::int32_t* u_count,
                                      std::int32_t* v_count, std::int32_t* u_order,
                                      std::int32_t* v_order) {
    OpenSurface s;
    const std::int32_t error = open_surface(*surface, &s);
    if (error != 0) return error;
    *u_count = s.u_count;
    *v_count = s.v_count;
    *u_order = s.u_order;
    *v_order = s.v_order;
    return 0;
}

std::int32_t bspline_surface_knots_get(const std::int32_t* surface, const std::int32_t* direction,
                                       const std::int32_t* first, const std::int32_t* count,
                                       double* knots) {
    OpenSurface s;
    const std::int32_t error = open_surface(*surface, &s);
    if (error != 0) return error;
    // Any direction other than 2 is read as u.
    const std::vector<double>& held = *direction == 2 ? s.v_knots : s.u_knots;
    // With 12 knots held, first 9 and count 4 end exactly at the last knot and pass; first 10 and
    // count 4 are refused. A count of 0 is accepted and copies nothing.
    if (*first < 1 || *count < 0 || *first - 1 + *count > static_cast<std::int32_t>(held.size()))
        return KERNEL_BAD_ARGUMENT;
    std::copy_n(held.begin() + (*first - 1), *count, knots);
    return 0;
}

std::int32_t bspline_surface_poles_get(const std::int32_t* surface, const std::int32_t* first,
                                       const std::int32_t* count, double* poles) {
    OpenSurface s;
    const std::int32_t error = open_surface(*surface, &s);
    if (error != 0) return error;
    // The bounds are checked in whole points, the copy below works in doubles: first 3 and count 2
    // copy 8 values starting at offset 8.
    if (*first < 1 || *count < 0 || *first - 1 + *count > s.u_count * s.v_count)
        return KERNEL_BAD_ARGUMENT;
    std::copy_n(s.points.begin() + 4 * (*first - 1), 4 * *count, poles);
    return 0;
}

std::int32_t bspline_surface_form_row_get(const std::int32_t* surface, std::int32_t row[5]) {
    OpenSurface s;
    const std::int32_t error = open_surface(*surface, &s);
    if (error != 0) return error;
    row[0] = s.u_order;
    row[1] = s.v_order;
    row[2] = s.u_count;
    row[3] = s.v_count;
    // Closed in both directions gives 12, open in both gives 0.
    row[4] = (s.u_closed ? SURFACE_FORM_U_CLOSED : 0) | (s.v_closed ? SURFACE_FORM_V_CLOSED : 0);
    return 0;
}

std::int32_t bspline_surface_range_get(const std::int32_t* surface, double range[4]) {
    OpenSurface s;
    const std::int32_t error = open_surface(*surface, &s);
    if (error != 0) return error;
    // The valid range of an open spline: from knot order to knot count + 1.
    range[0] = s.u_knots[static_cast<std::size_t>(s.u_order - 1)];
    // With order 4 and 7 points there are 11 knots, and the range runs from index 3 to index 7:
    // for 0 0 0 0 1 2 3 4 4 4 4 that is 0 to 4. For a periodic direction u_count already includes
    // the repeated points.
    range[1] = s.u_knots[static_cast<std::size_t>(s.u_count)];
    range[2] = s.v_knots[static_cast<std::size_t>(s.v_order - 1)];
    range[3] = s.v_knots[static_cast<std::size_t>(s.v_count)];
    return 0;
}

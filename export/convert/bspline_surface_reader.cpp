// The B-spline surface reader of kernel faces, over the surface readers of the model-data
// services.
#include "export/convert/bspline_surface_reader.h"

#include "access/accessors.h"
#include "services/model_data/model_surfaces.h"

namespace {

// The kernel surface under the face record, false when the face has no underlying entity or it
// stands for no surface.
bool surface_under(const entity_tag* face, std::int32_t* surface) {
    entity_tag under = 0;
    entity_ref_attr_get_b(face, &under);
    return under != 0 && face_surface_get(&under, surface) == 0;
}

}  // namespace

std::int32_t bspline_surface_sizes_get(const entity_tag* face, std::int32_t* nu, std::int32_t* nv,
                                       std::int32_t* ku, std::int32_t* kv) {
    std::int32_t surface = 0;
    if (surface_under(face, &surface)) (void)bspline_surface_size_get(&surface, nu, nv, ku, kv);
    return 0;
}

std::int32_t bspline_surface_data_get(const entity_tag* face, std::int32_t* nu, std::int32_t* nv,
                                      std::int32_t* ku, std::int32_t* kv, std::int32_t* u_form,
                                      std::int32_t* v_form, double* u_low, double* u_high,
                                      double* v_low, double* v_high, double* u_knots,
                                      double* v_knots, double* poles) {
    std::int32_t surface = 0;
    if (!surface_under(face, &surface)) return 0;
    if (bspline_surface_size_get(&surface, nu, nv, ku, kv) != 0) return 0;
    const std::int32_t first = 1, u = 1, v = 2, u_knot_count = *nu + *ku, v_knot_count = *nv + *kv;
    (void)bspline_surface_knots_get(&surface, &u, &first, &u_knot_count, u_knots);
    (void)bspline_surface_knots_get(&surface, &v, &first, &v_knot_count, v_knots);
    // One row of constant v at a time, each at its place in the pole array.
    for (std::int32_t j = 1; j <= *nv; ++j) {
        const std::int32_t row_start = (j - 1) * *nu + 1;
        (void)bspline_surface_poles_get(&surface, &row_start, nu, poles + 4 * (row_start - 1));
    }
    (void)bspline_surface_forms_get(&surface, u_form, v_form);
    double range[4] = {};
    if (bspline_surface_range_get(&surface, range) == 0) {
        *u_low = range[0];
        *u_high = range[1];
        *v_low = range[2];
        *v_high = range[3];
    }
    return 0;
}

std::int32_t bspline_surface_forms_get(const std::int32_t* surface, std::int32_t* u_form,
                                       std::int32_t* v_form) {
    std::int32_t row[5] = {};
    if (bspline_surface_form_row_get(surface, row) != 0) return 0;
    *u_form = (row[4] & SURFACE_FORM_U_CLOSED) != 0 ? 1 : 0;
    *v_form = (row[4] & SURFACE_FORM_V_CLOSED) != 0 ? 1 : 0;
    return 0;
}

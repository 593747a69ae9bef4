// The free-form and derived surfaces of a solid's faces: B-spline surfaces and the faces the
// kernel approximates by them as spline surfaces (class 2990, in two forms), and extrusions
// (class 2800) and revolutions (class 2790) as records that name their converted basis curve.
//
// kernel_bsurface_convert writes an open spline surface: a periodic direction continued past its
// period with its first points (rows) repeated at the end, other knots normalised to [0, 1],
// points homogeneous in model units. A face the kernel approximates is approximated within the
// surface tolerance, relaxed by the tolerance search when the kernel cannot meet it.
// kernel_bsurface_direct_convert keeps the data as the kernel holds them, at a fixed tolerance.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/kernel_curves.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_making.h"
#include "export/convert/options.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/tolerance_search.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/neutral/neutral_classes.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

using namespace convert;

namespace {
constexpr std::int32_t FACE_CLASSIFICATION = 5;
constexpr const char* FACE_SEARCH_TEXT = "A face of a solid";
// The tolerance of the approximations written as the kernel holds them, in kernel units, and
// how far a weight may lie from 1 in a surface that counts as polynomial.
constexpr double DIRECT_TOLERANCE = 1.0e-4;
constexpr double WEIGHT_TOLERANCE = 1.0e-12;
// A curve parameter at least this large stands for no bound (the kernel's infinite bounds).
constexpr double UNBOUNDED_PARAMETER = 1.0e100;
constexpr std::int32_t NO_DERIVATIVES = 0;

// The kind word of a geometry (the third word of its classification).
std::int32_t geometry_kind(std::int32_t geometry, std::int32_t* error) {
    std::int32_t record[3] = {}, words = 0;
    kernel_entity_property(&geometry, &FACE_CLASSIFICATION, record, &words, error);
    return record[2];
}

// The B-spline data lists of a surface or an approximated face.
struct SurfaceLists {
    std::int32_t controls = 0, dimension = 0, u_order = 0, v_order = 0, u_count = 0, v_count = 0,
                 u_knots = 0, v_knots = 0, codes = 0, code_count = 0;
    std::int32_t remove() const { return lists_delete({controls, u_knots, v_knots, codes}); }
};

void surface_data(std::int32_t geometry, SurfaceLists* l, std::int32_t* error) {
    kernel_bsurface_data(&geometry, &l->controls, &l->dimension, &l->u_order, &l->v_order,
                         &l->u_count, &l->v_count, &l->u_knots, &l->v_knots, &l->codes,
                         &l->code_count, error);
}
void face_approximation(std::int32_t face, double tolerance, SurfaceLists* l, std::int32_t* error) {
    kernel_face_bspline_approximate(&face, &tolerance, &l->controls, &l->dimension, &l->u_order,
                                    &l->v_order, &l->u_count, &l->v_count, &l->u_knots, &l->v_knots,
                                    &l->codes, &l->code_count, error);
}

// Which directions of the surface are periodic, from its closure codes.
struct Periodic {
    bool u = false, v = false;
};
Periodic periodic_directions(const SurfaceLists& lists, std::int32_t* error) {
    const std::vector<std::int32_t> codes = list_ints(lists.codes, lists.code_count, error);
    auto holds = [&](std::int32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    return {holds(KERNEL_U_PERIODIC), holds(KERNEL_V_PERIODIC)};
}

// The knots of both directions as the kernel holds them: one period (count + 1 knots) of a
// periodic direction, order + count knots otherwise.
struct HeldKnots {
    std::vector<double> u, v;
};
HeldKnots held_knots(const SurfaceLists& l, Periodic periodic, std::int32_t* error) {
    return {list_reals(l.u_knots, periodic.u ? l.u_count + 1 : l.u_count + l.u_order, error),
            list_reals(l.v_knots, periodic.v ? l.v_count + 1 : l.v_count + l.v_order, error)};
}

// The number of knots that differ from the one before them.
std::int32_t knot_step_count(const std::vector<double>& knots) {
    std::int32_t steps = 0;
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (knots[i] != knots[i - 1]) ++steps;
    return steps;
}

}  // namespace

// ---- Spline surfaces --------------------------------------------------------------------------

std::int32_t kernel_bsurface_convert(neutral_entity* context, std::int32_t face,
                                     std::int32_t geometry, std::int32_t list_index,
                                     neutral_entity** out) {
    *out = nullptr;
    const std::int32_t g = geometry < 0 ? -geometry : geometry;
    std::int32_t error = 0;
    const std::int32_t kind = geometry_kind(g, &error);
    if (error != 0) return kernel_failed(error);
    // The surface's own sense: a B-spline surface and the kernel's offset surfaces follow the
    // cross product of their parameter directions; a torus says so in its frame.
    std::int32_t orientation = 1;
    if (kind == KERNEL_TORUS) {
        std::int32_t frame_kind = 0;
        double origin[3], axis[3], a = 0, b = 0;
        kernel_geometry_frame_get(&g, &frame_kind, origin, axis, &a, &b, &orientation, &error);
    } else if (kind == KERNEL_OFFSET_SURFACE) {
        std::int32_t base = 0;
        double offset = 0;
        kernel_surface_4008_data(&g, &base, &offset, &orientation, &error);
    }
    if (error != 0) return kernel_failed(error);

    SurfaceLists lists;
    const bool approximated = kind != KERNEL_BSURFACE;
    double used = 0.0;
    if (!approximated) {
        surface_data(g, &lists, &error);
        if (error != 0) return kernel_failed(error);
    } else {
        const tolerance_search_result search =
            tolerance_search(FACE_SEARCH_TEXT, surface_fit_tolerance(), [&](double tolerance) {
                SurfaceLists tried;
                std::int32_t status = 0;
                face_approximation(face, tolerance, &tried, &status);
                if (status == 0) {
                    (void)lists.remove();
                    lists = tried;
                }
                return status;
            });
        if (search.status != 0) return kernel_failed(search.status);
        used = search.tolerance;
    }

    const Periodic periodic = periodic_directions(lists, &error);
    const bool u_periodic = periodic.u, v_periodic = periodic.v;
    std::int32_t eu = 0, ev = 0;
    const std::vector<double> u_knots =
        spline_knots_read(lists.u_knots, lists.u_order, lists.u_count, u_periodic, &eu, &error);
    const std::vector<double> v_knots =
        spline_knots_read(lists.v_knots, lists.v_order, lists.v_count, v_periodic, &ev, &error);
    const std::int32_t dimension = lists.dimension, nu = lists.u_count, nv = lists.v_count;
    const std::vector<double> values = list_reals(lists.controls, nu * nv * dimension, &error);
    std::int32_t status = error != 0 ? kernel_failed(error) : 0;

    // Rows of constant v; a periodic direction repeats its first points (rows) at the end.
    const std::int32_t ou = nu + eu, ov = nv + ev;
    std::vector<double> points(static_cast<std::size_t>(ou) * ov * dimension);
    const double s = kernel_length_factor();
    for (std::int32_t j = 0; j < ov; ++j)
        for (std::int32_t i = 0; i < ou; ++i) {
            const std::int32_t from = (j % nv) * nu + (i % nu);
            homogeneous_put(values.data() + static_cast<std::size_t>(from) * dimension, dimension,
                            s, points.data() + (static_cast<std::size_t>(j) * ou + i) * dimension);
        }

    if (status == 0)
        status = kernel_entity_make(
            NEUTRAL_SPLINE_SURFACE, list_index, out, [&](converter_making& making) {
                const auto element = making.append<neutral_bsurface>(nattr_bsurface, 1);
                const auto reversed = making.append<std::int16_t>(nattr_reversed, 1);
                neutral_bsurface filled{
                    dimension, lists.u_order - 1,  lists.v_order - 1, ou, ov, nullptr, nullptr,
                    nullptr,   u_periodic ? 1 : 0, v_periodic ? 1 : 0};
                std::int32_t copied = making.status();
                if (copied == 0) copied = arena_copy(u_knots, &filled.u_knots);
                if (copied == 0) copied = arena_copy(v_knots, &filled.v_knots);
                if (copied == 0) copied = arena_copy(points, &filled.points);
                if (copied != 0) return copied;
                *element[0] = filled;
                *reversed[0] = surface_reversed(orientation, geometry);
                return 0;
            });
    if (status == 0 && approximated) solid_tolerance_raise(context, used);
    const std::int32_t delete_error = lists.remove();
    return status != 0 ? status : delete_error;
}

std::int32_t kernel_bsurface_direct_convert(std::int32_t face, std::int32_t geometry,
                                            std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    const std::int32_t g = geometry < 0 ? -geometry : geometry;
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t u_ends[2] = {}, v_ends[2] = {}, u_list = 0, u_codes = 0, v_list = 0, v_codes = 0,
                 error = 0;
    kernel_entry_116(&g, u_range, v_range, u_ends, v_ends, &u_list, &u_codes, &v_list, &v_codes,
                     &error);
    if (error != 0) return kernel_failed(error);
    (void)lists_delete({u_list, v_list});
    const std::int32_t kind = geometry_kind(g, &error);
    if (error != 0) return kernel_failed(error);
    SurfaceLists lists;
    if (kind == KERNEL_BSURFACE)
        surface_data(g, &lists, &error);
    else
        face_approximation(face, DIRECT_TOLERANCE, &lists, &error);
    if (error != 0) return kernel_failed(error);

    const Periodic periodic = periodic_directions(lists, &error);
    const bool u_periodic = periodic.u, v_periodic = periodic.v;
    const std::int32_t dimension = lists.dimension, nu = lists.u_count, nv = lists.v_count;
    const HeldKnots knots = held_knots(lists, periodic, &error);
    const std::vector<double>& u_knots = knots.u;
    const std::vector<double>& v_knots = knots.v;
    const std::vector<double> values = list_reals(lists.controls, nu * nv * dimension, &error);
    std::int32_t status = error != 0 ? kernel_failed(error) : 0;
    bool rational = false;
    if (dimension == 4)
        for (std::int32_t k = 0; k < nu * nv; ++k)
            if (std::abs(values[static_cast<std::size_t>(k) * 4 + 3] - 1.0) > WEIGHT_TOLERANCE)
                rational = true;

    if (status == 0)
        status = kernel_entity_make(
            NEUTRAL_SPLINE_SURFACE, list_index, out, [&](converter_making& making) {
                const auto tag = making.append<std::int32_t>(nattr_kernel_tag, 1);
                const auto counts = making.append<std::int32_t>(nattr_counts, 4);
                const auto ranges = making.append<neutral_param_range>(nattr_param_ranges, 2);
                const auto header = making.append<neutral_surface_header>(nattr_surface_header, 1);
                const auto periods = making.append<neutral_period>(nattr_periods, 2);
                const auto uk =
                    making.append<double>(nattr_knots_u, static_cast<std::int32_t>(u_knots.size()));
                const auto vk =
                    making.append<double>(nattr_knots_v, static_cast<std::int32_t>(v_knots.size()));
                const auto box = making.append<neutral_span_box>(nattr_span_box, 1);
                const auto points =
                    making.append<neutral_control_point>(nattr_control_points, nu * nv);
                if (making.status() != 0) return making.status();
                *tag[0] = geometry;
                *counts[0] = dimension;
                *counts[1] = nu;
                *counts[2] = nv;
                *counts[3] = rational ? 1 : 0;
                *ranges[0] = {u_range[0], u_range[1]};
                *ranges[1] = {v_range[0], v_range[1]};
                *header[0] = {static_cast<std::int16_t>(lists.u_order),
                              static_cast<std::int16_t>(lists.v_order), nu, nv};
                *periods[0] = {u_periodic ? 1.0 : 0.0, static_cast<std::int16_t>(u_periodic)};
                *periods[1] = {v_periodic ? 1.0 : 0.0, static_cast<std::int16_t>(v_periodic)};
                for (std::size_t i = 0; i < u_knots.size(); ++i) *uk[i] = u_knots[i];
                for (std::size_t i = 0; i < v_knots.size(); ++i) *vk[i] = v_knots[i];
                *box[0] = {0.0, static_cast<double>(knot_step_count(u_knots)), 0.0,
                           static_cast<double>(knot_step_count(v_knots))};
                const double s = kernel_length_factor();
                for (std::int32_t k = 0; k < nu * nv; ++k) {
                    const homogeneous_point p = homogeneous_scaled(
                        values.data() + static_cast<std::size_t>(k) * dimension, dimension, s);
                    *points[k] = {p.x, p.y, p.z, p.w};
                }
                return neutral_entity_set_mark(making.entity(), OWNED_MARK);
            });
    const std::int32_t delete_error = lists.remove();
    return status != 0 ? status : delete_error;
}

std::int32_t kernel_bsurface_ranges(std::int32_t geometry, double u_range[2], double v_range[2]) {
    SurfaceLists lists;
    std::int32_t error = 0;
    surface_data(geometry, &lists, &error);
    if (error != 0) return error;
    const HeldKnots knots = held_knots(lists, periodic_directions(lists, &error), &error);
    const std::vector<double>& u = knots.u;
    const std::vector<double>& v = knots.v;
    if (error == 0 && !u.empty() && !v.empty()) {
        u_range[0] = u.front();
        u_range[1] = u.back();
        v_range[0] = v.front();
        v_range[1] = v.back();
    }
    const std::int32_t delete_error = lists.remove();
    return error != 0 ? error : delete_error;
}

// ---- Surfaces derived from a basis curve ------------------------------------------------------

namespace {

// The two ends of a curve: its own bounds, or where it has none (a line) the bounds of the range
// the face uses of it.
std::int32_t curve_ends(std::int32_t curve, const double used[2], double start[3], double end[3]) {
    double t[2] = {};
    std::int32_t codes = 0, code_count = 0, error = 0;
    kernel_entry_097(&curve, &t[0], &t[1], &codes, &code_count, &error);
    if (error != 0) return error;
    error = lists_delete({codes});
    for (int k = 0; k < 2 && error == 0; ++k) {
        const double at = std::abs(t[k]) < UNBOUNDED_PARAMETER ? t[k] : used[k];
        kernel_curve_evaluate(&curve, &at, &NO_DERIVATIVES, k == 0 ? start : end, &error);
    }
    return error;
}

// The basis of a revolution made through the model: a copy of the basis curve, the body that
// holds it (none holds a free copy), an edge along the copy between its ends added to that
// body (a new one) and converted through the model entity made for it, and the edge's body and
// the copy deleted again. used is the face's range of
// the basis curve.
std::int32_t basis_through_model(std::int32_t basis, const double used[2], std::int32_t list_index,
                                 neutral_entity** out) {
    std::int32_t copy = 0, body = 0, error = 0;
    kernel_entity_copy(&basis, &copy, &error);
    if (error != 0) return kernel_failed(error);
    kernel_entity_value_of_kind(&copy, &KERNEL_BODY, &body, &error);
    double start[3] = {}, end[3] = {};
    if (error == 0) error = curve_ends(copy, used, start, end);
    std::int32_t edge_count = 0, edges = 0, body_count = 0, bodies = 0, made_body = 0, edge = 0;
    if (error == 0)
        kernel_entry_223(&body, &copy, start, end, &edge_count, &edges, &body_count, &bodies,
                         &error);
    const std::int32_t first = 1, one = 1;
    if (error == 0 && body_count > 0)
        kernel_list_tags_get(&bodies, &first, &one, &made_body, &error);
    if (error == 0) kernel_list_tags_get(&edges, &first, &one, &edge, &error);
    const std::int32_t status =
        error != 0 ? kernel_failed(error) : kernel_edge_model_convert(edge, list_index, out);
    const std::int32_t delete_error = lists_delete({edges, bodies, made_body, copy});
    return status != 0 ? status : delete_error;
}

// The neutral curve of a derived surface's basis by its kind: lines, circles, ellipses and
// B-curves have converters; any other kind gives none. With through_model (the face's range
// of the basis in used) the curve is converted through a model entity made for it.
std::int32_t basis_convert(neutral_entity* context, std::int32_t face, std::int32_t basis,
                           bool through_model, const double used[2], std::int32_t list_index,
                           neutral_entity** out) {
    *out = nullptr;
    std::int32_t error = 0;
    const std::int32_t kind = geometry_kind(basis, &error);
    if (error != 0) return kernel_failed(error);
    switch (kind) {
        case KERNEL_LINE:
        case KERNEL_CIRCLE:
        case KERNEL_ELLIPSE:
        case KERNEL_BCURVE:
            if (through_model) return basis_through_model(basis, used, list_index, out);
            break;
        default:
            return 0;
    }
    switch (kind) {
        case KERNEL_LINE:
            return kernel_line_convert(basis, list_index, out);
        case KERNEL_CIRCLE:
            return kernel_circle_convert(basis, list_index, out);
        case KERNEL_ELLIPSE:
            return kernel_ellipse_convert(basis, list_index, out);
        default:
            // The face is the item, so that the curve's own data are read.
            return kernel_bcurve_convert(context, face, basis, list_index, out);
    }
}

// The common part of both derived kinds: the kernel's lists of the surface, the basis
// converted, the entity of the class with its record filled by fill(basis, reals).
template <typename Record, typename Fill>
std::int32_t derived_convert(neutral_entity* context, std::int32_t face, std::int32_t geometry,
                             neutral_class class_number, const attribute_descriptor& descriptor,
                             std::int32_t real_count, bool swept, std::int32_t list_index,
                             neutral_entity** out, Fill fill) {
    *out = nullptr;
    const std::int32_t g = geometry < 0 ? -geometry : geometry;
    std::int32_t reals = 0, bases = 0, orientation = 0, error = 0;
    kernel_derived_surface_lists(&g, &reals, &bases, &orientation, &error);
    if (error != 0) return kernel_failed(error);
    const std::vector<double> values = list_reals(reals, real_count, &error);
    std::int32_t basis = 0;
    const std::int32_t first = 1, one = 1;
    if (error == 0) kernel_list_tags_get(&bases, &first, &one, &basis, &error);
    double box_u[2] = {}, box_v[2] = {};
    std::int32_t box_error = 0;
    const bool repair = kernel_repair_option_get() != 0;
    if (error == 0 && swept) {
        kernel_parameter_box(&face, box_u, box_v, &box_error);
        if (box_error != 0 && repair) error = box_error;
    }
    if (error != 0) {
        (void)lists_delete({reals, bases});
        return kernel_failed(error);
    }

    neutral_entity* basis_entity = nullptr;
    // The basis curve runs along v of a revolution.
    std::int32_t status =
        basis_convert(context, face, basis, swept && repair, box_v, list_index, &basis_entity);
    if (status == 0 && basis_entity != nullptr) {
        converter_making making(0, class_number, out);
        status = making.status();
        if (!making.failed()) {
            const auto record = making.append<Record>(descriptor, 1);
            const auto reversed = making.append<std::int16_t>(nattr_reversed, 1);
            std::vector<neutral_param_range*> ranges;
            std::vector<std::int32_t*> tag;
            std::vector<neutral_entity**> sub;
            if (swept) {
                ranges = making.append<neutral_param_range>(nattr_param_ranges, 2);
                tag = making.append<std::int32_t>(nattr_kernel_tag, 1);
                if (repair) sub = making.append<neutral_entity*>(nattr_sub_entities, 1);
            }
            if (making.status() != 0) {
                status = undo(making.status(), out, making.entity(), basis_entity);
            } else {
                fill(basis_entity, values, record[0]);
                *reversed[0] = surface_reversed(orientation, geometry);
                if (swept) {
                    *ranges[0] = {box_u[0], box_u[1]};
                    *ranges[1] = {box_v[0], box_v[1]};
                    *tag[0] = g;
                    if (repair) *sub[0] = basis_entity;
                }
                status = making.file(list_index);
                if (status != 0) status = undo(status, out, making.entity(), basis_entity);
            }
        } else {
            (void)neutral_entity_unlink(basis_entity);
        }
    }
    const std::int32_t delete_error = lists_delete({reals, bases});
    return status != 0 ? status : delete_error;
}

}  // namespace

std::int32_t kernel_surface_4009_convert(neutral_entity* context, std::int32_t face,
                                         std::int32_t geometry, std::int32_t list_index,
                                         neutral_entity** out) {
    return derived_convert<neutral_derived_surface>(
        context, face, geometry, NEUTRAL_EXTRUSION, nattr_derived_surface, 3, false, list_index,
        out,
        [](neutral_entity* basis, const std::vector<double>& values,
           neutral_derived_surface* record) {
            record->basis = basis;
            for (int c = 0; c < 3; ++c) record->values[c] = values[c];
        });
}

std::int32_t kernel_surface_4010_convert(neutral_entity* context, std::int32_t face,
                                         std::int32_t geometry, std::int32_t list_index,
                                         neutral_entity** out) {
    return derived_convert<neutral_swept_surface>(
        context, face, geometry, NEUTRAL_REVOLUTION, nattr_swept_surface, 12, true, list_index, out,
        [](neutral_entity* basis, const std::vector<double>& values,
           neutral_swept_surface* record) {
            const double s = kernel_length_factor();
            record->basis = basis;
            for (int c = 0; c < 3; ++c) {
                record->point[c] = values[c] * s;
                record->vector[c] = values[3 + c];
            }
        });
}

// The face readers of the model-data services, answered by the kernel from the face a compound
// entity stands for. The B-spline form of a face is the kernel's (services/model_data/
// model_surfaces.cpp); everything else is read here.
#include "services/model_data/face_readers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "kernel_if/kernel_curves.h"
#include "runtime/helpers.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_surfaces.h"

namespace {

// How closely a spline made for an extrusion's basis curve without an exact model form follows
// it (kernel units).
constexpr double BASIS_APPROXIMATION_TOLERANCE = 1.0e-6;

// The face and its surface; false when the entity stands for no face with a surface.
struct FaceSurface {
    std::int32_t face = 0;
    std::int32_t surface = 0;
    std::int32_t sense = 0;  // 1 with the surface, 0 against it
};

bool face_surface_of(const entity_tag* entity, FaceSurface* out) {
    std::int32_t tag = 0;
    entity_first_data_word_v(entity, &tag);
    std::int32_t kernel_class = 0;
    if (tag == 0 || kernel_entity_class(tag, &kernel_class) != 0 || kernel_class != KERNEL_FACE)
        return false;
    std::int32_t error = 0;
    kernel_geometry_of(&tag, &out->surface, &out->sense, &error);
    if (error != 0 || out->surface == 0) return false;
    out->face = tag;
    return true;
}

// The kernel's kind of the surface; 0 when the kernel does not answer.
kernel_kind surface_kind(std::int32_t surface) {
    std::int32_t kind = 0, orientation = 0, error = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    kernel_geometry_frame_get(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
    return {error != 0 ? 0 : kind};
}

std::int32_t box_of(std::int32_t face, double box[4]) {
    double first[2] = {}, second[2] = {};
    std::int32_t error = 0;
    kernel_parameter_box(&face, first, second, &error);
    if (error != 0) return error;
    box[0] = first[0];
    box[1] = first[1];
    box[2] = second[0];
    box[3] = second[1];
    return 0;
}

std::int32_t point_at(std::int32_t surface, double u, double v, double point[3]) {
    const std::int32_t no_derivatives = 0, position_only = 0;
    std::int32_t error = 0;
    kernel_surface_evaluate(&surface, &u, &v, &no_derivatives, &no_derivatives, &position_only,
                            point, nullptr, &error);
    return error;
}

// The position of the face among its body's faces, from 1 (0 when the body does not list it).
std::int32_t face_number(std::int32_t face) {
    std::int32_t body = 0, count = 0;
    std::int32_t* faces = nullptr;
    if (kernel_entity_ref_b(face, &body) != 0 || body == 0 ||
        kernel_entity_items_b(body, &count, &faces) != 0)
        return 0;
    std::int32_t number = 0;
    for (std::int32_t k = 0; k < count && faces != nullptr && number == 0; ++k)
        if (faces[k] == face) number = k + 1;
    if (faces != nullptr) mem_free(faces);
    return number;
}

// ---- The families of the kernel's analytic and swept surfaces --------------------------------
//
// The kernel parametrises its surfaces of turn (cylinder, cone, sphere, torus) by the turn angle
// first: u turns about the axis, v runs along the generator (a cone's or cylinder's slant
// length, a sphere's latitude, a torus's angle round its tube). The families keep the kernel's
// (u, v) for the face's box, periods and parameter-space curves; where a family reads the other
// order (the cone's and the sphere's boxes are stored slant or latitude first, the torus is
// sampled along its tube first) the converters exchange them. The family's basis curve lies in
// the half-plane of turn angle 0, and its axis is the one about which u turns right-handed, so
// that the curve turned by u radians is the kernel's surface at u.
//
// An extrusion's u runs along its basis curve and v along its direction in lengths, as the
// translated family does. A surface of revolution turns by u and runs along its curve by v,
// while the revolved family runs along the curve by u and turns by v; the face's
// parameter-space curves come in the kernel's order, so such a face stays a B-spline form.

constexpr double QUARTER_TURN = 1.5707963267948966;

double dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The vector scaled to unit length; false when it has none.
bool unit(double v[3]) {
    const double length = std::sqrt(dot3(v, v));
    if (!(length > 0.0)) return false;
    for (int c = 0; c < 3; ++c) v[c] /= length;
    return true;
}

// The family of a kernel surface kind.
std::int32_t family_of_kind(kernel_kind kind) {
    switch (kind.value) {
        case KERNEL_PLANE:
            return FACE_FAMILY_PLANE;
        case KERNEL_CYLINDER:
        case KERNEL_CONE:
            return FACE_FAMILY_CONE;
        case KERNEL_SPHERE:
            return FACE_FAMILY_SPHERE;
        case KERNEL_TORUS:
            return FACE_FAMILY_REVOLVED;
        case KERNEL_EXTRUSION_SURFACE:
            return FACE_FAMILY_TRANSLATED;
        default:
            return FACE_FAMILY_BSPLINE;
    }
}

// A surface of turn as the families read it (kernel units): the frame's origin on the axis, the
// axis the turn angle u turns about right-handed, the unit radial direction at u = 0, the
// frame's two values and the face's box.
struct Turned {
    std::int32_t kind = 0;
    double origin[3] = {};
    double axis[3] = {};
    double radial[3] = {};
    double first = 0.0, second = 0.0;
    double box[4] = {};
};

// The radial part of a point seen from the axis through origin along axis (unit).
void radial_of(const double point[3], const double origin[3], const double axis[3], double out[3]) {
    double from[3];
    for (int c = 0; c < 3; ++c) from[c] = point[c] - origin[c];
    const double along = dot3(from, axis);
    for (int c = 0; c < 3; ++c) out[c] = from[c] - along * axis[c];
}

std::int32_t turned_of(const FaceSurface& f, Turned* t) {
    std::int32_t orientation = 0, error = 0;
    kernel_geometry_frame_get(&f.surface, &t->kind, t->origin, t->axis, &t->first, &t->second,
                              &orientation, &error);
    if (error == 0) error = box_of(f.face, t->box);
    if (error != 0) return error;
    if (!unit(t->axis)) return MODEL_SURFACE_NONE;
    // The radial directions at turn angles 0 and a quarter, taken where the surface lies
    // furthest from its axis along the face (a cone's apex has none).
    double best[2][3] = {}, best_length = -1.0;
    for (const double v : {t->box[2], t->box[3], 0.5 * (t->box[2] + t->box[3])}) {
        double at[2][3], radial[2][3];
        for (int k = 0; k < 2 && error == 0; ++k)
            error = point_at(f.surface, k * QUARTER_TURN, v, at[k]);
        if (error != 0) return error;
        for (int k = 0; k < 2; ++k) radial_of(at[k], t->origin, t->axis, radial[k]);
        const double length = std::sqrt(dot3(radial[0], radial[0]));
        if (length > best_length) {
            best_length = length;
            std::copy_n(radial[0], 3, best[0]);
            std::copy_n(radial[1], 3, best[1]);
        }
    }
    double turn[3];
    vec3_cross(best[0], best[1], turn);
    if (!unit(best[0]) || !unit(turn)) return MODEL_SURFACE_NONE;
    std::copy_n(best[0], 3, t->radial);
    std::copy_n(turn, 3, t->axis);
    return 0;
}

// An arc entity of the current model over the angles [from, to] about centre (kernel units) in
// the frame of the unit axes x and y (angle 0 along x, a quarter along y), made by the kernel
// interface's maker of curve entities in its plane's frame.
entity_tag arc_made(const double centre[3], const double x[3], const double y[3], double radius,
                    double from, double to) {
    const double s = kernel_length_factor();
    double at[3];
    vec3_scale(&s, centre, at);
    const double axes[6] = {x[0], x[1], x[2], y[0], y[1], y[2]};
    curve_evaluator* arc = arc_evaluator_make(at, axes, radius * s, from, to);
    entity_tag made = 0;
    std::int32_t status = 0;
    curve_record_to_entity(arc, &made, &status);
    curve_evaluator_free(arc);
    return made;
}

// A spline entity of the current model that follows the kernel curve between t0 and t1.
std::int32_t spline_made(std::int32_t curve, double t0, double t1, entity_tag* out) {
    std::int32_t bounded = 0, error = 0;
    kernel_entry_081(&curve, &t0, &t1, &bounded, &error);
    if (error != 0) return error;
    const double tolerance = BASIS_APPROXIMATION_TOLERANCE;
    const std::int32_t no_options = 0;
    std::int32_t controls = 0, dimension = 0, order = 0, count = 0, knot_list = 0, codes = 0,
                 code_count = 0;
    kernel_bcurve_approximate(&bounded, &tolerance, &no_options, nullptr, &controls, &dimension,
                              &order, &count, &knot_list, &codes, &code_count, &error);
    const std::vector<double> values = kernel_list_values(controls, count * dimension, &error);
    const std::vector<double> knots = kernel_list_values(knot_list, count + order, &error);
    for (const std::int32_t list : {controls, knot_list, codes, bounded}) {
        std::int32_t ignored = 0;
        if (list != 0) kernel_delete_a(&list, &ignored);
    }
    if (error != 0) return error;
    *out = kernel_rows_spline(values, dimension, dimension == 4, order, count, knots,
                              kernel_length_factor());
    return 0;
}

// What a face of a family 17 to 20 is described by: its record and its basis curve's making.
struct Family {
    std::int32_t family = 0;
    face_family_record record = {};
    Turned turned;
    std::int32_t basis = 0;  // an extrusion's kernel basis curve
};

std::int32_t cone_family(const FaceSurface& f, Family* out) {
    const Turned& t = out->turned;
    face_family_record& r = out->record;
    const double s = kernel_length_factor();
    std::int32_t error = 0;
    // The generator runs down the face's v, from its high end to its low end: turned about
    // the axis it gives the family's surface, whose normal (along the generator, then round the
    // axis) is then the kernel's.
    for (int k = 0; k < 2 && error == 0; ++k) {
        double at[3], radial[3];
        error = point_at(f.surface, 0.0, t.box[3 - k], at);
        radial_of(at, t.origin, t.axis, radial);
        vec3_scale(&s, at, r.points[k]);
        r.radii[k] = std::sqrt(dot3(radial, radial)) * s;
    }
    vec3_scale(&s, t.origin, r.points[2]);
    std::copy_n(t.axis, 3, r.points[3]);
    r.params[0] = t.kind == KERNEL_CONE ? t.second : 0.0;  // the half angle
    r.params[1] = t.box[0];
    r.params[2] = t.box[1];
    r.param_values[0] = t.box[2];
    r.param_values[1] = t.box[3];
    return error;
}

// The unit direction from centre to the surface's point at turn angle 0 and v.
std::int32_t meridian_direction(const FaceSurface& f, const double centre[3], double v,
                                double out[3]) {
    double at[3];
    const std::int32_t error = point_at(f.surface, 0.0, v, at);
    if (error != 0) return error;
    for (int c = 0; c < 3; ++c) out[c] = at[c] - centre[c];
    return unit(out) ? 0 : MODEL_SURFACE_NONE;
}

std::int32_t sphere_family(Family* out) {
    const Turned& t = out->turned;
    face_family_record& r = out->record;
    const double s = kernel_length_factor();
    std::copy_n(t.axis, 3, r.points[0]);
    vec3_scale(&s, t.origin, r.points[1]);
    r.radii[0] = t.first * s;
    r.params[0] = t.box[0];
    r.params[1] = t.box[1];
    return 0;
}

std::int32_t torus_family(Family* out) {
    const Turned& t = out->turned;
    face_family_record& r = out->record;
    const double s = kernel_length_factor();
    vec3_scale(&s, t.origin, r.points[0]);
    std::copy_n(t.axis, 3, r.points[1]);
    r.params[0] = t.box[0];
    r.params[1] = t.box[1];
    r.ranges[0][0] = t.box[2];
    r.ranges[0][1] = t.box[3];
    r.kind = KERNEL_TORUS;
    r.radii[0] = t.first * s;
    r.radii[1] = t.second * s;
    return 0;
}

std::int32_t extrusion_family(const FaceSurface& f, Family* out) {
    face_family_record& r = out->record;
    double box[4];
    std::int32_t error = box_of(f.face, box);
    if (error != 0) return error;  // box is set from here on
    double base[3], moved[3];
    error = point_at(f.surface, box[0], 0.0, base);
    if (error == 0) error = point_at(f.surface, box[0], 1.0, moved);
    std::int32_t reals = 0, bases = 0, orientation = 0;
    if (error == 0) kernel_derived_surface_lists(&f.surface, &reals, &bases, &orientation, &error);
    if (error == 0) {
        const std::int32_t first = 1, one = 1;
        kernel_list_tags_get(&bases, &first, &one, &out->basis, &error);
    }
    for (const std::int32_t list : {reals, bases}) {
        std::int32_t ignored = 0;
        if (list != 0) kernel_delete_a(&list, &ignored);
    }
    if (error != 0) return error;
    // The direction: how far the surface moves for one unit of v (v counts lengths).
    for (int c = 0; c < 3; ++c) r.points[0][c] = moved[c] - base[c];
    // The translated family's ranges: along the direction first, then along the curve.
    r.ranges[0][0] = box[2];
    r.ranges[0][1] = box[3];
    r.ranges[1][0] = box[0];
    r.ranges[1][1] = box[1];
    return 0;
}

std::int32_t family_describe(const entity_tag* face, Family* out) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    out->family = family_of_kind(surface_kind(f.surface));
    if (out->family == FACE_FAMILY_TRANSLATED) return extrusion_family(f, out);
    if (out->family != FACE_FAMILY_CONE && out->family != FACE_FAMILY_SPHERE &&
        out->family != FACE_FAMILY_REVOLVED)
        return MODEL_SURFACE_NONE;
    if (const std::int32_t error = turned_of(f, &out->turned); error != 0) return error;
    if (out->family == FACE_FAMILY_CONE) return cone_family(f, out);
    if (out->family == FACE_FAMILY_SPHERE) return sphere_family(out);
    return torus_family(out);
}

// The family's basis curve as an entity of the current model.
std::int32_t basis_made(const entity_tag* face, const Family& d, entity_tag* out) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    const Turned& t = d.turned;
    const face_family_record& r = d.record;
    std::int32_t error = 0;
    switch (d.family) {
        case FACE_FAMILY_CONE:
            line_entity_create(r.points[0], r.points[1], out);
            return 0;
        case FACE_FAMILY_SPHERE: {
            double pole[3];
            error = meridian_direction(f, t.origin, QUARTER_TURN, pole);
            if (error == 0) *out = arc_made(t.origin, t.radial, pole, t.first, t.box[2], t.box[3]);
            return error;
        }
        case FACE_FAMILY_REVOLVED: {
            double tube[3], up[3];
            for (int c = 0; c < 3; ++c) tube[c] = t.origin[c] + t.first * t.radial[c];
            error = meridian_direction(f, tube, QUARTER_TURN, up);
            if (error == 0) *out = arc_made(tube, t.radial, up, t.second, t.box[2], t.box[3]);
            return error;
        }
        default:
            break;
    }
    // An extrusion's basis curve over the face's u range.
    const double from = r.ranges[1][0], to = r.ranges[1][1];
    std::int32_t kind = 0;
    double point[3], first[3], second[3], radius = 0.0, unused = 0.0;
    kernel_entry_193(&d.basis, &kind, point, first, second, &radius, &unused, &error);
    if (error != 0) return error;
    if (kind == KERNEL_LINE) {
        double ends[2][3];
        for (int k = 0; k < 2 && error == 0; ++k)
            error = point_at(f.surface, k == 0 ? from : to, 0.0, ends[k]);
        if (error != 0) return error;
        const double s = kernel_length_factor();
        for (auto& end : ends) vec3_scale(&s, end, end);
        line_entity_create(ends[0], ends[1], out);
        return 0;
    }
    if (kind == KERNEL_CIRCLE) {
        // The circle's parameter is its angle from its direction at 0 about its normal.
        double y[3];
        vec3_cross(first, second, y);
        *out = arc_made(point, second, y, radius, from, to);
        return 0;
    }
    return spline_made(d.basis, from, to, out);
}

}  // namespace

std::int32_t face_kernel_tag(const entity_tag* face) {
    FaceSurface f;
    return face_surface_of(face, &f) ? f.face : 0;
}

std::int32_t face_family_class(const entity_tag* face) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return 0;
    return family_of_kind(surface_kind(f.surface));
}

std::int32_t face_value_get(const entity_tag* face, std::int32_t* value, std::int32_t* substitute,
                            std::int32_t*, double*) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    *value = face_number(f.face);
    *substitute = 0;
    return 0;
}

std::int32_t face_second_value_get(const entity_tag* face, std::int32_t* value) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    std::int32_t count = 0;
    std::int32_t* loops = nullptr;
    const std::int32_t error = kernel_entity_pair_get(f.face, &count, &loops);
    if (loops != nullptr) mem_free(loops);
    if (error != 0) return error;
    *value = count;
    return 0;
}

std::int32_t face_sense_get(const entity_tag* face, std::int32_t* sense) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    *sense = f.sense != 0 ? 1 : 0;
    return 0;
}

std::int32_t face_surface_check(const entity_tag* face, double tolerance, std::int32_t general,
                                std::int32_t, std::int32_t) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    if (general == 0 && family_of_kind(surface_kind(f.surface)) != FACE_FAMILY_BSPLINE) return 0;
    face_bspline form;
    return face_bspline_get(f.face, tolerance, &form);
}

std::int32_t face_periods_get(const entity_tag* face, double period[2], std::int16_t flag[2]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t u_ends[2] = {}, v_ends[2] = {}, u_list = 0, u_count = 0, v_list = 0, v_count = 0,
                 error = 0;
    kernel_entry_116(&f.surface, u_range, v_range, u_ends, v_ends, &u_list, &u_count, &v_list,
                     &v_count, &error);
    for (std::int32_t list : {u_list, v_list}) {
        std::int32_t ignored = 0;
        if (list != 0) kernel_delete_a(&list, &ignored);
    }
    if (error != 0) return error;
    const bool u_periodic = u_ends[0] == KERNEL_PERIODIC, v_periodic = v_ends[0] == KERNEL_PERIODIC;
    flag[0] = u_periodic ? 1 : 0;
    flag[1] = v_periodic ? 1 : 0;
    period[0] = u_periodic ? u_range[1] - u_range[0] : 0.0;
    period[1] = v_periodic ? v_range[1] - v_range[0] : 0.0;
    return 0;
}

std::int32_t face_box_get(const entity_tag* face, double box[4]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    return box_of(f.face, box);
}

std::int32_t face_corners_get(const entity_tag* face, double corners[12]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    double box[4];
    std::int32_t error = box_of(f.face, box);
    double points[12];
    for (int k = 0; k < 4 && error == 0; ++k)
        error = point_at(f.surface, box[k % 2], box[2 + k / 2], points + 3 * k);
    if (error != 0) return error;
    std::copy_n(points, 12, corners);
    return 0;
}

std::int32_t face_point_get(const entity_tag* face, double u, double v, double point[3]) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    return point_at(f.surface, u, v, point);
}

std::int32_t face_base_get(const entity_tag* face, double point[3], double* scale) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    std::int32_t kind = 0, orientation = 0, error = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    kernel_geometry_frame_get(&f.surface, &kind, origin, axis, &first, &second, &orientation,
                              &error);
    if (error != 0) return error;
    if (kind != KERNEL_PLANE) {
        double box[4];
        error = box_of(f.face, box);
        if (error == 0) error = point_at(f.surface, box[0], box[2], origin);
        if (error != 0) return error;
    }
    double stored = 1.0, kernel = 1.0;
    (void)unit_factors_get(&stored, &kernel);
    std::copy_n(origin, 3, point);
    *scale = kernel;
    return 0;
}

std::int32_t face_sub_entity_count(const entity_tag* face, std::int32_t* count) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    const std::int32_t family = family_of_kind(surface_kind(f.surface));
    *count = family >= FACE_FAMILY_CONE && family <= FACE_FAMILY_TRANSLATED ? 1 : 0;
    return 0;
}

std::int32_t face_sub_entity_get(const entity_tag* face, std::int32_t index, entity_tag* entity) {
    Family d;
    std::int32_t error = family_describe(face, &d);
    if (error == 0 && index != 1) error = MODEL_SURFACE_NONE;
    entity_tag made = 0;
    if (error == 0) error = basis_made(face, d, &made);
    if (error != 0) return error;
    if (made == 0) return MODEL_SURFACE_NONE;
    *entity = made;
    return 0;
}

std::int32_t face_family_record_get(const entity_tag* face, std::int32_t family,
                                    face_family_record* record) {
    Family d;
    const std::int32_t error = family_describe(face, &d);
    if (error != 0) return error;
    if (d.family != family) return MODEL_SURFACE_NONE;
    *record = d.record;
    return 0;
}

std::int32_t face_bspline_sizes_get(const entity_tag* face, double tolerance, std::int32_t* nu,
                                    std::int32_t* nv, std::int32_t* ku, std::int32_t* kv) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    face_bspline form;
    const std::int32_t error = face_bspline_get(f.face, tolerance, &form);
    if (error != 0) return error;
    *nu = form.u_count;
    *nv = form.v_count;
    *ku = form.u_order;
    *kv = form.v_order;
    return 0;
}

std::int32_t face_bspline_data_get(const entity_tag* face, double tolerance, std::int32_t nu,
                                   std::int32_t nv, std::int32_t ku, std::int32_t kv,
                                   std::int32_t* u_form, std::int32_t* v_form, double* u_knots,
                                   double* v_knots, double* poles) {
    FaceSurface f;
    if (!face_surface_of(face, &f)) return MODEL_SURFACE_NONE;
    face_bspline form;
    const std::int32_t error = face_bspline_get(f.face, tolerance, &form);
    if (error != 0) return error;
    if (form.u_count != nu || form.v_count != nv || form.u_order != ku || form.v_order != kv)
        return MODEL_SURFACE_NONE;
    *u_form = form.u_form;
    *v_form = form.v_form;
    std::copy(form.u_knots.begin(), form.u_knots.end(), u_knots);
    std::copy(form.v_knots.begin(), form.v_knots.end(), v_knots);
    std::copy(form.poles.begin(), form.poles.end(), poles);
    return 0;
}

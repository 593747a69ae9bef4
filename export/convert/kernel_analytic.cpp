// The analytic surfaces of a solid's faces as records: plane (2960), cylinder (2760), cone
// (2770), sphere (2780) and torus (2920). Each record holds the surface's centre and lengths in
// model units, its axis as the kernel gives it and unit reference directions taken from surface
// points of fixed parameters; beside it the face's parameter box, whether the face uses the
// surface reversed, the kernel tag of the surface and, for cylinders, cones and spheres, the
// kernel length factor.
//
// A reference direction is the direction from the centre towards its surface point across the
// axis, made a unit vector; a surface on which it vanishes (a zero radius) is refused with
// SURFACE_DEGENERATE instead of dividing by zero. A failed evaluation ends the converter with
// the kernel's error, so that no record is written from points the kernel did not give.
#include <cmath>
#include <numbers>

#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_making.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/neutral/neutral_classes.h"
#include "services/kernel/kernel.h"

using namespace convert;

namespace {

// The kernel's frame of a surface and the surface points a record is made from.
struct SurfaceFrame {
    double centre[3] = {};
    double axis[3] = {};
    double a = 0.0, b = 0.0;       // radii, or radius and half angle
    std::int32_t orientation = 0;  // 1 when the surface's normal follows its axis
    double points[2][3] = {};      // at the parameters the converter asks for
};

struct UV {
    double u, v;
};

void scaled(const double* xyz, double s, double* out) {
    for (int c = 0; c < 3; ++c) out[c] = xyz[c] * s;
}

// The unit vector from the centre towards the point, without its part along the axis (none
// given: the whole difference). False when nothing is left.
bool unit_towards(const double* point, const double* centre, const double* axis, double* out) {
    double d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
    if (axis != nullptr) {
        const double aa = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
        if (aa > 0.0) {
            const double along = (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / aa;
            for (int c = 0; c < 3; ++c) d[c] -= along * axis[c];
        }
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    for (int c = 0; c < 3; ++c) out[c] = d[c] / length;
    return true;
}

// The common shape of the five converters: the frame, the face's parameter box and the surface
// points at the parameters given; the entity of the class with its record (filled by fill(),
// which answers false for a degenerate surface), the reversed flag, the parameter box, the
// kernel tag and, with_scale, the kernel length factor.
template <typename Record, typename Fill>
std::int32_t analytic_convert(std::int32_t face, std::int32_t geometry, neutral_class class_number,
                              const attribute_descriptor& descriptor, bool with_scale,
                              std::initializer_list<UV> parameters, std::int32_t list_index,
                              neutral_entity** out, Fill fill) {
    *out = nullptr;
    const std::int32_t g = geometry < 0 ? -geometry : geometry;
    SurfaceFrame frame;
    std::int32_t kind = 0, error = 0;
    kernel_geometry_frame_get(&g, &kind, frame.centre, frame.axis, &frame.a, &frame.b,
                              &frame.orientation, &error);
    if (error != 0) return kernel_failed(error);
    // Without the kernel-repair option a face without a parameter box keeps a zero box.
    double first[2] = {}, second[2] = {};
    kernel_parameter_box(&face, first, second, &error);
    if (error != 0 && kernel_repair_option_get() != 0) return kernel_failed(error);
    const std::int32_t u_order = 0, v_order = 0, position_only = 0;
    int k = 0;
    for (const UV& at : parameters) {
        error = 0;
        kernel_surface_evaluate(&g, &at.u, &at.v, &u_order, &v_order, &position_only,
                                frame.points[k++], nullptr, &error);
        if (error != 0) return kernel_failed(error);
    }

    converter_making making(0, class_number, out);
    if (making.failed()) return making.status();
    const auto record = making.append<Record>(descriptor, 1);
    const auto reversed = making.append<std::int16_t>(nattr_reversed, 1);
    const auto ranges = making.append<neutral_param_range>(nattr_param_ranges, 2);
    const auto tag = making.append<std::int32_t>(nattr_kernel_tag, 1);
    std::vector<double*> scale;
    if (with_scale) scale = making.append<double>(nattr_scale, 1);
    if (making.status() != 0) return undo(making.status(), out, making.entity());
    const double s = kernel_length_factor();
    if (!fill(frame, s, record[0])) return undo(SURFACE_DEGENERATE, out, making.entity());
    *reversed[0] = surface_reversed(frame.orientation, geometry);
    *ranges[0] = {first[0], first[1]};
    *ranges[1] = {second[0], second[1]};
    *tag[0] = g;
    if (with_scale) *scale[0] = s;
    return making.file(list_index);
}

}  // namespace

std::int32_t kernel_plane_convert(std::int32_t face, std::int32_t geometry, std::int32_t list_index,
                                  neutral_entity** out) {
    return analytic_convert<neutral_plane>(
        face, geometry, NEUTRAL_PLANE, nattr_plane, false, {{1.0, 0.0}}, list_index, out,
        [](const SurfaceFrame& f, double s, neutral_plane* plane) {
            scaled(f.centre, s, plane->point);
            for (int c = 0; c < 3; ++c) {
                plane->normal[c] = f.axis[c];
                plane->reference[c] = f.points[0][c] - f.centre[c];
            }
            return true;
        });
}

std::int32_t kernel_cylinder_convert(std::int32_t face, std::int32_t geometry,
                                     std::int32_t list_index, neutral_entity** out) {
    return analytic_convert<neutral_cylinder>(
        face, geometry, NEUTRAL_CYLINDER, nattr_cylinder, true, {{0.0, 0.0}}, list_index, out,
        [](const SurfaceFrame& f, double s, neutral_cylinder* cylinder) {
            scaled(f.centre, s, cylinder->centre);
            for (int c = 0; c < 3; ++c) cylinder->axis[c] = f.axis[c];
            cylinder->radius = f.a * s;
            return unit_towards(f.points[0], f.centre, f.axis, cylinder->reference);
        });
}

std::int32_t kernel_cone_convert(std::int32_t face, std::int32_t geometry, std::int32_t list_index,
                                 neutral_entity** out) {
    // The point of parameters (0, 1) lies off the apex even when the radius at the centre is 0.
    return analytic_convert<neutral_cone>(
        face, geometry, NEUTRAL_CONE, nattr_cone, true, {{0.0, 1.0}}, list_index, out,
        [](const SurfaceFrame& f, double s, neutral_cone* cone) {
            scaled(f.centre, s, cone->centre);
            for (int c = 0; c < 3; ++c) cone->axis[c] = f.axis[c];
            cone->radius = f.a * s;
            cone->half_angle = f.b;
            return unit_towards(f.points[0], f.centre, f.axis, cone->reference);
        });
}

std::int32_t kernel_sphere_convert(std::int32_t face, std::int32_t geometry,
                                   std::int32_t list_index, neutral_entity** out) {
    return analytic_convert<neutral_sphere>(
        face, geometry, NEUTRAL_SPHERE, nattr_sphere, true,
        {{0.0, std::numbers::pi / 2.0}, {0.0, 0.0}}, list_index, out,
        [](const SurfaceFrame& f, double s, neutral_sphere* sphere) {
            scaled(f.centre, s, sphere->centre);
            sphere->radius = f.a * s;
            return unit_towards(f.points[0], f.centre, nullptr, sphere->pole) &&
                   unit_towards(f.points[1], f.centre, nullptr, sphere->reference);
        });
}

std::int32_t kernel_torus_convert(std::int32_t face, std::int32_t geometry, std::int32_t list_index,
                                  neutral_entity** out) {
    return analytic_convert<neutral_torus>(
        face, geometry, NEUTRAL_TORUS, nattr_torus, false, {{0.0, 0.0}}, list_index, out,
        [](const SurfaceFrame& f, double s, neutral_torus* torus) {
            scaled(f.centre, s, torus->centre);
            for (int c = 0; c < 3; ++c) torus->axis[c] = f.axis[c];
            torus->major = f.a * s;
            torus->minor = f.b * s;
            return unit_towards(f.points[0], f.centre, f.axis, torus->reference);
        });
}

// Bodies of revolution from a few numbers: a cone (or its frustum) and the solid a profile of
// radii and heights describes when it turns a full turn about an axis, as holes with a step or a
// cone tip are made.
#include "services/kernel/revolved_bodies.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

bool revolved_finite(const double* values, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

// A unit direction, false for one of no length.
bool revolved_axis(const double axis[3], gp_Dir* out) {
    const double length = std::hypot(axis[0], axis[1], axis[2]);
    if (!(length > 0.0)) return false;
    *out = gp_Dir(axis[0] / length, axis[1] / length, axis[2] / length);
    return true;
}

}  // namespace

std::int32_t kernel_cone_make(const double base[3], const double axis[3], double base_radius,
                              double top_radius, double height, kernel_tag* body) {
    return kernel_call("kernel_cone_make", [&] {
        gp_Dir direction;
        if (!revolved_finite(base, 3) || !revolved_axis(axis, &direction) || !(base_radius >= 0) ||
            !(top_radius >= 0) || !(height > 0) || !(base_radius > 0 || top_radius > 0) ||
            !std::isfinite(base_radius) || !std::isfinite(top_radius) || !std::isfinite(height) ||
            base_radius == top_radius)
            return KERNEL_BAD_ARGUMENT;
        const gp_Ax2 frame(gp_Pnt(base[0], base[1], base[2]), direction);
        *body = body_register(BRepPrimAPI_MakeCone(frame, base_radius, top_radius, height).Shape());
        return KERNEL_OK;
    });
}

std::int32_t kernel_revolved_profile_make(const double base[3], const double axis[3],
                                          std::int32_t count, const double* radii,
                                          const double* heights, kernel_tag* body) {
    return kernel_call("kernel_revolved_profile_make", [&] {
        gp_Dir direction;
        if (count < 1 || !revolved_finite(base, 3) || !revolved_axis(axis, &direction) ||
            !revolved_finite(radii, count) || !revolved_finite(heights, count))
            return KERNEL_BAD_ARGUMENT;
        for (std::int32_t k = 0; k < count; ++k)
            if (radii[k] < 0.0 || (k > 0 && heights[k] < heights[k - 1]))
                return KERNEL_BAD_ARGUMENT;
        if (!(heights[count - 1] > heights[0])) return KERNEL_BAD_ARGUMENT;
        // The profile lies in a plane through the axis: radii along a direction normal to it,
        // closed to the axis at the first and last heights.
        const gp_Ax2 frame(gp_Pnt(base[0], base[1], base[2]), direction);
        const gp_Dir across = frame.XDirection();
        const auto at = [&](double radius, double height) {
            return gp_Pnt(base[0] + height * direction.X() + radius * across.X(),
                          base[1] + height * direction.Y() + radius * across.Y(),
                          base[2] + height * direction.Z() + radius * across.Z());
        };
        BRepBuilderAPI_MakePolygon polygon;
        polygon.Add(at(0.0, heights[0]));
        for (std::int32_t k = 0; k < count; ++k)
            if (radii[k] > 0.0 || (k > 0 && k < count - 1)) polygon.Add(at(radii[k], heights[k]));
        polygon.Add(at(0.0, heights[count - 1]));
        polygon.Close();
        if (!polygon.IsDone()) return KERNEL_BAD_ARGUMENT;
        BRepBuilderAPI_MakeFace face(polygon.Wire(), /*OnlyPlane=*/true);
        if (!face.IsDone()) return KERNEL_BAD_ARGUMENT;
        BRepPrimAPI_MakeRevol revolved(face.Face(), gp_Ax1(frame.Location(), direction));
        if (!revolved.IsDone()) return KERNEL_ANSWER_FAILED;
        *body = body_register(revolved.Shape());
        return KERNEL_OK;
    });
}

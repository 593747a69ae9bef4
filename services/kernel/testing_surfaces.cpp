// Derived surfaces for the tests of the kernel's callers (kernel_testing.h).
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <gp_Ax1.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/kernel_testing.h"
#include "services/kernel/table_inner.h"

namespace {

// The 3D curve of a curve tag or an edge; null for anything else or a zero direction.
Handle(Geom_Curve) basis_of(std::int32_t tag) {
    std::int32_t code = KERNEL_OK;
    const Curve* curve = curve_or_edge_curve(tag, &code);
    return curve == nullptr ? Handle(Geom_Curve)() : curve->curve;
}

bool nonzero(const double* v) {
    return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0;
}

}  // namespace

std::int32_t kernel_testing_extrusion(std::int32_t curve, const double direction[3]) {
    const Handle(Geom_Curve) basis = basis_of(curve);
    if (basis.IsNull() || !nonzero(direction)) return 0;
    return surface_register(
        new Geom_SurfaceOfLinearExtrusion(basis, gp_Dir(direction[0], direction[1], direction[2])),
        0);
}

std::int32_t kernel_testing_revolution(std::int32_t curve, const double point[3],
                                       const double axis[3]) {
    const Handle(Geom_Curve) basis = basis_of(curve);
    if (basis.IsNull() || !nonzero(axis)) return 0;
    return surface_register(
        new Geom_SurfaceOfRevolution(
            basis, gp_Ax1(gp_Pnt(point[0], point[1], point[2]), gp_Dir(axis[0], axis[1], axis[2]))),
        0);
}

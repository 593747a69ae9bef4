// Derived surfaces and cut bodies for the tests of the kernel's callers (kernel_testing.h).
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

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

// Guards the gp_Dir constructions below, since gp_Dir raises an exception for a vector without
// length. One component other than zero is enough: (0, 0, 2) passes, (0, 0, 0) does not.
bool nonzero(const double* v) {
    return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0;
}

}  // namespace

// Gives the tag of the surface swept from the curve, or 0 when the tag yields no curve or the
// direction is zero. gp_Dir normalises, so (0, 0, 5) and (0, 0, 1) make the same surface. The last
// argument, the owner, is 0 because no entity holds the result.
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

std::int32_t kernel_testing_cylinder_cut(const double base[3], const double axis[3], double radius,
                                         double height, const double point[3],
                                         const double normal[3]) {
    // Written as !(x > 0) rather than x <= 0 so that a NaN radius or height is refused as well.
    if (!nonzero(axis) || !nonzero(normal) || !(radius > 0.0) || !(height > 0.0)) return 0;
    const gp_Ax2 frame(gp_Pnt(base[0], base[1], base[2]), gp_Dir(axis[0], axis[1], axis[2]));
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(frame, radius, height).Shape();
    const gp_Pnt on(point[0], point[1], point[2]);
    const gp_Dir out(normal[0], normal[1], normal[2]);
    // The half-space on the normal's side, named by a point one unit out from the plane.
    const TopoDS_Face plane = BRepBuilderAPI_MakeFace(gp_Pln(on, out)).Face();
    const TopoDS_Solid beyond =
        BRepPrimAPI_MakeHalfSpace(plane, on.Translated(gp_Vec(out))).Solid();
    // Removes what lies on the normal's side. With the base at the origin, axis +z, height 10, and
    // a plane through z = 4 with normal +z, the part from z = 0 to 4 is left.
    BRepAlgoAPI_Cut cut(cylinder, beyond);
    if (!cut.IsDone()) return 0;
    // The cut hands back a compound, so the solid has to be taken out of it. A plane that removes
    // the whole cylinder leaves no solid, and the answer is 0.
    TopExp_Explorer solids(cut.Shape(), TopAbs_SOLID);
    if (!solids.More()) return 0;
    return body_register(TopoDS::Solid(solids.Current()));
}

// Builds a block whose first face, in explorer order, has wires but no surface, while the other
// five are the box's own. Such a body fails shape_checks_out in topology.cpp before the analyser
// runs.
std::int32_t kernel_testing_block_bare_face(const double corner[3], const double size[3]) {
    if (!(size[0] > 0.0) || !(size[1] > 0.0) || !(size[2] > 0.0)) return 0;
    const TopoDS_Shape box =
        BRepPrimAPI_MakeBox(gp_Pnt(corner[0], corner[1], corner[2]), size[0], size[1], size[2])
            .Shape();
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    bool first = true;
    for (TopExp_Explorer faces(box, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        if (!first) {
            builder.Add(shell, face);
            continue;
        }
        first = false;
        // The same boundary on a face that carries no surface.
        TopoDS_Face bare;
        builder.MakeFace(bare);
        for (TopoDS_Iterator wires(face); wires.More(); wires.Next())
            builder.Add(bare, wires.Value());
        // Set before the face goes into the shell, because the shell stores its own copy of the
        // shape with the orientation it has at that moment.
        bare.Orientation(face.Orientation());
        builder.Add(shell, bare);
    }
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return body_register(solid);
}

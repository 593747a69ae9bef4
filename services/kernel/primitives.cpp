// Bodies made from a few numbers: a block, a circular cylinder, a sheet of one B-spline face and a
// solid swept from a sheet along a vector. The model builder makes the kernel bodies of its models
// with them.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// Builds bodies from plain numbers or from an existing sheet: an entry checks its arguments, lets
// the library make the shape, registers it and hands back the new tag through body. The work runs
// in a lambda given to kernel_call, whose code the entry returns, and body is written last, so
// refused arguments leave it as it was. finite_all comes first in the checks because later
// comparisons and the library need real numbers. knots_split turns a flat knot list into the
// distinct knots and multiplicities a B-spline surface takes, and the sweep starts from a body tag
// such as the sheet entry gives.
bool finite_all(const double* values, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

// Distinct knots with their multiplicities; false when the knots decrease.
bool knots_split(const double* knots, std::int32_t count, std::vector<double>* values,
                 std::vector<std::int32_t>* multiplicities) {
    // Knots 0 0 0 1 2 2 2 become values 0 1 2 with multiplicities 3 1 3. Both output vectors must
    // come in empty, as the last value in them is what the next knot is compared with.
    for (std::int32_t k = 0; k < count; ++k) {
        if (!values->empty() && knots[k] < values->back()) return false;
        if (!values->empty() && knots[k] == values->back()) {  // exact: a repeated knot
            ++multiplicities->back();
            continue;
        }
        values->push_back(knots[k]);
        multiplicities->push_back(1);
    }
    // Two distinct knots are the least that enclose a span, so a list of equal knots is refused as
    // well.
    return values->size() >= 2;
}

}  // namespace

std::int32_t kernel_block_make(const double corner[3], const double size[3], kernel_tag* body) {
    return kernel_call("kernel_block_make", [&] {
        if (!finite_all(corner, 3) || !finite_all(size, 3) || !(size[0] > 0) || !(size[1] > 0) ||
            !(size[2] > 0))
            return KERNEL_BAD_ARGUMENT;
        // The corner is the one with the least coordinates, since the sizes are positive: corner
        // (1, 2, 3) with size (4, 5, 6) reaches to (5, 7, 9).
        const gp_Pnt origin(corner[0], corner[1], corner[2]);
        *body = body_register(BRepPrimAPI_MakeBox(origin, size[0], size[1], size[2]).Shape());
        return KERNEL_OK;
    });
}

std::int32_t kernel_cylinder_make(const double base[3], const double axis[3], double radius,
                                  double height, kernel_tag* body) {
    return kernel_call("kernel_cylinder_make", [&] {
        // A zero axis has no direction, and gp_Dir throws on it, so it is turned away here.
        if (!finite_all(base, 3) || !finite_all(axis, 3) || !(radius > 0) || !(height > 0) ||
            std::hypot(axis[0], axis[1], axis[2]) == 0.0)
            return KERNEL_BAD_ARGUMENT;
        // The axis gives direction alone, its length being dropped by gp_Dir: axis (0, 0, 5) with
        // height 2 makes a cylinder 2 high. The base is the centre of its starting circle.
        const gp_Ax2 frame(gp_Pnt(base[0], base[1], base[2]), gp_Dir(axis[0], axis[1], axis[2]));
        *body = body_register(BRepPrimAPI_MakeCylinder(frame, radius, height).Shape());
        return KERNEL_OK;
    });
}

std::int32_t kernel_bsurface_sheet_make(std::int32_t u_order, std::int32_t v_order,
                                        std::int32_t u_count, std::int32_t v_count,
                                        const double* poles, const double* u_knots,
                                        const double* v_knots, kernel_tag* body) {
    return kernel_call("kernel_bsurface_sheet_make", [&] {
        // An order is the degree plus one, so 2 is the straight-line case, and a direction needs
        // at least as many poles as its order. The knot list holds order + count values: order 4
        // with 4 poles reads 8 knots.
        if (u_order < 2 || v_order < 2 || u_count < u_order || v_count < v_order ||
            !finite_all(poles, 3 * u_count * v_count) || !finite_all(u_knots, u_order + u_count) ||
            !finite_all(v_knots, v_order + v_count))
            return KERNEL_BAD_ARGUMENT;
        std::vector<double> us, vs;
        std::vector<std::int32_t> u_mults, v_mults;
        if (!knots_split(u_knots, u_order + u_count, &us, &u_mults) ||
            !knots_split(v_knots, v_order + v_count, &vs, &v_mults))
            return KERNEL_BAD_ARGUMENT;
        TColgp_Array2OfPnt grid(1, u_count, 1, v_count);
        for (std::int32_t j = 0; j < v_count; ++j)
            for (std::int32_t i = 0; i < u_count; ++i) {
                // Poles are stored with u running fastest, three reals to a pole. With u_count 4,
                // the pole i = 1, j = 2 starts at 3 * (2 * 4 + 1) = 27 and goes to grid(2, 3), as
                // the library's arrays count from 1.
                const double* p = poles + 3 * (j * u_count + i);
                grid(i + 1, j + 1) = gp_Pnt(p[0], p[1], p[2]);
            }
        const auto array_of = [](const std::vector<double>& values) {
            TColStd_Array1OfReal array(1, static_cast<int>(values.size()));
            for (std::size_t k = 0; k < values.size(); ++k)
                array(static_cast<int>(k) + 1) = values[k];
            return array;
        };
        const auto mults_of = [](const std::vector<std::int32_t>& values) {
            TColStd_Array1OfInteger array(1, static_cast<int>(values.size()));
            for (std::size_t k = 0; k < values.size(); ++k)
                array(static_cast<int>(k) + 1) = values[k];
            return array;
        };
        // The library takes degrees, hence the orders less one. Its constructor throws when knots,
        // multiplicities and poles do not fit together.
        const Handle(Geom_BSplineSurface) surface =
            new Geom_BSplineSurface(grid, array_of(us), array_of(vs), mults_of(u_mults),
                                    mults_of(v_mults), u_order - 1, v_order - 1);
        BRepBuilderAPI_MakeFace face(surface, 1e-7);
        if (!face.IsDone()) return KERNEL_BAD_ARGUMENT;
        *body = body_register(face.Face());
        return KERNEL_OK;
    });
}

std::int32_t kernel_sweep_make(kernel_tag sheet, const double direction[3], kernel_tag* body) {
    return kernel_call("kernel_sweep_make", [&] {
        // A zero vector would sweep the sheet onto itself and bound no solid.
        if (!finite_all(direction, 3) ||
            std::hypot(direction[0], direction[1], direction[2]) == 0.0)
            return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        TopoRef ref{};
        if (!topo_of(sheet, &ref, &code)) return code;
        if (ref.kind != kobj::body) return KERNEL_WRONG_KIND;
        // The explorer is stepped once past the first face to prove there is no second; a body
        // with no face at all is refused the same way.
        TopExp_Explorer faces(ref.body->shape, TopAbs_FACE);
        if (!faces.More()) return KERNEL_WRONG_KIND;
        const TopoDS_Face face = TopoDS::Face(faces.Current());
        faces.Next();
        if (faces.More()) return KERNEL_WRONG_KIND;  // a sheet of one face only
        // The vector keeps its length, which is the distance swept: (0, 0, 3) on a flat sheet at z
        // = 0 gives a solid 3 high.
        BRepPrimAPI_MakePrism prism(face, gp_Vec(direction[0], direction[1], direction[2]));
        if (!prism.IsDone()) return KERNEL_BAD_ARGUMENT;
        *body = body_register(prism.Shape());
        return KERNEL_OK;
    });
}

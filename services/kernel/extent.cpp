// Extents: the box of an entity or geometry and its extreme point along a direction.
#include <Adaptor3d_CurveOnSurface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <BndLib_AddSurface.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"

namespace {

// The box of any object that has one; false for an unbounded or empty one (code 22).
bool box_of(kernel_tag tag, Bnd_Box* box, std::int32_t* code) {
    // The kind is settled here first, so the cases can dereference what point_of, curve_of and
    // surface_of return without a null test. A case that breaks without adding to the box leaves
    // it void, and the test after the switch turns that into the error code.
    switch (tag_kind(tag)) {
        case kobj::none:
            *code = KERNEL_BAD_TAG;
            return false;
        case kobj::point:
            box->Add(point_of(tag, code)->position);
            break;
        case kobj::curve: {
            const Curve& curve = *curve_of(tag, code);
            double t0 = 0, t1 = 0;
            curve_range(curve, &t0, &t1);
            if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) break;
            // This kind of curve is held as a 2D curve in the parameters of its surface, so its
            // box has to be taken through an adaptor that lifts it into space.
            if (curve.kind == KERNEL_SPCURVE) {
                const Handle(Geom2dAdaptor_Curve) on = new Geom2dAdaptor_Curve(curve.curve2d);
                const Handle(GeomAdaptor_Surface) surface = new GeomAdaptor_Surface(curve.surface);
                BndLib_Add3dCurve::AddOptimal(Adaptor3d_CurveOnSurface(on, surface), 0.0, *box);
            } else {
                BndLib_Add3dCurve::AddOptimal(GeomAdaptor_Curve(curve.curve), 0.0, *box);
            }
            break;
        }
        case kobj::surface: {
            const Handle(Geom_Surface)& surface = surface_of(tag, code)->surface;
            if (!surface_is_bounded(*surface)) break;
            BndLib_AddSurface::AddOptimal(GeomAdaptor_Surface(surface), 0.0, *box);
            break;
        }
        case kobj::list:
        case kobj::transform:
            *code = KERNEL_WRONG_KIND;
            return false;
        default: {
            TopoRef ref{};
            if (!topo_of(tag, &ref, code)) return false;
            // The box comes from the exact geometry: a mesh left on the shape is ignored and the
            // tolerances of edges and vertices do not widen it.
            BRepBndLib::AddOptimal(entity_shape(ref), *box, /*useTriangulation=*/false,
                                   /*useShapeTolerance=*/false);
        }
    }
    // Catches both the cases that added nothing and a shape that runs to infinity in some
    // direction.
    if (box->IsVoid() || box->IsOpen()) {
        *code = KERNEL_NOT_APPLICABLE;
        return false;
    }
    return true;
}

}  // namespace

// A body's entity itself, or a bounded curve or surface made into an edge or face.
TopoDS_Shape bounded_shape_of(kernel_tag tag, std::int32_t* code) {
    // Each break leads to the not-applicable code at the end. A null shape therefore means that
    // *code has been set, which the caller relies on when it returns code.
    switch (tag_kind(tag)) {
        case kobj::curve: {
            const Curve& curve = *curve_of(tag, code);
            // No edge is built from a curve that lies on a surface, so entry 104 refuses such a
            // curve although box_of can give its box.
            if (curve.kind == KERNEL_SPCURVE) break;
            double t0 = 0, t1 = 0;
            curve_range(curve, &t0, &t1);
            if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) break;
            return BRepBuilderAPI_MakeEdge(curve.curve, t0, t1).Edge();
        }
        case kobj::surface: {
            const Handle(Geom_Surface)& surface = surface_of(tag, code)->surface;
            if (!surface_is_bounded(*surface)) break;
            return BRepBuilderAPI_MakeFace(surface, Precision::Confusion()).Face();
        }
        default: {
            TopoRef ref{};
            if (!topo_of(tag, &ref, code)) return {};
            return entity_shape(ref);
        }
    }
    *code = KERNEL_NOT_APPLICABLE;
    return {};
}

// Finds the tag of a support by searching the body's items of the same kind, and gives 0 when none
// matches. A support that is neither vertex nor edge is looked up among the faces.
kernel_tag body_entity_of(const TopoRef& ref, const TopoDS_Shape& support) {
    const kobj kind = support.ShapeType() == TopAbs_VERTEX ? kobj::vertex
                      : support.ShapeType() == TopAbs_EDGE ? kobj::edge
                                                           : kobj::face;
    // IsSame ignores orientation, so an edge reached through a face that uses it reversed still
    // matches the body's own item.
    for (const TopoItem& item : ref.body->items[topo_index(kind)])
        if (item.shape.IsSame(support)) return item.tag;
    return 0;
}

void kernel_entry_094(const std::int32_t* tag, double* box, std::int32_t* error) {
    *error = kernel_call("kernel_entry_094", [&] {
        Bnd_Box found;
        std::int32_t code = KERNEL_OK;
        if (!box_of(*tag, &found, &code)) return code;
        // The low corner fills box[0] to box[2] and the high corner box[3] to box[5]: the side x =
        // 0 of a 2 x 3 x 4 block at the origin gives 0, 0, 0, 0, 3, 4. On failure the array is
        // left as it was.
        found.Get(box[0], box[1], box[2], box[3], box[4], box[5]);
        return KERNEL_OK;
    });
}

// The extreme point along d is the point nearest to a plane normal to d placed beyond the
// entity's box. Among the solutions of equal height the second and third directions decide;
// where the tie runs along an edge or face, their vertices stand for it.
void kernel_entry_104(const std::int32_t* tag, const double* direction, const double* second,
                      const double* third, double* point, std::int32_t* on, std::int32_t* error) {
    *error = kernel_call("kernel_entry_104", [&] {
        const gp_Vec along(direction[0], direction[1], direction[2]);
        // gp_Dir raises an exception for a zero vector, so this must come before d is made. The
        // second and third directions need no such test: they are only used in dot products, and a
        // zero one just decides nothing.
        if (along.Magnitude() <= gp::Resolution()) return KERNEL_BAD_ARGUMENT;
        const gp_Vec tie_b(second[0], second[1], second[2]);
        const gp_Vec tie_c(third[0], third[1], third[2]);
        std::int32_t code = KERNEL_OK;
        if (tag_kind(*tag) == kobj::point) {
            const gp_Pnt& position = point_of(*tag, &code)->position;
            point[0] = position.X();
            point[1] = position.Y();
            point[2] = position.Z();
            *on = 0;
            return KERNEL_OK;
        }
        Bnd_Box box;
        if (!box_of(*tag, &box, &code)) return code;
        const TopoDS_Shape shape = bounded_shape_of(*tag, &code);
        if (shape.IsNull()) return code;
        const gp_Dir d(along);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        const gp_Pnt centre((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
        // No point of the box is further from its centre than half the diagonal, so the plane
        // clears the entity. For a 2 x 3 x 4 block the diagonal is 5.385 and reach 6.385, against
        // at most 2.693 for the block. The added 1.0 keeps the plane away from an entity whose box
        // is a single point.
        const double reach = gp_Pnt(x0, y0, z0).Distance(gp_Pnt(x1, y1, z1)) + 1.0;
        const gp_Pln far(centre.Translated(gp_Vec(d) * reach), d);
        const TopoDS_Face plane =
            BRepBuilderAPI_MakeFace(far, -2 * reach, 2 * reach, -2 * reach, 2 * reach).Face();
        BRepExtrema_DistShapeShape extrema(shape, plane);
        if (!extrema.IsDone() || extrema.NbSolution() == 0) return KERNEL_LIBRARY_FAILURE;

        // Candidates: every solution point, and the vertices of a tied edge or face support.
        std::vector<std::pair<gp_Pnt, TopoDS_Shape>> candidates;
        for (int i = 1; i <= extrema.NbSolution(); ++i) {
            const TopoDS_Shape support = extrema.SupportOnShape1(i);
            candidates.emplace_back(extrema.PointOnShape1(i), support);
            // A vertex is already a complete candidate; an edge or face adds its vertices because
            // the solver may report just one point of a tie. Vertices that lie lower along d do no
            // harm, as the comparison below rejects them.
            if (support.ShapeType() == TopAbs_VERTEX) continue;
            TopTools_IndexedMapOfShape vertices;
            TopExp::MapShapes(support, TopAbs_VERTEX, vertices);
            for (int v = 1; v <= vertices.Extent(); ++v)
                candidates.emplace_back(BRep_Tool::Pnt(TopoDS::Vertex(vertices(v))), vertices(v));
        }
        const double tolerance = 1e-7 * reach;
        const auto height = [&](const gp_Pnt& p, const gp_Vec& v) { return gp_Vec(p.XYZ()) * v; };
        // Keeps the best candidate so far. A later direction is consulted only while the earlier
        // ones tie within the tolerance, and a complete tie keeps the earlier candidate. For the
        // top of a 2 x 3 x 4 block with directions z, x, y, all candidates tie at z = 4, x = 2
        // leaves two corners, and y = 3 picks (2, 3, 4).
        std::size_t best = 0;
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const gp_Pnt& a = candidates[i].first;
            const gp_Pnt& b = candidates[best].first;
            for (const gp_Vec* v : {&along, &tie_b, &tie_c}) {
                const double difference = height(a, *v) - height(b, *v);
                if (difference > tolerance) {
                    best = i;
                    break;
                }
                if (difference < -tolerance) break;
            }
        }
        const gp_Pnt found = candidates[best].first;
        kernel_tag support = 0;
        // For a free curve or surface the support belongs to the temporary edge or face built
        // above, which has no tag, so 0 is reported.
        if (is_topology(tag_kind(*tag))) {
            TopoRef ref{};
            if (!topo_of(*tag, &ref, &code)) return code;
            support = body_entity_of(ref, candidates[best].second);
        }
        // The outputs are written last, after every step that can return an error.
        point[0] = found.X();
        point[1] = found.Y();
        point[2] = found.Z();
        *on = support;
        return KERNEL_OK;
    });
}

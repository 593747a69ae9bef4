// A sheet thickened into a solid (entry 243): the wall lies between the sheet moved along its
// faces' normals by the first offset and by the second, its corners where the offset faces meet.
// The body keeps its tag and becomes the solid; each face of the sheet keeps its tag on the wall's
// side that comes from it (its source face), and the face across the wall from it is its offset
// face.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepTools.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>
#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// A point of a face and the face's outward normal there (the face's orientation taken).
void face_point_normal(const TopoDS_Face& face, gp_Pnt* point, gp_Vec* normal) {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    const BRepGProp_Face props(face);
    props.Normal(0.5 * (u0 + u1), 0.5 * (v0 + v1), *point, *normal);
    if (normal->Magnitude() > 0) normal->Normalize();
}

// The face of a shape that passes through a point, null when none.
TopoDS_Shape face_at_point(const TopoDS_Shape& shape, const gp_Pnt& point) {
    const TopoDS_Vertex probe = BRepBuilderAPI_MakeVertex(point);
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
        BRepExtrema_DistShapeShape distance(probe, face.Current());
        if (distance.IsDone() && distance.Value() <= KERNEL_THICKEN_PROBE) return face.Current();
    }
    return TopoDS_Shape();
}

// The solid between a sheet and its offset by the thickness. Faces that meet at an angle are
// offset to where their offsets meet, so that the wall keeps its corners; a sheet that cannot be
// offset so is offset face by face. Null when neither gives a solid.
TopoDS_Shape thick_solid(const TopoDS_Shape& sheet, double thickness) {
    BRepOffset_MakeOffset joined;
    joined.Initialize(sheet, thickness, KERNEL_LINEAR_RESOLUTION, BRepOffset_Skin,
                      /*Intersection=*/Standard_False, /*SelfInter=*/Standard_False,
                      GeomAbs_Intersection, /*Thickening=*/Standard_True);
    joined.MakeOffsetShape();
    if (joined.IsDone() && joined.Error() == BRepOffset_NoError &&
        TopExp_Explorer(joined.Shape(), TopAbs_SOLID).More()) {
        // The wall's ends come face by face: those on one surface are one face.
        ShapeUpgrade_UnifySameDomain unify(joined.Shape(), /*UnifyEdges=*/Standard_True,
                                           /*UnifyFaces=*/Standard_True,
                                           /*ConcatBSplines=*/Standard_False);
        unify.Build();
        return unify.Shape().IsNull() ? joined.Shape() : unify.Shape();
    }
    BRepOffsetAPI_MakeThickSolid simple;
    simple.MakeThickSolidBySimple(sheet, thickness);
    if (simple.IsDone() && TopExp_Explorer(simple.Shape(), TopAbs_SOLID).More())
        return simple.Shape();
    return TopoDS_Shape();
}

struct Thickened {
    std::vector<kernel_tag> sources, offsets;
};

std::int32_t thicken(kernel_tag body_tag, double first, double second, double gap, Thickened* out) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    if (body->type != KERNEL_SHEET || body->items[topo_index(kobj::face)].empty())
        return KERNEL_WRONG_KIND;
    if (!std::isfinite(first) || !std::isfinite(second) || !(gap >= 0)) return KERNEL_BAD_ARGUMENT;
    // The wall's two sides along the normals: the first offset and the second taken back.
    const double near_side = -second, far_side = first;
    if (std::fabs(far_side - near_side) < KERNEL_LINEAR_RESOLUTION) return KERNEL_THICKEN_CANCELLED;

    TopoDS_Shape base = body->shape;
    if (std::fabs(near_side) >= KERNEL_LINEAR_RESOLUTION) {
        BRepOffsetAPI_MakeOffsetShape moved;
        moved.PerformBySimple(base, near_side);
        if (!moved.IsDone()) return KERNEL_THICKEN_FAILED;
        base = moved.Shape();
    }
    const TopoDS_Shape solid = thick_solid(base, far_side - near_side);
    if (solid.IsNull()) return KERNEL_THICKEN_FAILED;

    // Each sheet face: its source face on the near side, its offset face on the far side.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    std::vector<TopoDS_Shape> offset_shapes;
    for (const TopoItem& item : body->items[topo_index(kobj::face)]) {
        gp_Pnt point;
        gp_Vec normal;
        face_point_normal(TopoDS::Face(item.shape), &point, &normal);
        const TopoDS_Shape source = face_at_point(solid, point.Translated(near_side * normal));
        const TopoDS_Shape offset = face_at_point(solid, point.Translated(far_side * normal));
        if (source.IsNull() || offset.IsNull()) return KERNEL_THICKEN_FAILED;
        carried.emplace_back(item.shape, source);
        offset_shapes.push_back(offset);
    }
    change_report_begin();
    std::vector<kernel_tag> sources;
    for (const TopoItem& item : body->items[topo_index(kobj::face)]) sources.push_back(item.tag);
    body_restructure(*body, solid, carried);
    const TopoRef whole{body, kobj::body, 0};
    for (std::size_t k = 0; k < sources.size(); ++k) {
        out->sources.push_back(sources[k]);
        out->offsets.push_back(body_entity_of(whole, offset_shapes[k]));
    }
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_243(const std::int32_t* body, const double* first, const double* second,
                      const std::int32_t*, const double* gap, const std::int32_t*,
                      std::int32_t* sources, std::int32_t* offsets, std::int32_t* problems,
                      std::int32_t* status, std::int32_t* error) {
    *error = kernel_call("kernel_entry_243", [&] {
        Thickened made;
        const std::int32_t code = thicken(*body, *first, *second, *gap, &made);
        if (code != KERNEL_OK) return code;
        *sources = list_of_words(KERNEL_LIST_TAGS, made.sources);
        *offsets = list_of_words(KERNEL_LIST_TAGS, made.offsets);
        *problems = 0;
        *status = KERNEL_THICKEN_DONE;
        return KERNEL_OK;
    });
}

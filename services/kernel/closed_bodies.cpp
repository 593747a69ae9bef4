// A closed body made from a list of faces (entry 71): the faces are sewn where their edges run
// together, every hole that a plane can close gets a planar face of its own, and each closed shell
// becomes a solid facing outward. The faces of the new bodies that come from listed faces take
// their identifiers and attributes; a body all of whose faces were listed is gone.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

struct ListedFace {
    kernel_tag tag = 0;
    kernel_tag body = 0;
    TopoDS_Shape shape;
};

// The faces of a tag list; 12 for an empty list or a face named twice, 11 for another entity.
std::int32_t listed_faces(kernel_tag list_tag, std::vector<ListedFace>* faces) {
    std::int32_t code = KERNEL_OK;
    const List* list = list_of(list_tag, &code);
    if (list == nullptr) return code;
    if (list->kind == KERNEL_LIST_REALS || list->words.empty()) return KERNEL_BAD_ARGUMENT;
    for (const kernel_tag tag : list->words) {
        TopoRef face{};
        if (!topo_of(tag, &face, &code)) return code;
        if (face.kind != kobj::face) return KERNEL_WRONG_KIND;
        for (const ListedFace& seen : *faces)
            if (seen.tag == tag) return KERNEL_BAD_ARGUMENT;
        faces->push_back({tag, face.body->tag, face.item().shape});
    }
    return KERNEL_OK;
}

// The planar faces that close the holes of the sewn faces: one per closed free boundary that
// lies in a plane.
std::vector<TopoDS_Shape> hole_caps(const TopoDS_Shape& sewn) {
    // A lone face is looked at as a shell of one face.
    TopoDS_Shape looked_at = sewn;
    if (sewn.ShapeType() == TopAbs_FACE) {
        TopoDS_Shell shell;
        BRep_Builder builder;
        builder.MakeShell(shell);
        builder.Add(shell, sewn);
        looked_at = shell;
    }
    ShapeAnalysis_FreeBounds bounds(looked_at, KERNEL_SEWING_GAP, /*splitclosed=*/Standard_False,
                                    /*splitopen=*/Standard_False);
    std::vector<TopoDS_Shape> caps;
    const TopoDS_Compound closed = bounds.GetClosedWires();
    for (TopExp_Explorer wire(closed, TopAbs_WIRE); wire.More(); wire.Next()) {
        BRepBuilderAPI_MakeFace cap(TopoDS::Wire(wire.Current()), /*OnlyPlane=*/Standard_True);
        if (cap.IsDone()) caps.push_back(cap.Face());
    }
    return caps;
}

struct Closed {
    std::vector<kernel_tag> bodies;
    std::vector<kernel_tag> caps;
};

std::int32_t close_faces(const std::vector<ListedFace>& faces, Closed* out) {
    BRepBuilderAPI_Sewing first(KERNEL_SEWING_GAP);
    for (const ListedFace& face : faces) first.Add(face.shape);
    first.Perform();
    const std::vector<TopoDS_Shape> caps = hole_caps(first.SewedShape());
    BRepBuilderAPI_Sewing sewing(KERNEL_SEWING_GAP);
    for (const ListedFace& face : faces) sewing.Add(face.shape);
    for (const TopoDS_Shape& cap : caps) sewing.Add(cap);
    sewing.Perform();
    if (sewing.NbMultipleEdges() > 0) return KERNEL_SEWING_NOT_MANIFOLD;
    const TopoDS_Shape sewn = sewing.SewedShape();

    std::vector<std::pair<kernel_tag, kernel_tag>> follow;
    const auto made_of = [&](const TopoDS_Shape& shape) {
        TopoDS_Shape body_shape = shape;
        if (shape.ShapeType() == TopAbs_SHELL && BRep_Tool::IsClosed(shape)) {
            BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shape));
            if (solid.IsDone()) {
                TopoDS_Solid made = solid.Solid();
                if (BRepLib::OrientClosedSolid(made)) body_shape = made;
            }
        }
        const kernel_tag tag = body_register(body_shape);
        std::int32_t code = KERNEL_OK;
        Body* body = body_of(tag, &code);
        const TopoRef whole{body, kobj::body, 0};
        for (const ListedFace& face : faces) {
            const TopoDS_Shape image = sewing.ModifiedSubShape(face.shape);
            const kernel_tag now = body_entity_of(whole, image.IsNull() ? face.shape : image);
            if (now != 0) follow.emplace_back(face.tag, now);
        }
        for (const TopoDS_Shape& cap : caps) {
            const TopoDS_Shape image = sewing.ModifiedSubShape(cap);
            const kernel_tag now = body_entity_of(whole, image.IsNull() ? cap : image);
            if (now != 0) out->caps.push_back(now);
        }
        out->bodies.push_back(tag);
    };
    if (sewn.ShapeType() == TopAbs_FACE || sewn.ShapeType() == TopAbs_SHELL) {
        made_of(sewn);
    } else {
        for (TopExp_Explorer shell(sewn, TopAbs_SHELL); shell.More(); shell.Next())
            made_of(shell.Current());
        for (TopExp_Explorer face(sewn, TopAbs_FACE, TopAbs_SHELL); face.More(); face.Next())
            made_of(face.Current());
    }
    attachments_follow(follow);
    // A body whose every face was listed has become the new bodies.
    std::vector<kernel_tag> owners;
    for (const ListedFace& face : faces)
        if (std::find(owners.begin(), owners.end(), face.body) == owners.end())
            owners.push_back(face.body);
    for (const kernel_tag owner : owners) {
        std::int32_t code = KERNEL_OK;
        const Body* body = body_of(owner, &code);
        if (body == nullptr) continue;
        const bool all_listed = std::all_of(
            body->items[topo_index(kobj::face)].begin(), body->items[topo_index(kobj::face)].end(),
            [&](const TopoItem& item) {
                return std::any_of(faces.begin(), faces.end(),
                                   [&](const ListedFace& face) { return face.tag == item.tag; });
            });
        if (all_listed) (void)object_delete(owner);
    }
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_071(const std::int32_t* faces, const std::int32_t* option, std::int32_t* bodies,
                      std::int32_t* count, std::int32_t* caps, std::int32_t* error) {
    *error = kernel_call("kernel_entry_071", [&] {
        if (*option != 0) return KERNEL_BAD_ARGUMENT;
        std::vector<ListedFace> listed;
        std::int32_t code = listed_faces(*faces, &listed);
        if (code != KERNEL_OK) return code;
        change_report_begin();
        Closed closed;
        code = close_faces(listed, &closed);
        if (code != KERNEL_OK) return code;
        *bodies = list_of_words(KERNEL_LIST_TAGS, closed.bodies);
        *count = static_cast<std::int32_t>(closed.bodies.size());
        *caps = closed.caps.empty() ? 0 : list_of_words(KERNEL_LIST_TAGS, closed.caps);
        return KERNEL_OK;
    });
}

// The subtraction of a tool body from a body (entry 239). The body keeps its tag and becomes the
// result; each face or edge of the body that the tool cuts keeps its tag on one of its pieces and
// its attributes go to every other piece, and the faces the tool leaves in the result (the faces
// of the cut) get the attributes of the tool faces they come from. The tool is left as it was.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>

#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The attributes (not labels' memberships, not identities) of one entity copied onto another.
void attributes_copy(kernel_tag from, kernel_tag to) {
    for (const kernel_tag attached : attached_to(from)) {
        if (tag_kind(attached) != kobj::attribute) continue;
        std::int32_t code = KERNEL_OK;
        const Attribute* source = attribute_of(attached, &code);
        if (source == nullptr) continue;
        Attribute copy;
        copy.definition = source->definition;
        copy.owner = to;
        copy.ints = source->ints;
        copy.reals = source->reals;
        (void)attribute_register(std::move(copy));
    }
}

struct Piece {
    kernel_tag source;
    TopoDS_Shape shape;
};

std::int32_t subtract(kernel_tag body_tag, kernel_tag tool_tag, std::int32_t* done) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    const Body* tool = body_of(tool_tag, &code);
    if (tool == nullptr) return code;
    BRepAlgoAPI_Cut cut(body->shape, tool->shape);
    if (!cut.IsDone() || cut.HasErrors()) return KERNEL_BOOLEAN_FAILED;
    const TopoDS_Shape result = cut.Shape();

    // Whether the tool touched the body at all: a face or edge of it changed or went.
    bool met = false;
    for (const kobj kind : {kobj::face, kobj::edge})
        for (const TopoItem& item : body->items[topo_index(kind)])
            if (cut.IsDeleted(item.shape) || !cut.Modified(item.shape).IsEmpty()) met = true;
    if (!met) {
        *done = 0;
        return KERNEL_OK;
    }
    if (TopExp_Explorer(result, TopAbs_SOLID).More() == Standard_False)
        return KERNEL_BOOLEAN_NOTHING_LEFT;
    if (!BRepCheck_Analyzer(result).IsValid()) return KERNEL_BOOLEAN_NOT_SOLID;

    // The first piece of each cut face or edge carries its tag on; the others take its attributes.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    std::vector<Piece> others;
    for (const kobj kind : {kobj::face, kobj::edge}) {
        for (const TopoItem& item : body->items[topo_index(kind)]) {
            const TopTools_ListOfShape& pieces = cut.Modified(item.shape);
            bool first = true;
            for (const TopoDS_Shape& piece : pieces) {
                if (first)
                    carried.emplace_back(item.shape, piece);
                else
                    others.push_back({item.tag, piece});
                first = false;
            }
        }
    }
    // The faces of the cut: what the tool's faces became in the result.
    for (const TopoItem& item : tool->items[topo_index(kobj::face)])
        for (const TopoDS_Shape& piece : cut.Modified(item.shape))
            others.push_back({item.tag, piece});
    body_restructure(*body, result, carried);
    const TopoRef whole{body, kobj::body, 0};
    for (const Piece& piece : others) {
        const kernel_tag made = body_entity_of(whole, piece.shape);
        if (made != 0 && made != piece.source) attributes_copy(piece.source, made);
    }
    *done = 1;
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_239(const std::int32_t* body, const std::int32_t* tool, std::int32_t* result,
                      std::int32_t* done, std::int32_t* error) {
    *error = kernel_call("kernel_entry_239", [&] {
        change_report_begin();
        std::int32_t made = 1;
        const std::int32_t code = subtract(*body, *tool, &made);
        if (code != KERNEL_OK) return code;
        *done = made;
        *result = made != 0 ? *body : 0;
        return KERNEL_OK;
    });
}

// The subtraction of a tool body from a body (entry 239). The body keeps its tag and becomes the
// result; each face or edge of the body that the tool cuts keeps its tag on one of its pieces and
// its attributes go to every other piece, and the faces the tool leaves in the result (the faces
// of the cut) get the attributes of the tool faces they come from. The tool is left as it was.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>

#include <algorithm>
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

// The solids of a tag list, each once and none of them the body; 12 for an empty list, a body
// named twice or the body itself, 11 for an entity that is no solid.
std::int32_t tools_of_list(kernel_tag body_tag, kernel_tag list_tag, std::vector<kernel_tag>* tools) {
    std::int32_t code = KERNEL_OK;
    const List* list = list_of(list_tag, &code);
    if (list == nullptr) return code;
    if (list->kind == KERNEL_LIST_REALS || list->words.empty()) return KERNEL_BAD_ARGUMENT;
    for (const kernel_tag tag : list->words) {
        const Body* tool = body_of(tag, &code);
        if (tool == nullptr) return code;
        if (tool->type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
        if (tag == body_tag || std::find(tools->begin(), tools->end(), tag) != tools->end())
            return KERNEL_BAD_ARGUMENT;
        tools->push_back(tag);
    }
    return KERNEL_OK;
}

// The bodies of the list united into the body, which keeps its tag and becomes the union; the
// faces the tools bring keep their identifiers and attributes under new tags (in *made) and the
// tools are gone.
std::int32_t unite(kernel_tag body_tag, kernel_tag list_tag, std::vector<kernel_tag>* made) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    if (body->type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
    std::vector<kernel_tag> tools;
    code = tools_of_list(body_tag, list_tag, &tools);
    if (code != KERNEL_OK) return code;
    TopTools_ListOfShape arguments, tool_shapes;
    arguments.Append(body->shape);
    for (const kernel_tag tag : tools) tool_shapes.Append(body_of(tag, &code)->shape);
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(arguments);
    fuse.SetTools(tool_shapes);
    fuse.Build();
    if (!fuse.IsDone() || fuse.HasErrors()) return KERNEL_BOOLEAN_FAILED;
    const TopoDS_Shape result = fuse.Shape();
    if (!BRepCheck_Analyzer(result).IsValid()) return KERNEL_BOOLEAN_NOT_SOLID;

    // The first piece of each face or edge of the body carries its tag on.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (const kobj kind : {kobj::face, kobj::edge})
        for (const TopoItem& item : body->items[topo_index(kind)]) {
            const TopTools_ListOfShape& pieces = fuse.Modified(item.shape);
            if (!pieces.IsEmpty()) carried.emplace_back(item.shape, pieces.First());
        }
    // What each tool face became in the union (itself when the union left it whole).
    std::vector<Piece> brought;
    for (const kernel_tag tag : tools)
        for (const TopoItem& item : body_of(tag, &code)->items[topo_index(kobj::face)]) {
            if (fuse.IsDeleted(item.shape)) continue;
            const TopTools_ListOfShape& pieces = fuse.Modified(item.shape);
            if (pieces.IsEmpty())
                brought.push_back({item.tag, item.shape});
            else
                for (const TopoDS_Shape& piece : pieces) brought.push_back({item.tag, piece});
        }
    body_restructure(*body, result, carried);
    const TopoRef whole{body, kobj::body, 0};
    std::vector<std::pair<kernel_tag, kernel_tag>> follow;
    for (const Piece& piece : brought) {
        const kernel_tag face = body_entity_of(whole, piece.shape);
        if (face == 0 || std::find(made->begin(), made->end(), face) != made->end()) continue;
        made->push_back(face);
        follow.emplace_back(piece.source, face);
    }
    attachments_follow(follow);
    for (const kernel_tag tag : tools) (void)object_delete(tag);
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_248(const std::int32_t* body, const std::int32_t* pieces, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_248", [&] {
        change_report_begin();
        std::vector<kernel_tag> made;
        const std::int32_t code = unite(*body, *pieces, &made);
        if (code != KERNEL_OK) return code;
        *list = made.empty() ? 0 : list_of_words(KERNEL_LIST_TAGS, made);
        *count = static_cast<std::int32_t>(made.size());
        return KERNEL_OK;
    });
}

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

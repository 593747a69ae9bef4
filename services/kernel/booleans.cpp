// The one boolean routine of the kernel and its entries: the subtraction of a tool body from a
// body (entry 239) and the union of several solids (entry 248). A body keeps its tag and becomes
// the result; each face or edge of it that the tool cuts keeps its tag on one of its pieces and
// its attributes go to every other piece, and the faces the tool leaves in the result (the faces
// of the cut) get the attributes of the tool faces they come from.
#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepCheck_Solid.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/boolean_inner.h"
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

// The first piece of each face or edge of the body that the operation changed: the pairs that
// carry its tag on, the others (with the tag they come from) in *others.
void pieces_of_body(const Body& body, BRepAlgoAPI_BooleanOperation& operation,
                    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>>* carried,
                    std::vector<Piece>* others) {
    for (const kobj kind : {kobj::face, kobj::edge}) {
        for (const TopoItem& item : body.items[topo_index(kind)]) {
            bool first = true;
            for (const TopoDS_Shape& piece : operation.Modified(item.shape)) {
                if (first)
                    carried->emplace_back(item.shape, piece);
                else
                    others->push_back({item.tag, piece});
                first = false;
            }
        }
    }
}

// Whether a shape lies in a solid of the result.
bool holds(const TopoDS_Shape& solid, const TopoDS_Shape& shape) {
    for (TopExp_Explorer explorer(solid, shape.ShapeType()); explorer.More(); explorer.Next())
        if (explorer.Current().IsSame(shape)) return true;
    return false;
}

// Whether every status of a check is "no error".
bool check_clean(const BRepCheck_ListOfStatus& statuses) {
    for (const BRepCheck_Status status : statuses)
        if (status != BRepCheck_NoError) return false;
    return true;
}

}  // namespace

bool boolean_result_valid(const TopoDS_Shape& result, const TopoDS_Shape& body) {
    TopTools_IndexedMapOfShape unchanged;
    TopExp::MapShapes(body, TopAbs_FACE, unchanged);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(result, TopAbs_FACE, faces);
    BRep_Builder builder;
    TopoDS_Compound made;
    builder.MakeCompound(made);
    bool any = false;
    for (Standard_Integer i = 1; i <= faces.Extent(); ++i)
        if (!unchanged.Contains(faces(i))) {
            builder.Add(made, faces(i));
            any = true;
        }
    if (any && !BRepCheck_Analyzer(made).IsValid()) return false;
    for (TopExp_Explorer shells(result, TopAbs_SHELL); shells.More(); shells.Next()) {
        BRepCheck_Shell shell(TopoDS::Shell(shells.Current()));
        if (!check_clean(shell.Status()) || shell.Closed() != BRepCheck_NoError ||
            shell.Orientation() != BRepCheck_NoError)
            return false;
    }
    for (TopExp_Explorer solids(result, TopAbs_SOLID); solids.More(); solids.Next()) {
        BRepCheck_Solid solid(TopoDS::Solid(solids.Current()));
        if (!check_clean(solid.Status())) return false;
    }
    return true;
}

std::int32_t boolean_run(kernel_tag body_tag, kernel_tag tool_tag, BOPAlgo_Operation kind,
                         bool apart, BooleanOutcome* outcome) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    const Body* tool = body_of(tool_tag, &code);
    if (tool == nullptr) return code;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(body->shape);
    tools.Append(tool->shape);
    BRepAlgoAPI_BooleanOperation operation;
    operation.SetOperation(kind);
    operation.SetArguments(arguments);
    operation.SetTools(tools);
    operation.Build();
    if (!operation.IsDone() || operation.HasErrors()) return KERNEL_BOOLEAN_FAILED;
    const TopoDS_Shape result = operation.Shape();

    // Whether the tool touched the body at all: a face or edge of it changed or went. A
    // subtraction by a tool that does not touch the body leaves the body as it is.
    outcome->met = false;
    for (const kobj item_kind : {kobj::face, kobj::edge})
        for (const TopoItem& item : body->items[topo_index(item_kind)])
            if (operation.IsDeleted(item.shape) || !operation.Modified(item.shape).IsEmpty())
                outcome->met = true;
    outcome->bodies.clear();
    if (!outcome->met && kind == BOPAlgo_CUT) {
        outcome->bodies.push_back(body_tag);
        return KERNEL_OK;
    }
    std::vector<TopoDS_Shape> solids;
    for (TopExp_Explorer explorer(result, TopAbs_SOLID); explorer.More(); explorer.Next())
        solids.push_back(explorer.Current());
    if (solids.empty()) return KERNEL_OK;  // nothing is left: the body stays as it was
    if (!boolean_result_valid(result, body->shape)) return KERNEL_BOOLEAN_NOT_SOLID;

    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    std::vector<Piece> others;
    pieces_of_body(*body, operation, &carried, &others);
    if (!apart) {
        for (const TopoItem& item : tool->items[topo_index(kobj::face)])
            for (const TopoDS_Shape& piece : operation.Modified(item.shape))
                others.push_back({item.tag, piece});
        body_restructure(*body, result, carried);
        const TopoRef whole{body, kobj::body, 0};
        for (const Piece& piece : others) {
            const kernel_tag made = body_entity_of(whole, piece.shape);
            if (made != 0 && made != piece.source) attributes_copy(piece.source, made);
        }
        outcome->bodies.push_back(body_tag);
        return KERNEL_OK;
    }
    // The faces of the body left whole, and what the tool's faces became: each is a piece of the
    // result that takes the attributes of the face it comes from.
    std::vector<Piece> whole_faces;
    for (const TopoItem& item : body->items[topo_index(kobj::face)])
        if (!operation.IsDeleted(item.shape) && operation.Modified(item.shape).IsEmpty())
            whole_faces.push_back({item.tag, item.shape});
    for (const TopoItem& item : tool->items[topo_index(kobj::face)]) {
        if (operation.IsDeleted(item.shape)) continue;
        const TopTools_ListOfShape& pieces = operation.Modified(item.shape);
        if (pieces.IsEmpty())
            others.push_back({item.tag, item.shape});
        else
            for (const TopoDS_Shape& piece : pieces) others.push_back({item.tag, piece});
    }

    // The body keeps the solid that holds most of what it had; every further solid of the
    // result becomes a body of its own, its faces taking what their sources carried.
    std::size_t kept = 0, best = 0;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        std::size_t held = 0;
        for (const auto& pair : carried) held += holds(solids[i], pair.second) ? 1 : 0;
        for (const Piece& piece : whole_faces) held += holds(solids[i], piece.shape) ? 1 : 0;
        if (held > best) {
            best = held;
            kept = i;
        }
    }
    const TopoDS_Shape kept_solid = solids[kept];
    for (const auto& [source, piece] : carried)
        if (!holds(kept_solid, piece))
            for (const TopoItem& item : body->items[topo_index(kobj::face)])
                if (item.shape.IsSame(source)) others.push_back({item.tag, piece});
    for (const Piece& piece : whole_faces)
        if (!holds(kept_solid, piece.shape)) others.push_back(piece);
    body_restructure(*body, kept_solid, carried);
    outcome->bodies.push_back(body_tag);
    for (std::size_t i = 0; i < solids.size(); ++i) {
        if (i == kept) continue;
        const kernel_tag made = body_register(solids[i]);
        change_note_body_made(*body_of(made, &code));
        outcome->bodies.push_back(made);
    }
    for (const kernel_tag made_body : outcome->bodies) {
        const TopoRef whole{body_of(made_body, &code), kobj::body, 0};
        for (const Piece& piece : others) {
            const kernel_tag made = body_entity_of(whole, piece.shape);
            if (made != 0 && made != piece.source) attributes_copy(piece.source, made);
        }
    }
    return KERNEL_OK;
}

namespace {

// The solids of a tag list, each once and none of them the body; 12 for an empty list, a body
// named twice or the body itself, 11 for an entity that is no solid.
std::int32_t tools_of_list(kernel_tag body_tag, kernel_tag list_tag,
                           std::vector<kernel_tag>* tools) {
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
    if (!boolean_result_valid(result, body->shape)) return KERNEL_BOOLEAN_NOT_SOLID;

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
        BooleanOutcome outcome;
        const std::int32_t code = boolean_run(*body, *tool, BOPAlgo_CUT, false, &outcome);
        if (code != KERNEL_OK) return code;
        if (outcome.bodies.empty()) return KERNEL_BOOLEAN_NOTHING_LEFT;
        *done = outcome.met ? 1 : 0;
        *result = outcome.met ? *body : 0;
        return KERNEL_OK;
    });
}

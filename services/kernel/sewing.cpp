// Sheets sewn into one body (entry 57) and the sewn body finished as a solid or left a sheet
// (entry 151). The sewing joins the free edges of the sheets that run together within the sewing
// gap: the first sheet of the list keeps its tag and becomes the sewn body, the entities it held
// keep their tags, and every face, edge and vertex that another sheet brings along keeps that
// entity's identifier and attributes under a new tag; the other sheets joined are gone.
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The sheets of a tag list, each once; 12 for an empty list or a sheet named twice, 11 for an
// entity that is no sheet body.
std::int32_t sheets_of_list(kernel_tag list_tag, std::vector<kernel_tag>* sheets) {
    std::int32_t code = KERNEL_OK;
    const List* list = list_of(list_tag, &code);
    if (list == nullptr) return code;
    if (list->kind == KERNEL_LIST_REALS || list->words.empty()) return KERNEL_BAD_ARGUMENT;
    for (const kernel_tag tag : list->words) {
        const Body* body = body_of(tag, &code);
        if (body == nullptr) return code;
        if (body->type != KERNEL_SHEET) return KERNEL_WRONG_KIND;
        if (std::find(sheets->begin(), sheets->end(), tag) != sheets->end())
            return KERNEL_BAD_ARGUMENT;
        sheets->push_back(tag);
    }
    return KERNEL_OK;
}

// Which sheet of the list an edge shape belongs to, and its tag there; -1 when none.
struct EdgeOwner {
    int sheet = -1;
    kernel_tag tag = 0;
};
EdgeOwner edge_owner(const std::vector<kernel_tag>& sheets, const TopoDS_Shape& edge) {
    std::int32_t code = KERNEL_OK;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const Body* body = body_of(sheets[s], &code);
        for (const TopoItem& item : body->items[topo_index(kobj::edge)])
            if (item.shape.IsSame(edge)) return {static_cast<int>(s), item.tag};
    }
    return {};
}

// The sheet a sheet is joined to through the pairs, by a union of their indices.
int joined_root(std::vector<int>& parent, int s) {
    while (parent[s] != s) s = parent[s] = parent[parent[s]];
    return s;
}

struct SewnPair {
    EdgeOwner a, b;
};

struct SewResult {
    std::vector<SewnPair> pairs;
    std::vector<kernel_tag> turned;    // the sewn body when it came out facing inward
    std::vector<kernel_tag> left_out;  // the sheets joined to no sheet of the first one's piece
};

// The images that the sewing made of every face, edge and vertex of a sheet.
void images_of(const BRepBuilderAPI_Sewing& sewing, const Body& sheet,
               std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>>* images,
               std::vector<kernel_tag>* tags) {
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : sheet.items[topo_index(kind)]) {
            const TopoDS_Shape image = sewing.ModifiedSubShape(item.shape);
            if (image.IsNull()) continue;
            images->emplace_back(item.shape, image);
            if (tags != nullptr) tags->push_back(item.tag);
        }
}

// Whether a shape (an image of the sewing) lies in the piece kept.
bool inside(const TopoDS_Shape& piece, const TopoDS_Shape& image) {
    for (TopExp_Explorer it(piece, image.ShapeType()); it.More(); it.Next())
        if (it.Current().IsSame(image)) return true;
    return false;
}

// The volume of a closed shell taken as a solid: negative when its faces face inward.
double closed_volume(const TopoDS_Shell& shell) {
    BRepBuilderAPI_MakeSolid solid(shell);
    if (!solid.IsDone()) return 0.0;
    GProp_GProps props;
    BRepGProp::VolumeProperties(solid.Solid(), props);
    return props.Mass();
}

std::int32_t sew(const std::vector<kernel_tag>& sheets, SewResult* result) {
    std::int32_t code = KERNEL_OK;
    BRepBuilderAPI_Sewing sewing(KERNEL_SEWING_GAP, /*option1=*/Standard_True,
                                 /*option2=*/Standard_True, /*option3=*/Standard_True,
                                 /*option4=*/Standard_False);
    for (const kernel_tag tag : sheets) sewing.Add(body_of(tag, &code)->shape);
    sewing.Perform();
    if (sewing.NbMultipleEdges() > 0) return KERNEL_SEWING_NOT_MANIFOLD;
    if (sewing.NbDegeneratedShapes() > 0) return KERNEL_SEWING_DEGENERATE;

    // The pairs of edges the sewing joined, each from the sheet earlier in the list first.
    std::vector<int> parent(sheets.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<SewnPair> pairs;
    for (int i = 1; i <= sewing.NbContigousEdges(); ++i) {
        std::vector<EdgeOwner> owners;
        for (const TopoDS_Shape& section : sewing.ContigousEdgeCouple(i)) {
            const EdgeOwner owner = edge_owner(sheets, section);
            if (owner.sheet >= 0) owners.push_back(owner);
        }
        if (owners.size() != 2) continue;
        if (owners[1].sheet < owners[0].sheet) std::swap(owners[0], owners[1]);
        pairs.push_back({owners[0], owners[1]});
        parent[joined_root(parent, owners[0].sheet)] = joined_root(parent, owners[1].sheet);
    }
    if (pairs.empty()) return KERNEL_SEWING_NOTHING_JOINED;

    // The piece kept is the shell that holds the first sheet's faces; the sheets joined to it go
    // into it, the others stay as they were.
    const int first_root = joined_root(parent, 0);
    std::vector<kernel_tag> joined;
    for (std::size_t s = 1; s < sheets.size(); ++s) {
        if (joined_root(parent, static_cast<int>(s)) == first_root)
            joined.push_back(sheets[s]);
        else
            result->left_out.push_back(sheets[s]);
    }
    for (const SewnPair& pair : pairs)
        if (joined_root(parent, pair.a.sheet) == first_root) result->pairs.push_back(pair);

    Body* first = body_of(sheets[0], &code);
    const TopoDS_Shape first_face = first->items[topo_index(kobj::face)].front().shape;
    const TopoDS_Shape sewn = sewing.SewedShape();
    TopoDS_Shape piece;
    for (TopExp_Explorer shell(sewn, TopAbs_SHELL); shell.More(); shell.Next())
        if (inside(shell.Current(), sewing.ModifiedSubShape(first_face))) piece = shell.Current();
    if (piece.IsNull()) return KERNEL_LIBRARY_FAILURE;

    // What the other sheets bring along: each entity with the image it has in the piece.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> brought;
    std::vector<kernel_tag> brought_tags;
    for (const kernel_tag tag : joined) images_of(sewing, *body_of(tag, &code), &brought, &brought_tags);

    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    images_of(sewing, *first, &carried, nullptr);
    body_restructure(*first, piece, carried);

    const TopoRef whole{first, kobj::body, 0};
    std::vector<std::pair<kernel_tag, kernel_tag>> follow;
    std::vector<kernel_tag> kept;
    for (const TopoItem& item : first->items[topo_index(kobj::face)]) kept.push_back(item.tag);
    for (std::size_t k = 0; k < brought.size(); ++k) {
        if (!inside(piece, brought[k].second)) continue;
        const kernel_tag made = body_entity_of(whole, brought[k].second);
        // An entity that the first sheet's own entity continues keeps that one's tag.
        bool own = false;
        for (const auto& [old_shape, image] : carried)
            if (image.IsSame(brought[k].second)) own = true;
        if (made != 0 && !own) follow.emplace_back(brought_tags[k], made);
    }
    attachments_follow(follow);
    for (const kernel_tag tag : joined) (void)object_delete(tag);

    TopExp_Explorer shells(first->shape, TopAbs_SHELL);
    if (shells.More()) {
        const TopoDS_Shell shell = TopoDS::Shell(shells.Current());
        if (BRep_Tool::IsClosed(shell) && closed_volume(shell) < 0.0)
            result->turned.push_back(first->tag);
    }
    return KERNEL_OK;
}

// A new tag list of the tags, or 0 when there are none.
kernel_tag tags_list_or_none(const std::vector<kernel_tag>& tags) {
    return tags.empty() ? 0 : list_of_words(KERNEL_LIST_TAGS, tags);
}

// The free edges of a body: those one face uses once.
std::vector<kernel_tag> free_edges(const Body& body) {
    std::vector<kernel_tag> edges;
    const auto& items = body.items[topo_index(kobj::edge)];
    for (std::size_t i = 0; i < items.size(); ++i)
        if (body.edge_coedges[i].size() == 1) edges.push_back(items[i].tag);
    return edges;
}

std::int32_t finish(std::int32_t answer, kernel_tag body_tag, std::int32_t* status,
                    std::vector<kernel_tag>* open_edges) {
    if (answer != KERNEL_SEWN_CLOSED && answer != KERNEL_SEWN_OPEN) return KERNEL_BAD_ARGUMENT;
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    if (body->type == KERNEL_SOLID) {
        *status = KERNEL_SEWN_CLOSED;
        return KERNEL_OK;
    }
    if (body->type != KERNEL_SHEET) return KERNEL_WRONG_KIND;
    *open_edges = free_edges(*body);
    if (answer == KERNEL_SEWN_OPEN || !open_edges->empty()) {
        *status = KERNEL_SEWN_OPEN;
        return KERNEL_OK;
    }
    // Every shell closed: each becomes the boundary of the solid, facing outward.
    BRepBuilderAPI_MakeSolid made;
    for (TopExp_Explorer shell(body->shape, TopAbs_SHELL); shell.More(); shell.Next())
        made.Add(TopoDS::Shell(shell.Current()));
    if (!made.IsDone()) return KERNEL_LIBRARY_FAILURE;
    TopoDS_Solid solid = made.Solid();
    if (!BRepLib::OrientClosedSolid(solid)) return KERNEL_NOT_FINAL;
    body_restructure(*body, solid);
    *status = KERNEL_SEWN_CLOSED;
    return KERNEL_OK;
}

// A list argument that may be 0 or must name a live list.
std::int32_t list_or_none(kernel_tag tag) {
    if (tag == 0) return KERNEL_OK;
    std::int32_t code = KERNEL_OK;
    return list_of(tag, &code) == nullptr ? code : KERNEL_OK;
}

}  // namespace

void kernel_entry_057(const std::int32_t* sheets, std::int32_t* list_a, std::int32_t* list_b,
                      std::int32_t* pair_count, std::int32_t* turn_list, std::int32_t* turn_count,
                      std::int32_t* left_list, std::int32_t* left_count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_057", [&] {
        std::vector<kernel_tag> tags;
        const std::int32_t code = sheets_of_list(*sheets, &tags);
        if (code != KERNEL_OK) return code;
        if (tags.size() < 2) return KERNEL_SEWING_NOTHING_JOINED;
        change_report_begin();
        SewResult result;
        const std::int32_t sewn = sew(tags, &result);
        if (sewn != KERNEL_OK) return sewn;
        std::vector<kernel_tag> a, b;
        for (const SewnPair& pair : result.pairs) {
            a.push_back(pair.a.tag);
            b.push_back(pair.b.tag);
        }
        *list_a = list_of_words(KERNEL_LIST_TAGS, a);
        *list_b = list_of_words(KERNEL_LIST_TAGS, b);
        *pair_count = static_cast<std::int32_t>(a.size());
        *turn_list = list_of_words(KERNEL_LIST_TAGS, result.turned);
        *turn_count = static_cast<std::int32_t>(result.turned.size());
        *left_list = tags_list_or_none(result.left_out);
        *left_count = static_cast<std::int32_t>(result.left_out.size());
        return KERNEL_OK;
    });
}

void kernel_entry_151(const std::int32_t* answer, const std::int32_t* body,
                      const std::int32_t* list_a, const std::int32_t* list_b,
                      const std::int32_t* option, std::int32_t* status, std::int32_t* open_list,
                      std::int32_t* open_count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_151", [&] {
        if (*option != 0) return KERNEL_BAD_ARGUMENT;
        for (const kernel_tag list : {*list_a, *list_b}) {
            const std::int32_t code = list_or_none(list);
            if (code != KERNEL_OK) return code;
        }
        change_report_begin();
        std::int32_t made = 0;
        std::vector<kernel_tag> open_edges;
        const std::int32_t code = finish(*answer, *body, &made, &open_edges);
        if (code != KERNEL_OK) return code;
        *status = made;
        *open_list = tags_list_or_none(open_edges);
        *open_count = static_cast<std::int32_t>(open_edges.size());
        return KERNEL_OK;
    });
}

// Bodies built from geometry: an edge added to a body along a curve between two points of it
// (entry 223). The same entry cuts a face along the iso-parameter line of a cut that entry 38
// places. Curves imprinted on a sheet cut it down to the region that holds a point.
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopTools_ListOfShape.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

constexpr std::int32_t JOIN_OPTION = 18;  // set: a new edge takes the body's vertices at its ends

// A vertex of the body at a point (within the vertex's own tolerance), a null one when none.
TopoDS_Vertex vertex_at(const Body& body, const gp_Pnt& point) {
    for (const TopoItem& item : body.items[topo_index(kobj::vertex)]) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(item.shape);
        const double reach = std::max(BRep_Tool::Tolerance(vertex), KERNEL_LINEAR_RESOLUTION);
        if (BRep_Tool::Pnt(vertex).Distance(point) <= reach) return vertex;
    }
    return {};
}

// The parameter of a curve at a point of it; false when the point lies off the curve.
bool parameter_on(const Curve& curve, const gp_Pnt& point, double* t) {
    double t0 = 0, t1 = 0;
    curve_range(curve, &t0, &t1);
    *t = curve_parameter_of(curve, point, t0, t1);
    gp_Pnt on;
    gp_Vec unused[3];
    curve_evaluate(curve, *t, 0, &on, unused);
    return on.Distance(point) <= KERNEL_LINEAR_RESOLUTION;
}

// The edge along a curve from the point start to the point end, running the curve's way: a
// periodic curve goes on past its seam to reach end, a closed one whose two points coincide
// gives the whole curve, an open one runs between the two parameters whichever comes first.
// With a body, its vertices at the two points become the edge's. An error word when a point
// lies off the curve or the two points bound no piece of it.
std::int32_t edge_along(const Curve& curve, const gp_Pnt& start, const gp_Pnt& end,
                        const Body* body, TopoDS_Edge* edge) {
    if (curve.kind == KERNEL_SPCURVE || curve.curve.IsNull()) return KERNEL_WRONG_KIND;
    double ts = 0, te = 0;
    if (!parameter_on(curve, start, &ts) || !parameter_on(curve, end, &te))
        return KERNEL_BAD_ARGUMENT;
    const bool coincide = start.Distance(end) <= KERNEL_LINEAR_RESOLUTION;
    if (coincide && curve_closure(curve) != 0) {
        curve_range(curve, &ts, &te);
    } else if (curve.curve->IsPeriodic() && te <= ts) {
        te += curve.curve->Period();
    } else if (te < ts) {
        std::swap(ts, te);
    }
    if (te - ts <= Precision::PConfusion() || Precision::IsInfinite(ts) ||
        Precision::IsInfinite(te))
        return KERNEL_BAD_ARGUMENT;

    const Handle(Geom_Curve) own = Handle(Geom_Curve)::DownCast(curve.curve->Copy());
    const gp_Pnt from = own->Value(ts), to = own->Value(te);
    TopoDS_Vertex first, last;
    if (body != nullptr && kernel_detail::option_state(JOIN_OPTION) != 0) {
        first = vertex_at(*body, from);
        last = vertex_at(*body, to);
    }
    if (first.IsNull()) first = BRepBuilderAPI_MakeVertex(from);
    if (coincide) last = first;  // a closed edge starts and ends at one vertex
    if (last.IsNull()) last = BRepBuilderAPI_MakeVertex(to);
    BRepBuilderAPI_MakeEdge made(own, first, last, ts, te);
    if (!made.IsDone()) return KERNEL_BAD_ARGUMENT;
    *edge = made.Edge();
    return KERNEL_OK;
}

// The body's shape with one more shape beside what it holds.
TopoDS_Shape shape_with(const TopoDS_Shape& held, const TopoDS_Shape& added) {
    TopoDS_Compound grown;
    BRep_Builder builder;
    builder.MakeCompound(grown);
    if (!held.IsNull() && held.ShapeType() == TopAbs_COMPOUND) {
        for (TopoDS_Iterator it(held); it.More(); it.Next()) builder.Add(grown, it.Value());
    } else if (!held.IsNull()) {
        builder.Add(grown, held);
    }
    builder.Add(grown, added);
    return grown;
}

// A count and a new tag list of tags where the caller asked for them; no list for none.
void tags_out(const std::vector<kernel_tag>& tags, std::int32_t* count, std::int32_t* list) {
    if (count != nullptr) *count = static_cast<std::int32_t>(tags.size());
    if (list != nullptr) *list = tags.empty() ? 0 : list_of_words(KERNEL_LIST_TAGS, tags);
}

// Entry 223 on a body (or 0): the edge made and added; *made_body is the body made for 0.
std::int32_t edge_add(kernel_tag target, kernel_tag geometry, const gp_Pnt& start,
                      const gp_Pnt& end, kernel_tag* edge_tag, kernel_tag* made_body) {
    std::int32_t code = KERNEL_OK;
    const Curve* curve = curve_or_edge_curve(geometry, &code);
    if (curve == nullptr) return code;
    Body* body = target == 0 ? nullptr : body_of(target, &code);
    if (target != 0 && body == nullptr) return code;
    TopoDS_Edge edge;
    code = edge_along(*curve, start, end, body, &edge);
    if (code != KERNEL_OK) return code;
    if (body == nullptr) {
        target = body_register(shape_with(TopoDS_Shape(), edge));
        *made_body = target;
        body = body_of(target, &code);
        change_note_body_made(*body);
    } else {
        body_edge_append(*body, shape_with(body->shape, edge), edge);
    }
    *edge_tag = body_entity_of({body, kobj::body, 0}, edge);
    return KERNEL_OK;
}

constexpr std::int32_t CUT_IN_U = 13715;
constexpr std::int32_t CUT_IN_V = 13716;
constexpr std::int32_t NO_CUT_POSSIBLE = 532;
constexpr std::int32_t CUT_LEFT_WHOLE = 54;

// The edge on the face's surface along the cut's iso-parameter line across the face's range of
// the other parameter; a null edge when the line runs along a bound of the face (a seam, say:
// *outside false) or misses the face (*outside true).
TopoDS_Edge cut_edge(const TopoDS_Face& face, const PlacedCut& cut, bool* outside) {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    const double low = cut.in_u ? u0 : v0, high = cut.in_u ? u1 : v1;
    const double slack = Precision::PConfusion() * std::max(1.0, high - low);
    *outside = cut.value < low - slack || cut.value > high + slack;
    if (cut.value <= low + slack || cut.value >= high - slack) return {};
    const gp_Pnt2d from = cut.in_u ? gp_Pnt2d(cut.value, v0) : gp_Pnt2d(u0, cut.value);
    const gp_Dir2d along = cut.in_u ? gp_Dir2d(0, 1) : gp_Dir2d(1, 0);
    const Handle(Geom2d_Line) line = new Geom2d_Line(from, along);
    BRepBuilderAPI_MakeEdge made(line, BRep_Tool::Surface(face), 0.0, cut.in_u ? v1 - v0 : u1 - u0);
    if (!made.IsDone()) return {};
    TopoDS_Edge edge = made.Edge();
    BRepLib::BuildCurves3d(edge);
    return edge;
}

// Entry 223 on a face: the face split along the cut's line inside the body, which keeps its
// entities' tags (the face and each split edge on their first piece); the other pieces' tags.
std::int32_t face_cut(kernel_tag face_tag, std::int32_t cut_handle,
                      std::vector<kernel_tag>* pieces) {
    if (cut_handle < 1 || static_cast<std::size_t>(cut_handle) > kernel_table.cuts.size())
        return KERNEL_BAD_ARGUMENT;
    std::int32_t code = KERNEL_OK;
    TopoRef ref{};
    if (!topo_of(face_tag, &ref, &code)) return code;
    const TopoDS_Face face = TopoDS::Face(ref.item().shape);
    bool outside = false;
    const TopoDS_Edge edge = cut_edge(face, kernel_table.cuts[cut_handle - 1], &outside);
    if (edge.IsNull()) return outside ? CUT_LEFT_WHOLE : KERNEL_OK;  // on a bound: no new face
    Body& body = *ref.body;
    BRepFeat_SplitShape split(body.shape);
    split.Add(edge, face);
    split.Build();
    if (!split.IsDone()) return CUT_LEFT_WHOLE;
    const TopTools_ListOfShape& made = split.Modified(face);
    if (made.Extent() < 2) return CUT_LEFT_WHOLE;
    // Every entity the split rebuilt (the face, the edges it cut, the faces and loops beside
    // them that now hold the pieces) keeps its tag on its first piece.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    TopTools_IndexedMapOfShape held;
    TopExp::MapShapes(body.shape, held);
    for (int i = 1; i <= held.Extent(); ++i) {
        const TopTools_ListOfShape& parts = split.Modified(held(i));
        if (!parts.IsEmpty()) carried.emplace_back(held(i), parts.First());
    }
    body_restructure(body, split.Shape(), carried);
    const TopoRef whole{&body, kobj::body, 0};
    bool first = true;
    for (const TopoDS_Shape& piece : made) {
        if (!first) pieces->push_back(body_entity_of(whole, piece));
        first = false;
    }
    // Each further piece of a cut face, edge or vertex came from the piece that kept its tag.
    for (int i = 1; i <= held.Extent(); ++i) {
        const TopTools_ListOfShape& parts = split.Modified(held(i));
        const kernel_tag origin = parts.Extent() < 2 ? 0 : body_entity_of(whole, parts.First());
        if (origin == 0) continue;  // whole, or a loop or shell (their pieces have no partner)
        for (auto part = ++parts.cbegin(); part != parts.cend(); ++part)
            change_partner_set(body_entity_of(whole, *part), origin);
    }
    return KERNEL_OK;
}

// The sheet cut by the curves (each between its two points) down to the face that holds the
// point: the entities the cut rebuilt keep their tags on the kept piece, the rest of the sheet
// goes. 73 when the curves make no edge on the sheet or no piece holds the point.
std::int32_t sheet_imprint(kernel_tag sheet_tag, kernel_tag curves_tag, kernel_tag ends_tag,
                           const gp_Pnt& point, double gap) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(sheet_tag, &code);
    if (body == nullptr) return code;
    const List* curves = list_of(curves_tag, &code);
    if (curves == nullptr) return code;
    const List* ends = list_of(ends_tag, &code);
    if (ends == nullptr) return code;
    if (curves->words.empty() || ends->reals.size() != 6 * curves->words.size())
        return KERNEL_BAD_ARGUMENT;
    if (body->items[topo_index(kobj::face)].empty()) return KERNEL_WRONG_KIND;
    TopTools_ListOfShape tools;
    for (std::size_t k = 0; k < curves->words.size(); ++k) {
        const Curve* curve = curve_or_edge_curve(curves->words[k], &code);
        if (curve == nullptr) return code;
        const double* at = &ends->reals[6 * k];
        TopoDS_Edge edge;
        code = edge_along(*curve, point_from(at), point_from(at + 3), nullptr, &edge);
        if (code != KERNEL_OK) return code;
        tools.Append(edge);
    }
    TopTools_ListOfShape arguments;
    arguments.Append(body->shape);
    BRepAlgoAPI_Splitter splitter;
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.SetFuzzyValue(std::max(gap, KERNEL_LINEAR_RESOLUTION));
    splitter.Build();
    if (!splitter.IsDone()) return KERNEL_IMPRINT_FAILED;
    const double reach = std::max(gap, KERNEL_LINEAR_RESOLUTION);
    TopoDS_Face kept;
    for (TopExp_Explorer face(splitter.Shape(), TopAbs_FACE); face.More() && kept.IsNull();
         face.Next()) {
        BRepClass_FaceClassifier inside(TopoDS::Face(face.Current()), point, reach);
        if (inside.State() == TopAbs_IN) kept = TopoDS::Face(face.Current());
    }
    if (kept.IsNull()) return KERNEL_IMPRINT_FAILED;
    TopTools_IndexedMapOfShape parts;
    TopExp::MapShapes(kept, parts);
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    TopTools_IndexedMapOfShape held;
    TopExp::MapShapes(body->shape, held);
    for (int i = 1; i <= held.Extent(); ++i)
        for (const TopoDS_Shape& part : splitter.Modified(held(i)))
            if (parts.Contains(part)) {
                carried.emplace_back(held(i), part);
                break;
            }
    body_restructure(*body, kept, carried);
    return KERNEL_OK;
}

}  // namespace

void kernel_sheet_imprint(const std::int32_t* sheet, const std::int32_t* curves,
                          const std::int32_t* ends, const double* point, const double* gap,
                          std::int32_t* error) {
    *error = kernel_call("kernel_sheet_imprint", [&] {
        change_report_begin();
        return sheet_imprint(*sheet, *curves, *ends, point_from(point), *gap);
    });
}

void kernel_entry_038(const std::int32_t* face, const std::int32_t* option, const double* value,
                      std::int32_t* cut, std::int32_t* error) {
    *error = kernel_call("kernel_entry_038", [&] {
        std::int32_t code = KERNEL_OK;
        if (slot_of_kind(*face, kobj::face, &code) == nullptr) return code;
        if (*option != CUT_IN_U && *option != CUT_IN_V) return KERNEL_BAD_ARGUMENT;
        const Surface* surface = face_surface_of(*face, &code);
        if (surface == nullptr) return code;
        if (surface->kind == KERNEL_PLANE) return NO_CUT_POSSIBLE;
        kernel_table.cuts.push_back({*option == CUT_IN_U, *value});
        *cut = static_cast<std::int32_t>(kernel_table.cuts.size());
        return KERNEL_OK;
    });
}

void kernel_entry_223(const std::int32_t* target, const std::int32_t* geometry, const double* start,
                      const double* end, std::int32_t* count, std::int32_t* list,
                      std::int32_t* second_count, std::int32_t* second_list, std::int32_t* error) {
    *error = kernel_call("kernel_entry_223", [&] {
        change_report_begin();
        const kobj kind = tag_kind(*target);
        if (kind == kobj::face) {
            std::vector<kernel_tag> pieces;
            const std::int32_t code = face_cut(*target, *geometry, &pieces);
            if (code != KERNEL_OK) return code;
            tags_out(pieces, count, list);
            tags_out({}, second_count, second_list);
            return KERNEL_OK;
        }
        if (*target != 0 && kind != kobj::body)
            return kind == kobj::none ? KERNEL_BAD_TAG : KERNEL_WRONG_KIND;
        kernel_tag edge = 0, made_body = 0;
        const std::int32_t code =
            edge_add(*target, *geometry, point_from(start), point_from(end), &edge, &made_body);
        if (code != KERNEL_OK) return code;
        tags_out({edge}, count, list);
        tags_out(made_body == 0 ? std::vector<kernel_tag>{} : std::vector<kernel_tag>{made_body},
                 second_count, second_list);
        return KERNEL_OK;
    });
}

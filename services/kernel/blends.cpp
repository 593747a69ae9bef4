// Blends and chamfers of the edges of a solid: a constant radius on one edge or a tag list of
// edges, a radius that runs from one vertex's value to the other's, and a chamfer by two distances
// measured along the edge's two faces. The body keeps its tag; the faces, edges and vertices the
// operation changes keep their tags on what they became, the new faces get new tags, and the
// changes are reported. A blend or chamfer that cannot be made leaves the body as it was.
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <utility>
#include <vector>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// What the options of a blend or chamfer ask: the edge argument is a tag list of edges, and the
// working tolerance the result is built to (0 when none was named).
struct BlendOptions {
    bool edge_list = false;
    double tolerance = 0.0;
};

// The option pairs read: 12 for a count outside 0..16, an unknown code or a tolerance list that
// holds no positive real.
std::int32_t blend_options_read(std::int32_t count, const std::int32_t* codes,
                                const std::int32_t* values, BlendOptions* out) {
    if (count < 0 || count > 16) return KERNEL_BAD_ARGUMENT;
    for (std::int32_t k = 0; k < count; ++k) {
        switch (codes[k]) {
            case KERNEL_BLEND_EDGE_LIST:
                out->edge_list = true;
                break;
            case KERNEL_BLEND_TOLERANCE: {
                std::int32_t code = KERNEL_OK;
                const List* list = list_of(values[k], &code);
                if (list == nullptr) return code;
                if (list->kind != KERNEL_LIST_REALS || list->reals.empty() ||
                    !(list->reals.front() > 0.0))
                    return KERNEL_BAD_ARGUMENT;
                out->tolerance = list->reals.front();
                break;
            }
            case KERNEL_BLEND_ENDS_CAPPED:  // the library caps the blend's ends as they fall
            case KERNEL_BLEND_BY_VERTICES:  // the radii come with the vertex records
                break;
            default:
                return KERNEL_BAD_ARGUMENT;
        }
    }
    return KERNEL_OK;
}

// The edges named (one edge, or the tag list with the list option), all of one solid; 11 for an
// entity that is no edge of a solid, 12 for an empty list or edges of two bodies.
std::int32_t blend_edges_read(kernel_tag tag, bool edge_list, std::vector<TopoRef>* refs) {
    std::vector<std::int32_t> tags{tag};
    if (edge_list) {
        const std::int32_t code = list_words_of(tag, &tags);
        if (code != KERNEL_OK) return code;
        if (tags.empty()) return KERNEL_BAD_ARGUMENT;
    }
    for (const kernel_tag edge : tags) {
        std::int32_t code = KERNEL_OK;
        TopoRef ref{};
        if (!topo_of(edge, &ref, &code)) return code;
        if (ref.kind != kobj::edge || ref.body->type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
        if (!refs->empty() && refs->front().body != ref.body) return KERNEL_BAD_ARGUMENT;
        refs->push_back(ref);
    }
    return KERNEL_OK;
}

// The operation's result given to the body: every entity it changed keeps its tag on the first
// shape it became. False (the body untouched) when the library found no valid result.
template <typename Operation>
bool blend_result_take(Body& body, Operation& operation) {
    try {
        operation.Build();
    } catch (const Standard_Failure&) {
        return false;
    }
    if (!operation.IsDone() || !BRepCheck_Analyzer(operation.Shape()).IsValid()) return false;
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body.items[topo_index(kind)]) {
            const TopTools_ListOfShape& made = operation.Modified(item.shape);
            if (!made.IsEmpty()) carried.emplace_back(item.shape, made.First());
        }
    body_restructure(body, operation.Shape(), carried);
    return true;
}

// The radius records of a variable blend: the radius at each end vertex of the edge (a record
// whose vertex is neither end is not read); 12 when an end has no record or a radius is not
// positive.
std::int32_t end_radii_read(const TopoRef& edge, std::int32_t count, const std::int32_t* records,
                            const double* radii, double* first, double* last) {
    const TopoDS_Edge shape = TopoDS::Edge(edge.item().shape);
    TopoDS_Vertex ends[2];
    TopExp::Vertices(shape, ends[0], ends[1]);
    double found[2] = {0.0, 0.0};
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t code = KERNEL_OK;
        TopoRef vertex{};
        if (!topo_of(records[6 * k], &vertex, &code)) return code;
        if (vertex.kind != kobj::vertex) return KERNEL_WRONG_KIND;
        for (int end = 0; end < 2; ++end)
            if (vertex.item().shape.IsSame(ends[end])) found[end] = radii[3 * k];
    }
    if (!(found[0] > 0.0) || !(found[1] > 0.0)) return KERNEL_BAD_ARGUMENT;
    *first = found[0];
    *last = found[1];
    return KERNEL_OK;
}

}  // namespace

void kernel_blend_constant(const std::int32_t* edge, const double* radius_a, const double* radius_b,
                           const std::int32_t* option_count, const std::int32_t* codes,
                           const std::int32_t* values, std::int32_t* error) {
    *error = kernel_call("kernel_blend_constant", [&] {
        change_report_begin();
        BlendOptions options;
        std::int32_t code = blend_options_read(*option_count, codes, values, &options);
        if (code != KERNEL_OK) return code;
        if (!(*radius_a > KERNEL_LINEAR_RESOLUTION) || !(*radius_b > KERNEL_LINEAR_RESOLUTION) ||
            !std::isfinite(*radius_a) || !std::isfinite(*radius_b))
            return KERNEL_BAD_ARGUMENT;
        std::vector<TopoRef> refs;
        code = blend_edges_read(*edge, options.edge_list, &refs);
        if (code != KERNEL_OK) return code;
        Body& body = *refs.front().body;
        BRepFilletAPI_MakeFillet rounding(body.shape);
        for (const TopoRef& ref : refs)
            rounding.Add(*radius_a, *radius_b, TopoDS::Edge(ref.item().shape));
        return blend_result_take(body, rounding) ? KERNEL_OK : KERNEL_BLEND_FAILED;
    });
}

void kernel_blend_variable(const std::int32_t* edge, const std::int32_t* record_count,
                           const std::int32_t* records, const double* radii,
                           const std::int32_t* option_count, const std::int32_t* codes,
                           const std::int32_t* values, std::int32_t* error) {
    *error = kernel_call("kernel_blend_variable", [&] {
        change_report_begin();
        BlendOptions options;
        std::int32_t code = blend_options_read(*option_count, codes, values, &options);
        if (code != KERNEL_OK) return code;
        if (options.edge_list || *record_count < 1) return KERNEL_BAD_ARGUMENT;
        std::vector<TopoRef> refs;
        code = blend_edges_read(*edge, false, &refs);
        if (code != KERNEL_OK) return code;
        double first = 0.0, last = 0.0;
        code = end_radii_read(refs.front(), *record_count, records, radii, &first, &last);
        if (code != KERNEL_OK) return code;
        Body& body = *refs.front().body;
        const TopoDS_Edge shape = TopoDS::Edge(refs.front().item().shape);
        BRepFilletAPI_MakeFillet rounding(body.shape);
        rounding.Add(shape);
        // The contour may run against the edge: its first vertex takes that vertex's radius.
        TopoDS_Vertex start, end;
        TopExp::Vertices(shape, start, end);
        if (rounding.NbContours() != 1) return KERNEL_BLEND_FAILED;
        const bool along = rounding.FirstVertex(1).IsSame(start);
        rounding.SetRadius(along ? first : last, along ? last : first, 1, 1);
        return blend_result_take(body, rounding) ? KERNEL_OK : KERNEL_BLEND_FAILED;
    });
}

void kernel_chamfer(const std::int32_t* edge, const std::int32_t* form, const double* first,
                    const double* second, const std::int32_t* option_count,
                    const std::int32_t* codes, const std::int32_t* values, std::int32_t* error) {
    *error = kernel_call("kernel_chamfer", [&] {
        change_report_begin();
        BlendOptions options;
        std::int32_t code = blend_options_read(*option_count, codes, values, &options);
        if (code != KERNEL_OK) return code;
        if (*form != KERNEL_CHAMFER_TWO_DISTANCES || !(*first > KERNEL_LINEAR_RESOLUTION) ||
            !(*second > KERNEL_LINEAR_RESOLUTION) || !std::isfinite(*first) ||
            !std::isfinite(*second))
            return KERNEL_BAD_ARGUMENT;
        std::vector<TopoRef> refs;
        code = blend_edges_read(*edge, options.edge_list, &refs);
        if (code != KERNEL_OK) return code;
        Body& body = *refs.front().body;
        BRepFilletAPI_MakeChamfer chamfer(body.shape);
        for (const TopoRef& ref : refs) {
            // The first distance runs along the edge's first face (entry 131's order).
            const std::vector<kernel_tag> faces = related_entities(ref, kobj::face);
            if (faces.size() != 2) return KERNEL_WRONG_KIND;
            TopoRef face{};
            if (!topo_of(faces.front(), &face, &code)) return code;
            chamfer.Add(*first, *second, TopoDS::Edge(ref.item().shape),
                        TopoDS::Face(face.item().shape));
        }
        return blend_result_take(body, chamfer) ? KERNEL_OK : KERNEL_BLEND_FAILED;
    });
}

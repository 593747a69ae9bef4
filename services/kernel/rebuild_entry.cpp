// The kernel's rebuild entry of features made from entity lists: the edges of a solid rounded by
// a radius, checked first against the faces the feature read beside each edge, so that a model
// changed under the feature is told apart from a rounding that cannot be made.
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

struct RebuildOutcome {
    std::int32_t answer = 0;
    std::int32_t value = 0;   // the position (from 1) of the edge the answer is about
    std::int32_t detail = 0;  // a further number of the answer (the face that differs)
    kernel_tag body = 0;
};

// The edges checked against the faces read beside them; the answer when one is no edge of a
// solid, or when its faces are not those.
void rebuild_edges_check(const std::vector<std::int32_t>& edges,
                         const std::vector<std::int32_t>& first,
                         const std::vector<std::int32_t>& second, RebuildOutcome* out,
                         std::vector<TopoRef>* refs) {
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const auto position = static_cast<std::int32_t>(k + 1);
        std::int32_t code = KERNEL_OK;
        TopoRef ref{};
        if (!topo_of(edges[k], &ref, &code) || ref.kind != kobj::edge ||
            ref.body->type != KERNEL_SOLID || (!refs->empty() && refs->front().body != ref.body)) {
            out->answer = KERNEL_REBUILD_INPUTS_INVALID;
            out->value = position;
            return;
        }
        std::vector<kernel_tag> faces = related_entities(ref, kobj::face);
        for (const std::vector<std::int32_t>* read : {&first, &second}) {
            const kernel_tag face = (*read)[k];
            if (std::find(faces.begin(), faces.end(), face) == faces.end()) {
                out->answer = KERNEL_REBUILD_MODEL_CHANGED;
                out->value = position;
                out->detail = face;
                return;
            }
        }
        refs->push_back(ref);
    }
}

void rebuild_round(const std::vector<TopoRef>& refs, double radius, RebuildOutcome* out) {
    Body& body = *refs.front().body;
    BRepFilletAPI_MakeFillet rounding(body.shape);
    for (const TopoRef& ref : refs) rounding.Add(radius, TopoDS::Edge(ref.item().shape));
    try {
        rounding.Build();
    } catch (const Standard_Failure&) {
        out->answer = KERNEL_REBUILD_NO_SOLUTION;
        return;
    }
    if (!rounding.IsDone() || !BRepCheck_Analyzer(rounding.Shape()).IsValid()) {
        out->answer = KERNEL_REBUILD_NO_SOLUTION;
        out->value = rounding.NbFaultyContours();
        return;
    }
    // Every entity the rounding changes keeps its tag on what it became.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body.items[topo_index(kind)]) {
            const TopTools_ListOfShape& made = rounding.Modified(item.shape);
            if (!made.IsEmpty()) carried.emplace_back(item.shape, made.First());
        }
    body_restructure(body, rounding.Shape(), carried);
    out->body = body.tag;
}

}  // namespace

void kernel_rebuild_entry(const std::int32_t* edges, const std::int32_t* first_faces,
                          const std::int32_t* second_faces, const double* radius,
                          std::int32_t* result_code, std::int32_t* answer, std::int32_t* value,
                          std::int32_t* detail, std::int32_t* result, std::int32_t* error) {
    *error = kernel_call("kernel_rebuild_entry", [&] {
        change_report_begin();  // a call that changes nothing reports no change
        std::vector<std::int32_t> edge_tags, first, second;
        for (const auto& [tag, words] : {std::pair{*edges, &edge_tags},
                                         std::pair{*first_faces, &first},
                                         std::pair{*second_faces, &second}}) {
            const std::int32_t code = list_words_of(tag, words);
            if (code != KERNEL_OK) return code;
        }
        if (first.size() != edge_tags.size() || second.size() != edge_tags.size())
            return KERNEL_BAD_ARGUMENT;
        RebuildOutcome outcome;
        std::vector<TopoRef> refs;
        if (edge_tags.empty())
            outcome.answer = KERNEL_REBUILD_INPUTS_INCOMPLETE;
        else if (!(*radius > KERNEL_LINEAR_RESOLUTION))
            outcome.answer = KERNEL_REBUILD_TOO_SMALL;
        else
            rebuild_edges_check(edge_tags, first, second, &outcome, &refs);
        if (outcome.answer == 0) rebuild_round(refs, *radius, &outcome);
        *result_code = 0;
        *answer = outcome.answer;
        *value = outcome.value;
        *detail = outcome.detail;
        *result = outcome.answer == 0 ? list_of_words(KERNEL_LIST_TAGS, {outcome.body}) : 0;
        return KERNEL_OK;
    });
}

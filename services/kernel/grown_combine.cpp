// The combining operation with grown tools (entry 157): each tool body, grown outward (or
// shrunk) by its own distance, combined in turn with the target body through the kernel's one
// boolean routine. Rebuilds use it to cut or add the tools of a feature at an allowance around
// them.
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <vector>

#include "services/kernel/boolean_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The operation an operation word names: the side codes of the feature rebuild (2 and 5
// subtraction, 3 union, any other intersection).
BOPAlgo_Operation grown_operation(std::int32_t word) {
    switch (word) {
        case KERNEL_GROWN_SUBTRACT:
        case KERNEL_GROWN_SUBTRACT_B: return BOPAlgo_CUT;
        case KERNEL_GROWN_UNION: return BOPAlgo_FUSE;
        default: return BOPAlgo_COMMON;
    }
}

// The solid the tool fills when its faces are moved outward by the distance (inward when it is
// negative), corners kept sharp; null when the library makes none.
TopoDS_Shape grown_solid(const TopoDS_Shape& tool, double distance, double tolerance) {
    BRepOffsetAPI_MakeOffsetShape grown;
    grown.PerformByJoin(tool, distance, tolerance, BRepOffset_Skin, /*Intersection=*/Standard_False,
                        /*SelfInter=*/Standard_False, GeomAbs_Intersection);
    if (!grown.IsDone()) return TopoDS_Shape();
    const TopoDS_Shape& made = grown.Shape();
    TopExp_Explorer solid(made, TopAbs_SOLID);
    if (solid.More()) return solid.Current();
    // A closed shell is the skin of the grown solid.
    TopExp_Explorer shell(made, TopAbs_SHELL);
    if (!shell.More()) return TopoDS_Shape();
    BRepBuilderAPI_MakeSolid closed(TopoDS::Shell(shell.Current()));
    if (!closed.IsDone() || !BRepCheck_Analyzer(closed.Solid()).IsValid()) return TopoDS_Shape();
    return closed.Solid();
}

// The words of a list of the kind; 10 or 11 for a tag that names no list, 12 for another kind.
std::int32_t grown_list_words(kernel_tag tag, std::int32_t kind, std::vector<std::int32_t>* words,
                              std::vector<double>* reals) {
    std::int32_t code = KERNEL_OK;
    const List* list = list_of(tag, &code);
    if (list == nullptr) return code;
    if (list->kind != kind) return KERNEL_BAD_ARGUMENT;
    if (kind == KERNEL_LIST_REALS)
        reals->assign(list->reals.begin(), list->reals.end());
    else
        words->assign(list->words.begin(), list->words.end());
    return KERNEL_OK;
}

struct GrownOutcome {
    std::int32_t answer = KERNEL_GROWN_DONE;
    std::int32_t failed = 0;  // the position (from 1) of the tool that failed, 0 when none
    std::vector<kernel_tag> bodies;
};

std::int32_t grown_combine(kernel_tag target, kernel_tag tools_tag, kernel_tag reals_tag,
                           std::int32_t operation_word, double tolerance, GrownOutcome* out) {
    std::int32_t code = KERNEL_OK;
    const Body* body = body_of(target, &code);
    if (body == nullptr) return code;
    if (body->type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
    std::vector<std::int32_t> tools;
    std::vector<double> distances;
    code = grown_list_words(tools_tag, KERNEL_LIST_TAGS, &tools, nullptr);
    if (code != KERNEL_OK) return code;
    code = grown_list_words(reals_tag, KERNEL_LIST_REALS, nullptr, &distances);
    if (code != KERNEL_OK) return code;
    if (tools.empty() || tools.size() != distances.size() || tolerance < 0.0)
        return KERNEL_BAD_ARGUMENT;
    // Every tool is checked before anything changes.
    for (const kernel_tag tool : tools) {
        const Body* checked = body_of(tool, &code);
        if (checked == nullptr) return code;
        if (checked->type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
        if (tool == target) return KERNEL_BAD_ARGUMENT;
    }
    const double offset_tolerance = tolerance > 0.0 ? tolerance : KERNEL_LINEAR_RESOLUTION;
    const BOPAlgo_Operation operation = grown_operation(operation_word);
    std::vector<kernel_tag> further;
    for (std::size_t k = 0; k < tools.size(); ++k) {
        const Body* tool = body_of(tools[k], &code);
        kernel_tag grown = tools[k];
        if (std::fabs(distances[k]) > KERNEL_LINEAR_RESOLUTION) {
            const TopoDS_Shape shape = grown_solid(tool->shape, distances[k], offset_tolerance);
            if (shape.IsNull()) {
                out->answer = KERNEL_GROWN_TOOL_FAILED;
                out->failed = static_cast<std::int32_t>(k + 1);
                return KERNEL_OK;
            }
            grown = body_register(shape);
        }
        BooleanOutcome outcome;
        code = boolean_run(target, grown, operation, true, &outcome);
        if (grown != tools[k]) object_delete(grown);
        if (code == KERNEL_BOOLEAN_FAILED || code == KERNEL_BOOLEAN_NOT_SOLID) {
            out->answer = KERNEL_GROWN_COMBINE_FAILED;
            out->failed = static_cast<std::int32_t>(k + 1);
            return KERNEL_OK;
        }
        if (code != KERNEL_OK) return code;
        if (outcome.bodies.empty()) {  // nothing of the target would be left: it stays
            out->answer = KERNEL_GROWN_NOTHING_LEFT;
            out->failed = static_cast<std::int32_t>(k + 1);
            return KERNEL_OK;
        }
        // Further solids of a split stay bodies of their own; the target goes on alone.
        further.insert(further.end(), outcome.bodies.begin() + 1, outcome.bodies.end());
    }
    out->bodies.push_back(target);
    out->bodies.insert(out->bodies.end(), further.begin(), further.end());
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_157(const std::int32_t* body, const double* /*gap*/,
                      const std::int32_t* /*reserved*/, const std::int32_t* tools,
                      const std::int32_t* reals, const std::int32_t* operation,
                      const double* tolerance, const std::int32_t* record_length,
                      std::int32_t* result, std::int32_t* record, std::int32_t* error) {
    *error = kernel_call("kernel_entry_157", [&] {
        change_report_begin();
        if (*record_length < KERNEL_GROWN_RECORD_MIN) return KERNEL_BAD_ARGUMENT;
        GrownOutcome outcome;
        const std::int32_t code =
            grown_combine(*body, *tools, *reals, *operation, *tolerance, &outcome);
        if (code != KERNEL_OK) return code;
        for (std::int32_t k = 0; k < *record_length; ++k) record[k] = 0;
        record[0] = outcome.answer;
        record[2] = outcome.failed;
        if (outcome.answer != KERNEL_GROWN_DONE) {
            *result = 0;
            return KERNEL_OK;
        }
        *result = list_of_words(KERNEL_LIST_TAGS, outcome.bodies);
        record[1] = static_cast<std::int32_t>(outcome.bodies.size());
        return KERNEL_OK;
    });
}

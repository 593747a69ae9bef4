// One sheet of a grid made ready to be sewn (entry 232): the boundaries of its faces are brought
// into agreement with their surfaces and with each other (wires closed and ordered, curves made
// where a face lacks them, tolerances settled), so that its free edges meet those of the
// neighbouring sheets. Every entity the repair keeps keeps its tag; those it had to replace are
// answered.
#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Shape.hxx>

#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

std::int32_t grid_sheet_ready(kernel_tag sheet_tag, std::vector<kernel_tag>* replaced) {
    std::int32_t code = KERNEL_OK;
    Body* sheet = body_of(sheet_tag, &code);
    if (sheet == nullptr) return code;
    if (sheet->type != KERNEL_SHEET) return KERNEL_WRONG_KIND;
    ShapeFix_Shape fix(sheet->shape);
    fix.SetPrecision(KERNEL_LINEAR_RESOLUTION);
    fix.SetMaxTolerance(KERNEL_SEWING_GAP);
    fix.Perform();
    const TopoDS_Shape repaired = fix.Shape();
    if (repaired.IsNull()) return KERNEL_LIBRARY_FAILURE;
    if (repaired.IsSame(sheet->shape)) return KERNEL_OK;
    // Each entity goes on as the shape the repair made of it; one it removed is answered.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : sheet->items[topo_index(kind)]) {
            const TopoDS_Shape now = fix.Context()->Value(item.shape);
            if (now.IsNull()) {
                replaced->push_back(item.tag);
                continue;
            }
            if (!now.IsSame(item.shape) && now.ShapeType() == item.shape.ShapeType())
                carried.emplace_back(item.shape, now);
            else if (!now.IsSame(item.shape))
                replaced->push_back(item.tag);
        }
    body_restructure(*sheet, repaired, carried);
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_232(const std::int32_t* sheet, const std::int32_t* option, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_232", [&] {
        if (*option != 0) return KERNEL_BAD_ARGUMENT;
        change_report_begin();
        std::vector<kernel_tag> replaced;
        const std::int32_t code = grid_sheet_ready(*sheet, &replaced);
        if (code != KERNEL_OK) return code;
        *list = list_of_words(KERNEL_LIST_TAGS, replaced);
        *count = static_cast<std::int32_t>(replaced.size());
        return KERNEL_OK;
    });
}

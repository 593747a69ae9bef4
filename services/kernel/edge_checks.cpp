// The checks of single edges the modelling steps make before a sweep: an edge's own tolerance
// (entry 194). The short edges a body should lose (entry 229) are taken out in short_edges.cpp.
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>

#include <algorithm>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The edge a tag names; null with *code set for any other tag.
const TopoItem* edge_item(kernel_tag tag, std::int32_t* code) {
    TopoRef ref{};
    if (!topo_of(tag, &ref, code)) return nullptr;
    if (ref.kind != kobj::edge) {
        *code = KERNEL_WRONG_KIND;
        return nullptr;
    }
    return &ref.item();
}

}  // namespace

void kernel_entry_194(const std::int32_t* edge, double* value, std::int32_t* error) {
    *error = kernel_call("kernel_entry_194", [&] {
        std::int32_t code = KERNEL_OK;
        const TopoItem* item = edge_item(*edge, &code);
        if (item == nullptr) return code;
        *value =
            std::max(BRep_Tool::Tolerance(TopoDS::Edge(item->shape)), KERNEL_LINEAR_RESOLUTION);
        return KERNEL_OK;
    });
}

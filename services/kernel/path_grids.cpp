// A profile swept along a path as a grid of sheets: every profile edge swept along every path
// edge gives the sheet of one cell, and a closed planar profile gives the two caps, where the
// sweep starts and where it ends.
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The edge of the wire that is the body's edge, or runs where it runs; null when none.
TopoDS_Shape grid_wire_edge(const TopoDS_Wire& wire, const TopoDS_Shape& edge) {
    for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next())
        if (it.Current().IsSame(edge)) return it.Current();
    return TopoDS_Shape();
}

struct Grid {
    std::vector<kernel_tag> cells;  // column by column, each column's rows in profile order
    std::int32_t rows = 0, columns = 0;
    kernel_tag caps[2] = {};
};

// A sheet of its own for the face: a copy, so that it shares no edge with its neighbours and is
// joined to them only by a sewing.
kernel_tag grid_sheet_of(const TopoDS_Shape& face) {
    if (face.IsNull()) return 0;
    std::int32_t code = KERNEL_OK;
    const kernel_tag tag = body_register(BRepBuilderAPI_Copy(face).Shape());
    change_note_body_made(*body_of(tag, &code));
    return tag;
}

std::int32_t grid_sweep(kernel_tag profile_tag, kernel_tag path_tag, Grid* grid) {
    std::int32_t code = KERNEL_OK;
    const Body* profile = body_of(profile_tag, &code);
    if (profile == nullptr) return code;
    const Body* path = body_of(path_tag, &code);
    if (path == nullptr) return code;
    // Copies: registering the cells' bodies may move the table the two bodies live in.
    const std::vector<TopoItem> profile_edges = profile->items[topo_index(kobj::edge)];
    const std::vector<TopoItem> path_edges = path->items[topo_index(kobj::edge)];
    if (profile_edges.empty() || path_edges.empty()) return KERNEL_WRONG_KIND;
    const TopoDS_Wire section = profile_wire(*profile);
    const TopoDS_Wire spine = profile_wire(*path);
    if (section.IsNull() || spine.IsNull()) return KERNEL_BAD_ARGUMENT;
    BRepOffsetAPI_MakePipe pipe(spine, section);
    pipe.Build();
    if (!pipe.IsDone()) return KERNEL_BAD_ARGUMENT;
    grid->rows = static_cast<std::int32_t>(profile_edges.size());
    grid->columns = static_cast<std::int32_t>(path_edges.size());
    for (const TopoItem& along : path_edges) {
        const TopoDS_Shape spine_edge = grid_wire_edge(spine, along.shape);
        for (const TopoItem& across : profile_edges) {
            const TopoDS_Shape profile_edge = grid_wire_edge(section, across.shape);
            TopoDS_Shape face;
            if (!spine_edge.IsNull() && !profile_edge.IsNull())
                face = pipe.Generated(spine_edge, profile_edge);
            grid->cells.push_back(
                face.IsNull() || face.ShapeType() != TopAbs_FACE ? 0 : grid_sheet_of(face));
        }
    }
    if (BRep_Tool::IsClosed(section)) {
        const TopoDS_Shape ends[2] = {pipe.FirstShape(), pipe.LastShape()};
        for (int k = 0; k < 2; ++k) {
            TopExp_Explorer wire(ends[k], TopAbs_WIRE);
            if (!wire.More()) continue;
            BRepBuilderAPI_MakeFace cap(TopoDS::Wire(wire.Current()), /*OnlyPlane=*/Standard_True);
            if (cap.IsDone()) grid->caps[k] = grid_sheet_of(cap.Face());
        }
    }
    return KERNEL_OK;
}

}  // namespace

void kernel_sweep_grid(const std::int32_t* profile, const std::int32_t* path, std::int32_t* sheets,
                       std::int32_t* rows, std::int32_t* columns, std::int32_t* caps,
                       std::int32_t* error) {
    *error = kernel_call("kernel_sweep_grid", [&] {
        change_report_begin();
        Grid grid;
        const std::int32_t code = grid_sweep(*profile, *path, &grid);
        if (code != KERNEL_OK) {
            for (const kernel_tag cell : grid.cells)
                if (cell != 0) (void)object_delete(cell);
            return code;
        }
        *sheets = list_of_words(KERNEL_LIST_TAGS, grid.cells);
        *rows = grid.rows;
        *columns = grid.columns;
        *caps = list_of_words(KERNEL_LIST_TAGS, {grid.caps[0], grid.caps[1]});
        return KERNEL_OK;
    });
}

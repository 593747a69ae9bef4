// Assemblies of placed bodies. An assembly lives in the list pool under its own kind: its words
// are the member bodies and its reals the twelve elements (three rows of four) of each member's
// placement, so the list entries' deletion and the table's census serve it unchanged.
#include "services/kernel/assemblies.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <Bnd_Box.hxx>
#include <gp_Trsf.hxx>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// Builds an assembly member by member and bounds it on request. Creating one registers an empty
// list, adding a member appends one body tag and one run of reals, and asking for the box walks
// both arrays by the same member index. The rule that ties them together is that reals holds
// exactly twelve values for each word, in the same order, so whatever adds or removes a member
// must change both. Bodies are stored as tags, not shapes, and are looked up again whenever the
// box is asked. The entries run inside kernel_call, whose result becomes the error word.
constexpr int PLACEMENT_REALS = 12;

// Resolves a tag to a list and then insists on the assembly kind. On null the reason is in `code`,
// which callers return as it stands; on success this function does not set it, so callers start it
// at KERNEL_OK.
List* assembly_of(kernel_tag tag, std::int32_t* code) {
    List* list = list_of(tag, code);
    if (list == nullptr) return nullptr;
    // Plain lists live in the same pool and resolve just as well. Without this check one could be
    // taken for an assembly, and its reals, which need not hold twelve per word, would be read as
    // placements.
    if (list->kind != KERNEL_ASSEMBLY) {
        *code = KERNEL_WRONG_KIND;
        return nullptr;
    }
    return list;
}

// `member` counts from 0 and is not checked, so it must be below words.size(). Member 0 uses reals
// 0 to 11 and member 1 starts at real 12.
gp_Trsf placement_at(const List& assembly, std::size_t member) {
    const double* v = assembly.reals.data() + member * PLACEMENT_REALS;
    gp_Trsf placement;
    // SetValues takes the elements row by row, the fourth of each row being the move: v[3], v[7]
    // and v[11]. With the rows 0 -1 0 100, 1 0 0 0 and 0 0 1 0, the point (10, 8, 6) goes to x =
    // -8 + 100 = 92, y = 10, z = 6.
    placement.SetValues(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
    return placement;
}

}  // namespace

void kernel_assembly_new(const std::int32_t* kind, std::int32_t* assembly, std::int32_t* error) {
    *error = kernel_call("kernel_assembly_new", [&] {
        // Checked before registering, so a refused kind leaves no object behind and `assembly`
        // keeps the value it had.
        if (*kind != KERNEL_ASSEMBLY) return KERNEL_BAD_ARGUMENT;
        *assembly = list_register(KERNEL_ASSEMBLY);
        return KERNEL_OK;
    });
}

void kernel_assembly_member_add(const std::int32_t* assembly, const std::int32_t* kind,
                                const std::int32_t* body, const std::int32_t* transform,
                                std::int32_t* error) {
    *error = kernel_call("kernel_assembly_member_add", [&] {
        // This is the kind of the membership, not of the body: passing KERNEL_ASSEMBLY here is
        // refused before a tag is looked up.
        if (*kind != KERNEL_ASSEMBLY_MEMBER) return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        List* members = assembly_of(*assembly, &code);
        if (members == nullptr) return code;
        // The lookup serves as a check and its pointer is dropped. A list's tag or one that names
        // nothing is refused now rather than when the box is asked, but this does not keep the
        // body alive afterwards.
        if (body_of(*body, &code) == nullptr) return code;
        // A default gp_Trsf is the identity, so a member added with transform 0 is stored as 1 0 0
        // 0, 0 1 0 0, 0 0 1 0 and needs no special case when the box is taken.
        gp_Trsf placement;
        if (*transform != 0) {
            const gp_Trsf* given = transform_of(*transform, &code);
            if (given == nullptr) return code;
            placement = *given;
        }
        // Appending starts after the assembly, the body and the transform have all resolved, so a
        // refused call leaves words and reals in step. Repeats are not rejected: the same body may
        // be added again under another placement and counts as a further member.
        members->words.push_back(*body);
        // Value counts rows and columns from 1, and column 4 is the move. Rows must be the outer
        // loop, since placement_at hands the reals to SetValues in that order; swapping the loops
        // would store the rotation transposed and scatter the move. Value multiplies the scale
        // into columns 1 to 3, so a scaling transform keeps its scale.
        for (int row = 1; row <= 3; ++row)
            for (int column = 1; column <= 4; ++column)
                members->reals.push_back(placement.Value(row, column));
        return KERNEL_OK;
    });
}

void kernel_assembly_box(const std::int32_t* assembly, double* box, std::int32_t* error) {
    *error = kernel_call("kernel_assembly_box", [&] {
        std::int32_t code = KERNEL_OK;
        const List* members = assembly_of(*assembly, &code);
        if (members == nullptr) return code;
        // Starts void and grows with each member, so it stays void when the loop has nothing to
        // add.
        Bnd_Box all;
        for (std::size_t i = 0; i < members->words.size(); ++i) {
            // A body may have been deleted since it was added. One missing member fails the whole
            // request with the lookup's code instead of giving a box that silently leaves it out,
            // and `box` is still unwritten at that point.
            const Body* body = body_of(members->words[i], &code);
            if (body == nullptr) return code;
            // The result is a new shape, so the body keeps its own position. With copy false, a
            // pure rotation and move shares the body's geometry under a new location, which avoids
            // duplicating it for each request.
            const TopoDS_Shape placed =
                BRepBuilderAPI_Transform(body->shape, placement_at(*members, i), /*copy=*/false)
                    .Shape();
            // The extent is worked out from the exact geometry. A triangulation, if the shape has
            // one, could cut inside curved faces, and adding the shape's tolerances would make the
            // box larger than the body.
            BRepBndLib::AddOptimal(placed, all, /*useTriangulation=*/false,
                                   /*useShapeTolerance=*/false);
        }
        // Tested before Get, which raises an exception on a void box. Void means that no member
        // added an extent, as in an empty assembly; open means that the extent is unbounded in
        // some direction, so there are no finite limits to report.
        if (all.IsVoid() || all.IsOpen()) return KERNEL_NOT_APPLICABLE;
        // Get fills its arguments as lowest x, y, z and then highest x, y, z, so `box` must have
        // room for six doubles. It is written here and nowhere earlier, so a refused request
        // leaves the caller's values alone.
        all.Get(box[0], box[1], box[2], box[3], box[4], box[5]);
        return KERNEL_OK;
    });
}

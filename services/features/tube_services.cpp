// The tube of a solid feature: its path curves joined into a kernel body, and the ring of two
// radii swept along that path; the tube's faces are kept until the next build.
#include "services/features/tube_services.h"

#include "archive/entries.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// Builds a tube in two steps: path_from_handles joins model curves into one kernel body, and
// tube_body_build sweeps a ring along that body and uses it up. The face list of the last
// successful build stays in a file-level variable, which owns it until tube_build_prepare or the
// next successful build deletes it. A caller that keeps the tag from tube_faces_list past that
// point holds a dead one.
constexpr std::int32_t JOIN_OPTION = 18;  // new edges take the body's vertices where they meet

std::int32_t tube_faces = 0;

void tube_tag_delete(std::int32_t* tag) {
    std::int32_t live = 0, error = 0;
    if (*tag != 0 && kernel_entity_is_valid(*tag, &live) == 0 && live != 0)
        kernel_entry_086(tag, &error);
    *tag = 0;
}

}  // namespace

void tube_build_prepare() {
    tube_tag_delete(&tube_faces);
}

void path_from_handles(std::int32_t, std::int32_t* path, const std::int32_t* count,
                       const std::int32_t* handles, std::int32_t* aux, std::int32_t* status) {
    *path = 0;
    *aux = 0;
    *status = 0;
    std::int32_t saved_state = 0, error = 0;
    double saved_value = 0;
    const std::int32_t join = 1;
    // The join option belongs to the kernel session, so its state is saved here and put back after
    // the loop, also when a curve fails.
    kernel_entry_179(&JOIN_OPTION, &saved_state, &saved_value, &error);
    kernel_entry_226(&JOIN_OPTION, &join, &saved_value, &error);
    for (std::int32_t k = 0; k < *count && *status == 0; ++k) {
        std::int32_t curve = 0;
        double start[3] = {}, end[3] = {};
        geometry_pair_query(static_cast<std::uint32_t>(handles[k]), &curve, start, end, status);
        // A query that succeeds without giving a curve must still stop the loop.
        if (*status == 0 && curve == 0) *status = KERNEL_NOT_APPLICABLE;
        std::int32_t edges = 0, edge_list = 0, bodies = 0, body_list = 0;
        if (*status == 0)
            kernel_entry_223(path, &curve, start, end, &edges, &edge_list, &bodies, &body_list,
                             status);
        // The first curve is added with no body yet, so the kernel makes one, and it becomes the
        // path that later curves extend.
        if (*status == 0 && *path == 0 && bodies > 0) {
            const std::int32_t first = 1, one = 1;
            kernel_entry_125(&body_list, &first, &one, path, status);
        }
        // The lists and the curve are temporary in each round and are deleted even when the round
        // failed.
        tube_tag_delete(&edge_list);
        tube_tag_delete(&body_list);
        tube_tag_delete(&curve);
    }
    // With no handles the loop does not run and status would still be 0, so the empty path is
    // reported here.
    if (*count <= 0) *status = KERNEL_BAD_ARGUMENT;
    kernel_entry_226(&JOIN_OPTION, &saved_state, &saved_value, &error);
    if (*status != 0) tube_tag_delete(path);
}

void tube_body_build(std::int32_t*, std::int32_t* path, const double*, const double* radii,
                     std::int32_t*, std::int32_t* body, std::int32_t* path_out,
                     std::int32_t* status) {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Radii come in model units; with a factor of 0.001, 25 becomes 0.025.
    const double ring[2] = {radii[0] * to_kernel, radii[1] * to_kernel};
    std::int32_t made = 0, faces = 0;
    kernel_tube_along(path, ring, &made, &faces, status);
    // The path is used up even when the sweep failed, so the caller must not use it again.
    tube_tag_delete(path);
    *path_out = 0;
    // On failure body is not written and the faces of the earlier build stay.
    if (*status != 0) return;
    *body = made;
    tube_tag_delete(&tube_faces);
    tube_faces = faces;
}

std::int32_t tube_faces_list() {
    return tube_faces;
}

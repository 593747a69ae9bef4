// The faces a profile sheet grows by, merged into its piece one after another along the edge
// where the last merge ended.
#include "model/rebuild/solid_op.h"

#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// The edge the next join starts from: the first created edge of the first join, then the first
// edge of the face each merge leaves.
std::int32_t current_edge = 0;

std::vector<kernel_tag> faces_of_edge(kernel_tag edge) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    std::vector<kernel_tag> faces;
    if (kernel_entity_items_d(edge, &count, &array) == 0)
        faces.assign(array, array + count);
    if (array != nullptr) mem_free(array);
    return faces;
}

bool still_live(kernel_tag tag) {
    std::int32_t flag = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
}

std::int32_t first_of_list(std::int32_t list) {
    std::int32_t count = 0, first = 0;
    if (list == 0 || kernel_list_length_checked(list, &count) != 0 || count <= 0) return 0;
    (void)kernel_list_tags_get_checked(list, 1, 1, &first);
    return first;
}

// Whether any value or list entry of a surface's description says a direction is periodic.
bool periodic_somewhere(std::int32_t surface) {
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t u_ends[2] = {}, v_ends[2] = {}, lists[2] = {}, counts[2] = {};
    if (kernel_wrapper_116(surface, u_range, v_range, u_ends, v_ends, &lists[0], &counts[0],
                           &lists[1], &counts[1]) != 0)
        return false;
    bool periodic = false;
    for (const std::int32_t end : {u_ends[0], u_ends[1], v_ends[0], v_ends[1]})
        periodic = periodic || end == KERNEL_PERIODIC;
    for (std::int32_t k = 0; k < 2; ++k) {
        std::vector<std::int32_t> codes(static_cast<std::size_t>(counts[k]));
        if (counts[k] > 0 && kernel_list_ints_get_checked(lists[k], 1, counts[k], codes.data()) == 0)
            for (const std::int32_t code : codes) periodic = periodic || code == KERNEL_PERIODIC;
        if (lists[k] != 0) (void)kernel_wrapper_088(lists[k]);
    }
    return periodic;
}

// Whether the piece's parameter box spans more than the join factor of the surface's ranges in
// both directions.
bool spans_surface(std::int32_t piece, std::int32_t surface) {
    double piece_u[2] = {}, piece_v[2] = {}, whole_u[2] = {}, whole_v[2] = {};
    if (kernel_parameter_box_checked(piece, piece_u, piece_v) != 0 ||
        kernel_parameter_box_checked(surface, whole_u, whole_v) != 0)
        return false;
    return piece_u[1] - piece_u[0] > SOLID_OP_JOIN_FACTOR * (whole_u[1] - whole_u[0]) &&
           piece_v[1] - piece_v[0] > SOLID_OP_JOIN_FACTOR * (whole_v[1] - whole_v[0]);
}

}  // namespace

void face_next_of(std::int32_t entity, std::int32_t* cell) {
    *cell = 0;
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_items_c(entity, &count, &array) == 0 && count > 0) *cell = array[0];
    if (array != nullptr) mem_free(array);
}

void sheet_piece_join(std::int32_t* body, std::int32_t created_edges, std::int32_t created_faces,
                      std::int32_t first, std::int32_t* surface, std::int32_t* operation_status,
                      std::int32_t* error) {
    *error = 0;
    if (first != 0) {
        current_edge = first_of_list(created_edges);
        std::int32_t kind = 0;
        (void)kernel_ignore_errors(KERNEL_NO_FACE, 0);
        *error = kernel_wrapper_053(*body, surface, &kind, operation_status);
        if (*error != 0) return;
        if (*operation_status == KERNEL_OPERATION_OK_B) *operation_status = KERNEL_OPERATION_OK;
        // A piece reaching round a periodic surface has its curves made again; this kernel keeps
        // each face on its whole surface, so there is no surface to mark or body to rebuild on it.
        if (*surface != 0 && kind != KERNEL_PLANE && periodic_somewhere(*surface) &&
            spans_surface(*body, *surface)) {
            kernel_tag holder = 0;
            if (kernel_entity_ref_b(*body, &holder) == 0 && holder != 0)
                *error = kernel_wrapper_091(holder);
        }
        return;
    }
    const std::int32_t created = first_of_list(created_faces);
    for (const kernel_tag face : faces_of_edge(current_edge)) {
        if (!still_live(face)) continue;
        if (face == *body) {
            (void)kernel_ignore_errors(940, SOLID_OP_KERNEL_REPORTED, KERNEL_NO_GEOMETRY, 939, 0);
            *error = kernel_wrapper_202(*body);
            if (*error != 0) return;
            face_next_of(*body, &current_edge);
        } else if (face == created) {
            (void)kernel_ignore_errors(940, SOLID_OP_KERNEL_REPORTED, KERNEL_NO_GEOMETRY, 939, 0);
            *error = kernel_wrapper_202(created);
            if (*error != 0) return;
            *body = created;
            std::int32_t sense = 0;
            *error = kernel_geometry_of_checked(created, surface, &sense);
            if (*error != 0) return;
            face_next_of(created, &current_edge);
        }
    }
}

// The links that tie the faces of a solid feature's body to the feature's node: the plain code for
// every face left without one, and the faces of a tube numbered along its path.
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/rebuild/solid_op_steps.h"
#include "runtime/heap.h"
#include "services/features/tube_services.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

std::vector<kernel_tag> body_faces(kernel_tag body) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    std::vector<kernel_tag> faces;
    if (body != 0 && kernel_entity_items_b(body, &count, &array) == 0 && array != nullptr)
        faces.assign(array, array + count);
    if (array != nullptr) mem_free(array);
    return faces;
}

bool has_link(kernel_tag face) {
    std::int32_t record[3] = {};
    node_link_first_get(face, record);
    return record[1] != 0;
}

// Every face of the body without a link gets the plain code.
void unlinked_faces_link(const solid_op_state* state) {
    for (const kernel_tag face : body_faces(state->result_body))
        if (!has_link(face))
            node_link_attribute_set(face, state->node, SOLID_OP_PLAIN_FACE_CODE, 0);
}

// The sub-kinds whose faces keep the plain links without the mark of it.
bool plain_unmarked(std::int32_t sub_kind) {
    return sub_kind == 105 || sub_kind == 106 || sub_kind == 202 || sub_kind == 203;
}

}  // namespace

void faces_link_plain(solid_op_state* state) {
    unlinked_faces_link(state);
    if (!plain_unmarked(state->sub_kind)) state->flags |= SOLID_OP_PLAIN_LINKS;
}

void faces_link_by_path(solid_op_state* state) {
    const std::int32_t list = tube_faces_list();
    std::int32_t count = 0;
    if (list == 0 || kernel_list_length_checked(list, &count) != 0 || count <= 0) return;
    std::vector<std::int32_t> faces(static_cast<std::size_t>(count));
    if (kernel_list_tags_get_checked(list, 1, count, faces.data()) != 0) return;
    for (std::int32_t i = 1; i <= count; ++i) {
        const kernel_tag face = faces[static_cast<std::size_t>(i - 1)];
        std::int32_t live = 0;
        if (kernel_entity_is_valid(face, &live) != 0 || live == 0) continue;
        // Whatever link the face had, its place along the path decides.
        if (has_link(face)) node_link_attribute_drop(face);
        node_link_attribute_set(face, state->node, count - i + 1, 0);
    }
}

void faces_link_missing(std::int32_t flag, solid_op_state* state) {
    if (flag != 0) unlinked_faces_link(state);
}

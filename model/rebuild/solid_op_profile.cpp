// The profile of a solid feature made a kernel sheet: the sheet remembered from the last run used
// again, the sheet the profile's body record names copied, or a new sheet in which each profile
// entity becomes a kernel curve and an edge, the edges joined end to end and a closed profile bound
// to the plane it lies in; the profile list keeps the edge of each entity in the profile's order.
#include "model/rebuild/solid_op.h"

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/identity_lookup.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t JOIN_OPTION = 18;

// Kernel option 18 (edges join at their ends) set for the life of the value, then put back.
class JoinOption {
public:
    explicit JoinOption(std::int32_t state) {
        std::int32_t error = 0;
        kernel_entry_179(&JOIN_OPTION, &saved_state_, &saved_value_, &error);
        kernel_entry_226(&JOIN_OPTION, &state, &saved_value_, &error);
    }
    ~JoinOption() {
        std::int32_t error = 0;
        kernel_entry_226(&JOIN_OPTION, &saved_state_, &saved_value_, &error);
    }
    JoinOption(const JoinOption&) = delete;
    JoinOption& operator=(const JoinOption&) = delete;

private:
    std::int32_t saved_state_ = 0;
    double saved_value_ = 0.0;
};

void list_value_remove(std::int32_t list, std::int32_t value) {
    std::int32_t position = 0, error = 0;
    const std::int32_t start = 1, one = 1;
    kernel_entry_234(&list, &value, &start, &position, &error);
    if (error == 0 && position > 0) kernel_entry_089(&list, &position, &one, &error);
}

void list_value_add_once(std::int32_t list, std::int32_t value) {
    std::int32_t position = 0, error = 0;
    const std::int32_t start = 1, append = 0, one = 1;
    kernel_entry_234(&list, &value, &start, &position, &error);
    if (error == 0 && position == 0) kernel_list_ints_add(&list, &append, &one, &value, &error);
}

// The pieces as a new array the caller frees.
void pieces_set(std::int32_t* piece_count, std::int32_t** pieces,
                const std::vector<std::int32_t>& tags) {
    *piece_count = static_cast<std::int32_t>(tags.size());
    *pieces = nullptr;
    if (tags.empty()) return;
    *pieces = static_cast<std::int32_t*>(
        mem_alloc(*piece_count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    std::copy(tags.begin(), tags.end(), *pieces);
}

std::vector<kernel_tag> faces_of(kernel_tag tag) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    (void)kernel_entity_items_b(tag, &count, &array);  // a failed query leaves no array
    return kernel_tags_taken(count, array);
}

// The sheet copied from the body the profile's body record names, in result_body: its boundary
// matched to the profile; a thin feature with an extent merges its faces (a kernel without the
// merge answers that it has none, and the run ends with that outcome); otherwise the pieces are
// its faces, or with several the distinct faces along the profile's edges.
void mirror_road(solid_op_state* state, std::uint8_t extent_given, std::uint8_t thin,
                 std::int32_t* profile_list, std::int32_t* piece_count, std::int32_t** pieces,
                 std::int32_t* error) {
    std::int32_t unused_count = 0;
    std::int32_t* unused = nullptr;
    profile_edges_match(0, state->first_count, state->first_handles, state->tolerances[3],
                        state->result_body, profile_list, &unused_count, &unused, error);
    if (unused != nullptr) mem_free(unused);
    if (*error != 0) {
        solid_op_tag_delete(&state->result_body);
        solid_op_tag_delete(profile_list);
        return;
    }
    const std::vector<kernel_tag> faces = faces_of(state->result_body);
    if (thin != 0 && extent_given != 0) {
        for (const kernel_tag face : faces) {
            // A face an earlier merge took in is gone; the face that took it covers it.
            std::int32_t live = 0;
            if (kernel_entity_is_valid(face, &live) != 0 || live == 0) continue;
            (void)kernel_ignore_errors(940, SOLID_OP_KERNEL_REPORTED, KERNEL_NO_GEOMETRY, 939, 0);
            *error = kernel_wrapper_202(face);
            if (*error != 0) return;
        }
        return;
    }
    if (faces.size() < 2) return pieces_set(piece_count, pieces, faces);
    std::vector<kernel_tag> along;
    for (const kernel_tag edge : solid_op_list_words(*profile_list)) {
        std::int32_t sides = 0;
        kernel_tag* array = nullptr;
        if (kernel_entity_items_d(edge, &sides, &array) == 0 && sides > 0 &&
            std::find(along.begin(), along.end(), array[0]) == along.end())
            along.push_back(array[0]);
        if (array != nullptr) mem_free(array);
    }
    pieces_set(piece_count, pieces, along);
}

}  // namespace

void sheet_from_entities(std::int32_t join_mode, std::int32_t count, const std::int32_t* handles,
                         std::int32_t* body, std::int32_t* piece, std::int32_t* profile_list,
                         std::int32_t* operation_status, std::int32_t* error,
                         message_code* status) {
    *body = *piece = *profile_list = 0;
    *operation_status = KERNEL_OPERATION_OK;
    *error = 0;
    *status = 0;
    if (count <= 0) {
        *error = SOLID_OP_NO_PROFILE;
        return;
    }
    kernel_entry_061(body, error);
    if (*error != 0) return;
    *piece = *body;
    {
        // The profile's edges always join at their ends: the kernel makes the face afterwards.
        const JoinOption join(1);
        kernel_list_create(&KERNEL_LIST_TAGS, profile_list, error);
        for (std::int32_t k = 0; k < count && *error == 0 && *status == 0; ++k) {
            std::int32_t curve = 0;
            double start[3] = {}, end[3] = {};
            geometry_pair_query(static_cast<std::uint32_t>(handles[k]), &curve, start, end, error);
            if (*error != 0 || curve == 0) {
                *error = 0;
                *status = SOLID_OP_CURVE_REFUSED;
                break;
            }
            std::int32_t edges = 0, edge_list = 0;
            kernel_entry_223(body, &curve, start, end, &edges, &edge_list, nullptr, nullptr,
                             error);
            if (*error == 0 && edges > 0) {
                std::int32_t first = 0;
                const std::int32_t one = 1;
                kernel_list_tags_get(&edge_list, &one, &one, &first, error);
                const std::int32_t append = 0;
                if (*error == 0) kernel_list_tags_add(profile_list, &append, &one, &first, error);
            }
            solid_op_tag_delete(&edge_list);
            solid_op_tag_delete(&curve);
        }
    }
    if (*error == 0 && *status == 0 && join_mode == SOLID_OP_JOIN_CHAIN) {
        // The profile stays a chain of edges: swept, it makes the sheet of a thin feature's wall.
        *piece = 0;
    } else if (*error == 0 && *status == 0) {
        // A closed profile becomes the face it bounds in its own plane; an open one stays a
        // chain and gives no piece.
        const std::int32_t own_plane = 0, flag = 1;
        kernel_entry_005(body, &own_plane, &flag, error);
        std::int32_t faces = 0;
        kernel_tag* array = nullptr;
        if (*error == 0 && kernel_entity_items_b(*body, &faces, &array) == 0) {
            // The piece is the face the profile bounds (the start of a sweep made from it).
            *piece = faces > 0 ? array[0] : 0;
            if (array != nullptr) mem_free(array);
        }
    }
    if (*error == SOLID_OP_KERNEL_NO_CURVE) *error = SOLID_OP_KERNEL_REPORTED;
    if (*error != 0 || *status != 0) {
        *piece = 0;
        solid_op_tag_delete(profile_list);
        solid_op_tag_delete(body);
    }
}

void solid_op_prepare(solid_op_state* state, const std::int32_t* lists, std::uint8_t extent_given,
                      std::uint8_t thin, std::int32_t* profile_list, std::int32_t* piece_count,
                      std::int32_t** pieces, std::int32_t* operation_status, std::int32_t* error,
                      message_code* status) {
    state->result_body = 0;
    *profile_list = 0;
    *piece_count = 0;
    *pieces = nullptr;
    *operation_status = KERNEL_OPERATION_OK;
    *error = 0;
    *status = 0;
    profile_sheet_record* sheet = state->sheet;
    if (sheet != nullptr && sheet->ready != 0 && sheet->regenerating == 1) {
        std::int32_t dropped = 0;
        sheet_reuse_prepare(state, lists, &dropped, status);
        if (lists != nullptr)
            for (const std::int32_t handle : solid_op_list_words(dropped)) {
                list_value_remove(lists[2], handle);
                list_value_add_once(lists[3], handle);
            }
        solid_op_tag_delete(&dropped);
        if (*status != 0) return;
    }
    kernel_tag remembered = 0;
    if (sheet != nullptr && sheet->sheet_body != 0 &&
        kernel_body_by_identifier(sheet->sheet_body, &remembered) == 0 && remembered != 0) {
        // The remembered sheet is the profile; the driver owns a copy of its profile list.
        state->result_body = remembered;
        if (sheet->profile_list != 0) kernel_entry_027(&sheet->profile_list, profile_list, error);
        if (*error != 0) return;
        if (thin == 0) return pieces_set(piece_count, pieces, {remembered});
        (void)kernel_ignore_errors(940, SOLID_OP_KERNEL_REPORTED, KERNEL_NO_GEOMETRY, 939, 0);
        *error = kernel_wrapper_202(remembered);
        if (*error == 0) sheet->sheet_body = 0;
        return;
    }
    if (state->solid_expected != 0 && body_from_mirror(state, 1, &state->result_body))
        return mirror_road(state, extent_given, thin, profile_list, piece_count, pieces, error);

    // A new sheet from the profile entities.
    std::int32_t join_mode = 0;
    if (thin != 0 && extent_given != 0)
        join_mode = SOLID_OP_JOIN_CHAIN;
    else if (thin != 0 || extent_given != 0)
        join_mode = state->solid_expected == 0 ? 1 : 0;
    std::int32_t piece = 0;
    sheet_from_entities(join_mode, state->first_count, state->first_handles, &state->result_body,
                        &piece, profile_list, operation_status, error, status);
    if (piece != 0) pieces_set(piece_count, pieces, {piece});
}

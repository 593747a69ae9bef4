// The profile of a solid feature made a kernel sheet: each profile entity becomes a kernel curve
// and an edge of a new body, the edges joined end to end, a closed profile bound to the plane it
// lies in; the profile list keeps the edge of each entity in the profile's order.
#include "model/rebuild/solid_op.h"

#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"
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

}  // namespace

void sheet_from_entities(std::int32_t, std::int32_t count, const std::int32_t* handles,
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
    if (*error == 0 && *status == 0) {
        // A closed profile becomes the face it bounds in its own plane; an open one stays a
        // chain and gives no piece.
        const std::int32_t own_plane = 0, flag = 1;
        kernel_entry_005(body, &own_plane, &flag, error);
        std::int32_t faces = 0;
        kernel_tag* array = nullptr;
        if (*error == 0 && kernel_entity_items_b(*body, &faces, &array) == 0) {
            if (array != nullptr) mem_free(array);
            if (faces == 0) *piece = 0;
        }
    }
    if (*error == SOLID_OP_KERNEL_NO_CURVE) *error = SOLID_OP_KERNEL_REPORTED;
    if (*error != 0 || *status != 0) {
        *piece = 0;
        solid_op_tag_delete(profile_list);
        solid_op_tag_delete(body);
    }
}

void solid_op_prepare(solid_op_state* state, const std::int32_t*, std::uint8_t, std::uint8_t,
                      std::int32_t* profile_list, std::int32_t* piece_count,
                      std::int32_t** pieces, std::int32_t* operation_status, std::int32_t* error,
                      message_code* status) {
    state->result_body = 0;
    *profile_list = 0;
    *piece_count = 0;
    *pieces = nullptr;
    *operation_status = KERNEL_OPERATION_OK;
    *error = 0;
    *status = 0;
    std::int32_t piece = 0;
    sheet_from_entities(0, state->first_count, state->first_handles, &state->result_body, &piece,
                        profile_list, operation_status, error, status);
    if (piece == 0) return;
    *pieces = static_cast<std::int32_t*>(mem_alloc(static_cast<std::int32_t>(sizeof piece)));
    (*pieces)[0] = piece;
    *piece_count = 1;
}

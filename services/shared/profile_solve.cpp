// The profile-solving service (profile_solve.h).
#include "services/shared/profile_solve.h"

#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// Kernel option 18: edges added to a body join at their ends.
constexpr std::int32_t PROFILE_JOIN_OPTION = 18;

// The join option switched on for the life of the value, then put back as it was.
class ProfileJoin {
public:
    ProfileJoin() {
        std::int32_t error = 0;
        const std::int32_t on = 1;
        kernel_entry_179(&PROFILE_JOIN_OPTION, &saved_state_, &saved_value_, &error);
        kernel_entry_226(&PROFILE_JOIN_OPTION, &on, &saved_value_, &error);
    }
    ~ProfileJoin() {
        std::int32_t error = 0;
        kernel_entry_226(&PROFILE_JOIN_OPTION, &saved_state_, &saved_value_, &error);
    }
    ProfileJoin(const ProfileJoin&) = delete;
    ProfileJoin& operator=(const ProfileJoin&) = delete;

private:
    std::int32_t saved_state_ = 0;
    double saved_value_ = 0.0;
};

void profile_solve_delete(std::int32_t* tag) {
    if (*tag == 0) return;
    std::int32_t error = 0;
    kernel_entry_086(tag, &error);
    *tag = 0;
}

// The model curve made an edge of the body, its edge appended to the list; the kernel's code.
std::int32_t profile_solve_edge(std::int32_t body, std::int32_t item, std::int32_t edges) {
    std::int32_t curve = 0, error = 0;
    double start[3] = {}, end[3] = {};
    geometry_pair_query(static_cast<std::uint32_t>(item), &curve, start, end, &error);
    if (error == 0 && curve == 0) error = KERNEL_WRONG_KIND;
    if (error != 0) return error;
    std::int32_t made = 0, made_list = 0;
    kernel_entry_223(&body, &curve, start, end, &made, &made_list, nullptr, nullptr, &error);
    if (error == 0 && made > 0) {
        std::int32_t edge = 0;
        const std::int32_t one = 1, append = 0;
        kernel_list_tags_get(&made_list, &one, &one, &edge, &error);
        if (error == 0) kernel_list_tags_add(&edges, &append, &one, &edge, &error);
    }
    profile_solve_delete(&made_list);
    profile_solve_delete(&curve);
    return error;
}

// The face the body bounds after its binding, 0 when it has none (an open chain).
std::int32_t profile_solve_face(std::int32_t body) {
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (kernel_entity_items_b(body, &count, &faces) != 0) return 0;
    const std::int32_t face = count > 0 ? faces[0] : 0;
    if (faces != nullptr) mem_free(faces);
    return face;
}

}  // namespace

void profile_solve(std::int32_t mode, std::int32_t count, const std::int32_t* items,
                   std::int32_t* entity_out, std::int32_t* body_out, std::int32_t* edges_out,
                   std::int32_t* status) {
    *entity_out = *body_out = *edges_out = 0;
    *status = 0;
    if (count <= 0) return;  // no curves: no profile, and nothing wrong
    std::int32_t body = 0, edges = 0, error = 0;
    kernel_entry_061(&body, &error);
    if (error == 0) kernel_list_create(&KERNEL_LIST_TAGS, &edges, &error);
    {
        const ProfileJoin join;
        for (std::int32_t k = 0; k < count && error == 0; ++k)
            error = profile_solve_edge(body, items[k], edges);
    }
    if (error == 0 && mode == PROFILE_SOLVE_FACE) {
        // A closed chain becomes the face it bounds in its own plane; an open one stays as it is.
        const std::int32_t own_plane = 0, flag = 1;
        kernel_entry_005(&body, &own_plane, &flag, &error);
    }
    if (error != 0) {
        profile_solve_delete(&edges);
        profile_solve_delete(&body);
        *status = error;
        return;
    }
    *entity_out = mode == PROFILE_SOLVE_FACE ? profile_solve_face(body) : 0;
    *body_out = body;
    *edges_out = edges;
}

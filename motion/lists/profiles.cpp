// Planar profiles and their pieces.
#include "motion/lists/profiles.h"

#include <algorithm>

#include "motion/interp/interp.h"

namespace {

// The state profile_piece_append writes; profile_piece_append_full leaves the record's own state
// in place instead.
constexpr std::int32_t PROFILE_PIECE_APPENDED = 1;

// The payload is attached by profile_create, and the accessors below read through it without a
// null check, so the list passed in must already carry its record.
profile_record* profile_rec(const profile* p) {
    return static_cast<profile_record*>(p->payload);
}

}  // namespace

profile_record* profile_record_of(const profile* p) {
    return profile_rec(p);
}
// Counts list nodes, so gap pieces (entity 0) are included.
std::int32_t profile_piece_count(const profile* p) {
    return p->count;
}
entity_tag profile_source_entity_get(const profile* p) {
    return profile_rec(p)->source_entity;
}
void profile_source_entity_set(profile* p, entity_tag entity) {
    profile_rec(p)->source_entity = entity;
}
std::int32_t profile_plane_flag_get(const profile* p) {
    return profile_rec(p)->plane_from_pieces;
}
void profile_plane_flag_set(profile* p, std::int32_t flag) {
    profile_rec(p)->plane_from_pieces = flag;
}
std::int32_t profile_open_flag_get(const profile* p) {
    return profile_rec(p)->open;
}
// Stores the value as given, whereas profile_create folds every nonzero flag to 1. Since
// profile_is_open tests for exactly 1, pass 0 or 1 here. Pieces are not touched.
void profile_open_flag_set(profile* p, std::int32_t flag) {
    profile_rec(p)->open = flag;
}
void profile_unit_values_get(const profile* p, double values[2]) {
    std::copy_n(profile_rec(p)->unit_values, 2, values);
}
void profile_unit_values_set(profile* p, const double values[2]) {
    std::copy_n(values, 2, profile_rec(p)->unit_values);
}
std::int32_t profile_reserved_get(const profile* p) {
    return profile_rec(p)->reserved;
}
void profile_reserved_set(profile* p, std::int32_t value) {
    profile_rec(p)->reserved = value;
}
void profile_mark_set(profile* p, std::int32_t mark) {
    profile_rec(p)->mark = mark;
}
// Hands out the record's own 12 doubles, not a copy: writing through the pointer changes the
// profile at once, with no normalising and no recomputing of the pieces' end points.
double* profile_placement(profile* p) {
    return profile_rec(p)->placement;
}
void profile_placement_get(const profile* p, double origin[3], double axes[9]) {
    std::copy_n(profile_rec(p)->placement, 3, origin);
    std::copy_n(profile_rec(p)->placement + 3, 9, axes);
}
bool profile_is_open(const profile* p) {
    return profile_rec(p)->open == 1;
}

// Projects the origin onto the normal. Dividing by the squared length makes this work for a normal
// of any nonzero length: origin (3, 4, 5) with normal (0, 0, 2) gives 10 / 4 = 2.5, hence the new
// origin (0, 0, 5).
void profile_placement_normalise(double placement[12]) {
    const double* normal = placement + 9;
    const double length2 = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
    // A zero normal defines no plane and would divide by zero, so the origin stays as it is.
    if (length2 == 0.0) return;
    const double along =
        (placement[0] * normal[0] + placement[1] * normal[1] + placement[2] * normal[2]) / length2;
    for (int k = 0; k < 3; ++k) placement[k] = along * normal[k];
}

// Nodes made by profile_piece_insert_after are sure to have a record here; the node itself must
// not be null.
profile_piece* piece_of(const node_list_node* node) {
    return static_cast<profile_piece*>(node->payload);
}
entity_tag piece_entity_get(const profile_piece* piece) {
    return piece->entity;
}
void piece_entity_set(profile_piece* piece, entity_tag entity) {
    piece->entity = entity;
}
std::int32_t piece_state_get(const profile_piece* piece) {
    return piece->state;
}
void piece_state_set(profile_piece* piece, std::int32_t state) {
    piece->state = state;
}
double piece_start_parameter_get(const profile_piece* piece) {
    return piece->parameters[0];
}
// Changes the parameter alone; start_point keeps its old value until the end points are
// recomputed, as piece_points_update does.
void piece_start_parameter_set(profile_piece* piece, double value) {
    piece->parameters[0] = value;
}
// Can be PROFILE_PARAMETER_UNSET for a curve just appended, so check before evaluating the curve
// there.
double piece_end_parameter_get(const profile_piece* piece) {
    return piece->parameters[1];
}
void piece_end_parameter_set(profile_piece* piece, double value) {
    piece->parameters[1] = value;
}
void piece_parameters_get(const profile_piece* piece, double parameters[2]) {
    std::copy_n(piece->parameters, 2, parameters);
}
void piece_parameters_set(profile_piece* piece, const double parameters[2]) {
    std::copy_n(parameters, 2, piece->parameters);
}
void piece_start_point_get(const profile_piece* piece, double point[2]) {
    std::copy_n(piece->start_point, 2, point);
}
void piece_start_point_set(profile_piece* piece, const double point[2]) {
    std::copy_n(point, 2, piece->start_point);
}
void piece_end_point_get(const profile_piece* piece, double point[2]) {
    std::copy_n(piece->end_point, 2, point);
}
void piece_end_point_set(profile_piece* piece, const double point[2]) {
    std::copy_n(point, 2, piece->end_point);
}
void piece_get_all(const profile_piece* piece, entity_tag* entity, std::int32_t* state,
                   double parameters[2], double start_point[2], double end_point[2]) {
    *entity = piece->entity;
    *state = piece->state;
    piece_parameters_get(piece, parameters);
    piece_start_point_get(piece, start_point);
    piece_end_point_get(piece, end_point);
}
void piece_set_all(profile_piece* piece, entity_tag entity, std::int32_t state,
                   const double parameters[2], const double start_point[2],
                   const double end_point[2]) {
    piece->entity = entity;
    piece->state = state;
    piece_parameters_set(piece, parameters);
    piece_start_point_set(piece, start_point);
    piece_end_point_set(piece, end_point);
}

profile* profile_create(node_pool* pool, entity_tag source_entity, std::int32_t open,
                        const double* placement) {
    if (pool == nullptr) {
        status_set(1, "profile without a pool", __LINE__, __FILE__);
        return nullptr;
    }
    // Saved before the list, pool and session calls so that whatever they do to the status word
    // can be undone at the end.
    const std::int32_t kept_status = status_get();
    profile* p = node_list_create(nullptr, NODE_LIST_FLAT, pool);
    if (p == nullptr) return nullptr;
    auto* r = static_cast<profile_record*>(
        pool_calloc(pool, 1, static_cast<std::int32_t>(sizeof(profile_record)), __LINE__, __FILE__));
    p->payload = r;
    r->source_entity = source_entity;
    // Any nonzero value, such as 2 or -1, becomes 1, the one value profile_is_open accepts as
    // open.
    r->open = open == 0 ? 0 : 1;
    r->unit_values[0] = session_unit_value_get(1);
    r->unit_values[1] = session_unit_value_get(2);
    if (placement != nullptr) {
        std::copy_n(placement, 12, r->placement);
        r->plane_from_pieces = 0;
    } else {
        // The placement holds 12 doubles, so ITEM_FRAME_VALUES must not exceed that.
        std::copy_n(item_frame_values(), ITEM_FRAME_VALUES, r->placement);
        r->plane_from_pieces = 1;
    }
    // Runs for both sources, so equal axes with origins at different points of one plane end up
    // with the same stored origin, up to rounding.
    profile_placement_normalise(r->placement);
    r->reserved = 0;
    r->mark = 0;
    // A zero status is restored by clearing; a nonzero one gets its number back, but with the text
    // "kept" and this location.
    if (kept_status == 0)
        status_clear();
    else
        status_set(kept_status, "kept", __LINE__, __FILE__);
    return p;
}

node_list_node* profile_piece_insert_after(profile* p, node_list_node* after) {
    node_list_node* node = node_list_insert(p, after, nullptr);
    if (node == nullptr) return nullptr;
    // Recycled nodes arrive with their old record, so only a node without one allocates. A reused
    // record still holds its former values until the caller overwrites them.
    if (node->payload == nullptr)
        node->payload = pool_calloc(p->pool, 1, static_cast<std::int32_t>(sizeof(profile_piece)),
                                    __LINE__, __FILE__);
    return node;
}

// A null node and the first node both lead to a null predecessor, which inserts at the front; null
// does not mean append.
node_list_node* profile_piece_insert_before(profile* p, node_list_node* node) {
    return profile_piece_insert_after(p, node == nullptr ? nullptr : node->prev);
}

// In an empty profile last is null, so the piece simply becomes the first.
node_list_node* profile_piece_push(profile* p) {
    return profile_piece_insert_after(p, p->last);
}

node_list_node* profile_piece_append(profile* p, entity_tag entity, const double parameters[2]) {
    node_list_node* node = profile_piece_push(p);
    if (node == nullptr) return nullptr;
    constexpr double origin[2] = {0.0, 0.0};
    // Writes every field, so nothing from a recycled record survives. The zero end points are
    // placeholders until they are computed from the curve.
    piece_set_all(piece_of(node), entity, PROFILE_PIECE_APPENDED, parameters, origin, origin);
    return node;
}

node_list_node* profile_piece_append_full(profile* p, entity_tag entity,
                                          const double parameters[2], const double start_point[2],
                                          const double end_point[2]) {
    node_list_node* node = profile_piece_push(p);
    if (node == nullptr) return nullptr;
    profile_piece* piece = piece_of(node);
    // Passing the piece's own state back keeps it: 0 in a fresh record, the earlier value in a
    // recycled one. A caller that needs a definite state sets it afterwards.
    piece_set_all(piece, entity, piece->state, parameters, start_point, end_point);
    return node;
}

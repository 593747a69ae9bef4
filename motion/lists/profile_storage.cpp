// Profiles kept in the entity database as stored profiles, loaded and stored back, refreshed for
// the application modules, and built from planar record entities.
#include <algorithm>
#include <cstdint>

#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "services/shared/profile_corners.h"

// Fills the profile's plane, units and flags from the record, then appends one piece per row.
// Pieces already in the profile are not removed, so a caller who wants just the record's pieces
// passes an empty profile.
std::int32_t profile_load_class14(entity_tag entity, profile* p) {
    if (p == nullptr || entity == 0) {
        status_set(1, "planar record of no profile", __LINE__, __FILE__);
        return 0;
    }
    std::int32_t count = 0;
    class14_item_count(&entity, &count);
    // Refused before the profile is touched, though the entity is still marked as changed.
    if (count <= 0) {
        entity_mark_changed_b(&entity);
        status_set(1, "planar record without items", __LINE__, __FILE__);
        return 0;
    }
    std::int32_t ints[CLASS14_PLANE_INTS];
    double plane[12], a[4], units[2];
    class14_plane_record_get(&entity, ints, plane, a, units);
    profile_unit_values_set(p, units);
    double* placement = profile_placement(p);
    // The two layouts differ: the record holds nine axis values and then the origin, a placement
    // the origin first. So plane[9..11] goes to placement[0..2] and plane[0..8] to
    // placement[3..11].
    std::copy_n(plane + 9, 3, placement);
    std::copy_n(plane, 9, placement + 3);
    profile_source_entity_set(p, 0);
    profile_plane_flag_set(p, 0);
    profile_open_flag_set(p, ints[0] == 0 ? 0 : 1);
    // Rows of the record count from 1, so the last one is count itself.
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag curve = 0;
        std::int32_t kind = 0, arrow = 0, wing = 0;
        double c = 0.0, d = 0.0, pair[2], direction[2], frame[6];
        class14_record_get(&entity, &row, &curve, &kind, &arrow, &c, &d, pair, &wing, direction,
                           frame);
        const double parameters[2] = {c, d};
        node_list_node* node = profile_piece_append(p, curve, parameters);
        if (node == nullptr) break;
        piece_state_set(piece_of(node), kind);
        // Computes the end points from the curve and its parameters. It projects into the
        // profile's placement, which is why the plane is set before the loop.
        piece_points_update(p, piece_of(node));
    }
    status_clear();
    return 1;
}

namespace {

constexpr std::int32_t ONE_ROW = 1;
constexpr std::int32_t SUMMARY_ROW = 1;
constexpr std::int32_t ALL_FIELDS = 13;  // reference, integers and doubles
constexpr std::int32_t REFRESH_POOL_KILOBYTES = 8;

// The caller passes its own line, because __LINE__ in here would name this helper for every
// refusal.
std::int32_t storage_refused(const char* text, std::int32_t line) {
    status_set(1, text, line, __FILE__);
    return 0;
}

// Stored rows have PLACED_ITEM_INTS integers, of which profiles use two; the rest are written as 0
// rather than left undefined.
void row_ints(const std::int32_t two[2], std::int32_t out[PLACED_ITEM_INTS]) {
    std::fill_n(out, PLACED_ITEM_INTS, 0);
    out[0] = two[0];
    out[1] = two[1];
}

// Makes sure that the row exists before it is overwritten. An entity without extra reals has 0
// rows, so 1 - 0 = 1 row is appended first.
void summary_axes_put(entity_tag entity, const double axes[6]) {
    const std::int32_t rows = attr_value_count(&entity, &PLACED_ITEM_EXTRA_REALS_KEY);
    if (rows < SUMMARY_ROW) {
        const std::int32_t missing = SUMMARY_ROW - rows;
        std::int32_t first = 0;
        attr_append_rows(&entity, &PLACED_ITEM_EXTRA_REALS_KEY, &missing, &first);
    }
    attr_put_double_rows(&entity, &PLACED_ITEM_EXTRA_REALS_KEY, &SUMMARY_ROW, &ONE_ROW, axes);
}

// The origin of a stored plane: where the line through the world origin along the normal meets
// the plane of that normal at the signed distance d.
void stored_plane_origin(const double normal[3], double d, double origin_out[3]) {
    const double length2 = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
    const double length = std::sqrt(length2);
    // The normal is scaled to length 1 while d stays as it is, being a distance already: normal
    // (0, 0, 2) with d = 5 gives the plane (0, 0, 1, 5). A zero normal, as from axes that were
    // never stored, gives zeros instead of a division by zero.
    const double plane[4] = {length > 0.0 ? normal[0] / length : 0.0,
                             length > 0.0 ? normal[1] / length : 0.0,
                             length > 0.0 ? normal[2] / length : 0.0, d};
    const double origin[3] = {0.0, 0.0, 0.0};
    std::int32_t status = 0;
    double point[3] = {0.0, 0.0, 0.0};
    line_plane_intersect(origin, plane, plane, &status, point);
    std::copy_n(point, 3, origin_out);
}

// Pools made here are given back on every way out.
struct RefreshPool {
    RefreshPool() : pool(node_pool_create(REFRESH_POOL_KILOBYTES, "profile refresh", __LINE__, __FILE__)) {}
    ~RefreshPool() {
        if (pool != nullptr) node_pool_delete(pool, __LINE__, __FILE__);
    }
    // A copy would delete the same pool a second time in its destructor.
    RefreshPool(const RefreshPool&) = delete;
    RefreshPool& operator=(const RefreshPool&) = delete;
    node_pool* pool;
};

}  // namespace

// Reduces a profile to what is stored: source, two flags, two unit values, the distance of the
// plane from the world origin and two axes. The normal and the origin are left out, since
// profile_record_from_entity derives them again. Where the origin lay within the plane is
// therefore not kept.
void profile_summary_get(const profile* p, entity_tag* source, std::int32_t flags[2],
                         double summary[PROFILE_SUMMARY_REALS], double axes[6]) {
    const profile_record* r = profile_record_of(p);
    *source = r->source_entity;
    // The order of the flags is a contract with profile_record_from_entity, which reads the open
    // flag from 0 and the plane flag from 1.
    flags[0] = r->open;
    flags[1] = r->plane_from_pieces;
    std::fill_n(summary, PROFILE_SUMMARY_REALS, 0.0);
    summary[0] = r->unit_values[0];
    summary[1] = r->unit_values[1];
    const double* normal = r->placement + 9;
    const double zero[3] = {0.0, 0.0, 0.0};
    std::int32_t sign = 1;
    double d = 0.0;
    plane_point_distance(r->placement, normal, zero, &sign, &d);
    summary[2] = d;
    std::copy_n(r->placement + 3, 6, axes);
}

// The reals are laid out as parameters in 0 and 1, start point in 2 and 3, end point in 4 and 5.
// profile_load reads them back at the same offsets, so both must change together.
void piece_summary_get(const profile_piece* piece, entity_tag* entity, std::int32_t ints[2],
                       double reals[PIECE_SUMMARY_REALS]) {
    *entity = piece->entity;
    ints[0] = 0;
    ints[1] = 0;
    std::copy_n(piece->parameters, 2, reals);
    std::copy_n(piece->start_point, 2, reals + 2);
    std::copy_n(piece->end_point, 2, reals + 4);
}

// The counterpart of profile_summary_get. Returns a pointer to the normal inside the profile's own
// placement, not to a copy.
double* profile_record_from_entity(profile* p, entity_tag source, const std::int32_t flags[2],
                                   const double summary[PROFILE_SUMMARY_REALS],
                                   const double axes[6]) {
    // An existing record is reused. A new one is zeroed and comes from the profile's pool, so it
    // lives as long as that pool.
    if (p->payload == nullptr)
        p->payload = pool_calloc(p->pool, 1, static_cast<std::int32_t>(sizeof(profile_record)),
                                 __LINE__, __FILE__);
    profile_unit_values_set(p, summary);
    profile_source_entity_set(p, source);
    profile_open_flag_set(p, flags[0]);
    profile_plane_flag_set(p, flags[1]);
    double* placement = profile_placement(p);
    const double* a = axes;
    const double* b = axes + 3;
    // The normal is the cross product of the two axes: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    const double normal[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                              a[0] * b[1] - a[1] * b[0]};
    std::copy_n(axes, 6, placement + 3);
    std::copy_n(normal, 3, placement + 9);
    stored_plane_origin(normal, summary[2], placement);
    return placement + 9;
}

// Loads the summary first, then the pieces in the order of their links. The load callback runs
// before any piece is appended, the piece callback after each one, with the link it came from.
// Either may be null.
std::int32_t profile_load(entity_tag entity, profile* p, profile_load_fn load_callback,
                          profile_piece_load_fn piece_callback, void* user_data) {
    if (entity == 0 || p == nullptr) return storage_refused("load of no profile", __LINE__);
    const std::int32_t links = attr_value_count(&entity, &PLACED_ITEM_LINK_KEY);
    // A stored profile has exactly one summary row and at least one link. Anything else is refused
    // before the profile is changed.
    if (links <= 0 || attr_value_count(&entity, &PLACED_ITEM_INTS_KEY) != 1)
        return storage_refused("stored profile without its summary or pieces", __LINE__);
    entity_tag source = 0;
    std::int32_t ints[PLACED_ITEM_INTS] = {}, status = 0;
    item_row_ints_refs_get(&entity, &SUMMARY_ROW, ints, &source, &status);
    double summary[PLACED_ITEM_REALS] = {}, axes[6] = {};
    attr_get_double_rows(&entity, &PLACED_ITEM_REALS_KEY, &SUMMARY_ROW, &ONE_ROW, summary);
    // The axes are optional in a stored entity; without them they stay zero, and so does the
    // normal made from them.
    if (attr_value_count(&entity, &PLACED_ITEM_EXTRA_REALS_KEY) >= SUMMARY_ROW)
        attr_get_double_rows(&entity, &PLACED_ITEM_EXTRA_REALS_KEY, &SUMMARY_ROW, &ONE_ROW, axes);
    profile_record_from_entity(p, source, ints, summary, axes);
    if (load_callback != nullptr) load_callback(entity, user_data, p);
    for (std::int32_t row = 1; row <= links; ++row) {
        entity_tag link = 0;
        attr_get_ref(&entity, &PLACED_ITEM_LINK_KEY, &row, &link);
        // An empty link, or one without a row of integers, is passed over and the remaining pieces
        // still load.
        if (link == 0 || attr_value_count(&link, &PLACED_ITEM_INTS_KEY) < 1) continue;
        entity_tag curve = 0;
        std::int32_t link_ints[PLACED_ITEM_INTS] = {};
        double reals[PLACED_ITEM_REALS] = {};
        item_row_ints_refs_get(&link, &SUMMARY_ROW, link_ints, &curve, &status);
        if (status != 0) continue;
        attr_get_double_rows(&link, &PLACED_ITEM_REALS_KEY, &SUMMARY_ROW, &ONE_ROW, reals);
        // The end points are taken as stored, not evaluated from the curve as profile_load_class14
        // does.
        node_list_node* node = profile_piece_append_full(p, curve, reals, reals + 2, reals + 4);
        if (node == nullptr) break;
        if (piece_callback != nullptr) piece_callback(link, user_data, p, node);
    }
    status_clear();
    return 1;
}

// Writes the profile over an entity that already holds one. The summary is replaced, and each
// piece either overwrites a stored link or gets a new one, depending on its PROFILE_PIECE_NEW_KEY
// property.
std::int32_t profile_store(entity_tag entity, profile* p) {
    if (entity == 0 || p == nullptr) return storage_refused("store of no profile", __LINE__);
    entity_tag source = 0;
    std::int32_t flags[2], ints[PLACED_ITEM_INTS], status = 0;
    double summary[PROFILE_SUMMARY_REALS], axes[6];
    profile_summary_get(p, &source, flags, summary, axes);
    row_ints(flags, ints);
    item_row_put(&entity, &SUMMARY_ROW, &ALL_FIELDS, &source, ints, summary, &status);
    summary_axes_put(entity, axes);
    // New pieces get new links at the end; the others overwrite the stored links in their order.
    std::int32_t stored_row = 0;
    // Counted before the loop, so that links added for new pieces are not taken for stored ones.
    // With two links and the pieces A, new N, B, A overwrites link 1, N is added at the end and B
    // overwrites link 2.
    const std::int32_t links = attr_value_count(&entity, &PLACED_ITEM_LINK_KEY);
    for (node_list_node* node = p->first; node != nullptr; node = node->next) {
        entity_tag curve = 0;
        std::int32_t two[2];
        double reals[PIECE_SUMMARY_REALS];
        piece_summary_get(piece_of(node), &curve, two, reals);
        row_ints(two, ints);
        if (keyed_list_find(node->properties, PROFILE_PIECE_NEW_KEY) != nullptr) {
            entity_tag link = 0;
            item_piece_add(&entity, &curve, ints, reals, &link);
            continue;
        }
        // Advances just for pieces that are not new, which keeps them in step with the stored
        // links.
        if (++stored_row > links) continue;
        entity_tag link = 0;
        attr_get_ref(&entity, &PLACED_ITEM_LINK_KEY, &stored_row, &link);
        if (link != 0) item_row1_put(&link, &ALL_FIELDS, &curve, ints, reals, &status);
    }
    status_clear();
    return 1;
}

// Creates the entity and gives each piece a new link, whether or not it carries
// PROFILE_PIECE_NEW_KEY. The store callback runs once the summary is written and before any link
// exists; the piece callback follows each link. Returns 0 with status 1 for a null or empty
// profile.
entity_tag profile_store_new(profile* p, profile_store_fn store_callback,
                             profile_piece_store_fn piece_callback, void* user_data) {
    if (p == nullptr || p->first == nullptr) {
        storage_refused("store of an empty profile", __LINE__);
        return 0;
    }
    entity_tag entity = 0;
    // Created after the check above, so a refused store leaves no entity behind.
    item_create_class_118(&MOTION_ELEMENT_STORED_PROFILE, &entity);
    entity_tag source = 0;
    std::int32_t flags[2], ints[PLACED_ITEM_INTS];
    double summary[PROFILE_SUMMARY_REALS], axes[6];
    profile_summary_get(p, &source, flags, summary, axes);
    row_ints(flags, ints);
    item_row_add(&entity, &source, ints, summary);
    summary_axes_put(entity, axes);
    if (store_callback != nullptr) store_callback(p, user_data, entity);
    for (node_list_node* node = p->first; node != nullptr; node = node->next) {
        entity_tag curve = 0, link = 0;
        std::int32_t two[2];
        double reals[PIECE_SUMMARY_REALS];
        piece_summary_get(piece_of(node), &curve, two, reals);
        row_ints(two, ints);
        item_piece_add(&entity, &curve, ints, reals, &link);
        if (piece_callback != nullptr) piece_callback(p, node, user_data, link);
    }
    status_clear();
    return entity;
}

// Loads the stored profile into a short-lived pool, refreshes it there and writes it back to the
// same entity. Entities of another class are ignored without setting a status.
void profile_entity_refresh(entity_tag entity) {
    if (entity == 0 || entity_class_code(&entity) != CLASS_MOTION_ELEMENT.value) return;
    // Holds the working profile and is deleted on each return below, so the profile needs no
    // clean-up of its own.
    const RefreshPool pool;
    if (pool.pool == nullptr) return;
    profile* p = profile_create(pool.pool, 0, 1, nullptr);
    if (p == nullptr) return;
    // Leaving here keeps a failed load from overwriting the entity with an empty profile.
    if (profile_load(entity, p, nullptr, nullptr, nullptr) == 0) return;
    profile_refresh(p);
    profile_store(entity, p);
}

// Moves a stored profile without loading it: the plane is rebuilt from the axes and the distance,
// transformed, and reduced to that form again. The links are not changed here; that is left to the
// row callback, which gets each one that is not 0.
std::int32_t item_link_transform(entity_tag entity, const double transform[13], double factor,
                                 item_link_entity_fn entity_callback, item_link_row_fn row_callback,
                                 void* user_data) {
    double summary[PLACED_ITEM_REALS] = {}, axes[6] = {};
    attr_get_double_rows(&entity, &PLACED_ITEM_REALS_KEY, &SUMMARY_ROW, &ONE_ROW, summary);
    if (attr_value_count(&entity, &PLACED_ITEM_EXTRA_REALS_KEY) >= SUMMARY_ROW)
        attr_get_double_rows(&entity, &PLACED_ITEM_EXTRA_REALS_KEY, &SUMMARY_ROW, &ONE_ROW, axes);
    const double* a = axes;
    const double* b = axes + 3;
    // The third row is the normal, the cross product of the two stored axes, because a full frame
    // is needed for turning.
    const double frame[9] = {a[0], a[1], a[2], b[0], b[1], b[2],
                             a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
    double origin[3];
    stored_plane_origin(frame + 6, summary[2], origin);
    double turned[9], moved[3];
    item_frame_scaled(frame, transform, turned);
    matrix_apply_point(origin, transform, moved);
    const double zero[3] = {0.0, 0.0, 0.0};
    std::int32_t sign = 1;
    // The distance is measured anew from the moved origin and the turned normal, so the factor is
    // applied below to the two unit values and not to this one.
    plane_point_distance(moved, turned + 6, zero, &sign, &summary[2]);
    summary[0] *= factor;
    summary[1] *= factor;
    const std::int32_t doubles_only = 8;
    std::int32_t status = 0;
    // With this selection the reference and the integers are passed as null; the source and the
    // flags are not part of the change.
    item_row_put(&entity, &SUMMARY_ROW, &doubles_only, nullptr, nullptr, summary, &status);
    // Stores the first six of the nine values, the two axes; the normal in the last three is
    // derived again when needed.
    summary_axes_put(entity, turned);
    // Runs after the entity's own rows are written and before the first link, so the callback sees
    // the moved summary.
    if (entity_callback != nullptr) entity_callback(entity, factor, user_data);
    const std::int32_t links = attr_value_count(&entity, &PLACED_ITEM_LINK_KEY);
    for (std::int32_t row = 1; row <= links; ++row) {
        entity_tag link = 0;
        attr_get_ref(&entity, &PLACED_ITEM_LINK_KEY, &row, &link);
        if (link != 0 && row_callback != nullptr) row_callback(link, factor, user_data);
    }
    status_clear();
    return 1;
}

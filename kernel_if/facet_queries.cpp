// Faces and vertices of a faceted representation read one at a time as the caller sees the
// entity: through an occurrence, points come back moved by its placement and normals turned by
// its rotation. Callers walk all faces of one entity in a row, so the entity's facet set and
// placement are kept for the entity asked last (the settings record's query cache); any change
// of the faces made through the facet routines, and the deletion of a facet-set entity, clear it.
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"

namespace {
struct QueryState {
    facet_view view{};      // what the settings record's cache names, resolved
    entity_tag entity = 0;  // the entity view was made for
};
constinit QueryState query_state;

constexpr std::int32_t ROTATION_ELEMENTS[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
}  // namespace

const facet_view& facet_view_of(entity_tag entity) {
    const facet_settings_keys& k = facet_settings_fields();
    persistent_object* settings = facet_settings_object();
    if (entity != 0 && query_state.entity == entity &&
        static_cast<entity_tag>(attr_int_get(settings, k.current_entity)) == entity)
        return query_state.view;
    facet_view view{};
    const bool occurrence = is_proxy_handle(entity) != 0;
    persistent_object* object = facet_target_object(entity);
    view.set = facet_set_of(entity);
    view.store = facet_store_of_set(view.set);
    if (view.store == nullptr)
        report_error(__FILE__, __LINE__, "the facet set of entity %u has no vertex store", entity);
    view.placed = occurrence;
    for (int i = 0; i < 16; ++i) view.placement[i] = i % 5 == 0 ? 1.0 : 0.0;
    if (occurrence) {
        placement_matrix placement{};
        placement_matrix_of(entity, &placement);
        for (int i = 0; i < 16; ++i) view.placement[i] = placement.element[i];
    }
    for (int i = 0; i < 9; ++i) view.rotation[i] = view.placement[ROTATION_ELEMENTS[i]];
    attr_int_set(settings, k.current_entity, static_cast<std::int32_t>(entity));
    attr_int_set(settings, k.current_is_occurrence, occurrence ? 1 : 0);
    attr_object_set(settings, k.current_object, object);
    attr_object_set(settings, k.current_facet_set, view.set);
    attr_doubles_set(settings, k.current_placement, 0, 16, view.placement);
    attr_doubles_set(settings, k.current_rotation, 0, 9, view.rotation);
    query_state.view = view;
    query_state.entity = entity;
    return query_state.view;
}

// A point placed by the view's placement: each row over the last row's w. A w of 0 (a placement
// that sends the point to infinity) leaves the point unscaled rather than dividing by 0.
void facet_point_place(const facet_view& view, const double in[3], double out[3]) {
    if (!view.placed) {
        for (int k = 0; k < 3; ++k) out[k] = in[k];
        return;
    }
    const double* m = view.placement;
    const double w = m[12] * in[0] + m[13] * in[1] + m[14] * in[2] + m[15];
    const double d = w == 0.0 ? 1.0 : w;  // exact: only a zero divisor is refused
    for (int r = 0; r < 3; ++r)
        out[r] =
            (m[4 * r] * in[0] + m[4 * r + 1] * in[1] + m[4 * r + 2] * in[2] + m[4 * r + 3]) / d;
}

void facet_normal_turn(const facet_view& view, const double in[3], double out[3]) {
    if (!view.placed) {
        for (int k = 0; k < 3; ++k) out[k] = in[k];
        return;
    }
    const double* r = view.rotation;
    for (int i = 0; i < 3; ++i)
        out[i] = r[3 * i] * in[0] + r[3 * i + 1] * in[1] + r[3 * i + 2] * in[2];
}

std::int32_t facet_face_size(entity_tag entity, std::int32_t face) {
    return facet_face_extent(facet_view_of(entity).set, face).count;
}

namespace {
// The vectors of a face's uses (positions placed, or normals turned), three doubles each.
std::int32_t face_vectors(entity_tag entity, std::int32_t face, facet_array which, double* out) {
    const facet_view& view = facet_view_of(entity);
    const facet_extent e = facet_face_extent(view.set, face);
    const attr_key key = which == FACET_POSITIONS ? facet_set_fields().use_positions
                                                  : facet_set_fields().use_normals;
    for (std::int32_t i = 0; i < e.count; ++i) {
        const std::uint32_t word = facet_word(view.set, key, e.start + i);
        double stored[3];
        facet_vector_get(view.store, which, static_cast<std::int32_t>(word & FACET_INDEX_MASK),
                         stored);
        if (which == FACET_POSITIONS)
            facet_point_place(view, stored, out + 3 * i);
        else
            facet_normal_turn(view, stored, out + 3 * i);
    }
    return e.count;
}
}  // namespace

std::int32_t facet_face_points(entity_tag entity, std::int32_t face, double* points_out) {
    return face_vectors(entity, face, FACET_POSITIONS, points_out);
}

std::int32_t facet_face_position_indices(entity_tag entity, std::int32_t face, std::int32_t* out) {
    const facet_view& view = facet_view_of(entity);
    const facet_extent e = facet_face_extent(view.set, face);
    for (std::int32_t i = 0; i < e.count; ++i)
        out[i] = static_cast<std::int32_t>(
            facet_word(view.set, facet_set_fields().use_positions, e.start + i) & FACET_INDEX_MASK);
    return e.count;
}

std::int32_t facet_face_normal_words(entity_tag entity, std::int32_t face, std::int32_t* out) {
    const facet_view& view = facet_view_of(entity);
    const facet_extent e = facet_face_extent(view.set, face);
    for (std::int32_t i = 0; i < e.count; ++i)
        out[i] = facet_int(view.set, facet_set_fields().use_normals, e.start + i);
    return e.count;
}

std::int32_t facet_face_normals(entity_tag entity, std::int32_t face, double* normals_out) {
    return face_vectors(entity, face, FACET_NORMALS, normals_out);
}

void facet_position_get(entity_tag entity, std::int32_t position, double point_out[3]) {
    const facet_view& view = facet_view_of(entity);
    double stored[3];
    facet_vector_get(view.store, FACET_POSITIONS, position, stored);
    facet_point_place(view, stored, point_out);
}

void facet_normal_get(entity_tag entity, std::int32_t normal, double normal_out[3]) {
    const facet_view& view = facet_view_of(entity);
    double stored[3];
    facet_vector_get(view.store, FACET_NORMALS, normal, stored);
    facet_normal_turn(view, stored, normal_out);
}

bool facet_use_marked(entity_tag entity, std::int32_t face, std::int32_t use) {
    const facet_view& view = facet_view_of(entity);
    const std::int32_t at = facet_face_extent(view.set, face).start + use;
    return (facet_word(view.set, facet_set_fields().use_positions, at) & FACET_MARK_BIT) != 0;
}

void facet_use_mark(entity_tag facet_set_entity, std::int32_t face, std::int32_t use) {
    persistent_object* set = facet_set_of(facet_set_entity);
    const attr_key key = facet_set_fields().use_positions;
    const std::int32_t at = facet_face_extent(set, face).start + use;
    facet_word_set(set, key, at, facet_word(set, key, at) | FACET_MARK_BIT);
}

std::int32_t facet_use_offset(entity_tag entity, std::int32_t face, std::int32_t use) {
    return facet_face_extent(facet_view_of(entity).set, face).start + use;
}
std::int32_t facet_use_offset_b(entity_tag entity, std::int32_t face, std::int32_t use) {
    return facet_use_offset(entity, face, use);
}

std::int32_t facet_next_face(entity_tag entity, std::int32_t face) {
    const facet_view& view = facet_view_of(entity);
    const std::int32_t faces = attr_int_get(view.set, facet_set_fields().face_count);
    for (std::int32_t f = face + 1; f < faces; ++f)
        if (facet_face_extent(view.set, f).count > 0) return f;
    return -1;
}

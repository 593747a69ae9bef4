// Part references: their direction from their links, the refresh of direction and frame, the end
// points of a link's entity, and the transforms of a node's part-reference frame and of the
// entities of its single references (part_references.h).
#include "model/features/part_references.h"

#include <cmath>
#include <cstring>

#include "app/nodes.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "entitydb/entity_tag.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/node_values.h"
#include "model/features/part_tolerances.h"
#include "model/features/placements.h"
#include "model/features/reference_handlers.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/rebuild.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "objdb/node_modes.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/features/part_reference_services.h"
#include "services/features/reference_services.h"
#include "services/shared/entity_transforms.h"

namespace {

// Axis a starts at double 3 * a, so the axes fill doubles 0 to 8 and the origin 9 to 11.
constexpr std::int32_t PART_FRAME_DOUBLES = 12;
constexpr std::int32_t PART_FRAME_ORIGIN = 9;  // the origin follows the three axes
constexpr std::int32_t PART_PREFIX_CHARACTERS = 7;

double part_length_of(const double* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Callers read the reference's words right after this check with no test of their own, so they
// rely on report_error unwinding instead of returning.
void part_reference_class_check(const persistent_object* reference) {
    if (reference == nullptr || reference->class_id != relation_target_class(RELATION_TARGET_C))
        report_error(__FILE__, __LINE__, "object %u is no part reference",
                     reference == nullptr ? 0u : object_id(reference));
}

// The vector kept in the reference's words 1 to 6.
void part_stored_vector_get(const persistent_object* reference, double* out) {
    // A double takes two words, so the components start at words 1, 3 and 5.
    for (std::int32_t k = 0; k < 3; ++k)
        out[k] = object_double(reference, PART_REFERENCE_VECTOR + 2 * k);
}

// Doubles first to first+2 of the matrix of the placement object in word 10 (its first axis,
// or with first 3 its second); zeros without one.
void part_placement_doubles(const persistent_object* reference, std::int32_t first, double* out) {
    const persistent_object* placement = object_ref(reference, PART_REFERENCE_FRAME);
    double matrix[16] = {};
    if (placement != nullptr) placement_matrix_read(placement, matrix);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = matrix[first + k];
}

// The direction is kept in an attribute of its own, apart from the vector in words 1 to 6 that
// part_stored_vector_get reads.
void part_direction_store(persistent_object* reference, const double* direction) {
    attr_doubles_set(reference, reference_point_attribute(), 0, 3, direction);
}

// The reference's link: word 8, or word 9 when word 8 is empty.
persistent_object* part_reference_link(const persistent_object* reference) {
    persistent_object* link = object_ref(reference, PART_REFERENCE_LINK_A);
    return link != nullptr ? link : object_ref(reference, PART_REFERENCE_LINK_B);
}

bool part_is_link_object(const persistent_object* object) {
    return object != nullptr && class_is_a(object->class_id, link_object_class()) != 0;
}

// Whether the stored text begins with the seven characters of the prefix.
bool part_type_begins_with(const persistent_object* node, fixed_text prefix) {
    const char* type = node == nullptr ? nullptr : node_type_name_get(node);
    // The length test comes before the compare, so a text shorter than seven characters is refused
    // and memcmp never reads past its end. Characters after the seventh are not looked at.
    return type != nullptr &&
           strnlen(type, PART_PREFIX_CHARACTERS) ==
               static_cast<std::size_t>(PART_PREFIX_CHARACTERS) &&
           std::memcmp(type, prefix.text, PART_PREFIX_CHARACTERS) == 0;
}

// The direction from a one-ended link's evaluation.
void part_one_ended_direction(persistent_object* link, double* direction, std::int32_t* status) {
    kernel_tag entity = 0;
    double point[3] = {};
    double first_size = 0.0;
    double second_size = 0.0;
    std::int32_t kind = 0;
    // Only the direction and the status go back to the caller; the other answers land in locals
    // that the call needs as targets. The link's address is that of this function's own copy, so
    // the caller's pointer cannot change.
    point_node_eval(&link, &entity, point, direction, &first_size, &second_size, &kind, status);
}

// The normalised end-to-end direction of a two-ended link's entity.
void part_two_ended_direction(persistent_object* link, std::uint8_t from_links, double* direction,
                              std::int32_t* status) {
    double start[3] = {};
    double end[3] = {};
    link_entity_end_points(link, from_links, start, end, status);
    // The end points may be unset after a failure, so the direction is left as the caller had it.
    if (*status != 0) return;
    for (std::int32_t k = 0; k < 3; ++k) direction[k] = end[k] - start[k];
    // A line from (1, 4, 0) to (1, 1, 0) gives (0, -3, 0) with length 3, hence (0, -1, 0). A
    // vector no longer than PART_UNIT_MIN is passed on undivided, which keeps a zero length out of
    // the division.
    const double length = part_length_of(direction);
    if (length > PART_UNIT_MIN)
        for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
}

// The kernel coordinates of a vertex's point.
void part_vertex_point(kernel_tag vertex, double* out) {
    // Two kernel steps: the vertex names its point, and the point gives the coordinates. No unit
    // factor is applied.
    std::int32_t point = 0;
    (void)kernel_wrapper_138(vertex, &point);
    (void)kernel_wrapper_195(point, nullptr, out);
}

// The single reference of a relation record, or null for a record of another kind.
persistent_object* part_single_reference_of(const persistent_object* record) {
    if (record == nullptr) return nullptr;
    persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
    // An empty reference word is treated like a reference of another class, so a caller has just
    // one null to test for.
    if (reference == nullptr ||
        class_is_a(reference->class_id, relation_target_class(RELATION_TARGET_F)) == 0)
        return nullptr;
    return reference;
}

void part_entity_moved_attach(std::uint32_t entity) {
    const std::int32_t empty_pair[2] = {0, 0};
    entity_node_attach_pair(&entity, empty_pair);
}

}  // namespace

// With a link, the direction comes from the link's evaluation or its end points; without one, from
// the frame's first axis or not at all. A nonzero status returns before the store, so the previous
// direction survives a failure.
void part_reference_direction_set(persistent_object*, persistent_object* reference,
                                  std::int32_t keep, std::int32_t* status) {
    *status = 0;
    part_reference_class_check(reference);
    const std::uint8_t from_links = part_reference_flag(reference, PART_FLAG_FROM_LINKS);
    persistent_object* link = part_reference_link(reference);
    double direction[3] = {};
    if (link == nullptr) {
        double stored[3];
        part_stored_vector_get(reference, stored);
        // Keeping means writing nothing: the stored vector is only measured, not copied to the
        // attribute. With a stored (0, 0, 2) and keep set, a direction of (9, 9, 9) stays (9, 9,
        // 9).
        if (part_length_of(stored) >= PART_DIRECTION_MIN && keep != 0) return;
        part_placement_doubles(reference, 0, direction);
        part_direction_store(reference, direction);
        return;
    }
    if (!part_is_link_object(link)) {
        *status = GENERIC_ERROR_CODE;  // a word that names no link gives no direction
        return;
    }
    if (!link_is_two_ended(link))
        part_one_ended_direction(link, direction, status);
    else
        part_two_ended_direction(link, from_links, direction, status);
    if (*status != 0) return;
    // Reversing comes before the fallback below, so an axis taken from the frame is stored
    // unreversed even when the reversed byte is set.
    if (part_reference_flag(reference, PART_FLAG_REVERSED) != 0)
        for (double& value : direction) value = -value;
    // Equal end points, as for a point entity, give (0, 0, 0); the frame's first axis then stands
    // in for it.
    if (part_length_of(direction) < PART_DIRECTION_MIN)
        part_placement_doubles(reference, 0, direction);
    part_direction_store(reference, direction);
}

// The direction is stored before the frame is worked out. A failure in the frame query or the fit
// therefore leaves the old frame in place, while the direction may already be new.
void part_reference_update(persistent_object* node, persistent_object* reference,
                           std::int32_t value, std::int32_t* status) {
    *status = 0;
    part_reference_class_check(reference);
    const std::uint8_t from_links = part_reference_flag(reference, PART_FLAG_FROM_LINKS);
    double stored[3];
    part_stored_vector_get(reference, stored);
    if (part_length_of(stored) < PART_DIRECTION_MIN) {
        // A reference with a second link falls back to the placement's second axis, at doubles 3
        // to 5, otherwise to the first. The link evaluation below may overwrite this value; it
        // remains when the refresh is off, there is no link, or the link's chain is marked.
        const bool second = object_ref(reference, PART_REFERENCE_LINK_B) != nullptr;
        double fallback[3];
        part_placement_doubles(reference, second ? 3 : 0, fallback);
        part_direction_store(reference, fallback);
    }
    persistent_object* link = part_reference_link(reference);
    std::int32_t mode = 0;
    object_kind_code7(&node, &mode);
    // A node of type MATED with the feature mode off is not refreshed: its links and placing link
    // are not asked. Turning the feature mode on refreshes it like a PART node.
    const bool refresh = mode == 0 || feature_mode_test() != 0;
    // A marked chain skips only the direction. The frame is still refreshed, and the mark is held
    // back to the end because a nonzero status here would stop the work early.
    bool done_by_mark = false;
    if (link != nullptr && refresh) {
        if (!part_is_link_object(link)) {
            *status = GENERIC_ERROR_CODE;
            return;
        }
        double direction[3] = {};
        if (!link_is_two_ended(link)) {
            if (link_end_chain_marked(link) != 0)
                done_by_mark = true;
            else
                part_one_ended_direction(link, direction, status);
        } else if (pair_link_chain_marked(link) != 0) {
            done_by_mark = true;
        } else {
            part_two_ended_direction(link, from_links, direction, status);
        }
        if (*status != 0) return;
        if (!done_by_mark) {
            if (part_reference_flag(reference, PART_FLAG_REVERSED) != 0)
                for (double& v : direction) v = -v;
            part_direction_store(reference, direction);
        }
    }
    // Taken before the new frame is stored, since both the unrefreshed path and the change report
    // need the frame as it was.
    double old_frame[PART_FRAME_DOUBLES];
    part_reference_frame_get(reference, old_frame);
    double frame[PART_FRAME_DOUBLES];
    if (!refresh) {
        std::memcpy(frame, old_frame, sizeof frame);
    } else {
        reference_frame_query(object_ref(reference, PART_REFERENCE_PLACING_LINK), frame, status);
        if (*status != 0) return;
        double from_kernel = 1.0;
        double to_kernel = 1.0;
        (void)unit_factors_get(&from_kernel, &to_kernel);
        // Only the origin is a length; the axes are directions and must not be scaled. With a
        // factor of 0.5 a kernel origin of (10, 0, 4) becomes (5, 0, 2). A frame copied from the
        // reference skips this, being in stored lengths already.
        for (std::int32_t k = PART_FRAME_ORIGIN; k < PART_FRAME_DOUBLES; ++k)
            frame[k] *= from_kernel;
    }
    part_stored_vector_get(reference, stored);
    // The fit works on the frame in place, for a copied frame too: without links and with a stored
    // vector of (0, 0, 2), axes (0, 2, 0) and (-3, 0, 0) come back as (0, 1, 0) and (-1, 0, 0).
    part_reference_frame_fit(object_ref(reference, PART_REFERENCE_LINK_A),
                             object_ref(reference, PART_REFERENCE_LINK_B), stored, frame, status);
    if (*status != 0) return;
    part_reference_frame_set(reference, frame);
    // Reported after the store, so the reference already holds the new frame; a failure here does
    // not undo it.
    if (value != 0) {
        double moved[3] = {};
        part_reference_frame_changed(old_frame, moved, frame, frame + PART_FRAME_ORIGIN, value,
                                     status);
    }
    // An earlier error wins over the mark. PART_LINK_CHAIN_MARKED thus tells the caller that the
    // frame was stored but the direction was not taken from the link.
    if (*status == 0 && done_by_mark) *status = PART_LINK_CHAIN_MARKED;
}

// The points come from the curve entity of the first end node when its type is a curve link,
// otherwise from the end vertices of the kernel entity the link resolves to. Both ways then share
// the ordering step. The points may be unset when the status is nonzero.
void link_entity_end_points(persistent_object* link, std::uint8_t from_links, double* start,
                            double* end, std::int32_t* status) {
    *status = 0;
    persistent_object* end_node = object_ref(link, LINK_END_NODE);
    if (node_type_is(end_node, type_name_curve_link) ||
        part_type_begins_with(end_node, type_prefix_curve_link)) {
        const entity_tag curve = object_word(end_node, MODEL_NODE_ENTITY);
        *status = curve_end_points_get(&curve, start, end);
        if (*status != 0) return;
    } else {
        std::int32_t identity = 0;
        link_first_end_identity_get_live(link, &identity);
        kernel_tag entity = 0;
        object_relation_resolve(link, identity, &entity);
        if (entity == 0) {
            message_format_emit("part reference: link %u names no entity\n",
                                object_to_handle(link));
            *status = PART_LINK_NO_ENTITY;
            return;
        }
        // Both tags start at 0, so a query that sets neither ends in PART_LINK_NO_VERTICES. A face
        // is such a case: its query succeeds without giving a vertex.
        kernel_tag first = 0;
        kernel_tag second = 0;
        std::int32_t error = kernel_entity_end_vertices(entity, &first, &second);
        if (error != 0) (void)check_kernel_status(&error);
        if (first == 0 && second == 0) {
            *status = PART_LINK_NO_VERTICES;
            return;
        }
        // Past this test both tags are nonzero, which the two point queries below rely on.
        if (first == 0 || second == 0)
            report_error(__FILE__, __LINE__, "entity %d has one end vertex", entity);
        part_vertex_point(first, start);
        part_vertex_point(second, end);
    }
    std::uint8_t keep = 1;
    // An end node of the unordered type goes to the end-points test even when the from-links byte
    // is set.
    if (from_links != 0 && !node_type_is(end_node, type_name_unordered) &&
        !part_type_begins_with(end_node, type_prefix_unordered)) {
        const double along[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
        keep = direction_order_check(along, link);
    } else {
        keep = end_points_order_check(start, end, end_node, object_word(link, LINK_TWO_SLOT_A),
                                      /*word=*/0);
    }
    // A zero answer means the points are the wrong way round. With the byte set, a line from (1,
    // 4, 0) to (1, 1, 0) runs along (0, -3, 0), is refused, and leaves with start (1, 1, 0) and
    // end (1, 4, 0).
    if (keep != 0) return;
    for (std::int32_t k = 0; k < 3; ++k) std::swap(start[k], end[k]);
}

void part_reference_frame_transform(persistent_object* node, const double* matrix) {
    persistent_object* record = nullptr;
    node_part_relation_get(node, &record);
    if (record == nullptr) return;
    object_assert_class(record, relation_record_class());
    persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
    double frame[PART_FRAME_DOUBLES];
    part_reference_frame_get(reference, frame);
    // Axes are turned as vectors, so the matrix's move does not reach them; the origin is
    // transformed as a point. For a quarter turn about z with a move of (10, 20, 30), axis (1, 0,
    // 0) becomes (0, 1, 0) and origin (2, 0, 0) becomes (10, 22, 30).
    for (std::int32_t axis = 0; axis < 3; ++axis)
        matrix_apply_vector(frame + 3 * axis, matrix, frame + 3 * axis);
    double origin[3];
    (void)point_transform_projective(frame + PART_FRAME_ORIGIN, matrix, origin);
    for (std::int32_t k = 0; k < 3; ++k) frame[PART_FRAME_ORIGIN + k] = origin[k];
    part_reference_frame_set(reference, frame);
    double direction[3];
    attr_doubles_get(reference, reference_point_attribute(), 0, 3, direction);
    matrix_apply_vector(direction, matrix, direction);
    part_direction_store(reference, direction);
}

// Walks the node's relation records and handles those that hold a single reference. A zero
// flagged_only moves all their nonzero entities; otherwise only flagged ones move and are stamped
// with the current model's number.
void node_reference_entities_transform(persistent_object* node, const double* matrix,
                                       std::int32_t flagged_only) {
    std::int32_t model_number = 0;
    model_current_number(session_current_model_get(), &model_number);
    persistent_object* head = object_ref(node, MODEL_NODE_RELATIONS);
    const std::int32_t count =
        head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t r = 0; r < count; ++r) {
        persistent_object* single = part_single_reference_of(object_list_at(head, r));
        if (single == nullptr) continue;
        const persistent_object* entities = object_ref(single, SINGLE_REFERENCE_ENTITIES);
        const persistent_object* flags = object_ref(single, SINGLE_REFERENCE_FLAGS);
        const std::int32_t entity_count = value_block_count(entities);
        const std::int32_t flag_count = value_block_count(flags);
        for (std::int32_t k = 0; k < entity_count; ++k) {
            const std::uint32_t entity = value_block_elements(entities)[k];
            // The flag block may be shorter than the entity block; entities beyond its end count
            // as unflagged. Only the low byte is tested, so a flag word of 0x100 is unflagged too.
            const bool flagged = k < flag_count && (value_block_elements(flags)[k] & 0xFFu) != 0;
            if (entity == 0 || (flagged_only != 0 && !flagged)) continue;
            entity_transform_by_matrix(entity, matrix);
            // A move of all entities leaves the stamps alone, even on flagged ones.
            if (flagged && flagged_only != 0) entity_model_stamp(entity, model_number);
            part_entity_moved_attach(entity);
        }
        // The reference's own entity is not transformed here; it gets just the attach call,
        // whatever flagged_only says.
        const std::uint32_t own = object_word(single, SINGLE_REFERENCE_ENTITY);
        if (own != 0) part_entity_moved_attach(own);
    }
}

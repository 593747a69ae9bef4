// The values of datum entities moved with a rigid motion, with their copies in the nodes'
// definitions and the session's lists of the nodes moved.
#include "access/access.h"
#include "app/app.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "services/shared/entity_values.h"
#include "services/shared/rigid_motion.h"

namespace {

constexpr std::int32_t FRAME_DIRECTIONS = 3;
// The first word of the definition is not a coordinate, so double k starts at word 1 + 2k: the
// doubles begin at words 1, 3, 5 and so on, and twelve of them end at word 24.
constexpr std::int32_t DEFINITION_COPY_FIRST_WORD = 1;  // after the definition's first word
constexpr std::int32_t WORDS_PER_DOUBLE = 2;

// The direction turned by the motion, made unit length unless it is of zero length.
void direction_turn(const double* motion, double* direction) {
    // Turned in place, without the shift that a point also gets.
    vector_rotate(motion, direction, direction);
    std::int32_t ok = 0;
    double unit[3];
    vec3_unit(direction, &ok, unit);
    // A vector without length has no unit form, so the turned value stays as it is and a zero
    // direction remains zero.
    if (ok == 0) return;
    for (std::int32_t k = 0; k < 3; ++k) direction[k] = unit[k];
}

// Copies the doubles into the node's definition after its first word (a node without definition
// keeps nothing).
void definition_copy(persistent_object* node, const double* values, std::int32_t count) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    object_barrier(definition);
    for (std::int32_t k = 0; k < count; ++k)
        object_double_set(definition, DEFINITION_COPY_FIRST_WORD + WORDS_PER_DOUBLE * k, values[k]);
}

// The word chooses which of the session's lists grows. It holds the list's head, and a zero there
// stands for an empty list.
void session_list_append(persistent_object* node, std::int32_t word) {
    persistent_object* session = session_record_get();
    object_barrier(session);
    object_list_append(node, &object_words(session)[word]);
}

// The entity's six doubles are a point followed by a direction, and the pair gives three
// directions of three doubles each. Both are read, moved and written back before the node's
// definition and the session's list are touched.
void frame_values_move(persistent_object* node, std::uint32_t entity, const double* motion) {
    double point_direction[6];
    value_to_double(entity, point_direction);
    point_transform_rigid(motion, point_direction, point_direction);
    direction_turn(motion, point_direction + 3);
    value_from_double(entity, point_direction);
    double directions[3 * FRAME_DIRECTIONS];
    value_pair_eval(entity, directions);
    for (std::int32_t k = 0; k < FRAME_DIRECTIONS; ++k) direction_turn(motion, directions + 3 * k);
    value_pair_store(entity, directions);
    if (node_type_contains(node, type_text_k)) {
        // Twelve doubles: the moved point, then the three directions. The direction that goes with
        // the point is stored in the entity but not copied here.
        double copy[3 + 3 * FRAME_DIRECTIONS];
        for (std::int32_t k = 0; k < 3; ++k) copy[k] = point_direction[k];
        for (std::int32_t k = 0; k < 3 * FRAME_DIRECTIONS; ++k) copy[3 + k] = directions[k];
        definition_copy(node, copy, 3 + 3 * FRAME_DIRECTIONS);
    }
    session_list_append(node, SESSION_MOVED_FRAME_VALUES);
}

// The axis is read as a point and a direction but stored as two points. The second is the first
// plus the unit direction, so the old distance between the points is not kept; with a zero
// direction both points coincide.
void axis_move(persistent_object* node, std::uint32_t entity, const double* motion) {
    double axis[6];
    const entity_tag tag = entity;
    class196_axis_get(&tag, axis);
    point_transform_rigid(motion, axis, axis);
    direction_turn(motion, axis + 3);
    double points[6];
    for (std::int32_t k = 0; k < 3; ++k) {
        points[k] = axis[k];
        points[3 + k] = axis[k] + axis[3 + k];
    }
    value_axis_store(entity, points);
    if (node_type_contains(node, type_text_m)) definition_copy(node, points, 6);
    session_list_append(node, SESSION_MOVED_AXES);
}

}  // namespace

// The two type tests are independent: a node may have its frame values moved, its axis moved, both
// or neither.
void node_frame_value_transform(persistent_object* node, std::uint32_t entity,
                                const double* motion) {
    if (node == nullptr) return;
    if (node_type_contains(node, type_text_j)) frame_values_move(node, entity, motion);
    if (node_type_contains(node, type_text_l)) axis_move(node, entity, motion);
}

void entity_frame_value_transform(const std::uint32_t* entity, const double* motion) {
    // An entity that belongs to no node yields null here, and then nothing is moved.
    node_frame_value_transform(node_from_entity(*entity), *entity, motion);
}

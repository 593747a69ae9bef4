// Part placement transforms, the group a new part node joins and the conversion of nodes
// (part_transforms.h). The frame F that moves a node's stored geometry is a stored-order matrix
// in model lengths: R its rotation (rows 0 to 2, columns 0 to 2), t its translation.
#include "model/features/part_transforms.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/node_values.h"
#include "model/features/part_references.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_order.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_transforms.h"
#include "objdb/class_ops.h"
#include "objdb/command_marks.h"
#include "objdb/model_records.h"
#include "objdb/node_accessors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "objdb/startup.h"
#include "entitydb/worksets.h"
#include "services/features/engine_transforms.h"
#include "services/features/part_reference_services.h"
#include "services/features/work_records.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/curve_features.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "services/shared/curve_work.h"
#include "services/shared/entity_transforms.h"
#include "services/shared/entity_values.h"

namespace {

// A matrix element of row r and column c is at index 4*r + c, so the translation is at 3, 7 and 11
// and the diagonal at 0, 5, 10 and 15. Code below uses these indices directly.
constexpr std::int32_t TRANSFORM_DOUBLES = 16;
// Definition words are half a double wide: double k of a run starts at first_word + 2*k. The nine
// axis doubles from word 7 therefore start at words 7, 9 and so on to 23, and end in word 24.
constexpr std::int32_t TRANSFORM_WORDS_PER_DOUBLE = 2;
// The definition of a scaled node keeps its length as a double from word 1.
constexpr std::int32_t SCALED_LENGTH_WORD = 1;
// A defined frame's definition keeps its point (words 1 to 6) and its three axes (words 7 to 24);
// a defined axis's definition its two points (words 1 to 12).
constexpr std::int32_t DEFINED_POINT_WORD = 1;
constexpr std::int32_t DEFINED_AXES_WORD = 7;
// A framed node's definition keeps two points of value objects (words 10 to 12 and 21 to 23) and
// a direction of value objects (words 24 to 26).
constexpr std::int32_t FRAMED_POINT_A_WORD = 10;
constexpr std::int32_t FRAMED_POINT_B_WORD = 21;
constexpr std::int32_t FRAMED_DIRECTION_WORD = 24;
// The rule of the link-item check: the items are read whatever their reference lists hold.
constexpr std::int32_t TRANSFORM_LINK_ITEM_RULE = 3;
// The code of a node's reference entities (those of its own that no owner holds).
constexpr std::int32_t REFERENCE_ENTITIES_CODE = 8;
// The side code of a scaled node whose definition keeps a length.
constexpr std::int32_t SCALED_SIDE_CODE = 4;
// The words a converted definition has (the common words of every definition).
constexpr std::int32_t CONVERTED_DEFINITION_WORDS = 12;

// Both members are filled on first use and kept from then on, so the class lookup and the text
// registration are not repeated.
struct PartTransformsState {
    class_id converted = CLASS_NONE;  // the converted definition class, made on first use
    bool texts_registered = false;    // the refusal's text is known to the catalogue
};
constinit PartTransformsState part_transforms_state;

// out = a·b, both of the stored order.
void transform_product(const double* a, const double* b, double* out) {
    // The product is built in a local array and copied at the end, so out may be the same array as
    // a or b. part_transform_apply depends on this when it multiplies composed onto itself.
    double result[TRANSFORM_DOUBLES];
    for (std::int32_t r = 0; r < 4; ++r)
        for (std::int32_t c = 0; c < 4; ++c) {
            // Row r of a times column c of b. With the translation in the last column, a·b moves a
            // point by b first and by a second, which fixes the order of the factors in the
            // callers.
            double sum = 0.0;
            for (std::int32_t k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            result[4 * r + c] = sum;
        }
    std::memcpy(out, result, sizeof result);
}

// One absolute tolerance serves both the rotation elements and the translation, which is in model
// lengths.
bool transform_near_identity(const double* m) {
    for (std::int32_t k = 0; k < TRANSFORM_DOUBLES; ++k) {
        // k % 5 is 0 at 0, 5, 10 and 15, the diagonal.
        const double wanted = k % 5 == 0 ? 1.0 : 0.0;
        // The comparison is negated so that a NaN element, for which every comparison is false,
        // makes the matrix count as different from the identity.
        if (!(std::fabs(m[k] - wanted) < PART_TRANSFORM_TOLERANCE)) return false;
    }
    return true;
}

// Points take the translation with them, directions go through transform_direction_turn and do
// not. Mixing the two up shows only when the frame has a translation.
void transform_point_move(const double* frame, const double* point, double* out) {
    matrix_point_apply(frame, point, out);
}

// R·d, made unit length when it is longer than the tolerance.
void transform_direction_turn(const double* frame, const double* direction, double* out) {
    // The vector comes first here and the frame second, the reverse of matrix_point_apply. Both
    // parameters are double pointers, so the compiler does not notice a swap.
    matrix_apply_vector(direction, frame, out);
    // Normalising removes a uniform scale in the frame from the direction. A result at or below
    // the tolerance is left as it is, which keeps a zero direction at zero instead of dividing by
    // zero.
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length > PART_TRANSFORM_TOLERANCE)
        for (std::int32_t k = 0; k < 3; ++k) out[k] /= length;
}

double transform_dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A node without a definition is passed over silently, so a caller learns nothing of values that
// were not stored. The caller must also keep first_word + 2*count within the words of the
// definition.
void transform_definition_doubles_set(persistent_object* node, std::int32_t first_word,
                                      const double* values, std::int32_t count) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    object_barrier(definition);
    for (std::int32_t k = 0; k < count; ++k)
        object_double_set(definition, first_word + TRANSFORM_WORDS_PER_DOUBLE * k, values[k]);
}

// The address of the cell inside the session record is handed over, not its value, because the
// append may have to change the cell itself, as it does for a list that is still empty.
void transform_session_list_append(persistent_object* node, std::int32_t word) {
    persistent_object* session = session_record_get();
    object_barrier(session);
    object_list_append(node, &object_words(session)[word]);
}

// The members are copied out before the caller starts work, so a loop over the result is not
// disturbed when a transform changes the list. A missing head gives an empty vector, and entries
// may be null, which callers that dereference them test for.
std::vector<persistent_object*> transform_list_members(std::uint32_t cell) {
    std::vector<persistent_object*> members;
    persistent_object* head = object_at(cell);
    const std::int32_t count =
        head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) members.push_back(object_list_at(head, k));
    return members;
}

// The entity moved once: found in list a, moved unless list b marks it, then marked.
void transform_entity_move_once(std::uint32_t entity, const double* frame, std::int32_t list_a,
                                std::int32_t list_b) {
    (void)entity_transform_once(entity, frame, list_a, list_b);
}

// The own placement record of the node, made (role 0, no reference, the identity) when it has
// none; its creation status.
persistent_object* transform_own_record_ensure(persistent_object* node, std::int32_t* status) {
    *status = 0;
    // An existing record is returned untouched with status 0. The creation below runs for a node
    // without one, so repeated calls give the same record.
    persistent_object* own = object_ref(node, NODE_PLACEMENT_RECORD);
    if (own != nullptr) return own;
    (void)relation_record_create(RELATION_ROLE_OWN, nullptr, nullptr, &own, status);
    // On a failed creation the node has not been changed yet, and null is returned together with
    // the status, so callers must test the status before they read the matrix.
    if (*status != 0) return nullptr;
    object_barrier(node);
    object_ref_set(node, NODE_PLACEMENT_RECORD, own);
    return own;
}

void transform_record_matrix_read(const persistent_object* record, double* out) {
    placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), out);
}
// The cleanup works on the caller's array, so after the call that array holds the cleaned matrix
// and not necessarily the raw product.
void transform_record_matrix_write(persistent_object* record, double* matrix) {
    matrix4_cleanup(matrix);
    placement_matrix_write(object_ref(record, RELATION_RECORD_PLACEMENT), matrix);
}

bool transform_any_contains(const std::vector<persistent_object*>& nodes, fixed_text fragment) {
    for (persistent_object* node : nodes)
        if (node_type_contains(node, fragment)) return true;
    return false;
}

// The group's members and their dependents in one new object list (its cell).
std::uint32_t transform_members_with_dependents(persistent_object* group) {
    // A zero cell is an empty list, and the first append starts it. The caller owns the finished
    // list and has to give it to object_list_delete_all.
    std::uint32_t cell = 0;
    for (persistent_object* member :
         transform_list_members(object_word(group, PLACEMENT_GROUP_MEMBERS)))
        if (member != nullptr) object_list_append(member, &cell);
    std::int32_t ignored = 0;  // the dependents found before a failure are moved all the same
    collect_dependents_into_set(&cell, &ignored);
    return cell;
}

}  // namespace

// ---- Nodes --------------------------------------------------------------------------------------

void part_transform_apply(persistent_object* node, const double* matrix, std::int32_t* status) {
    *status = 0;
    // A matrix this close to the identity ends the call before anything is touched: no rebuild is
    // started and no own record is made.
    if (transform_near_identity(matrix)) return;
    const bool placed = node_type_is(node, type_name_t9);
    // A node of this type may still have no result. It is rebuilt first, because
    // node_kind_transform further down takes the body to move from that word.
    if (node_type_is(node, type_name_rebuilt) && object_word(node, MODEL_NODE_RESULT) == 0) {
        node_needs_rebuild(node, /*mode=*/1, 0, 0, nullptr, status);
        if (*status != 0) return;
    }
    // For an instance whose reference is a type_name_t9 node, and whose reference's definition
    // names an instance source node, the reference is moved too.
    if (node_type_is(node, type_name_instance_a) || node_type_is(node, type_name_instance_b)) {
        persistent_object* source = object_ref(node, MODEL_NODE_REFERENCE);
        persistent_object* source_definition =
            source == nullptr ? nullptr : object_ref(source, NODE_DEFINITION);
        persistent_object* source_node = source_definition == nullptr
                                             ? nullptr
                                             : object_ref(source_definition, DEFINITION_OWN_NODE);
        if (node_type_is(source, type_name_t9) &&
            node_type_is(source_node, type_name_instance_source)) {
            // The reference gets the same matrix, by recursion, before the instance is touched. If
            // that fails, the instance's own record has not been changed.
            part_transform_apply(source, matrix, status);
            if (*status != 0) return;
        }
    }
    persistent_object* own = transform_own_record_ensure(node, status);
    if (*status != 0) return;
    double own_matrix[TRANSFORM_DOUBLES];
    // The own matrix is read now because the record is taken off the node below, and it is the
    // last factor of the new matrix.
    transform_record_matrix_read(own, own_matrix);
    // Stays null when no definition placement was replaced, and so tells the restoring step below
    // whether saved holds anything.
    persistent_object* definition_placement = nullptr;
    double saved[TRANSFORM_DOUBLES];
    if (placed) {
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        definition_placement =
            definition == nullptr ? nullptr : object_ref(definition, DEFINITION_PLACEMENT);
        if (definition_placement != nullptr) {
            // For a type_name_t9 node the definition's placement is set to the identity while the
            // outer placement is read, so that it has no part in it. The old matrix is written
            // back right afterwards; a return added between the two steps would lose it.
            placement_matrix_read(definition_placement, saved);
            double identity[TRANSFORM_DOUBLES];
            matrix4_identity(identity);
            placement_matrix_write(definition_placement, identity);
        }
    }
    // The placement without the own record: the record is taken off the node for a moment.
    object_word_set(node, NODE_PLACEMENT_RECORD, 0);
    // The placement is asked for in stored order and without scale, so it can be multiplied
    // directly with matrix and own_matrix.
    double outer[TRANSFORM_DOUBLES];
    node_placement_matrix_get(node, /*keep_stored_order=*/1, /*scale=*/0, outer);
    // The record goes back on the node at once. Until this line the node does not name it, so
    // nothing between may leave the function.
    object_ref_set(node, NODE_PLACEMENT_RECORD, own);
    if (definition_placement != nullptr) placement_matrix_write(definition_placement, saved);
    // The new own matrix is outer⁻¹ · matrix · outer · own, so outer · new equals matrix · outer ·
    // own: the move acts in the outer space although it is stored inside. With an outer shift of
    // (10,0,0), an identity own matrix and a quarter turn about z, the new own translation is
    // (-10,10,0); outer carries it to (0,10,0), which is (10,0,0) turned.
    double inverse[TRANSFORM_DOUBLES];
    matrix4_inverse_from_frame(inverse, outer);
    double composed[TRANSFORM_DOUBLES];
    transform_product(inverse, matrix, composed);
    transform_product(composed, outer, composed);
    transform_product(composed, own_matrix, composed);
    transform_record_matrix_write(own, composed);
    node_data_entity_attach(node);
    // For these nodes the changed record is the whole move. Their geometry is not transformed and
    // the record stays.
    if (node_type_contains(node, type_text_own_geometry)) return;
    (void)node_kind_transform(1, node, matrix, 0);
    // After the geometry has moved, part nodes and nodes reported with mode two give up the own
    // record composed above. The others return here and keep it.
    std::int32_t mode_two = 0;
    node_is_t4_mode2(&node, &mode_two);
    if (!node_type_is(node, type_name_part) && mode_two == 0) return;
    persistent_object* cell = object_ref(node, NODE_PLACEMENT_RECORD);
    // The node's word is cleared only when the removal succeeded, so a failure does not leave the
    // node without the name of a record that still exists.
    relation_record_remove(&cell, status);
    if (*status == 0) object_word_set(node, NODE_PLACEMENT_RECORD, 0);
}

// The geometry is moved in one of two ways, as a kernel body or as stored values, and then the
// references, the links and the definition's class follow. keep is 0 from part_transform_apply and
// 1 from the group transform. The result is that of the class operation, or 0 without a
// definition.
std::int32_t node_kind_transform(std::int32_t, persistent_object* node, const double* frame,
                                 std::int32_t keep) {
    const bool placed = node_type_is(node, type_name_t9);
    const kernel_tag body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    // Matters only for type_name_t9 nodes: it becomes true when there is a definition and both
    // kernel lists come back as zero. Such a node is moved through its body like an ordinary one.
    bool empty = false;
    if (placed) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        std::int32_t first = 0;
        std::int32_t second = 0;
        std::int32_t status = 0;
        std::uint32_t* array = nullptr;
        // Only whether the two lists are empty is wanted, so the arrays delivered with them are
        // freed at once. The pointer is reset to null between the calls so that the first array
        // cannot be freed twice.
        node_kernel_lists_get(node, 1, &first, &status, &array);
        if (array != nullptr) mem_free(array);
        array = nullptr;
        node_kernel_lists_get(node, 2, &second, &status, &array);
        if (array != nullptr) mem_free(array);
        empty = definition != nullptr && first == 0 && second == 0;
    }
    // A body is moved directly when the node is not a type_name_t9 node, or is one with empty
    // lists. A type_name_t9 node with entries in a list takes the other branch even if it has a
    // body.
    if ((body != 0 && !placed) || (empty && body != 0)) {
        // Both factors start at 1.0, which leaves lengths unchanged if the call below does not set
        // them.
        double from_kernel = 1.0;
        double to_kernel = 1.0;
        (void)unit_factors_get(&from_kernel, &to_kernel);
        double kernel_matrix[TRANSFORM_DOUBLES];
        // The conversion is done on a copy because the steps after this branch still need frame in
        // model lengths.
        std::memcpy(kernel_matrix, frame, sizeof kernel_matrix);
        // Only the translation is a length; the rotation elements have no unit. With a factor of
        // 0.001 a translation of 250 becomes 0.25.
        for (const std::int32_t k : {3, 7, 11}) kernel_matrix[k] *= to_kernel;
        std::int32_t transform = 0;
        (void)kernel_transform_create_checked(kernel_matrix, &transform);
        (void)kernel_entity_transform_checked(body, transform);
        (void)kernel_wrapper_086(transform);
    } else {
        // The two tests are independent, so a node that answers to both goes through both steps.
        if (node_type_contains(node, type_text_values)) node_values_transform(node, frame);
        if (node_type_is(node, type_name_work_handle)) {
            const std::uint32_t entity = object_word(node, MODEL_NODE_ENTITY);
            // The entity's work record is reset before the entity is moved, so the transform does
            // not start from what an earlier use left in it.
            entity_work_record_reset(entity);
            (void)engine_entity_transform(entity, frame);
        }
    }
    // With keep at 0 the reference entities are transformed with flag 1 and the reference frame is
    // left alone. With keep set the flag is 0 and the reference frame is moved as well.
    if (object_word(node, MODEL_NODE_RELATIONS) != 0) {
        node_reference_entities_transform(node, frame, keep == 0 ? 1 : 0);
        if (keep != 0) part_reference_frame_transform(node, frame);
        // The node's work record: it holds no items outside an evaluation, so nothing is
        // released; the call keeps the release where an evaluation leaves items behind.
        frame_record work_record;
        frame_record_release(&work_record, node);
    }
    // The node's child links name their kernel entities by tag: those moved with their body, and
    // the links keep no coordinates of their own to move.
    for (persistent_object* link : transform_list_members(object_word(node, MODEL_NODE_TWO_ENDED)))
        if (link != nullptr && link_is_two_ended(link) && object_ref(link, LINK_END_NODE) == node)
            link_cache_transform(link, frame);
    // A node without a definition has no class to ask.
    if (object_word(node, NODE_DEFINITION) == 0) return 0;
    // The class operation runs last, after the node's geometry, references and links have been
    // moved, and gets the frame in model lengths.
    return class_op_call_02(node, frame);
}

// The values are read from the node's entity, moved and written back to it. Where the node also
// has a defined form, the definition is rewritten to match and the node is put on a session list.
// The type_text_k test counts only inside type_text_j, and type_text_m only inside type_text_l.
void node_values_transform(persistent_object* node, const double* frame) {
    const std::uint32_t entity = object_word(node, MODEL_NODE_ENTITY);
    if (node_type_contains(node, type_text_j)) {
        double point_direction[6];
        value_to_double(entity, point_direction);
        // The old point is kept because the defined point below is worked out from the old
        // position and not from the moved one.
        double before[3];
        std::memcpy(before, point_direction, sizeof before);
        double moved[6];
        transform_point_move(frame, point_direction, moved);
        transform_direction_turn(frame, point_direction + 3, moved + 3);
        value_from_double(entity, moved);
        double axes[9];
        value_pair_eval(entity, axes);
        // Each axis is turned in place, so the turn has to accept the same three doubles as input
        // and output.
        for (std::int32_t a = 0; a < 3; ++a)
            transform_direction_turn(frame, axes + 3 * a, axes + 3 * a);
        value_pair_store(entity, axes);
        if (node_type_contains(node, type_text_k)) {
            // The stored point is the old point carried onto the moved frame's first two axes.
            double offset[3];
            // This projects the old point onto the moved plane. With the old point (1,2,0), a pure
            // shift of (3,0,5) and axes along x and y, moved is (4,2,5) and offset (-3,0,-5); the
            // shares are -3 and 0, and the stored point is (1,2,5).
            for (std::int32_t k = 0; k < 3; ++k) offset[k] = before[k] - moved[k];
            // The dot products are true shares only while the first two axes are unit length and
            // perpendicular. The turn restores the length, but the right angle has to come from
            // the axes and the frame.
            const double along_1 = transform_dot(offset, axes);
            const double along_2 = transform_dot(offset, axes + 3);
            double stored[3];
            for (std::int32_t k = 0; k < 3; ++k)
                stored[k] = moved[k] + along_1 * axes[k] + along_2 * axes[3 + k];
            transform_definition_doubles_set(node, DEFINED_POINT_WORD, stored, 3);
            transform_definition_doubles_set(node, DEFINED_AXES_WORD, axes, 9);
            transform_session_list_append(node, SESSION_MOVED_FRAME_VALUES);
        }
    }
    if (node_type_contains(node, type_text_l)) {
        const entity_tag tag = entity;
        double axis[6];
        double points[6];
        (void)class196_axis_get(&tag, axis);
        (void)class196_points_get(&tag, points);
        // The first three doubles of axis are a point and take the translation; the last three are
        // a direction and are only turned.
        double a_moved[3];
        transform_point_move(frame, axis, a_moved);
        double u[3];
        transform_direction_turn(frame, axis + 3, u);
        // value_axis_store takes two points, not a point and a direction, so the second end is the
        // moved point plus the unit direction.
        double ends[6];
        for (std::int32_t k = 0; k < 3; ++k) {
            ends[k] = a_moved[k];
            ends[3 + k] = a_moved[k] + u[k];
        }
        value_axis_store(entity, ends);
        if (node_type_contains(node, type_text_m)) {
            double w[3];
            for (std::int32_t k = 0; k < 3; ++k)
                w[k] = PART_AXIS_FOOT_SHARE * (points[3 + k] - points[k]) - a_moved[k];
            double unit[3];
            // The direction is taken again from the stored ends. The length test avoids a division
            // by zero when the turned direction was itself zero.
            for (std::int32_t k = 0; k < 3; ++k) unit[k] = ends[3 + k] - ends[k];
            const double length = std::sqrt(transform_dot(unit, unit));
            if (length > PART_TRANSFORM_TOLERANCE)
                for (double& value : unit) value /= length;
            // The first defined point lies on the moved axis at the signed distance along from the
            // moved point, the second one unit direction further. With a_moved (0,0,1), a
            // direction along z and along 4, they are (0,0,5) and (0,0,6).
            const double along = transform_dot(unit, w);
            double defined[6];
            for (std::int32_t k = 0; k < 3; ++k) {
                defined[k] = a_moved[k] + along * unit[k];
                defined[3 + k] = defined[k] + unit[k];
            }
            transform_definition_doubles_set(node, DEFINED_POINT_WORD, defined, 6);
            transform_session_list_append(node, SESSION_MOVED_AXES);
        }
    }
}

void definition_transform_slots(persistent_object*, std::uint32_t* directions[2],
                                std::uint32_t* points[2]) {
    // No definition of this system keeps the selectors of the two sub-kinds that carry slots,
    // so every definition gives none.
    directions[0] = directions[1] = nullptr;
    points[0] = points[1] = nullptr;
}

void node_list_feature_transform(persistent_object* node, const double* frame) {
    // The caller passes every kind of member, so the type is tested here and other nodes return
    // unchanged.
    if (!node_type_is(node, type_name_list2) || node_is_entity_list_feature(node) == 0) return;
    std::uint32_t* directions[2];
    std::uint32_t* points[2];
    definition_transform_slots(node, directions, points);
    double delivered[TRANSFORM_DOUBLES];
    std::memcpy(delivered, frame, sizeof delivered);
    matrix4_transpose(delivered);
    for (std::uint32_t* slot : directions) {
        if (slot == nullptr) continue;
        double turned[3];
        std::int32_t status = 0;
        matrix4_apply_vector(delivered, slot, turned, &status);
        status_fatal_if_set(&status);
        for (std::int32_t k = 0; k < 3; ++k)
            object_double_set(object_at(slot[k]), NUMBERED_VALUE, turned[k]);
    }
    for (std::uint32_t* slot : points) {
        if (slot == nullptr) continue;
        double point[3];
        for (std::int32_t k = 0; k < 3; ++k) point[k] = param_value_get(object_at(slot[k]));
        double moved[3];
        (void)point_transform_projective(point, frame, moved);
        for (std::int32_t k = 0; k < 3; ++k)
            object_double_set(object_at(slot[k]), NUMBERED_VALUE, moved[k]);
    }
}

// Adjusts the length in the definition of a scaled node to the scale held in the frame. Nodes of
// another type or side code return unchanged, so it can be called for each group member.
void node_length_scale(persistent_object* node, const double* frame) {
    if (!node_type_is(node, type_name_scaled)) return;
    // The side code is the low 16 bits of the word; the upper half is masked off before the
    // comparison.
    const auto side = static_cast<std::int16_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
    if (side != SCALED_SIDE_CODE) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    // exact: only a true unit diagonal leaves the rotation out of the scale
    const bool unit_rotation = frame[0] == 1.0 && frame[5] == 1.0 && frame[10] == 1.0;
    if (unit_rotation && frame[15] == 1.0) return;  // exact: the identity scale
    const double length = object_double(definition, SCALED_LENGTH_WORD);
    object_barrier(definition);
    // With a unit diagonal the scale sits in the last element, which divides homogeneous
    // coordinates. A frame[15] of 0.5 therefore doubles the length, from 10 to 20.
    if (unit_rotation) {
        object_double_set(definition, SCALED_LENGTH_WORD, length / frame[15]);
        return;
    }
    // The largest diagonal element is compared by signed value. A diagonal of 2, 2, 2 turns a
    // length of 10 into 20, while a quarter turn about z has 0, 0, 1 and leaves it at 10.
    const double largest = std::max(frame[0], std::max(frame[5], frame[10]));
    // Below this limit the diagonal is not used as a scale, and the length keeps its value.
    if (largest < PART_SCALE_CONSTANT) return;
    object_double_set(definition, SCALED_LENGTH_WORD, length * largest);
}

void node_value_inputs_transform(persistent_object* node, const double* frame) {
    if (!node_type_is(node, type_name_framed)) return;
    // The link-item check: every item the node's links name must resolve (an item that names no
    // object unwinds); the items themselves are not kept.
    std::int32_t found = 0;
    entity_tag reference = 0;
    std::int32_t items = 0;
    feature_link_items_get(node, TRANSFORM_LINK_ITEM_RULE, &found, &reference, &items);
    // The list handle is given back straight away, as in node_entities_transform, since the call
    // above was made for its check alone.
    if (items != 0) (void)kernel_wrapper_088(items);
    std::uint32_t* slots[NODE_VALUE_SLOTS];
    const node_value_descriptor* descriptors[NODE_VALUE_SLOTS];
    std::uint32_t* further = nullptr;
    std::int32_t status = 0;
    node_value_inputs_get(node, slots, descriptors, &further, &status);
    // A node without inputs is no failure here: its definition may still hold points to move, so
    // the status is cleared before the fatal test.
    if (status == NODE_VALUE_NO_INPUTS) status = 0;
    status_fatal_if_set(&status);
    // matrix4_apply_vector is given the transpose, whereas matrix_apply_vector and the point move
    // take the frame in stored order. A call switched from one to the other must change the matrix
    // too, or the direction turns the opposite way.
    double delivered[TRANSFORM_DOUBLES];
    std::memcpy(delivered, frame, sizeof delivered);
    matrix4_transpose(delivered);
    for (std::int32_t s = 0; s < NODE_VALUE_SLOTS; ++s) {
        if (slots[s] == nullptr || descriptors[s] == nullptr) continue;
        // Of the value slots only those of direction form are turned here. The result is not
        // normalised, so a scale in the frame stays in the values.
        if (descriptors[s]->form != node_value_form::direction) continue;
        double turned[3];
        matrix4_apply_vector(delivered, slots[s], turned, &status);
        status_fatal_if_set(&status);
        for (std::int32_t k = 0; k < 3; ++k)
            if (persistent_object* value = object_at(slots[s][k]))
                object_double_set(value, NUMBERED_VALUE, turned[k]);
    }
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    // Moves one triple of value objects named by three consecutive definition words. All three are
    // read before the first is written, so a missing object leaves the triple entirely unchanged
    // and the result does not mix old and new coordinates.
    const auto move_values = [&](std::int32_t first_word, bool point) {
        persistent_object* values[3];
        double raw[3];
        for (std::int32_t k = 0; k < 3; ++k) {
            values[k] = object_ref(definition, first_word + k);
            if (values[k] == nullptr) return;
            raw[k] = object_double(values[k], NUMBERED_VALUE);
        }
        double moved[3];
        if (point)
            transform_point_move(frame, raw, moved);
        else
            matrix_apply_vector(raw, frame, moved);
        for (std::int32_t k = 0; k < 3; ++k) object_double_set(values[k], NUMBERED_VALUE, moved[k]);
    };
    // The two points take the translation; the direction is only turned, and is not made unit
    // length.
    move_values(FRAMED_POINT_A_WORD, true);
    move_values(FRAMED_POINT_B_WORD, true);
    move_values(FRAMED_DIRECTION_WORD, false);
}

// Moves the node's reference entities that belong to no node. list_a and list_b are handed on to
// the once-only move, so callers must use the same pair for the whole operation.
void node_entities_transform(persistent_object* node, const double* frame, std::int32_t list_a,
                             std::int32_t list_b) {
    std::int32_t list = 0;
    node_entities_by_kind(REFERENCE_ENTITIES_CODE, node, &list);
    if (list == 0) return;
    std::int32_t count = 0;
    (void)kernel_list_length_checked(list, &count);
    // List positions count from 1 to count inclusive, not from 0.
    for (std::int32_t position = 1; position <= count; ++position) {
        std::int32_t entity = 0;
        (void)kernel_list_ints_get_checked(list, position, 1, &entity);
        // An entity that leads back to a node is left to the transform of that node; moving it
        // here as well would move it twice.
        if (entity == 0 || node_from_entity(static_cast<std::uint32_t>(entity)) != nullptr)
            continue;
        transform_entity_move_once(static_cast<std::uint32_t>(entity), frame, list_a, list_b);
    }
    (void)kernel_wrapper_088(list);
}

// ---- Groups -------------------------------------------------------------------------------------

void item_group_get(persistent_object* item, persistent_object** out) {
    *out = nullptr;
    if (item == nullptr) return;
    // The link is stored only on the group, which names its item, so the group is found by going
    // through the groups that refer to the item.
    persistent_object** referrers = nullptr;
    const std::int32_t count =
        attr_referrers_get(item, &referrers, static_cast<std::int32_t>(placement_group_class()), 0);
    // A group may refer to the item through another of its fields, so the item field itself is
    // compared. The first match ends the search.
    for (std::int32_t k = 0; k < count && *out == nullptr; ++k)
        if (object_ref(referrers[k], PLACEMENT_GROUP_ITEM) == item) *out = referrers[k];
    if (referrers != nullptr) mem_free(referrers);
}

// The previous group's item word is cleared before the new one is set, so that two groups do not
// name the same item. A null group just detaches the item, and setting the group it already has
// changes nothing.
void item_group_set(persistent_object* item, persistent_object* group) {
    persistent_object* held = nullptr;
    item_group_get(item, &held);
    if (held == group) return;
    if (held != nullptr) object_word_set(held, PLACEMENT_GROUP_ITEM, 0);
    if (group != nullptr) object_ref_set(group, PLACEMENT_GROUP_ITEM, item);
}

// Mode 1 starts a fresh group for the current model. Mode 2 puts a new group under the existing
// one. Other modes reuse the existing group unless it already carries a transform record, in which
// case a new one goes under it. A current model without a group gets its first one in either of
// the latter cases.
persistent_object* part_node_new_or_find(std::int32_t mode, persistent_object* node,
                                         std::int32_t* status) {
    *status = 0;
    persistent_object* current = nullptr;
    model_current_get(session_current_model_get(), &current);
    persistent_object* group = nullptr;
    if (mode == 1) {
        group = placement_group_create();
        item_group_set(current, group);
    } else {
        persistent_object* old = nullptr;
        item_group_get(current, &old);
        if (old == nullptr) {
            // An object without a group gets its first one.
            group = placement_group_create();
            item_group_set(current, group);
        } else if (mode == 2 || object_word(old, PLACEMENT_GROUP_RECORD) != 0) {
            // The first argument of placement_group_add_child is the child and the second the
            // parent, so the new group goes below the old one, and the item then names the new
            // group.
            group = placement_group_create();
            placement_group_add_child(group, old);
            item_group_set(current, group);
        } else {
            group = old;
        }
    }
    if (mode == 2) {
        // In mode 2 the node is added to the group it already names and not to the new one, which
        // is still what the caller gets back. A node without a group is added to none.
        persistent_object* own = object_ref(node, NODE_PLACEMENT_GROUP);
        if (own != nullptr) placement_group_add_node(node, own);
        return group;
    }
    placement_group_add_node(node, group);
    if (node_type_is(node, type_name_grouped)) {
        persistent_object* item = nullptr;
        // For a grouped node the result word holds the number of an item, not a kernel body as in
        // node_kind_transform.
        model_find_numbered_item(static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT)),
                                 &item);
        persistent_object* item_group = nullptr;
        item_group_get(item, &item_group);
        // The item's group becomes a child of the node's group, so moving the latter reaches it
        // through the children. The second test keeps a group from becoming its own child.
        if (item_group != nullptr && item_group != group)
            placement_group_add_child(item_group, group);
    }
    return group;
}

// Reads a kernel transform into a frame in model lengths, the reverse of the conversion in
// node_kind_transform. On an error it returns before the conversion, and the frame is not a usable
// result.
std::int32_t coords_scale_unit(std::int32_t transform, double* frame) {
    std::int32_t error = 0;
    kernel_entry_196(&transform, frame, &error);
    if (error != 0) return error;
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Only the translation is converted: with a factor of 1000, 0.25 becomes 250.
    for (const std::int32_t k : {3, 7, 11}) frame[k] *= from_kernel;
    // The last row is set to 0, 0, 0, 1, so a scale held in the last element does not reach the
    // users of this frame.
    frame[12] = 0.0;
    frame[13] = 0.0;
    frame[14] = 0.0;
    frame[15] = 1.0;
    return 0;
}

void placement_group_record_update(persistent_object* group, std::int32_t flag,
                                   std::int32_t transform) {
    double frame[TRANSFORM_DOUBLES];
    std::int32_t error = coords_scale_unit(transform, frame);
    if (error != 0) (void)check_kernel_status(&error);
    persistent_object* record = object_ref(group, PLACEMENT_GROUP_RECORD);
    if (record == nullptr) {
        std::int32_t status = 0;
        // The role is fixed when the record is made: flag 0 gives the restricted role, another
        // value the own role. Later updates change only the matrix, and part_group_transform_apply
        // compares this role with its flag.
        const std::int32_t role = flag == 0 ? RELATION_ROLE_RESTRICTED : RELATION_ROLE_OWN;
        (void)relation_record_create(role, nullptr, frame, &record, &status);
        if (status != 0) command_report_status(&status);
        if (record != nullptr) object_ref_set(group, PLACEMENT_GROUP_RECORD, record);
        return;
    }
    double held[TRANSFORM_DOUBLES];
    transform_record_matrix_read(record, held);
    double composed[TRANSFORM_DOUBLES];
    // The new frame stands on the left because it acts after the moves already recorded. A
    // recorded shift of (5,0,0) followed by a quarter turn about z gives a translation of (0,5,0).
    transform_product(frame, held, composed);
    transform_record_matrix_write(record, composed);
}

// Puts a new group between the given group and its parent, records the transform on it and makes
// it the item's group. The old group keeps its own record with its own role.
void part_group_insert_parent(std::int32_t number, std::int32_t flag, persistent_object* group,
                              std::int32_t transform) {
    persistent_object* parent = placement_group_create();
    persistent_object* above = object_ref(group, PLACEMENT_GROUP_PARENT);
    if (above != nullptr) {
        // The new group takes the place of the old one among its parent's children.
        std::uint32_t cell = object_word(above, PLACEMENT_GROUP_CHILDREN);
        object_list_find_remove(nullptr, group, &cell);
        // The removal works on a copy of the cell, so the parent's word is written back when the
        // removal changed it, for instance because the list became empty.
        if (object_word(above, PLACEMENT_GROUP_CHILDREN) != cell)
            object_word_set(above, PLACEMENT_GROUP_CHILDREN, cell);
        placement_group_add_child(parent, above);
    }
    placement_group_add_child(group, parent);
    // The new group has no record yet, so this call takes the creating path, and flag decides the
    // role.
    placement_group_record_update(parent, flag, transform);
    persistent_object* item = nullptr;
    model_find_numbered_item(number, &item);
    // The item's link moves from the old group to the new one, so the next transform of the item
    // starts at the new group and reaches the old one as its child.
    item_group_set(item, parent);
}

// Shows the refusal of a group transform on the status output, its text registered first.
void part_group_refusal_show() {
    // The table is static so that it outlives the call, since it is registered once and may be
    // read again whenever the message is shown.
    static constexpr message_table refusal_texts[] = {
        {PART_GROUP_REFUSED,
         "The group is not moved: a member depends on a node that keeps its place."},
        {0, nullptr}};
    if (!part_transforms_state.texts_registered) {
        (void)message_range_register(PART_GROUP_REFUSED, 1, message_table_lookup, refusal_texts);
        part_transforms_state.texts_registered = true;
    }
    message_show(nullptr, PART_GROUP_REFUSED);
}

// Runs before anything is moved and returns 1 when the group may move. On 0 the refusal has
// already been shown, so the caller only has to stop.
std::int32_t part_group_transform_check(std::int32_t, persistent_object* group) {
    for (persistent_object* member :
         transform_list_members(object_word(group, PLACEMENT_GROUP_MEMBERS))) {
        if (member == nullptr) continue;
        // The first pass looks at the nodes that each member itself refers to; one refused type
        // among them is enough.
        if (transform_any_contains(node_referenced_nodes(member), type_text_refused)) {
            part_group_refusal_show();
            return 0;
        }
    }
    std::uint32_t cell = transform_members_with_dependents(group);
    bool refused = false;
    for (persistent_object* node : transform_list_members(cell)) {
        // The second pass covers the dependents as well, and applies a different text to the
        // sources of dependent nodes.
        if (node == nullptr || !node_type_contains(node, type_text_dependent)) continue;
        if (transform_any_contains(node_referenced_nodes(node), type_text_refused_source)) {
            refused = true;
            break;
        }
    }
    // The list is deleted for both outcomes, which is why the loop above leaves with a break and
    // not with a return.
    object_list_delete_all(&cell);
    if (!refused) return 1;
    part_group_refusal_show();
    return 0;
}

// Moves the members, then the dependents, then the child groups with the same transform. Each
// member goes through the steps for its kind, and its geometry is then moved, compensated or
// passed on to its instances.
void part_group_members_transform(std::int32_t a, persistent_object* group, std::int32_t transform,
                                  std::int32_t list_a, std::int32_t list_b) {
    double frame[TRANSFORM_DOUBLES];
    std::int32_t error = coords_scale_unit(transform, frame);
    if (error != 0) (void)check_kernel_status(&error);
    for (persistent_object* member :
         transform_list_members(object_word(group, PLACEMENT_GROUP_MEMBERS))) {
        if (member == nullptr) continue;
        const bool solid = node_is_solid_feature(member) != 0;
        const bool framed = node_type_is(member, type_name_framed);
        const bool nested = object_word(member, MODEL_NODE_PARENTS) != 0;
        // A member that is both solid and framed is handled as a solid, so its value inputs are
        // not moved here.
        if (solid) {
            solid_feature_transform(member, 1, frame, list_a, list_b);
        } else if (framed) {
            node_value_inputs_transform(member, frame);
            work_handle_transform(member, frame, list_a, list_b);
            const std::uint32_t handle = object_word(member, MODEL_NODE_ENTITY);
            std::int32_t count = 0;
            // When the work handle has parameters, the entity given by the first one is moved too,
            // through the once-only move, so that an entity already marked is not moved again.
            param_count_get(handle, &count);
            if (count != 0) {
                std::int32_t first = 0;
                param_values_get(handle, 1, &first);
                transform_entity_move_once(static_cast<std::uint32_t>(first), frame, list_a,
                                           list_b);
            }
        }
        if (node_is_entity_list_feature(member) != 0 || solid)
            node_entities_transform(member, frame, list_a, list_b);
        // This step and the next test the node's type themselves, so they are called for each
        // member without a condition.
        node_list_feature_transform(member, frame);
        node_length_scale(member, frame);
        if (node_type_is(member, type_name_t9)) {
            std::int32_t first = 0;
            std::int32_t status = 0;
            std::uint32_t* array = nullptr;
            node_kernel_lists_get(member, 1, &first, &status, &array);
            if (array != nullptr) mem_free(array);
            if (first != 0) node_data_entity_attach(member);
        }
        // An ordinary member, with neither its own geometry nor a parent node, is finished here by
        // moving its geometry. What follows concerns the remaining ones.
        if (!node_type_contains(member, type_text_own_geometry) && !nested) {
            (void)node_kind_transform(a, member, frame, 1);
            continue;
        }
        // For a nested framed or solid member the own record becomes held · frame⁻¹, which cancels
        // the move its geometry has just received: held · frame⁻¹ · frame · p is held · p. With a
        // shift of 5 along x and an identity record, a point at 1 is stored at 6 and the record
        // brings it back to 1.
        if (nested && (framed || solid)) {
            std::int32_t status = 0;
            persistent_object* own = transform_own_record_ensure(member, &status);
            status_fatal_if_set(&status);
            double held[TRANSFORM_DOUBLES];
            transform_record_matrix_read(own, held);
            double inverse[TRANSFORM_DOUBLES];
            matrix4_inverse_from_frame(inverse, frame);
            double composed[TRANSFORM_DOUBLES];
            transform_product(held, inverse, composed);
            transform_record_matrix_write(own, composed);
            continue;
        }
        if (node_type_contains(member, type_text_owner)) {
            const std::vector<persistent_object*> owned =
                transform_list_members(object_word(member, MODEL_NODE_INSTANCES));
            // The instances are moved from the last to the first, on a copy of the list taken
            // beforehand.
            for (auto it = owned.rbegin(); it != owned.rend(); ++it)
                if (*it != nullptr) (void)node_kind_transform(a, *it, frame, 1);
        }
    }
    // The set is gathered once the member loop is done; of its nodes, those whose type passes the
    // test below are moved.
    std::uint32_t cell = transform_members_with_dependents(group);
    for (persistent_object* node : transform_list_members(cell))
        if (node != nullptr && node_type_contains_either(node) != 0)
            (void)node_kind_transform(a, node, frame, 1);
    object_list_delete_all(&cell);
    // A child gets the kernel transform and derives its own frame from it. The two lists are
    // passed down as well, so an entity met in several groups is still moved once.
    for (persistent_object* child :
         transform_list_members(object_word(group, PLACEMENT_GROUP_CHILDREN)))
        if (child != nullptr) part_group_members_transform(a, child, transform, list_a, list_b);
}

// Checks first, then evaluates the transform, moves the members and records the move last. A
// refusal leaves *status at 0 and shows in *result, so a caller has to look at both.
void part_group_transform_apply(const std::int32_t* number, persistent_object* source,
                                const std::int32_t* flag, std::int32_t list_a, std::int32_t list_b,
                                std::int32_t* result, std::int32_t* status) {
    *status = 0;
    persistent_object* item = nullptr;
    model_find_numbered_item(*number, &item);
    persistent_object* group = nullptr;
    item_group_get(item, &group);
    if (group == nullptr) {
        *result = 0;
        *status = GENERIC_ERROR_CODE;  // the item has no group to move
        return;
    }
    *result = part_group_transform_check(*flag, group);
    if (*result == 0) return;
    const persistent_object* record = object_ref(group, PLACEMENT_GROUP_RECORD);
    bool parent = false;
    if (record != nullptr) {
        const auto role = static_cast<std::int32_t>(object_word(record, RELATION_RECORD_ROLE));
        // A record has one role, and that role stands for the flag it was made with. If the flag
        // now differs, the move goes on a new parent group. After a move with flag 0, one with
        // flag 1 inserts a parent of the own role, and a further one with flag 1 is composed into
        // that parent's record.
        parent = (role == RELATION_ROLE_OWN && *flag == 0) ||
                 (role == RELATION_ROLE_RESTRICTED && *flag != 0);
    }
    std::int32_t transform = 0;
    std::int32_t kernel_status = 0;
    record_transform_eval(source, &transform, &kernel_status);
    // The transform is evaluated before the first member is moved, so a kernel error here leaves
    // the group and its record as they were.
    if (kernel_status != 0) {
        (void)check_kernel_status(&kernel_status);
        return;
    }
    // The members are moved from the group found above, before a parent may be put over it.
    part_group_members_transform(*flag, group, transform, list_a, list_b);
    if (parent)
        part_group_insert_parent(*number, *flag, group, transform);
    else
        placement_group_record_update(group, *flag, transform);
    (void)kernel_wrapper_086(transform);
}

// ---- Conversion ---------------------------------------------------------------------------------

class_id converted_definition_class() {
    PartTransformsState& state = part_transforms_state;
    if (state.converted != CLASS_NONE) return state.converted;
    // The class is looked up by name before it is defined, so one that already exists is reused
    // and not defined a second time.
    state.converted = class_by_name("converted_definition");
    if (state.converted == CLASS_NONE)
        state.converted = class_define("converted_definition", definition_root_class(),
                                       CONVERTED_DEFINITION_WORDS);
    return state.converted;
}

// Turns the node that the given one resolves to into the converted kind, with its kernel result
// kept and its definition replaced. A missing or unconvertible target returns with status 0, so
// success does not prove that a conversion took place.
void node_convert_kind(persistent_object* node, std::int32_t* status) {
    *status = 0;
    persistent_object* target = nullptr;
    node_resolve_reference(node, &target);
    if (target == nullptr || class_prop_get(PROPERTY_CONVERTIBLE, target) == 0) return;
    node_kind200_fixup(target);
    // A target without a result gets its class operation run first. If that fails, the node has
    // not been detached and still has its definition.
    if (object_word(target, MODEL_NODE_RESULT) == 0) {
        std::int32_t value = 0;
        *status = class_op_call_09(target, &value);
        if (*status != 0) return;
    }
    // The definition is fetched before the detach, because the pointer is still needed afterwards
    // to delete the object.
    persistent_object* definition = object_ref(target, NODE_DEFINITION);
    node_detach(target, status);
    if (*status != 0) return;
    const std::uint32_t handle = object_word(target, MODEL_NODE_ENTITY);
    if (handle != 0) {
        // The handle the node gives up joins the current working set, as entities released by
        // a node do.
        const entity_tag released = handle;
        set_member_add_wrap(&released);
        // For a compound group the node goes over to a copy of its body, while the old body is
        // registered with the session and the entity word is cleared. Other handles join the
        // working set but stay named in the node.
        if (entity_type(handle) == CLASS_COMPOUND.value &&
            entity_subtype(handle) == COMPOUND_GROUP_DECLARED) {
            const kernel_tag old_body =
                static_cast<kernel_tag>(object_word(target, MODEL_NODE_RESULT));
            kernel_tag copy = 0;
            (void)kernel_entity_copy_checked(old_body, &copy);
            object_word_set(target, MODEL_NODE_RESULT, static_cast<std::uint32_t>(copy));
            session_entity_register(old_body);
            object_word_set(target, MODEL_NODE_ENTITY, 0);
        }
    }
    node_type_name_set(target, type_name_converted.text);
    object_delete_if_set_void(definition);
    // The word is cleared straight after the deletion, so the node does not name a deleted
    // definition while the new one is being created.
    object_word_set(target, NODE_DEFINITION, 0);
    object_ref_set(target, NODE_DEFINITION, object_create_current(converted_definition_class()));
    if (object_word(target, NODE_PLACEMENT_RECORD) != 0) {
        persistent_object* cell = object_ref(target, NODE_PLACEMENT_RECORD);
        relation_record_remove(&cell, status);
        // As in part_transform_apply, the word is cleared only after a successful removal. A
        // failure here is reported although the type and the definition have already been changed.
        if (*status == 0) object_word_set(target, NODE_PLACEMENT_RECORD, 0);
    }
}

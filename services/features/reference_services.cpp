// Placements, frames and link lists that the relation records' handlers ask of the feature
// services. Matrices are sixteen doubles of the stored order (element 4r+c is row r, column c;
// the translation in elements 3, 7 and 11).
#include "services/features/reference_services.h"

#include <cmath>

#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/features/node_results.h"
#include "services/kernel/kernel.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

// Axis a starts at element 3a of a frame and the origin at element 9, unlike the matrix, where
// each axis is a column.
constexpr std::int32_t SERVICE_FRAME_DOUBLES = 12;
constexpr std::int32_t SERVICE_MATRIX_DOUBLES = 16;
// Below this length a direction names no axis (kernel lengths are of the order of 1e-6).
constexpr double AXIS_LENGTH_MIN = 1e-12;

struct ReferenceServicesState {
    std::int32_t pending_parts = 0;  // kernel integer list of part handles; 0 when none
};
// Constant initialisation means the state is ready before any dynamic initialiser runs.
constinit ReferenceServicesState reference_services_state;

// Writes the placement whose columns are the axes and whose translation is the origin.
void placement_of_axes(Vec x, Vec y, Vec z, Vec origin, double* matrix) {
    const Vec columns[4] = {x, y, z, origin};
    for (std::int32_t column = 0; column < 4; ++column) {
        // Each pass fills one column: an origin of (5, 6, 7) lands in elements 3, 7 and 11, and
        // element 15 becomes 1.
        matrix[column] = columns[column].x;
        matrix[4 + column] = columns[column].y;
        matrix[8 + column] = columns[column].z;
        matrix[12 + column] = column == 3 ? 1.0 : 0.0;
    }
}

// Two unit axes square to the unit z axis, turned by the angle about it.
void axes_about(Vec z, double angle, Vec* x, Vec* y) {
    // The helper must not run nearly along z, or taking out its z part would leave almost nothing
    // to normalise. With |z.x| below 0.9 at least about 0.43 of its length remains; otherwise
    // |z.y| is at most about 0.44 and the y axis serves.
    const Vec helper = std::fabs(z.x) < 0.9 ? Vec{1.0, 0.0, 0.0} : Vec{0.0, 1.0, 0.0};
    // This removes the part along z only if z has unit length, which callers must ensure. For z =
    // (0, 0, 1) and an angle of a quarter turn, x0 is (1, 0, 0), y0 is (0, 1, 0), and the results
    // are x = (0, 1, 0) and y = (-1, 0, 0).
    Vec x0 = helper - vec3_math::dot(helper, z) * z;
    x0 = (1.0 / vec3_math::length(x0)) * x0;
    const Vec y0 = vec3_math::cross(z, x0);
    *x = std::cos(angle) * x0 + std::sin(angle) * y0;
    *y = vec3_math::cross(z, *x);
}

// The cell is not touched when no link qualifies, so the caller must give it a starting value.
void links_carrying_relations(persistent_object* model, std::int32_t word, std::uint32_t* cell) {
    persistent_object* head = object_ref(model, word);
    const std::int32_t count =
        head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* link = object_list_at(head, k);
        if (link != nullptr && object_word(link, LINK_RELATIONS) != 0)
            object_list_append(link, cell);
    }
}

}  // namespace

void reference_place_point_scalar(const double* point, double scalar, double* matrix,
                                  std::int32_t* status) {
    *status = 0;
    const Vec z{0.0, 0.0, 1.0};
    Vec x;
    Vec y;
    axes_about(z, scalar, &x, &y);
    placement_of_axes(x, y, z, vec3_math::vec_of(point), matrix);
}

void reference_place_triples_scalar(const double* first, const double* second, double scalar,
                                    double* matrix, std::int32_t* status) {
    *status = 0;
    const Vec axis = vec3_math::vec_of(second);
    const double length = vec3_math::length(axis);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(length > AXIS_LENGTH_MIN)) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    const Vec z = (1.0 / length) * axis;
    Vec x;
    Vec y;
    axes_about(z, scalar, &x, &y);
    placement_of_axes(x, y, z, vec3_math::vec_of(first), matrix);
}

void reference_frame_query(persistent_object* object, double* frame, std::int32_t* status) {
    *status = 0;
    // The null test has to come first, since the class is read from the object itself.
    if (object == nullptr || class_is_a(object->class_id, link_object_class()) == 0) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    const std::int32_t tag =
        link_is_two_ended(object) ? node_reference2_get(object) : node_reference_get(object);
    if (tag == 0) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    double box[6] = {};
    kernel_entry_094(&tag, box, status);
    // The frame is written only after the box query succeeds, so a failure leaves it as it was.
    if (*status != 0) return;
    // Elements 0, 4 and 8 are the diagonal of the three axes, which makes them the unit axes.
    for (std::int32_t k = 0; k < 9; ++k) frame[k] = k % 4 == 0 ? 1.0 : 0.0;
    // The box holds one corner and then the opposite one: (0, 0, 0) and (4, 2, 6) give the origin
    // (2, 1, 3).
    for (std::int32_t k = 0; k < 3; ++k) frame[9 + k] = 0.5 * (box[k] + box[3 + k]);
}

void part_reference_frame_fit(persistent_object*, persistent_object*, const double*, double* frame,
                              std::int32_t* status) {
    *status = 0;
    const Vec first = vec3_math::vec_of(frame);
    const double first_length = vec3_math::length(first);
    if (!(first_length > AXIS_LENGTH_MIN)) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    const Vec x = (1.0 / first_length) * first;
    const Vec second = vec3_math::vec_of(frame + 3);
    // Taking out the part along x leaves the square remainder: first (2, 0, 0) and second (3, 4,
    // 0) give x = (1, 0, 0), a remainder of (0, 4, 0), y = (0, 1, 0) and z = (0, 0, 1).
    const Vec square = second - vec3_math::dot(second, x) * x;
    const double square_length = vec3_math::length(square);
    // A second axis that is zero or parallel to the first leaves no remainder to normalise.
    if (!(square_length > AXIS_LENGTH_MIN)) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    const Vec y = (1.0 / square_length) * square;
    // The third axis passed in is never read, only replaced; the origin in elements 9 to 11 is
    // kept.
    const Vec z = vec3_math::cross(x, y);
    const Vec axes[3] = {x, y, z};
    for (std::int32_t a = 0; a < 3; ++a) {
        frame[3 * a] = axes[a].x;
        frame[3 * a + 1] = axes[a].y;
        frame[3 * a + 2] = axes[a].z;
    }
}

void part_reference_frame_set(persistent_object* reference, const double* frame) {
    persistent_object* placement = object_ref(reference, PART_REFERENCE_FRAME);
    if (placement == nullptr) return;
    double matrix[SERVICE_MATRIX_DOUBLES] = {};
    // The matrix serves here as plain storage: the doubles go in frame order, so the origin sits
    // in elements 9 to 11 and not in 3, 7 and 11 as placement_of_axes puts it. Set and get must
    // keep the same order.
    for (std::int32_t k = 0; k < SERVICE_FRAME_DOUBLES; ++k) matrix[k] = frame[k];
    matrix[15] = 1.0;
    placement_matrix_write(placement, matrix);
}

void part_reference_frame_get(const persistent_object* reference, double* frame) {
    const persistent_object* placement = object_ref(reference, PART_REFERENCE_FRAME);
    double matrix[SERVICE_MATRIX_DOUBLES] = {};
    // Without a placement the zeros remain, and part_reference_frame_fit would refuse such a frame
    // for its first axis of no length.
    if (placement != nullptr) placement_matrix_read(placement, matrix);
    for (std::int32_t k = 0; k < SERVICE_FRAME_DOUBLES; ++k) frame[k] = matrix[k];
}

std::int32_t pending_part_list() {
    return reference_services_state.pending_parts;
}
// Only the handle is replaced; the list held before is not deleted here.
void pending_part_list_set(std::int32_t list) {
    reference_services_state.pending_parts = list;
}

void node_relation_links(persistent_object*, std::uint32_t* two_ended_cell,
                         std::uint32_t* one_ended_cell, std::int32_t* status) {
    *status = 0;
    persistent_object* model = session_current_model_get();
    // Having no current model counts as success, with both cells left as they came in.
    if (model == nullptr) return;
    links_carrying_relations(model, MODEL_RECORD_TWO_ENDED, two_ended_cell);
    links_carrying_relations(model, MODEL_RECORD_ONE_ENDED, one_ended_cell);
}

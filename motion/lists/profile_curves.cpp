// The curve operations of profile pieces: kernel edges of free-form curves are evaluated through a
// temporary model curve that is released again; every other curve is evaluated itself.
#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "motion/lists/profiles.h"
#include "runtime/helpers.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/profile_curves.h"

namespace {

// Sets status 1 and returns the 0 that means failure, so a caller can refuse in one return
// statement.
std::int32_t curve_refused() {
    status_set(1, "curve of a profile piece", __LINE__, __FILE__);
    return 0;
}

std::int32_t curve_done() {
    status_clear();
    return 1;
}

}  // namespace

// A result of 0 means that there is no temporary curve and the entity is to be evaluated itself.
// Any other result belongs to the caller, who must pass it to curve_temporary_release.
entity_tag curve_temporary_get(entity_tag entity) {
    if (entity == 0 || entity_class_code(&entity) != CLASS_COMPOUND.value ||
        entity_subtype_code(&entity) != COMPOUND_KIND_MEMBER)
        return 0;
    const std::int32_t kind = get_entity_kind_code(entity);
    if (kind == KERNEL_LINE || kind == KERNEL_CIRCLE) return 0;
    entity_tag curve = 0;
    std::int32_t status = 0;
    kernel_edge_curve_make(&entity, &curve, &status);
    check_kernel_status(&status);
    return curve;
}

void curve_temporary_get_a(const entity_tag* entity, entity_tag* out) {
    *out = curve_temporary_get(*entity);
}

// Accepts 0, so the result of curve_temporary_get can be passed on without a test.
void curve_temporary_release(entity_tag curve) {
    if (curve != 0) model_entity_delete(&curve);
}

std::int32_t profile_curve_point_at(entity_tag entity, double parameter, double point[3]) {
    if (entity == 0) return curve_refused();
    // Must outlive the evaluator built on its curve. As a local object it ends on every return,
    // the refused ones included.
    const piece_curve_scope evaluated(entity);
    curve_evaluator* evaluator = curve_evaluator_create(*evaluated.curve());
    if (evaluator == nullptr) return curve_refused();
    curve_eval_result result{};
    curve_evaluate(evaluator, 0, parameter, &result);
    std::copy_n(result.values, 3, point);
    curve_evaluator_free(evaluator);
    return curve_done();
}

std::int32_t curve_end_points_params(entity_tag entity, double parameters[2], double start[3],
                                     double end[3]) {
    if (entity == 0) return curve_refused();
    const piece_curve_scope evaluated(entity);
    if (curve_ends_get(evaluated.curve(), start, &parameters[0], end, &parameters[1]) != 0)
        return curve_refused();
    return curve_done();
}

std::int32_t curve_point_project(entity_tag entity, const double point[3], double* parameter) {
    if (entity == 0) return curve_refused();
    const piece_curve_scope evaluated(entity);
    if (curve_point_parameter(evaluated.curve(), point, parameter) != 0) return curve_refused();
    return curve_done();
}

// Works out the piece's two end points in the profile's plane at the piece's own parameters, not
// at the ends of the curve. The profile's placement must therefore be set first. Without an
// entity, or when the evaluation fails, the old points stay and the status is not touched.
void piece_points_update(profile* p, profile_piece* piece) {
    if (piece->entity == 0) return;
    const piece_curve_scope evaluated(piece->entity);
    double start[2], end[2];
    if (curve_range_points_in_plane(evaluated.curve(), piece->parameters, profile_placement(p),
                                    start, end) != 0)
        return;
    piece_start_point_set(piece, start);
    piece_end_point_set(piece, end);
}

// Gives the centre in first and the radius in second[0], with zeros after it. Any other entity, a
// straight edge included, is refused with both outputs untouched.
std::int32_t curve_circle_data(entity_tag entity, double first[3], double second[3]) {
    if (entity == 0) return curve_refused();
    const std::int32_t class_code = entity_class_code(&entity);
    if (class_code == CLASS_COMPOUND.value && entity_subtype_code(&entity) == COMPOUND_KIND_MEMBER &&
        edge_geometry_kind(entity) == KERNEL_CIRCLE) {
        std::fill_n(second, 3, 0.0);
        get_entity_geometry_part_a(entity, first);
        get_entity_geometry_part_b(entity, second);
        return curve_done();
    }
    if (class_code == CLASS_ARC.value) {
        double local[3], orientation[9], turned[9];
        arc_centre_get(&entity, local);
        entity_orientation_matrix_get_ref(&entity, orientation);
        // An arc's centre is stored in its own frame, and transposing a rotation inverts it, which
        // takes the centre back to model space. With frame axes (0, 1, 0) and (-1, 0, 0), a stored
        // centre (4, 1, 2) becomes (-1, 4, 2).
        mat3_transpose(orientation, turned);
        mat3_mul_vec(local, turned, first);
        std::fill_n(second, 3, 0.0);
        arc_radius_get(&entity, second);
        return curve_done();
    }
    return curve_refused();
}

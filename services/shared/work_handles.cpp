// Work handles over the curve evaluators: the handle keeps the evaluator that the curve layer
// made for the entity, so that reads and queries evaluate without looking the entity up again.
#include "services/shared/work_handles.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "curves/curves.h"

namespace {

// Handle n is slot n - 1; a closed handle leaves a null slot to be given out again.
std::vector<curve_evaluator*> open_handles;

// Null stands both for a number outside the table and for a closed handle, so callers need just
// one check.
curve_evaluator* handle_evaluator(std::int32_t handle) {
    if (handle < 1 || static_cast<std::size_t>(handle) > open_handles.size()) return nullptr;
    return open_handles[static_cast<std::size_t>(handle) - 1];
}

void position_at(curve_evaluator* evaluator, double t, double point[3]) {
    curve_eval_result result{};
    curve_evaluate(evaluator, 0, t, &result);
    for (int k = 0; k < 3; ++k) point[k] = result.values[k];
}

}  // namespace

// The table owns the evaluator from here until work_handle_close frees it. On failure *handle is
// left as it was.
std::int32_t work_handle_open(entity_tag entity, std::int32_t* handle) {
    curve_evaluator* evaluator = curve_evaluator_create(entity);
    if (evaluator == nullptr) return -1;
    // The lowest free slot is used before the table grows: with 1, 2 and 3 open and 2 closed, the
    // next open returns 2. A number kept after its close can therefore come to mean another curve.
    for (std::size_t k = 0; k < open_handles.size(); ++k)
        if (open_handles[k] == nullptr) {
            open_handles[k] = evaluator;
            *handle = static_cast<std::int32_t>(k + 1);
            return 0;
        }
    open_handles.push_back(evaluator);
    *handle = static_cast<std::int32_t>(open_handles.size());
    return 0;
}

// The evaluator stores a start and a span, not an end: start 0.25 and span 0.5 read as 0.25 and
// 0.75.
std::int32_t work_handle_read(std::int32_t handle, double* first, double* second) {
    const curve_evaluator* evaluator = handle_evaluator(handle);
    if (evaluator == nullptr) return -1;
    *first = evaluator->start;
    *second = evaluator->start + evaluator->span;
    return 0;
}

// a and b are curve parameters on the scale work_handle_read reports; they are passed on without a
// check against that range.
std::int32_t work_handle_query(std::int32_t handle, std::int32_t mode, double a, double b,
                               double point_a[3], double point_b[3]) {
    curve_evaluator* evaluator = handle_evaluator(handle);
    if (evaluator == nullptr || mode != WORK_QUERY_POSITIONS) return -1;
    position_at(evaluator, a, point_a);
    position_at(evaluator, b, point_b);
    return 0;
}

void work_handle_close(std::int32_t handle) {
    curve_evaluator* evaluator = handle_evaluator(handle);
    if (evaluator == nullptr) return;
    curve_evaluator_free(evaluator);
    // The slot is emptied, not erased, because erasing would shift the later slots and change the
    // numbers of handles still open. The null also makes a second close do nothing, as long as the
    // slot has not been given out again.
    open_handles[static_cast<std::size_t>(handle) - 1] = nullptr;
}

bool work_handle_arc(std::int32_t handle, work_arc* arc) {
    const curve_evaluator* evaluator = handle_evaluator(handle);
    if (evaluator == nullptr || evaluator->kind != CLASS_ARC.value) return false;
    // The kind test above is what makes this cast valid, since the data's type depends on the
    // kind.
    const auto* data = static_cast<const curve_arc_data*>(evaluator->data);
    // Rejected before the divisions below, with *arc untouched.
    if (data->radius <= 0) return false;
    for (int k = 0; k < 3; ++k) {
        arc->centre[k] = data->centre[k];
        // The axes are stored scaled by the radius: with radius 4, u = (4, 0, 0) becomes (1, 0,
        // 0).
        arc->first_axis[k] = data->u[k] / data->radius;
        arc->second_axis[k] = data->v[k] / data->radius;
    }
    arc->radius = data->radius;
    arc->start_angle = data->start_angle;
    arc->end_angle = data->end_angle;
    return true;
}

bool work_handle_line(std::int32_t handle, work_line* line) {
    const curve_evaluator* evaluator = handle_evaluator(handle);
    if (evaluator == nullptr || evaluator->kind != CLASS_LINE.value) return false;
    const auto* data = static_cast<const curve_line_data*>(evaluator->data);
    // The stored direction runs the whole way from start to end, so its length is the line's.
    // Start (1, 0, 0) and direction (0, 3, 4) give length 5, end (1, 3, 4) and unit direction (0,
    // 0.6, 0.8).
    const double length = std::sqrt(data->direction[0] * data->direction[0] +
                                    data->direction[1] * data->direction[1] +
                                    data->direction[2] * data->direction[2]);
    // A line of no length has no unit direction, so it is refused before the division and *line
    // stays as it was.
    if (length <= 0) return false;
    for (int k = 0; k < 3; ++k) {
        line->start[k] = data->start[k];
        line->end[k] = data->start[k] + data->direction[k];
        line->direction[k] = data->direction[k] / length;
    }
    line->length = length;
    return true;
}

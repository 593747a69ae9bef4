// The sweeps of the solid-feature engine: the linear sweep of a profile between two distances
// along a direction, the rotational sweep between two angles about an axis, and the side faces put
// in the order of the profile's entities.
#include "model/rebuild/solid_op.h"

#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"

namespace {

std::vector<std::int32_t> tags_of(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    if (list == 0) return {};
    kernel_list_length(&list, &count, &error);
    std::vector<std::int32_t> tags(static_cast<std::size_t>(error == 0 ? count : 0));
    const std::int32_t first = 1;
    if (!tags.empty()) kernel_list_tags_get(&list, &first, &count, tags.data(), &error);
    return tags;
}

// Moves the body by the transform made by the routine, deleting the transform after.
template <typename Make>
void body_move(std::int32_t body, Make make, std::int32_t* error) {
    std::int32_t transform = 0;
    make(&transform, error);
    if (*error == 0) kernel_entry_003(&body, &transform, error);
    solid_op_tag_delete(&transform);
}

}  // namespace

bool solid_op_length_given(double value) {
    return std::fabs(value) >= SOLID_OP_LENGTH_TOLERANCE;
}

void solid_op_tag_delete(std::int32_t* tag) {
    if (*tag == 0) return;
    std::int32_t live = 0;
    if (kernel_entity_is_valid(*tag, &live) == 0 && live != 0) {
        std::int32_t error = 0;
        kernel_entry_086(tag, &error);
    }
    *tag = 0;
}

void linear_sweep(const double direction[3], const double extent[2], std::uint8_t taper_wanted,
                  double taper_angle, const double taper_point[3],
                  const double taper_direction[3], std::int32_t body,
                  double sweep_vector[3], std::int32_t* created_faces,
                  std::int32_t* source_entities, std::int32_t* status, std::int32_t* error) {
    *status = KERNEL_OPERATION_OK;
    *error = 0;
    *created_faces = *source_entities = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double d0 = extent[0], d1 = extent[1];
    if (solid_op_length_given(d0)) {
        // The profile starts at d0: moved there first (from 0 to d1 there is nothing to move).
        const double distance = std::fabs(d0) * to_kernel;
        double along[3];
        for (std::int32_t k = 0; k < 3; ++k) along[k] = d0 < 0 ? -direction[k] : direction[k];
        body_move(body, [&](std::int32_t* transform, std::int32_t* code) {
            kernel_entry_051(along, &distance, transform, code);
        }, error);
        if (*error != 0) return;
    }
    for (std::int32_t k = 0; k < 3; ++k) sweep_vector[k] = direction[k] * (d1 - d0) * to_kernel;
    std::int32_t end_faces = 0, count = 0;
    feature_pass_run(1, nullptr);
    kernel_entry_240(&body, sweep_vector, created_faces, source_entities, &end_faces, &count,
                     error);
    feature_pass_run(2, nullptr);
    solid_op_tag_delete(&end_faces);
    if (*error == 0 && taper_wanted != 0)
        taper_apply(taper_angle, taper_point, taper_direction, sweep_vector, *created_faces,
                    status, error);
}

void taper_kernel_call(std::int32_t face_list, double angle, const double point[3],
                       const double direction[3], std::int32_t* piece, std::int32_t* status,
                       std::int32_t* error) {
    *piece = 0;
    *status = KERNEL_OPERATION_OK;
    *error = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double turn = angle * SOLID_OP_ANGLE_FACTOR;
    double at[3];
    for (std::int32_t k = 0; k < 3; ++k) at[k] = point[k] * to_kernel;
    std::int32_t out = 0;
    kernel_entry_242(&face_list, at, direction, &turn, piece, &out, status, error);
    if (*error == 0 && *status == KERNEL_OPERATION_OK_B) *status = KERNEL_OPERATION_OK;
}

void taper_apply(double angle, const double point[3], const double direction[3],
                 const double sweep_vector[3], std::int32_t face_list, std::int32_t* status,
                 std::int32_t* error) {
    if (!solid_op_length_given(angle)) return;
    double pull[3];
    double along = 0.0;
    for (std::int32_t k = 0; k < 3; ++k) along += direction[k] * sweep_vector[k];
    for (std::int32_t k = 0; k < 3; ++k)
        pull[k] = along < SOLID_OP_TAPER_DIRECTION_THRESHOLD ? -direction[k] : direction[k];
    std::int32_t piece = 0;
    taper_kernel_call(face_list, angle, point, pull, &piece, status, error);
    solid_op_tag_delete(&piece);
}

void rotational_sweep(const double axis_point[3], const double axis_direction[3],
                      const double extent[2], std::int32_t body, std::int32_t* created_faces,
                      std::int32_t* source_entities, std::int32_t* status, std::int32_t* error) {
    *status = KERNEL_OPERATION_OK;
    *error = 0;
    *created_faces = *source_entities = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    double point[3];
    for (std::int32_t k = 0; k < 3; ++k) point[k] = axis_point[k] * to_kernel;
    double a = extent[0];
    const double b = extent[1];
    if (solid_op_length_given(a) && solid_op_length_given(b)) {
        const double start = a * SOLID_OP_ANGLE_FACTOR;
        body_move(body, [&](std::int32_t* transform, std::int32_t* code) {
            kernel_entry_049(point, axis_direction, &start, transform, code);
        }, error);
        if (*error != 0) return;
    } else if (solid_op_length_given(a) || !solid_op_length_given(b)) {
        a = -a;
    }
    const double angle = (b - a) * SOLID_OP_ANGLE_FACTOR;
    std::int32_t end_faces = 0, count = 0;
    feature_pass_run(1, nullptr);
    kernel_entry_241(&body, point, axis_direction, &angle, created_faces, source_entities,
                     &end_faces, &count, error);
    feature_pass_run(2, nullptr);
    solid_op_tag_delete(&end_faces);
}

void faces_in_profile_order(const double[4], std::int32_t n, std::int32_t profile_list,
                            std::int32_t, std::int32_t section, std::int32_t created_faces,
                            std::int32_t source_entities, std::int32_t face_list,
                            std::int32_t* error) {
    *error = 0;
    const std::vector<std::int32_t> created = tags_of(created_faces);
    if (created.empty() || section != 0) return;
    const std::vector<std::int32_t> sources = tags_of(source_entities);
    const std::vector<std::int32_t> profile = tags_of(profile_list);
    if (n < 1) n = static_cast<std::int32_t>(created.size());
    std::vector<std::int32_t> order(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n && i < static_cast<std::int32_t>(profile.size()); ++i) {
        std::int32_t entry = profile[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < sources.size() && k < created.size(); ++k)
            if (sources[k] == entry) {
                entry = created[k];
                break;
            }
        std::int32_t live = 0, entity_class = 0;
        if (entry == 0 || kernel_entity_is_valid(entry, &live) != 0 || live == 0 ||
            kernel_entity_class(entry, &entity_class) != 0 || entity_class == KERNEL_EDGE)
            entry = 0;
        order[static_cast<std::size_t>(i)] = entry;
    }
    const std::int32_t append = 0;
    kernel_list_tags_add(&face_list, &append, &n, order.data(), error);
}

// Planes and parameter ranges of single curves, read through the curve evaluators and the curve
// record form of curves/.
#include "services/shared/curve_planes.h"

#include "curves/curves.h"
#include "services/shared/vec3.h"

namespace {

// Normals shorter than this are no normal: the curve spans no area.
constexpr double PLANE_AREA_TOLERANCE = 1.0e-12;

}  // namespace

void curve_param_range(const curve_evaluator* evaluator, double* start, double* end) {
    *start = evaluator->start;
    *end = evaluator->start + evaluator->span;
}

std::int32_t curve_record_plane_get(std::int32_t* header, double* geometry, double point[3],
                                    double plane[3]) {
    using vec3_math::Vec;
    const double first = geometry[0], last = geometry[1];
    Vec samples[CURVE_PLANE_SAMPLES];
    Vec mean{};
    for (std::int32_t k = 0; k < CURVE_PLANE_SAMPLES; ++k) {
        const double t = first + (last - first) * k / CURVE_PLANE_SAMPLES;
        double at[3];
        curve_record_point_at(header, geometry, &t, at);
        samples[k] = vec3_math::vec_of(at);
        mean = mean + samples[k];
    }
    mean = (1.0 / CURVE_PLANE_SAMPLES) * mean;
    Vec normal{};
    for (std::int32_t k = 0; k < CURVE_PLANE_SAMPLES; ++k) {
        const Vec next = samples[(k + 1) % CURVE_PLANE_SAMPLES];
        normal = normal + vec3_math::cross(samples[k] - mean, next - mean);
    }
    vec3_math::vec_put(mean, point);
    const double size = vec3_math::length(normal);
    if (size <= PLANE_AREA_TOLERANCE) {
        vec3_math::vec_put(Vec{}, plane);
        return 1;
    }
    vec3_math::vec_put((1.0 / size) * normal, plane);
    return 0;
}

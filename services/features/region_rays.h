// The rays that the containment test of curve loops (model/rebuild/curve_regions.h) counts
// crossings along: a test ray from a point of one loop towards a point of another, and the
// crossings of a curve with the line of a ray.
#pragma once

#include <cstdint>

struct curve_chain_record;
struct curve_evaluator;
struct region_ray;

// A ray keeps this far (model length) from the other loop's curves at its start and from the
// joints of its curves along its whole line, so that no crossing is ambiguous.
constexpr double REGION_RAY_CLEARANCE = 1.0e-6;
// A ray running within this cosine of the other loop's tangent where it aims is refused.
constexpr double REGION_RAY_GRAZING = 0.99;

// A test ray from a point of loop a towards a point of loop b, both taken at the fraction half the
// step along an element chosen by *work (the rays found so far on this pair; it grows by one for
// each ray found), so that each ray starts elsewhere. Answers 0 with the ray, or 1 when the ray
// would start on b, graze b where it aims or pass through a joint of b's curves: the caller tries
// again with a smaller step.
std::int32_t loop_test_ray(double step, region_ray* ray, const curve_chain_record* a,
                           const curve_chain_record* b, std::int32_t* work);

// The points at which the evaluated curve crosses the line of the ray (point, unit direction): the
// curve is walked at the step and each change of side is narrowed down by halving. A new array of
// 3 * count doubles (mem_free; null when there is none).
void curve_ray_intersect(curve_evaluator* evaluator, const double point[3],
                         const double direction[3], double step, std::int32_t* count,
                         double** points);

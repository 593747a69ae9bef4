// Chains of curve entities: tolerance tests, ends and tangents, tangent continuity, best planes,
// chain ends, joint senses, nearest approach and order alignment. The split into chains and their
// merging are in curve_chain_split.cpp.
#include "model/rebuild/curve_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "model/rebuild/node_utilities.h"
#include "runtime/heap.h"
#include "services/shared/curve_queries.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

// Lets a unique_ptr own the evaluator, so it is freed on whichever path the function using it
// leaves by.
struct EvaluatorFree {
    void operator()(curve_evaluator* evaluator) const { curve_evaluator_free(evaluator); }
};

// A vector no longer than the bound comes back unscaled, which avoids dividing by zero; callers
// therefore can't assume a unit result and test the length where it matters.
Vec unit_if_long(Vec v) {
    const double size = vec3_math::length(v);
    return size > CHAIN_NORMALISE_TOLERANCE ? (1.0 / size) * v : v;
}

struct CurveEnds {
    double start[3] = {};
    double end[3] = {};
};

CurveEnds ends_of(entity_tag curve) {
    CurveEnds ends;
    (void)curve_end_points_get(&curve, ends.start, ends.end);
    return ends;
}

bool meets(const double* a, const double* b, double tolerance) {
    return point3_equal_tol(a, b, tolerance);
}

// The sum of accepted normals of a best-plane fit, each turned to the side of the first.
struct NormalSum {
    Vec sum{};
    Vec first{};
    std::int32_t count = 0;
    // The first normal fixes the side for the whole sum. A later one exactly at right angles to it
    // has a dot product of 0, which is not below the bound, so it is added unturned.
    void add(Vec normal) {
        if (count == 0)
            first = normal;
        else if (vec3_math::dot(normal, first) < CHAIN_ORIENTATION_BOUND)
            normal = -normal;
        sum = sum + normal;
        ++count;
    }
};

// The normal across a line's direction by its largest component: k the index of the largest
// |A| component (ties to the lower), j = (k + 1) mod 3, N[k] = -A[j], N[j] = A[k].
Vec normal_across(const double* a) {
    // Starting from the largest component makes N[j] nonzero for any nonzero direction. For A =
    // (3, 1, 2): k = 0, j = 1 and N = (-1, 3, 0), whose dot product with A is -3 + 3 = 0. The
    // result is not scaled to unit length.
    std::int32_t k = 0;
    for (std::int32_t c = 1; c < 3; ++c)
        if (std::fabs(a[c]) > std::fabs(a[k])) k = c;
    const std::int32_t j = (k + 1) % 3;
    double n[3] = {};
    n[k] = -a[j];
    n[j] = a[k];
    return vec3_math::vec_of(n);
}

// A curve that is no live entity is of no class.
bool is_class(entity_tag curve, model_class cls) {
    // The order of the tests matters: the type is asked only of a nonzero tag that has been found
    // live.
    return curve != 0 && handle_is_live(curve) != 0 && entity_type(curve) == cls.value;
}

}  // namespace

tolerance_pair chain_global_tolerances() {
    return {tolerance_table_get(TOLERANCE_LENGTH_KIND), tolerance_table_get(TOLERANCE_BASE_KIND)};
}

// ---- Tolerance tests ----------------------------------------------------------------------------

bool point2_equal_tol(const double* a, const double* b, double tolerance) {
    for (int c = 0; c < 2; ++c)
        if (!(std::fabs(a[c] - b[c]) <= tolerance)) return false;
    return true;
}

// Each coordinate is tested by itself, so this is a box and not a sphere: with a tolerance of 1, a
// gap of (0.9, 0.9, 0.9) passes although its length is about 1.56. The negated <= also makes a NaN
// coordinate fail.
bool point3_equal_tol(const double* a, const double* b, double tolerance) {
    for (int c = 0; c < 3; ++c)
        if (!(std::fabs(a[c] - b[c]) <= tolerance)) return false;
    return true;
}

// The absolute value folds opposite directions together, so the angle lies between 0 and a right
// angle. Both vectors must already be unit length; a zero vector gives a dot product of 0 and
// counts as a right angle. The comparison is strict, so an angle tolerance of 0 accepts nothing.
bool vectors_parallel_tol(const double* a, const double* b, double angle_tolerance) {
    double d = std::fabs(vec3_math::dot(vec3_math::vec_of(a), vec3_math::vec_of(b)));
    // Rounding can push the product just past 1, where acos would give NaN and the comparison
    // would reject parallel vectors.
    if (d > CHAIN_DOT_CLAMP) d = 1.0;
    return std::acos(d) < angle_tolerance * CHAIN_ANGLE_FACTOR;
}

// ---- Ends and tangents --------------------------------------------------------------------------

bool curve_ends_with_tangents(entity_tag curve, curve_end_record* start, curve_end_record* end) {
    *start = {};
    *end = {};
    const std::unique_ptr<curve_evaluator, EvaluatorFree> evaluator(
        curve == 0 ? nullptr : curve_evaluator_create(curve));
    if (evaluator == nullptr) return false;
    // The evaluator holds a start and a span, not an end: a start of 0.5 with a span of 2 is
    // evaluated at 0.5 and 2.5.
    const double at[2] = {evaluator->start, evaluator->start + evaluator->span};
    curve_end_record* records[2] = {start, end};
    for (int k = 0; k < 2; ++k) {
        curve_eval_result out{};
        curve_evaluate(evaluator.get(), /*order=*/1, at[k], &out);
        std::copy_n(out.values, 3, records[k]->position);
        // With order 1 the first three values are the position and the next three the first
        // derivative. A derivative too short to scale is stored as it is, so the tangent is then
        // not a unit vector.
        vec3_math::vec_put(unit_if_long(vec3_math::vec_of(out.values + 3)), records[k]->tangent);
    }
    return true;
}

void curve_ends_meet_tangent(const curve_end_record& a, const curve_end_record& b,
                             const tolerance_pair& tolerances, bool* meet, bool* tangent) {
    *meet = point3_equal_tol(a.position, b.position, tolerances.length);
    *tangent = *meet && vectors_parallel_tol(a.tangent, b.tangent, tolerances.angle);
}

// Only neighbours in the array are compared; the last curve is not tested against the first. No
// curves, or a single one, count as continuous.
bool chain_tangent_continuous(std::int32_t count, const entity_tag* curves,
                              const tolerance_pair& tolerances) {
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        curve_end_record a[2], b[2];
        (void)curve_ends_with_tangents(curves[i], &a[0], &a[1]);
        (void)curve_ends_with_tangents(curves[i + 1], &b[0], &b[1]);
        // (start, start), (start, end), (end, start), (end, end): the first pair that meets
        // decides.
        bool tangent = false;
        // The pair number is split into two end indices: pair 2 gives a[1] and b[0], the end of
        // one curve against the start of the next. The loop leaves early only on a tangent pair,
        // so two curves that share both ends are still tried at the second joint after an angled
        // first one.
        for (int pair = 0; pair < 4; ++pair) {
            bool meet = false;
            curve_ends_meet_tangent(a[pair / 2], b[pair % 2], tolerances, &meet, &tangent);
            if (tangent) break;
        }
        if (!tangent) return false;
    }
    return true;
}

// ---- Planes -------------------------------------------------------------------------------------

bool entities_plane_fit(std::int32_t count, const entity_tag* curves, double normal[3],
                        double point[3]) {
    // Cleared before the first return, so the early refusals leave zeros in both outputs.
    std::fill_n(normal, 3, 0.0);
    std::fill_n(point, 3, 0.0);
    if (count <= 0) return false;
    if (count == 1 &&
        (is_class(curves[0], CLASS_POINT) || is_class(curves[0], CLASS_SILHOUETTE_PAIR)))
        return false;
    NormalSum normals;
    Vec points{};
    struct Line {
        Vec direction, point;
    };
    std::vector<Line> lines;
    for (std::int32_t i = 0; i < count; ++i) {
        curve_shape shape{};
        std::int32_t kind = curve_kind_query(curves[i], &shape);
        const Vec q = vec3_math::vec_of(shape.point);
        // Summed for every curve, including those that give no normal, because the mean further
        // down divides by the full count.
        points = points + q;
        // The kind is lowered in steps: a non-planar shape whose third measure is negligible is
        // handled as planar, and a planar one whose second measure is negligible as linear. The
        // order of these tests lets one curve drop through both.
        if (kind == CURVE_SHAPE_NOT_PLANAR) {
            if (std::fabs(shape.measures[2]) > CHAIN_SMALL_TOLERANCE) continue;
            kind = CURVE_SHAPE_PLANAR;
        }
        if (kind == CURVE_SHAPE_PLANAR) {
            if (std::fabs(shape.measures[1]) > CHAIN_SMALL_TOLERANCE) {
                // The sign of this cross product depends on the order of the shape's two vectors;
                // the sum evens that out by turning it to the side of the first normal.
                normals.add(
                    unit_if_long(vec3_math::cross(unit_if_long(vec3_math::vec_of(shape.a)),
                                                  unit_if_long(vec3_math::vec_of(shape.b)))));
                continue;
            }
            kind = CURVE_SHAPE_LINEAR;
        }
        if (kind != CURVE_SHAPE_LINEAR) continue;
        // A lone line lies in endless planes, so any normal across it will do. It is returned
        // without scaling.
        if (count == 1) {
            vec3_math::vec_put(normal_across(shape.a), normal);
            vec3_math::vec_put(q, point);
            return true;
        }
        // A line of negligible first measure has no usable direction and is kept out of the
        // pairing, though its point still counts in the mean.
        if (std::fabs(shape.measures[0]) > CHAIN_SMALL_TOLERANCE)
            lines.push_back({vec3_math::vec_of(shape.a), q});
    }
    // Every pair of lines is tried, not just neighbours, so n usable lines can add up to n(n -
    // 1)/2 normals: three lines give at most three.
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const Vec along = unit_if_long(lines[i].direction);
            Vec n = vec3_math::cross(along, unit_if_long(lines[j].direction));
            if (vec3_math::length(n) < CHAIN_SMALL_TOLERANCE) {
                // Parallel lines: the plane through both holds the segment between them.
                n = vec3_math::cross(along, unit_if_long(lines[j].point - lines[i].point));
                // When the joining segment runs along the lines too, they are in line and fix no
                // plane. Otherwise, direction (1, 0, 0) with points (0, 0, 0) and (5, 2, 0) gives
                // a cross product of about (0, 0, 0.37), scaled to (0, 0, 1).
                if (vec3_math::length(n) <= CHAIN_SMALL_TOLERANCE) continue;
            }
            normals.add(unit_if_long(n));
        }
    vec3_math::vec_put((1.0 / count) * points, point);
    if (normals.count == 0) return false;
    // The mean gets shorter as the normals disagree: (0, 0, 1) and (0, 1, 0) give (0, 0.5, 0.5),
    // of length about 0.71.
    vec3_math::vec_put((1.0 / normals.count) * normals.sum, normal);
    return true;
}

bool curve_chain_is_planar(std::int32_t count, const entity_tag* curves) {
    if (count == 1 && is_class(curves[0], CLASS_POINT)) return false;
    if (count == 1 && is_class(curves[0], CLASS_SILHOUETTE_PAIR)) return true;
    // Two lines that meet tangentially are in line, and the fit skips such a pair for want of a
    // normal, so they are accepted before it is tried.
    if (count == 2 && is_class(curves[0], CLASS_LINE) && is_class(curves[1], CLASS_LINE) &&
        chain_tangent_continuous(count, curves, chain_global_tolerances()))
        return true;
    double normal[3], point[3];
    if (!entities_plane_fit(count, curves, normal, point)) return false;
    // The fit only averages normals and points and does not show that the curves lie in the
    // result, so each curve is measured against the plane. One that is off it settles the answer.
    for (std::int32_t i = 0; i < count; ++i)
        if (curve_plane_distance_query(curves[i], normal, point, CHAIN_PLANE_TOLERANCE) >
            CURVE_PLANE_ON)
            return false;
    return true;
}

std::int32_t curve_chain_kind(std::int32_t count, const entity_tag* curves) {
    if (count <= 0) return CURVE_SHAPE_NONE;
    if (count == 1) {
        if (is_class(curves[0], CLASS_SILHOUETTE_PAIR)) return CURVE_SHAPE_LINEAR;
        curve_shape shape{};
        return curve_kind_query(curves[0], &shape);
    }
    // Several curves are never reported as linear: two lines in line with each other come out as
    // planar.
    return curve_chain_is_planar(count, curves) ? CURVE_SHAPE_PLANAR : CURVE_SHAPE_NOT_PLANAR;
}

// ---- Chain ends ---------------------------------------------------------------------------------

std::int32_t chain_ends_compute(double tolerance, chain_record* chain) {
    const std::int32_t count = chain->count;
    if (count <= 0) return 1;
    const CurveEnds first = ends_of(chain->curves[0]), last = ends_of(chain->curves[count - 1]);
    // Writes the two ends and the open flag together, so each case below settles all three.
    const auto settle = [&](const double* start, const double* end, std::int32_t open) {
        std::copy_n(start, 3, chain->start);
        std::copy_n(end, 3, chain->end);
        chain->open = open;
    };
    if (count == 1) {
        // A single curve is judged by the length of its gap, not per coordinate as the other cases
        // are, and a gap exactly equal to the tolerance leaves it open.
        const Vec gap = vec3_math::vec_of(first.start) - vec3_math::vec_of(first.end);
        settle(first.start, first.end, vec3_math::length(gap) >= tolerance ? 1 : 0);
    } else if (count == 2) {
        const double *s0 = first.start, *e0 = first.end, *s1 = last.start, *e1 = last.end;
        // An open pair must meet at one joint while the two opposite ends stay apart. A curve from
        // 0 to 1 followed by one from 1 to 2 meets at e0 and s1, so the chain runs from 0 to 2.
        // All other cases, such as two joints met, fall to the last branch with both ends at s0
        // and the flag 0.
        const auto m = [&](const double* a, const double* b) { return meets(a, b, tolerance); };
        if (m(e0, s1) && !m(s0, e1))
            settle(s0, e1, 1);
        else if (m(s0, s1) && !m(e0, e1))
            settle(e0, e1, 1);
        else if (m(s0, e1) && !m(e0, s1))
            settle(e0, s1, 1);
        else if (m(e0, e1) && !m(s0, s1))
            settle(s0, s1, 1);
        else
            settle(s0, s0, 0);
    } else if (chain_ends_touch({chain->curves[0], chain->curves[count - 1], tolerance})) {
        settle(first.start, first.start, 0);
    } else {
        // The neighbours are needed to tell which end of the outer curves is free, since a curve
        // may be stored against the chain's direction. If the first curve's start touches the
        // second curve, its end is the free one; otherwise its start is taken.
        const CurveEnds second = ends_of(chain->curves[1]);
        const CurveEnds before_last = ends_of(chain->curves[count - 2]);
        const bool first_turned = meets(first.start, second.start, tolerance) ||
                                  meets(first.start, second.end, tolerance);
        const bool last_turned = meets(last.start, before_last.start, tolerance) ||
                                 meets(last.start, before_last.end, tolerance);
        settle(first_turned ? first.end : first.start, last_turned ? last.end : last.start, 1);
    }
    // This must follow the cases above, since it overrides the flag they set; the start and end
    // they found stay as they are.
    if (chain->closing_count != 0) chain->open = 0;
    return 0;
}

bool chain_ends_touch(const chain_ends_touch_args& args) {
    const CurveEnds a = ends_of(args.first), b = ends_of(args.last);
    for (const double* p : {a.start, a.end})
        for (const double* q : {b.start, b.end})
            if (meets(p, q, args.tolerance)) return true;
    return false;
}

// The start is tested first, so a closed curve whose ends both meet the point answers 1.
std::int32_t curve_end_connects(double tolerance, entity_tag curve, const double point[3]) {
    const CurveEnds ends = ends_of(curve);
    if (meets(ends.start, point, tolerance)) return 1;
    return meets(ends.end, point, tolerance) ? 2 : 0;
}

// Any entry value other than 1 selects a's end. The answer names the end of b that lies at the
// joint, not its free end, so it can't be passed on unchanged to follow the chain from b.
bool curve_pair_joint_sense(double tolerance, entity_tag a, entity_tag b, std::int32_t* sense) {
    const CurveEnds first = ends_of(a), second = ends_of(b);
    const double* joint = *sense == 1 ? first.start : first.end;
    if (meets(second.start, joint, tolerance)) {
        *sense = 1;
        return true;
    }
    if (meets(second.end, joint, tolerance)) {
        *sense = 2;
        return true;
    }
    return false;
}

void chain_senses_compute(std::int32_t report, std::int32_t count, const entity_tag* curves,
                          bool reversed, double tolerance, std::int32_t** senses) {
    *senses = nullptr;
    if (count <= 0) return;
    *senses = static_cast<std::int32_t*>(
        mem_alloc(count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    const CurveEnds first = ends_of(curves[0]);
    (*senses)[0] = reversed ? -1 : 1;
    // Held as a copy because each curve's ends live only for one turn of the loop below. With
    // curves 0 to 1, 2 to 1 and 2 to 3, the free end moves 1, 2, 3 and the senses are 1, -1, 1.
    double free_end[3];
    std::copy_n(reversed ? first.start : first.end, 3, free_end);
    for (std::int32_t i = 1; i < count; ++i) {
        const CurveEnds ends = ends_of(curves[i]);
        const std::int32_t joint = curve_end_connects(tolerance, curves[i], free_end);
        (*senses)[i] = joint == 1 ? 1 : joint == 2 ? -1 : 0;
        if (joint == 0 && report != 0) {
            std::printf("curve %d (entity %u) of the chain does not connect\n", i + 1,
                        static_cast<unsigned>(curves[i]));
            std::fflush(stdout);
        }
        // A curve that does not connect is treated as running forwards, so the walk carries on
        // from its end and later curves still get a sense.
        std::copy_n(joint == 2 ? ends.start : ends.end, 3, free_end);
    }
}

// ---- Nearest approach ---------------------------------------------------------------------------

void chain_nearest_approach(double tolerance, std::int32_t count, const entity_tag* curves,
                            std::int32_t target_count, const entity_tag* targets,
                            std::int32_t* curve_index, std::int32_t* target_index,
                            std::int32_t* end) {
    *curve_index = 0;
    *target_index = 0;
    *end = 1;
    // A single point target has one point, read once.
    const bool single_point = target_count == 1 && is_class(targets[0], CLASS_POINT);
    double fixed[3] = {}, ignored[3] = {};
    if (single_point) (void)curve_end_points_get(&targets[0], fixed, ignored);
    const double query_tolerance = NEAREST_POINT_TOLERANCE, iterations = NEAREST_POINT_ITERATIONS,
                 samples = CURVE_QUERY_SAMPLES;
    // Distances are compared squared, so this start excludes anything farther than about 3.2e9.
    double best = CHAIN_APPROACH_START;
    for (std::int32_t i = 0; i < count; ++i) {
        const CurveEnds ends = ends_of(curves[i]);
        for (std::int32_t which = 1; which <= 2; ++which) {
            const double* p = which == 1 ? ends.start : ends.end;
            for (std::int32_t j = 0; j < target_count; ++j) {
                double nearest[3] = {}, parameter = 0.0;
                if (single_point) {
                    std::copy_n(fixed, 3, nearest);
                } else {
                    std::int32_t status = 0;
                    geometry_query_eight(p, &targets[j], &query_tolerance, &iterations, &samples,
                                         nearest, &parameter, &status);
                    // The outputs are written as soon as a better approach is found, so leaving
                    // here keeps the best one so far.
                    if (status == NEAREST_POINT_FAILED) return;
                }
                const Vec d = vec3_math::vec_of(p) - vec3_math::vec_of(nearest);
                // The tolerance is taken off the squared distance. With a best of 4.0 and a
                // tolerance of 0.01, 3.995 is passed over and 3.98 is taken, so near ties stay
                // with the earlier curve, end and target.
                if (const double squared = vec3_math::dot(d, d); squared < best - tolerance) {
                    best = squared;
                    *curve_index = i;
                    *target_index = j;
                    *end = which;
                }
            }
        }
    }
}

// ---- Order --------------------------------------------------------------------------------------

void int_array_reverse(std::int32_t count, std::int32_t* array) {
    if (count > 1) std::reverse(array, array + count);
}

// The direction may change on the way: 2, 3, 2 passes. No entries, or just one, pass too.
bool int_array_consecutive(std::int32_t count, const std::int32_t* array) {
    for (std::int32_t i = 1; i < count; ++i)
        if (std::abs(array[i] - array[i - 1]) != 1) return false;
    return true;
}

namespace {

// r[i]: the last index of order[i] in the reference, -1 when missing.
std::vector<std::int32_t> reference_indices(std::int32_t count, const std::int32_t* order,
                                            std::int32_t n, const std::int32_t* reference) {
    std::vector<std::int32_t> r(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        r[static_cast<std::size_t>(i)] = int_array_find_last(order[i], n, reference);
    return r;
}

// Reads the first entries without a size check, so the caller must make sure that r holds that
// many.
bool strictly_monotonic(const std::vector<std::int32_t>& r, std::size_t entries) {
    bool rising = true, falling = true;
    for (std::size_t i = 1; i < entries; ++i) {
        rising = rising && r[i] > r[i - 1];
        falling = falling && r[i] < r[i - 1];
    }
    return rising || falling;
}

// Whether the order (every entry present, as many as the reference) already runs with the
// reference: from either end, or turned round a curve at the reference's first or last place.
bool order_matches(const std::vector<std::int32_t>& r, std::int32_t m, std::int32_t n) {
    // Fewer than three entries have no direction to contradict, so they match either way round.
    if (m < 3) return true;
    const std::size_t size = r.size();
    // Accepts a walk that turns at the reference's first place, such as 1, 0, 2; the next test
    // does the same at the last place, such as 2, 3, 1 for n = 4. Entries after the third are not
    // looked at.
    if (size >= 3 && r[1] == 0 && r[1] < r[0] && r[1] < r[2]) return true;
    if (size >= 3 && r[1] == n - 1 && r[1] > r[0] && r[1] > r[2]) return true;
    if (m == 3 && size >= 3) return strictly_monotonic(r, 3);
    // Direction is checked on the first four entries, and steps of one over the first m. 3, 2, 1,
    // 0 matches, while 1, 2, 3, 0 does not and is left to the reversal and turning.
    return size >= 4 && strictly_monotonic(r, 4) &&
           int_array_consecutive(
               static_cast<std::int32_t>(std::min<std::size_t>(size, static_cast<std::size_t>(m))),
               r.data());
}

// Whether the present entries of r run down against the reference at the end of the walk.
bool order_descends(const std::vector<std::int32_t>& r, std::int32_t n) {
    bool descent = false;
    for (std::size_t i = 1; i < r.size(); ++i) {
        // Missing entries and the reference's last place are not judged themselves, though the
        // next entry is still compared with them. Only with n = 2 is the last place counted.
        const bool counted = r[i] >= 0 && (r[i] != n - 1 || n == 2);
        if (!counted) continue;
        if (r[i] < r[i - 1]) {
            descent = true;
        } else if (descent) {
            // A rise after a fall rules out a descent, but a rise before the first fall does not:
            // for n = 4, 2, 3, 0, 1 answers false and 1, 2, 3, 0 answers true.
            return false;
        }
    }
    return descent;
}

}  // namespace

// *changed is only ever set to 1 here, so the caller must clear it first. The order is edited in
// place, and a false answer can come with an order that has been reversed or turned.
bool chain_order_match(std::int32_t count, std::int32_t* order, std::int32_t order_count,
                       std::int32_t mode, std::int32_t n, const std::int32_t* reference,
                       std::int32_t* changed) {
    std::vector<std::int32_t> r = reference_indices(count, order, n, reference);
    std::int32_t m = order_count;
    if (count == m || mode == CHAIN_ORDER_NO_ROTATION) m = count;
    // Only the first m entries are moved or overwritten; the cap keeps that within the count
    // entries of the order.
    m = std::min(m, count);
    const bool complete = std::find(r.begin(), r.end(), -1) == r.end();
    if (count == n && complete && order_matches(r, m, n)) {
        std::copy_n(reference, m, order);
        return true;
    }
    if (order_descends(r, n)) {
        int_array_reverse(m, order);
        *changed = 1;
        // The indices must be read again after the reversal, because the test of the second and
        // third entries below relies on the new order.
        r = reference_indices(count, order, n, reference);
    }
    if (mode == CHAIN_ORDER_NO_ROTATION) return false;
    // The first reference curve found in the order becomes its front; reference curves missing
    // from it are passed over.
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t* at = std::find(order, order + m, reference[k]);
        if (at == order + m) continue;
        const auto index = static_cast<std::int32_t>(at - order);
        if (index == 0) {
            // The front is already right, but the rest may run backwards. Order 11, 12, 13, 10
            // against 10, 11, 12, 13 is first reversed to 10, 13, 12, 11; its indices are then 0,
            // 3, 2, 1, and as 2 < 3 the tail is reversed to give 10, 11, 12, 13.
            if (m >= 3 && r[1] >= 0 && r[2] >= 0 && r[2] < r[1]) {
                int_array_reverse(m - 1, order + 1);
                *changed = 1;
            }
        } else {
            // Turning keeps the cyclic order: 12, 13, 10, 11 with 10 at index 2 becomes 10, 11,
            // 12, 13.
            std::rotate(order, order + index, order + m);
            *changed = 1;
        }
        break;
    }
    return false;
}

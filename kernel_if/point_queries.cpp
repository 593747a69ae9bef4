// Point, ray and parameter queries on kernel-backed entities for the motion interpreter, entity
// access and the exporter: the point of an intersection nearest to a reference point, where a ray
// meets a face or a body, a constrained projection, the closure of a surface's parameter
// directions, intersections with options, surface points and directions at parameters, and the
// member of an entity nearest to a point. Every query takes model values to the kernel (the inverse
// unit factor; an occurrence's placement undone) and brings the kernel's answers back (the unit
// factor; the placement applied). Kernel objects made on the way are deleted on every path.
#include <algorithm>
#include <cmath>
#include <vector>

#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// The three list kinds are handed to kernel_list_create_checked and must match the calls that fill
// the list: REALS for the real adds, INTS for the items of an entity, TAGS for kernel objects.
constexpr std::int32_t REALS = 10002;
constexpr std::int32_t INTS = 10001;
constexpr std::int32_t TAGS = 10003;
constexpr std::int32_t SINGULAR = 13741;
constexpr std::int32_t NO_INTERSECTION = 157;
constexpr std::int32_t INTERNAL_ERROR = 65;
// The box of a geometry that the kernel does not bound.
constexpr double OPEN_BOX = 1000.0;
// Rays are clipped to the box widened by this on every side; unclipped they run this far.
constexpr double RAY_MARGIN = 1.0;
constexpr double RAY_REACH = 1.0e6;
// The body box of a ray query: widened, then grown by the factor and held within +-500.
constexpr double BODY_BOX_FACTOR = 1.1;
constexpr double BODY_BOX_LIMIT = 500.0;
// Interval widths and bounds within this of each other are equal.
constexpr double CLOSURE_TOLERANCE = 1e-9;
// The starting best distance of the closest point search, which a hit must undercut to be taken.
constexpr double FAR_AWAY = 1.0e10;

using UnitFactors = kernel_unit_factors_of;

bool occurrence(std::uint32_t entity) {
    return is_proxy_handle(entity) != 0;
}

// The class code decides which route a query takes: these entities already have kernel geometry,
// while for others geometry is made for the duration of the query.
bool kernel_backed(std::uint32_t entity) {
    const entity_tag tag = entity;
    return entity_class_code(&tag) == CLASS_COMPOUND.value;
}

// A model point of the entity in kernel units: the placement undone, then the inverse factor.
void point_to_kernel(std::uint32_t entity, const UnitFactors& f, const double* point, double* out) {
    // The placement works in model units, so it is undone before the factor is applied; the other
    // order would subtract a model-sized translation from a kernel-sized point. With an inverse
    // factor of 0.001, a local coordinate of 25 becomes 0.025.
    double local[3];
    if (occurrence(entity))
        untransform_point_by_placement(point, entity, local);
    else
        std::copy(point, point + 3, local);
    for (int k = 0; k < 3; ++k) out[k] = local[k] * f.inverse;
}

// Positions in kernel lists count from one. A count of zero or less gives an empty vector without
// a kernel call, so callers may pass the tag of a list that was not made.
std::vector<double> reals_of(std::int32_t list, std::int32_t count) {
    std::vector<double> values(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0) kernel_list_reals_get_checked(list, 1, count, values.data());
    return values;
}

// Replaces the values of a real list.
void reals_put(std::int32_t list, const std::vector<double>& values) {
    // With no values the list is left as it is and its tag is not used.
    if (values.empty()) return;
    const std::int32_t count = static_cast<std::int32_t>(values.size());
    // The old values are removed before the new ones go in, and the list keeps its tag, so an
    // answer or a caller's request that names the list sees the new values. The vector should be
    // as long as the list, since only that many old values are removed.
    kernel_list_remove_checked(list, 1, count);
    kernel_list_reals_add_checked(list, 0, count, values.data());
}

// Tag 0 stands for no list and has length 0, which lets a caller test an answer list that the
// kernel did not create.
std::int32_t list_length(std::int32_t list) {
    std::int32_t count = 0;
    if (list != 0) kernel_list_length_checked(list, &count);
    return count;
}

// A copy made for an occurrence, deleted when the holder goes.
struct PlacedCopy {
    kernel_object_holder copy;
    std::int32_t geometry = 0;
};

// The box of the geometry, or the open box when the kernel cannot bound it.
void box_or_open(std::int32_t geometry, double box[6], std::int32_t* error) {
    // The low corner is in box[0..2] and the high corner in box[3..5]. A failure to bound is not
    // passed on: the error is cleared, so callers go on with a box of -1000 to 1000 on each axis.
    geometry_box_of(geometry, box, error);
    if (*error == 0) return;
    for (int k = 0; k < 3; ++k) {
        box[k] = -OPEN_BOX;
        box[3 + k] = OPEN_BOX;
    }
    *error = 0;
}
}  // namespace

// ---- Closest point of an intersection ----------------------------------------------------------

void entity_closest_point(std::uint32_t a, std::uint32_t b, const double reference[3],
                          std::int32_t* status, double point_out[3], double* parameter_out,
                          double pair_out[2], std::int32_t* error_out) {
    *status = CLOSEST_START;
    *error_out = 0;
    // These two flags choose more than the source of the geometry: a_kernel also decides where the
    // answered parameter comes from, and b_kernel whether the parameter pair is converted at the
    // end.
    const bool a_kernel = kernel_backed(a), b_kernel = kernel_backed(b);
    // A's curve, a placed copy for an occurrence.
    kernel_object_holder a_copy, b_copy;
    std::int32_t curve = 0;
    if (a_kernel) {
        std::int32_t word_a = 0, word_b = 0;
        // A nonzero return means the curve is a copy made for this call, so the holder takes it.
        // Otherwise the curve is not ours to delete and the holder stays empty.
        if (entity_curve_copy_placed(a, 1, &word_a, &word_b, &curve) != 0) a_copy.tag = curve;
    } else {
        double start[3], end[3];
        // An entity outside the kernel gets a curve made for it, which the holder deletes. The
        // start and end points come with the query but are not needed.
        geometry_pair_query(a, &curve, start, end, error_out);
        if (*error_out != 0) return;
        a_copy.tag = curve;
    }
    // B's geometry and the box to look in.
    std::int32_t other = 0;
    double box[6];
    if (b_kernel) {
        std::int32_t word_a = 0, word_b = 0;
        if (entity_body_placed(b, 1, &word_a, &word_b, &other) != 0) b_copy.tag = other;
        // Without a placed body the entity's own tag is used. It does not go into the holder,
        // because it belongs to the entity.
        if (other == 0) other = entity_kernel_tag(b);
        box_or_open(other, box, error_out);
    } else {
        entity_kernel_geometry_make(b, &other, error_out);
        if (*error_out != 0) return;
        b_copy.tag = other;
        for (int k = 0; k < 3; ++k) {
            box[k] = -OPEN_BOX;
            box[3 + k] = OPEN_BOX;
        }
    }
    std::int32_t lists[4] = {}, count = 0;
    curve_set_intersect(curve, other, box, lists, &count, error_out);
    kernel_object_holder held[4];
    // The holders take all four lists before the error is looked at, so the early returns below
    // delete them as well.
    for (int k = 0; k < 4; ++k) held[k].tag = lists[k];
    if (*error_out != 0) return;
    if (count == 0) {
        *status = CLOSEST_NONE;
        return;
    }
    *status = CLOSEST_FOUND;
    // The three lists run in step: hit i has three reals in the points, one in the parameters and
    // two in the pairs, hence the strides of 3, 1 and 2 in the loop.
    const std::vector<double> points = reals_of(lists[0], 3 * count);
    const std::vector<double> parameters = reals_of(lists[1], count);
    const std::vector<double> pairs = reals_of(lists[2], 2 * count);
    double best = FAR_AWAY;
    for (std::int32_t i = 0; i < count; ++i) {
        double model[3];
        // The reference is a model point, so each hit is brought into the model through A before
        // measuring. With hits at distances 5, 3 and 3, the second is answered: it beats 5, and
        // the third does not beat 3.
        point_to_model(a, &points[3 * i], model);
        const double dx = model[0] - reference[0], dy = model[1] - reference[1],
                     dz = model[2] - reference[2];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated less-than so that a distance that is not a number is skipped too,
        // instead of becoming the best.
        if (!(distance < best)) continue;  // the first of equal distances is kept
        best = distance;
        // The parameter belongs to A's curve: the intersection's own value for a kernel-backed A,
        // otherwise worked out on the made curve from the hit. That call takes the hit in kernel
        // units, not the model point.
        std::copy(model, model + 3, point_out);
        *parameter_out = a_kernel ? parameters[i] : curve_parameter_of(curve, &points[3 * i]);
        pair_out[0] = pairs[2 * i];
        pair_out[1] = pairs[2 * i + 1];
    }
    // The loop keeps the pair in kernel values, so one conversion after it serves the winning hit.
    // Moving it into the loop would need the same b_kernel test there.
    if (b_kernel) parameters_to_model(b, 2, pair_out);
}

void entity_closest_point_p(const std::uint32_t* a, const std::uint32_t* b, const double* reference,
                            std::int32_t* status, double* point_out, double* parameter_out,
                            double* pair_out, std::int32_t* error_out) {
    // The reference is copied in and the point copied out, so both arguments may name the same
    // storage. The point is written whatever the status: when nothing is found or an error ends
    // the query, the caller gets zeros, where the form above leaves its argument untouched.
    const double point[3] = {reference[0], reference[1], reference[2]};
    double found[3] = {0.0, 0.0, 0.0};
    entity_closest_point(*a, *b, point, status, found, parameter_out, pair_out, error_out);
    std::copy(found, found + 3, point_out);
}

// ---- Rays --------------------------------------------------------------------------------------

namespace {
// The ray through the geometry within the box: the hits into the answer, brought into the
// entity's model.
void ray_intersect(std::uint32_t entity, const UnitFactors& f, const double* kernel_point,
                   const double* kernel_direction, std::int32_t geometry, const double box[6],
                   ray_hit_answer* answer) {
    *answer = {};
    // The line and its bounded segment exist only for this call; their holders delete them on
    // return, while the lists of hits go out with the answer.
    kernel_object_holder line;
    kernel_wrapper_059(kernel_point, kernel_direction, &line.tag);
    // The range starts on both sides of the point, so the line is searched in both directions and
    // a hit behind the point has a negative parameter.
    double clip[2] = {-RAY_REACH, RAY_REACH};
    // Only a return of 1 makes the clipped range usable; otherwise both ends are set again, as the
    // call may have changed them. For a ray from (-10, 0, 0) along (1, 0, 0) and a box from -1 to
    // 1, the useful range is 9 to 11.
    if (segment_box_clip(kernel_point, kernel_direction, box, clip) != 1) {
        clip[0] = -RAY_REACH;
        clip[1] = RAY_REACH;
    }
    // The segment of the line within the box, as a bounded copy.
    kernel_object_holder range, segment;
    kernel_list_create_checked(REALS, &range.tag);
    kernel_list_reals_add_checked(range.tag, 1, 2, clip);
    const std::int32_t bounds = KERNEL_BOUND_BY_PARAMETERS;
    kernel_wrapper_032(line.tag, 1, &bounds, &range.tag, &segment.tag);
    std::int32_t lists[4] = {};
    curve_set_intersect(segment.tag, geometry, box, lists, &answer->count, &answer->status);
    kernel_object_holder items;
    items.tag = lists[3];  // what was met is not answered
    // These three lists are not put into holders: they must outlive this function, and whoever
    // receives the answer has to delete them.
    answer->points = lists[0];
    answer->parameters = lists[1];
    answer->pairs = lists[2];
    if (answer->count == 0) return;
    std::vector<double> points = reals_of(answer->points, 3 * answer->count);
    // Each point is converted in place within the vector, then the whole set is written back to
    // the same list, so the tag in the answer stays valid.
    for (std::int32_t i = 0; i < answer->count; ++i)
        point_to_model(entity, &points[3 * i], &points[3 * i]);
    reals_put(answer->points, points);
    std::vector<double> parameters = reals_of(answer->parameters, answer->count);
    // A parameter is a length along the ray, so it takes the unit factor: 0.025 with a factor of
    // 1000 becomes 25.
    for (double& t : parameters) t *= f.factor;
    reals_put(answer->parameters, parameters);
    std::vector<double> pairs = reals_of(answer->pairs, 2 * answer->count);
    // The count is of single values, not of pairs, hence twice the number of hits.
    parameters_to_model(entity, 2 * answer->count, pairs.data());
    reals_put(answer->pairs, pairs);
}

void ray_to_kernel(std::uint32_t entity, const UnitFactors& f, const double* point,
                   const double* direction, double* kernel_point, double* kernel_direction) {
    point_to_kernel(entity, f, point, kernel_point);
    // Only the placement is undone for the direction. The unit factor would change its length and
    // not where it points, and the line's parameters are read as lengths.
    if (occurrence(entity))
        untransform_vector_by_placement(direction, entity, kernel_direction);
    else
        std::copy(direction, direction + 3, kernel_direction);
}
}  // namespace

void entity_ray_hit(std::uint32_t face, const double point[3], const double direction[3],
                    ray_hit_answer* answer) {
    const UnitFactors f = unit_factors_of(face);
    double kernel_point[3], kernel_direction[3];
    ray_to_kernel(face, f, point, direction, kernel_point, kernel_direction);
    const std::int32_t tag = entity_kernel_tag(face);
    double box[6];
    std::int32_t error = 0;
    box_or_open(tag, box, &error);
    // A flat face can have a box without thickness. Widening gives the clip some depth to work
    // with: a box that runs from 0 to 0 in z becomes -1 to 1.
    for (int k = 0; k < 3; ++k) {
        box[k] -= RAY_MARGIN;
        box[3 + k] += RAY_MARGIN;
    }
    ray_intersect(face, f, kernel_point, kernel_direction, tag, box, answer);
}

void entity_ray_hit_p(const std::uint32_t* face, const double* point, const double* direction,
                      ray_hit_answer* answer) {
    const double p[3] = {point[0], point[1], point[2]};
    const double d[3] = {direction[0], direction[1], direction[2]};
    entity_ray_hit(*face, p, d, answer);
}

void entity_body_ray_hit(std::uint32_t entity, const double point[3], const double direction[3],
                         ray_hit_answer* answer) {
    const UnitFactors f = unit_factors_of(entity);
    double kernel_point[3], kernel_direction[3];
    ray_to_kernel(entity, f, point, direction, kernel_point, kernel_direction);
    // The box of the body the ray meets: the ray is carried into the unplaced body's coordinates,
    // so an occurrence's box is its target's (that of a placed copy would lie elsewhere).
    const std::uint32_t unplaced = occurrence(entity) ? proxy_target(entity) : entity;
    // The box comes from the whole body the entity belongs to, while the intersection below is
    // still made with the entity's own tag. If no body is answered, that tag is bounded instead.
    std::int32_t body = 0, item = 0, geometry = 0;
    (void)entity_body_placed(unplaced, 0, &body, &geometry, &item);
    double box[6];
    std::int32_t error = 0;
    box_or_open(body != 0 ? body : entity_kernel_tag(entity), box, &error);
    for (int k = 0; k < 3; ++k) {
        box[k] = (box[k] - RAY_MARGIN) * BODY_BOX_FACTOR;
        box[3 + k] = (box[3 + k] + RAY_MARGIN) * BODY_BOX_FACTOR;
        // The limit is applied after the growth and so has the last word: a high bound of 600
        // becomes (600 + 1) * 1.1 = 661.1 and is then cut to 500. The open box of 1000 is cut to
        // 500 in the same way.
        box[k] = std::max(box[k], -BODY_BOX_LIMIT);
        box[3 + k] = std::min(box[3 + k], BODY_BOX_LIMIT);
    }
    ray_intersect(entity, f, kernel_point, kernel_direction, entity_kernel_tag(entity), box,
                  answer);
}

// ---- Constrained projection --------------------------------------------------------------------

void entity_project_constrained(std::uint32_t entity, const double point[3], std::int32_t count,
                                const std::int32_t* codes, const std::int32_t* lists,
                                double* parameter_out, double point_out[3]) {
    const UnitFactors f = unit_factors_of(entity);
    double kernel_point[3];
    point_to_kernel(entity, f, point, kernel_point);
    // The requests are converted inside the caller's own lists. After the call these hold kernel
    // values, so a caller that wants to use them again must fill them with model values first.
    for (std::int32_t r = 0; r < count; ++r) {
        const std::int32_t code = codes[r];
        if (code == KERNEL_QUERY_NEAR_POINT) {
            // This request carries a point of three reals, which goes through the same conversion
            // as the point being projected.
            std::vector<double> values = reals_of(lists[r], 3);
            double local[3];
            point_to_kernel(entity, f, values.data(), local);
            reals_put(lists[r], std::vector<double>(local, local + 3));
        } else if (code >= KERNEL_QUERY_RAY_FARTHEST && code <= KERNEL_QUERY_FOOT_FARTHEST) {
            // The requests of this range of codes carry one length. It has no position, so only
            // the scale of the placement is undone, then the inverse factor applied: with a
            // placement scale of 2 and an inverse factor of 0.001, 50 becomes 25 and then 0.025.
            // The range test relies on the codes being consecutive.
            std::vector<double> values = reals_of(lists[r], 1);
            if (occurrence(entity)) unscale_length_by_placement(values[0], entity, &values[0]);
            values[0] *= f.inverse;
            reals_put(lists[r], values);
        } else if (code != KERNEL_QUERY_BOTH_WAYS) {
            report_error_code(__FILE__, __LINE__, INTERNAL_ERROR,
                              "projection request %d of kind %d is not known", r + 1, code);
        }
    }
    // The kernel also answers lists of its results; only the single parameter and position are
    // used, and the holders delete the lists.
    kernel_object_holder hits, points, parameters;
    double parameter = 0.0, position[3];
    const double no_direction[3] = {0.0, 0.0, 0.0};
    kernel_wrapper_021(kernel_point, entity_kernel_tag(entity), count, codes, lists, no_direction,
                       &hits.tag, &points.tag, &parameters.tag, &parameter, position);
    // The exact reverse of the way in: first the unit factor, then the placement's scale.
    parameter *= f.factor;
    if (occurrence(entity)) scale_length_by_placement(parameter, entity, &parameter);
    *parameter_out = parameter;
    point_to_model(entity, position, point_out);
}

void entity_project_constrained_p(const std::uint32_t* entity, const double* point,
                                  const std::int32_t* count, const std::int32_t* codes,
                                  const std::int32_t* lists, double* parameter_out,
                                  double* point_out) {
    const double p[3] = {point[0], point[1], point[2]};
    // The answer goes through a local point, so the caller may pass the same storage for the point
    // and the result.
    double found[3];
    entity_project_constrained(*entity, p, *count, codes, lists, parameter_out, found);
    std::copy(found, found + 3, point_out);
}

// ---- Parameter closure -------------------------------------------------------------------------

namespace {
// For each of the two parameter directions: its low and high bound, and a code for what the
// surface does at each of these ends.
struct Closure {
    double first[2], second[2];
    std::int32_t first_ends[2], second_ends[2];
};
Closure closure_of(std::int32_t tag) {
    Closure c{};
    // The call insists on answering two lists as well; they are held only to be deleted.
    kernel_object_holder u_list, v_list;
    std::int32_t u_count = 0, v_count = 0;
    kernel_wrapper_116(tag, c.first, c.second, c.first_ends, c.second_ends, &u_list.tag, &u_count,
                       &v_list.tag, &v_count);
    return c;
}

void direction_closure(const double range[2], const std::int32_t ends[2], std::int32_t* code,
                       double* period) {
    // One closed or periodic end is enough, and this test comes before the singular ones. The
    // period is the width of the range, so bounds of 0 and 6.283 give code 1 and period 6.283.
    if (ends[0] == KERNEL_PERIODIC || ends[0] == KERNEL_CLOSED || ends[1] == KERNEL_PERIODIC ||
        ends[1] == KERNEL_CLOSED) {
        *code = 1;
        *period = range[1] - range[0];
        return;
    }
    *period = 0.0;
    // A direction that is not closed has period 0 and a code for its singular ends: -2 for both,
    // -3 for the low one only, -4 for the high one only, 0 for none.
    const bool low = ends[0] == SINGULAR, high = ends[1] == SINGULAR;
    *code = low && high ? -2 : low ? -3 : high ? -4 : 0;
}
}  // namespace

void entity_parameter_closure(std::uint32_t entity, double first[2], double second[2],
                              std::int32_t* code_1, std::int32_t* code_2, double* period_1,
                              double* period_2) {
    const Closure c = closure_of(entity_kernel_tag(entity));
    std::copy(c.first, c.first + 2, first);
    std::copy(c.second, c.second + 2, second);
    direction_closure(c.first, c.first_ends, code_1, period_1);
    direction_closure(c.second, c.second_ends, code_2, period_2);
}

void entity_parameter_closure_p(const std::uint32_t* entity, double* first, double* second,
                                std::int32_t* code_1, std::int32_t* code_2, double* period_1,
                                double* period_2) {
    entity_parameter_closure(*entity, first, second, code_1, code_2, period_1, period_2);
}

std::int32_t entity_closure_class(std::uint32_t face) {
    const std::int32_t tag = entity_kernel_tag(face);
    double box_u[2] = {0.0, 0.0}, box_v[2] = {0.0, 0.0};
    // Two ranges are compared: the part of the parameter plane the face covers and the full range
    // of the surface under it. A tag without geometry of its own is asked directly.
    kernel_parameter_box_checked(tag, box_u, box_v);
    const Closure c = closure_of(kernel_geometry_of(tag) != 0 ? kernel_geometry_of(tag) : tag);
    return closure_class_of(box_u, box_v, c.first, c.second, c.first_ends, c.second_ends);
}

std::int32_t closure_class_of(const double face_u[2], const double face_v[2],
                              const double full_u[2], const double full_v[2],
                              const std::int32_t u_ends[2], const std::int32_t v_ends[2]) {
    // What one direction adds to the class: whether the surface is periodic there, whether the
    // face covers the full width, and how many singular ends the face touches, from 0 to 2.
    struct Direction {
        bool closed, spanned;
        std::int32_t reached;
    };
    const auto direction = [](const double face[2], const double full[2],
                              const std::int32_t ends[2]) {
        Direction d{};
        // Stricter than direction_closure: both ends must be periodic, and an end that is merely
        // closed does not count.
        d.closed = ends[0] == KERNEL_PERIODIC && ends[1] == KERNEL_PERIODIC;
        // Widths are compared and not bounds, because a face may start anywhere on a period: 1 to
        // 7.283 spans a full range of 0 to 6.283.
        d.spanned = std::fabs((face[1] - face[0]) - (full[1] - full[0])) <= CLOSURE_TOLERANCE;
        // An end counts only if the surface is singular there and the face's bound lies on it
        // within the tolerance; a face that stops short of the singular end does not reach it.
        d.reached = (ends[0] == SINGULAR && std::fabs(face[0] - full[0]) <= CLOSURE_TOLERANCE) +
                    (ends[1] == SINGULAR && std::fabs(face[1] - full[1]) <= CLOSURE_TOLERANCE);
        return d;
    };
    const Direction u = direction(face_u, full_u, u_ends), v = direction(face_v, full_v, v_ends);
    if (!u.closed && !v.closed) return 1;
    // With both directions periodic, as on a torus, the class is 5 when the face spans both, 1
    // when it spans neither and 2 when it spans just one.
    if (u.closed && v.closed)
        return u.spanned && v.spanned ? 5 : (!u.spanned && !v.spanned ? 1 : 2);
    const Direction& closed = u.closed ? u : v;
    const Direction& open = u.closed ? v : u;
    // With one periodic direction that the face spans, the singular ends reached in the other are
    // added: a cylinder band gives 2, a cone up to its apex 3, a full sphere 4. A face that does
    // not go all the way round is 1.
    return closed.spanned ? 2 + open.reached : 1;
}

std::int32_t entity_closure_class_p(const std::uint32_t* face) {
    return entity_closure_class(*face);
}

// ---- Intersections with options ----------------------------------------------------------------

void list_points_scale(std::int32_t count, std::int32_t list, double factor) {
    std::vector<double> values = reals_of(list, 3 * count);
    for (double& value : values) value *= factor;
    reals_put(list, values);
}

// The output arrays need room for count + 1 entries. True means that a box list was created here,
// stands at values_out[count] and must be deleted by the caller.
bool intersect_options_build(std::int32_t count, const std::int32_t* codes,
                             const std::int32_t* values, const double box[6],
                             std::int32_t* count_out, std::int32_t* codes_out,
                             std::int32_t* values_out) {
    std::copy(codes, codes + count, codes_out);
    std::copy(values, values + count, values_out);
    *count_out = count;
    // A box among the caller's own options takes precedence; the box argument is then not used.
    if (std::find(codes, codes + count, KERNEL_INTERSECT_BOX) != codes + count) return false;
    std::int32_t list = 0;
    kernel_list_create_checked(REALS, &list);
    kernel_list_reals_add_checked(list, 0, 6, box);
    codes_out[count] = KERNEL_INTERSECT_BOX;
    values_out[count] = list;
    *count_out = count + 1;
    return true;
}

namespace {
// The kernel intersection (146 for two entities, 147 for a body and an entity) with the box
// option added when missing; the answered points scaled by the factor.
void intersect_with_options(bool body_first, std::int32_t first, std::int32_t second,
                            const double box[6], std::int32_t count, const std::int32_t* codes,
                            const std::int32_t* values, double factor,
                            intersection_answer* answer) {
    std::vector<std::int32_t> all_codes(static_cast<std::size_t>(count) + 1),
        all_values(static_cast<std::size_t>(count) + 1);
    std::int32_t all_count = 0;
    // Holds only the list added here. Lists that came in with the caller's options stay the
    // caller's.
    kernel_object_holder added;
    if (intersect_options_build(count, codes, values, box, &all_count, all_codes.data(),
                                all_values.data()))
        added.tag = all_values[count];
    // Finding no intersection is an ordinary outcome, so its code is put among the ignored ones
    // before the kernel is called, and the status is examined below.
    const std::int32_t tolerated = NO_INTERSECTION;
    kernel_ignore_set(1, &tolerated);
    const auto call = body_first ? kernel_wrapper_147 : kernel_wrapper_146;
    answer->status =
        call(first, second, all_count, all_codes.data(), all_values.data(), &answer->count,
             &answer->points, &answer->parameters, &answer->other_parameters, &answer->entities);
    // Any nonzero status leaves a count of 0, so a reader that goes by the count alone does not
    // touch the lists.
    if (answer->status != 0) {
        answer->count = 0;
        return;
    }
    // Scaling is enough for the points: the intersected geometry is already placed, so applying a
    // placement here would move them twice. The parameter lists stay as the kernel gave them.
    list_points_scale(answer->count, answer->points, factor);
}
}  // namespace

void entity_intersect_options(std::uint32_t a, std::uint32_t b, std::int32_t count,
                              const std::int32_t* codes, const std::int32_t* values,
                              intersection_answer* answer) {
    *answer = {};
    kernel_object_holder a_copy, b_copy;
    std::int32_t a_body = 0, a_geometry = 0, b_body = 0, b_geometry = 0, a_tag = 0, b_tag = 0;
    // The holder takes the body of the copy, while the third output is the item to intersect. Both
    // holders live to the end of the function, so the copies are still there during the
    // intersection.
    if (entity_body_placed(a, 0, &a_body, &a_geometry, &a_tag) != 0) a_copy.tag = a_body;
    if (entity_body_placed(b, 0, &b_body, &b_geometry, &b_tag) != 0) b_copy.tag = b_body;
    // When both entities lead to the same kernel object there is nothing to intersect, and the
    // cleared answer goes back with count 0.
    if (a_tag == b_tag) return;
    double a_box[6], b_box[6], box[6];
    std::int32_t error = 0;
    box_or_open(a_tag, a_box, &error);
    box_or_open(b_tag, b_box, &error);
    box_merge(a_box, b_box, box, &answer->status);
    if (answer->status != 0) return;
    intersect_with_options(false, a_tag, b_tag, box, count, codes, values,
                           unit_factors_of(a).factor, answer);
}

void entity_intersect_body_options(std::int32_t body, std::uint32_t entity, std::int32_t count,
                                   const std::int32_t* codes, const std::int32_t* values,
                                   intersection_answer* answer) {
    *answer = {};
    kernel_object_holder copy;
    std::int32_t entity_body = 0, geometry = 0, tag = 0;
    // Only the entity may need a copy to be deleted. The body came in as a kernel tag and stays
    // with the caller, and the box is taken from the entity alone.
    if (entity_body_placed(entity, 0, &entity_body, &geometry, &tag) != 0) copy.tag = entity_body;
    double box[6];
    std::int32_t error = 0;
    box_or_open(tag, box, &error);
    intersect_with_options(true, body, tag, box, count, codes, values,
                           unit_factors_of(entity).factor, answer);
}

// ---- Surface points and directions -------------------------------------------------------------

void surface_point_at(std::uint32_t entity, std::int32_t surface, const double uv[2],
                      double point_out[3], double normal_out[3], std::uint8_t* defined_out) {
    double point[3], normal[3], du[3], dv[3];
    std::int32_t defined = 0;
    kernel_wrapper_186(surface, uv, point, normal, &defined, du, dv);
    const UnitFactors f = unit_factors_of(entity);
    // The point is scaled before it is placed, the reverse of point_to_kernel. The normal is a
    // direction, so it takes the placement but no factor.
    for (double& value : point) value *= f.factor;
    if (occurrence(entity)) {
        transform_point_by_placement(point, entity, point_out);
        transform_vector_by_placement(normal, entity, normal_out);
    } else {
        std::copy(point, point + 3, point_out);
        std::copy(normal, normal + 3, normal_out);
    }
    *defined_out = defined != 0 ? 1 : 0;
}

void surface_direction_at(std::uint32_t entity, std::int32_t surface, const double uv[2],
                          double direction_out[3], std::uint8_t* defined_out) {
    double direction[3];
    std::int32_t defined = 0;
    // The direction takes no unit factor, only the placement's turn, and the flag tells whether
    // the kernel could define it at this parameter pair.
    kernel_wrapper_170(surface, uv, direction, &defined);
    if (occurrence(entity))
        transform_vector_by_placement(direction, entity, direction_out);
    else
        std::copy(direction, direction + 3, direction_out);
    *defined_out = defined != 0 ? 1 : 0;
}

namespace {
std::int32_t face_surface(std::uint32_t face) {
    std::int32_t surface = 0;
    kernel_entity_value_of_kind_checked(entity_kernel_tag(face), KERNEL_SURFACE, &surface);
    return surface;
}
}  // namespace

void entity_surface_point_at(std::uint32_t face, const double uv[2], double point_out[3],
                             double normal_out[3], std::uint8_t* defined_out) {
    surface_point_at(face, face_surface(face), uv, point_out, normal_out, defined_out);
}
void entity_surface_direction_at(std::uint32_t face, const double uv[2], double direction_out[3],
                                 std::uint8_t* defined_out) {
    surface_direction_at(face, face_surface(face), uv, direction_out, defined_out);
}
void surface_point_at_p(const std::uint32_t* entity, const std::int32_t* surface, const double* uv,
                        double* point_out, double* normal_out, std::int32_t* defined_out) {
    // The inner form writes a single byte, so the flag goes through a local and is widened to the
    // caller's 32-bit integer; the other pointer forms below do the same.
    std::uint8_t defined = 0;
    surface_point_at(*entity, *surface, uv, point_out, normal_out, &defined);
    *defined_out = defined;
}
void entity_surface_point_at_p(const std::uint32_t* face, const double* uv, double* point_out,
                               double* normal_out, std::int32_t* defined_out) {
    std::uint8_t defined = 0;
    entity_surface_point_at(*face, uv, point_out, normal_out, &defined);
    *defined_out = defined;
}
void surface_direction_at_p(const std::uint32_t* entity, const std::int32_t* surface,
                            const double* uv, double* direction_out, std::int32_t* defined_out) {
    std::uint8_t defined = 0;
    surface_direction_at(*entity, *surface, uv, direction_out, &defined);
    *defined_out = defined;
}
void entity_surface_direction_at_p(const std::uint32_t* face, const double* uv,
                                   double* direction_out, std::int32_t* defined_out) {
    std::uint8_t defined = 0;
    entity_surface_direction_at(*face, uv, direction_out, &defined);
    *defined_out = defined;
}

// ---- Nearest member ----------------------------------------------------------------------------

std::uint32_t entity_nearest_member(std::uint32_t entity, const double point[3]) {
    kernel_object_holder items, tags;
    kernel_list_create_checked(INTS, &items.tag);
    put_entity_items_in_list_c(entity, items.tag);
    const std::int32_t count = list_length(items.tag);
    std::vector<std::int32_t> members(static_cast<std::size_t>(count));
    if (count > 0) kernel_list_ints_get_checked(items.tag, 1, count, members.data());
    kernel_list_create_checked(TAGS, &tags.tag);
    // The members, curves and copies share one index, which is how the kernel's answer is led back
    // to a member. The copies must stay alive until the search at the end is done.
    std::vector<std::int32_t> curves(members.size());
    std::vector<kernel_object_holder> copies(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
        const std::uint32_t member = static_cast<std::uint32_t>(members[k]);
        std::int32_t word_a = 0, word_b = 0, curve = 0;
        if (entity_curve_copy_placed(member, 0, &word_a, &word_b, &curve) != 0) {
            copies[k].tag = curve;
            curves[k] = curve;
        } else {
            curves[k] = entity_kernel_tag(member);
        }
        kernel_list_tags_add_checked(tags.tag, 0, 1, &curves[k]);
    }
    // An entity without members answers 0, before the kernel is asked to project onto an empty
    // list.
    if (members.empty()) return 0;
    const UnitFactors f = unit_factors_of(entity);
    double kernel_point[3];
    // Only the unit factor is applied here: the members' curves are placed copies where a
    // placement exists, so the point must not have it undone as in point_to_kernel.
    for (int k = 0; k < 3; ++k) kernel_point[k] = point[k] * f.inverse;
    kernel_object_holder hits, points, parameters;
    double parameter = 0.0, position[3];
    const double no_direction[3] = {0.0, 0.0, 0.0};
    kernel_wrapper_021(kernel_point, tags.tag, 0, nullptr, nullptr, no_direction, &hits.tag,
                       &points.tag, &parameters.tag, &parameter, position);
    if (list_length(hits.tag) == 0) return 0;
    std::int32_t first = 0;
    kernel_list_tags_get_checked(hits.tag, 1, 1, &first);
    // The first hit is matched by its tag against the curves handed in. If two members share a
    // curve, the earlier one is answered; a hit that matches no curve gives 0.
    for (std::size_t k = 0; k < curves.size(); ++k)
        if (curves[k] == first) return static_cast<std::uint32_t>(members[k]);
    return 0;
}

std::uint32_t entity_nearest_member_p(const std::uint32_t* entity, const double* point) {
    const double p[3] = {point[0], point[1], point[2]};
    return entity_nearest_member(*entity, p);
}

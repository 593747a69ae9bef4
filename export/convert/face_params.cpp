// Parameter ranges of converted kernel faces and the alignment of their edges' parameter-space
// curves. A curve in a face's parameter space may have been made whole periods away from the
// surface's parameter box; the alignment moves each edge's curves, together, by the whole number
// of periods that brings them over the box.
#include "export/convert/face_params.h"

#include <cmath>

#include "export/convert/conic_helpers.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/face_attrs.h"
#include "export/convert/solid_attrs.h"
#include "export/neutral/neutral_classes.h"
#include "services/kernel/kernel.h"

namespace {

// One full turn in radians. It is the period of the angular directions below and the high end of
// their parameter boxes.
constexpr double PERIOD_TURN = 6.283185307179586;
// Closeness of parameters, the margin by which curves may pass the box's high end and still
// overlap it, and where a curve set's reference point lies between its minimum and maximum.
constexpr double CLOSENESS = 1.0e-6;
constexpr double OVERLAP_MARGIN = 1.0e-6;
constexpr double REFERENCE_FRACTION = 0.5;
// A class-190 surface of this kind is the surface of class 420.
constexpr std::int16_t SURFACE_KIND_420 = KERNEL_TORUS;

// A failed read answers 0, which no switch in these functions has a case for, so such an entity
// takes the default branch.
std::int32_t entity_class_of(const neutral_entity* entity) {
    std::int32_t class_number = 0;
    return entity_class(entity, &class_number) == NEUTRAL_OK ? class_number : 0;
}

// The class whose rules apply: 190 of kind 4005 is taken as 420.
std::int32_t rule_class(const neutral_entity* surface) {
    // The kind is read for class 190 only. If that read fails the surface keeps the rules of class
    // 190, and the failure is not reported to the caller.
    const std::int32_t class_number = entity_class_of(surface);
    std::int16_t kind = 0;
    if (class_number == NEUTRAL_REVOLVED.value &&
        neutral_attr_read(surface, nattr_flag, 1, &kind) == NEUTRAL_OK && kind == SURFACE_KIND_420)
        return NEUTRAL_REVOLVED_TORUS.value;
    return class_number;
}

// Low and high are tested independently, not with else, because the first point of an empty set
// has to replace both. From 1e10 and -1e10, u = 0.25 gives 0.25 and 0.25.
void widen(param_bounds* bounds, double u, double v) {
    double* b = bounds->values;
    if (u < b[0]) b[0] = u;
    if (u > b[1]) b[1] = u;
    if (v < b[2]) b[2] = v;
    if (v > b[3]) b[3] = v;
}

// Visits every (u, v) of a parameter-space curve as two adjustable coordinates: the point's, both
// ends of every segment, every control point (a homogeneous point as x / w, y / w, shifted by
// shift w). visit(u, v, weight) returns nothing; the status of the reads is answered.
template <typename Visit>
std::int32_t curve_coordinates(const neutral_entity* curve, Visit visit) {
    switch (entity_class_of(curve)) {
        case 20: {
            // The element is reached through a pointer into the store and handed to visit by
            // reference, so a visitor that assigns to u or v changes the curve itself.
            neutral_point* p = nullptr;
            const std::int32_t status = neutral_attr_element(curve, &nattr_points, 1, &p);
            if (status == NEUTRAL_OK) visit(p->x, p->y, 1.0);
            return status;
        }
        case 70: {
            std::int32_t count = 0;
            std::int32_t status = neutral_attr_count(curve, &nattr_segment_geometry, &count);
            // Store elements are numbered from 1. The walk ends at the first failed read, and
            // points visited before it keep whatever visit did to them.
            for (std::int32_t i = 1; status == NEUTRAL_OK && i <= count; ++i) {
                neutral_segment* s = nullptr;
                status = neutral_attr_element(curve, &nattr_segment_geometry, i, &s);
                if (status != NEUTRAL_OK) break;
                visit(s->start_u, s->start_v, 1.0);
                visit(s->end_u, s->end_v, 1.0);
            }
            return status;
        }
        case 90: {
            neutral_spline_header header{};
            std::int32_t status = neutral_attr_read(curve, nattr_spline_header, 1, &header);
            for (std::int32_t i = 1; status == NEUTRAL_OK && i <= header.count; ++i) {
                neutral_control_point* p = nullptr;
                status = neutral_attr_element(curve, &nattr_control_points, i, &p);
                // The coordinates are passed on still multiplied by the weight. A visitor has to
                // divide by it to measure and multiply by it to move.
                if (status == NEUTRAL_OK) visit(p->x, p->y, p->weight);
            }
            return status;
        }
        default:
            return NEUTRAL_OK;  // no parameter-space curve: nothing to bound or move
    }
}

// The edge's curves: the count of its nattr_target_refs, each a nattr_curve_list element.
template <typename Each>
std::int32_t edge_curves(const neutral_entity* edge, Each each) {
    std::int32_t count = 0;
    std::int32_t status = neutral_attr_count(edge, &nattr_target_refs, &count);
    for (std::int32_t i = 1; status == NEUTRAL_OK && i <= count; ++i) {
        neutral_entity* curve = nullptr;
        status = neutral_attr_read(edge, nattr_curve_list, i, &curve);
        // An empty slot in the list is passed over, while a curve that fails ends the walk with
        // its status.
        if (status == NEUTRAL_OK && curve != nullptr) status = each(curve);
    }
    return status;
}

// The shift by whole periods that brings the reference point c of a curve set over [low, high].
double period_shift(double low, double high, double min, double max, double period) {
    // The midpoint, not the nearer end, decides how many periods are needed, so a set beyond the
    // box comes to lie with its middle over it.
    const double c = min + (max - min) * REFERENCE_FRACTION;
    double x = 0.0, sign = 0.0;
    if (low - min > CLOSENESS) {
        x = (low - c) / period;
        sign = 1.0;
    } else if (max - high > CLOSENESS) {
        x = (c - high) / period;
        sign = -1.0;
    } else {
        return 0.0;
    }
    // The count is rounded up to the next whole period unless it is already whole within the
    // tolerance. With a box from 0 to 2 pi and a set centred two and a half periods to the left, x
    // = 2.5 becomes 3. An x of 2.0000000001 stays 2 instead of becoming 3, and 1.9999999999
    // truncates to 1 and is raised to 2, so rounding noise cannot cost a period.
    double n = std::trunc(x);
    if (std::fabs(x - n) > CLOSENESS) n += 1.0;
    return sign * n * period;
}

// Statuses are ORed into the caller's, so several values can be read in a row and checked once.
// This relies on NEUTRAL_OK being zero. The value starts at 0.0, so the status must be checked
// before the result is trusted.
double real_of(const neutral_entity* entity, const attribute_descriptor& descriptor, std::int32_t n,
               std::int32_t* status) {
    double value = 0.0;
    *status |= neutral_attr_read(entity, descriptor, n, &value);
    return value;
}

// Check the status before using the result, since the pointer starts as null and a failed read is
// only reported there.
neutral_entity* first_basis(const neutral_entity* surface, std::int32_t* status) {
    neutral_entity* curve = nullptr;
    *status |= neutral_attr_read(surface, nattr_sub_entities, 1, &curve);
    return curve;
}

}  // namespace

// Dividing by the weight turns a homogeneous point into real parameters: x = 2, y = 2 with weight
// 2 counts as (1, 1). The bounds are only ever widened, so a new measurement needs a fresh
// param_bounds.
std::int32_t curve_param_bounds(const neutral_entity* curve, param_bounds* bounds) {
    return curve_coordinates(curve,
                             [&](double& u, double& v, double w) { widen(bounds, u / w, v / w); });
}

// All curves of the edge widen the same bounds, so the result is the box around the whole set.
std::int32_t curve_set_param_bounds(const neutral_entity* edge, param_bounds* bounds) {
    return edge_curves(edge,
                       [&](neutral_entity* curve) { return curve_param_bounds(curve, bounds); });
}

// The shift is scaled by the weight so that the point moves by exactly the shift after division.
// Moving y = 2 with weight 2 by 2 stores 6, which stands for v = 3 where it was 1. Any coordinate
// other than 0 means v.
std::int32_t curve_shift(std::int32_t coordinate, neutral_entity* curve, double shift) {
    return curve_coordinates(
        curve, [&](double& u, double& v, double w) { (coordinate == 0 ? u : v) += shift * w; });
}

// Every curve gets the same shift, which keeps the curves of one edge in place relative to each
// other.
std::int32_t curve_set_shift(std::int32_t coordinate, neutral_entity* edge, double shift) {
    return edge_curves(
        edge, [&](neutral_entity* curve) { return curve_shift(coordinate, curve, shift); });
}

std::int32_t face_params_align(neutral_entity* face) {
    neutral_entity* surface = nullptr;
    std::int32_t status = neutral_attr_read(face, nattr_geometry_ref, 1, &surface);
    if (status != NEUTRAL_OK) return status;
    std::int32_t periodic[2] = {};
    double periods[2] = {};
    status = curve_period_info(surface, periodic, periods);
    // A surface without a periodic direction ends here with its curves untouched, before its box
    // is read.
    if (status != NEUTRAL_OK || (periodic[0] == 0 && periodic[1] == 0)) return status;
    std::int32_t edge_count = 0;
    double box[4] = {};
    status = neutral_attr_read(face, nattr_counts, 1, &edge_count);
    // The alignment uses this range and not surface_param_box, because for several classes the
    // latter gives a full turn from 0 where the surface's own parameters may start elsewhere.
    if (status == NEUTRAL_OK) status = surface_param_range_get(surface, box);
    if (status != NEUTRAL_OK || edge_count < 1) return status;

    for (std::int32_t i = 1; i <= edge_count; ++i) {
        neutral_entity* edge = nullptr;
        // Declared inside the loop so that each edge is measured and moved on its own. Bounds kept
        // across edges would merge them into one set.
        param_bounds bounds;
        // An edge skipped here does not add to the returned status, and the edges after it are
        // still aligned.
        if (neutral_attr_read(face, nattr_edge_refs, i, &edge) != NEUTRAL_OK || edge == nullptr ||
            curve_set_param_bounds(edge, &bounds) != NEUTRAL_OK)
            continue;
        const double* b = bounds.values;
        if (b[0] > b[1]) continue;  // the edge has no parameter-space point
        if (periodic[0] != 0) {
            const double extent = b[1] - b[0];
            // In u a set is moved only when it lies wholly outside the box and is narrower than a
            // period. Ending within 1e-6 above the low end still counts as outside. For a box from
            // 0 to 2 pi, a set from 2 pi + 1 to 2 pi + 2 is outside: its middle is 1.5 past the
            // high end, about 0.24 periods, which rounds up to one period to the left.
            const bool apart = b[1] < box[0] + CLOSENESS || b[0] > box[1] + OVERLAP_MARGIN;
            if (extent < periods[0] + CLOSENESS && apart) {
                const double shift = period_shift(box[0], box[1], b[0], b[1], periods[0]);
                if (shift != 0.0) status |= curve_set_shift(0, edge, shift);
            }
        }
        // The bounds measured before the u shift still hold here, because that shift changes u
        // only.
        if (periodic[1] != 0) {
            const double extent = b[3] - b[2];
            const bool overlap = b[3] >= box[2] + CLOSENESS && b[2] <= box[3] + OVERLAP_MARGIN;
            if (!(overlap && extent >= periods[1] + CLOSENESS)) {
                const double shift = period_shift(box[2], box[3], b[2], b[3], periods[1]);
                if (shift != 0.0) status |= curve_set_shift(1, edge, shift);
            }
        }
    }
    return status;
}

std::int32_t curve_period_info(const neutral_entity* surface, std::int32_t flags[2],
                               double periods[2]) {
    // Both directions start as not periodic, so the cases below set only what differs.
    flags[0] = flags[1] = 0;
    periods[0] = periods[1] = FACE_NO_PERIOD;
    std::int32_t status = NEUTRAL_OK;
    switch (rule_class(surface)) {
        // These classes turn in u only, and v keeps FACE_NO_PERIOD.
        case 160:
        case 170:
        case 180:
            flags[0] = 1;
            periods[0] = PERIOD_TURN;
            break;
        case 190:
            flags[1] = 1;
            periods[1] = PERIOD_TURN;
            // Class 190 shares the rest with class 200: the period in u is that of the first basis
            // curve.
            [[fallthrough]];
        case 200: {
            neutral_entity* basis = first_basis(surface, &status);
            if (status == NEUTRAL_OK) status = curve_period_of_basis(basis, &flags[0], &periods[0]);
            break;
        }
        case 420: {
            flags[0] = 1;
            periods[0] = PERIOD_TURN;
            const double first = real_of(surface, nattr_radius, 1, &status);
            const double second = real_of(surface, nattr_radius, 2, &status);
            // The second direction is periodic only while the first radius is not below the
            // second: radii 2 and 1 give a period in v, radii 1 and 2 do not. A failed radius read
            // also leaves v without one.
            if (status == NEUTRAL_OK && first >= second) {
                flags[1] = 1;
                periods[1] = PERIOD_TURN;
            }
            break;
        }
        case 430:
            // Here the flag and period are stored with the surface, element 1 for u and element 2
            // for v.
            for (std::int32_t d = 0; d < 2; ++d) {
                neutral_period period{};
                status |= neutral_attr_read(surface, nattr_periods, d + 1, &period);
                flags[d] = period.periodic;
                periods[d] = period.period;
            }
            break;
        default:
            break;
    }
    return status;
}

std::int32_t curve_period_of_basis(const neutral_entity* curve, std::int32_t* flag,
                                   double* period) {
    *flag = 0;
    *period = FACE_NO_PERIOD;
    switch (entity_class_of(curve)) {
        case 50:
        case 60:
            *flag = 1;
            *period = PERIOD_TURN;
            return NEUTRAL_OK;
        case 90: {
            neutral_period periodic{};
            std::int32_t status = neutral_attr_read(curve, nattr_periods, 1, &periodic);
            // A spline that is not marked periodic returns with the defaults set above.
            if (status != NEUTRAL_OK || periodic.periodic == 0) return status;
            double start = 0.0, end = 0.0;
            status = curve_end_params(curve, &start, &end);
            // The period is the length of the spline's parameter range, and the flag is set only
            // once both ends have been read, so a failure never leaves a flag without its period.
            if (status == NEUTRAL_OK) {
                *flag = 1;
                *period = end - start;
            }
            return status;
        }
        default:
            return NEUTRAL_OK;
    }
}

// The box starts as the unit square, which is the answer for classes not listed and for any bound
// a case leaves alone, such as the low v of class 190. The closed word is set just for the classes
// whose u runs from 0 to a full turn.
std::int32_t surface_param_box(const neutral_entity* surface, double box[4], std::int32_t* closed) {
    box[0] = box[2] = 0.0;
    box[1] = box[3] = 1.0;
    *closed = 0;
    std::int32_t status = NEUTRAL_OK;
    neutral_param_range range{};
    switch (rule_class(surface)) {
        case 160:
        case 170:
            *closed = 1;
            box[1] = PERIOD_TURN;
            box[2] = real_of(surface, nattr_param_values, 1, &status);
            box[3] = real_of(surface, nattr_param_values, 2, &status);
            break;
        case 180:
            *closed = 1;
            box[1] = PERIOD_TURN;
            // The v range is that of the first basis curve, since u is the turn.
            status = surface_basis_end_params(surface, &box[2], &box[3]);
            break;
        case 190:
            status = neutral_attr_read(surface, nattr_param_ranges, 1, &range);
            box[0] = range.start;
            box[1] = range.end;
            box[3] = PERIOD_TURN;
            break;
        case 200: {
            neutral_param_range v_range{};
            // The order is crossed for this class: element 2 of the stored ranges is u and element
            // 1 is v.
            status = neutral_attr_read(surface, nattr_param_ranges, 2, &range);
            status |= neutral_attr_read(surface, nattr_param_ranges, 1, &v_range);
            box[0] = range.start;
            box[1] = range.end;
            box[2] = v_range.start;
            box[3] = v_range.end;
            break;
        }
        case 220: {
            neutral_span_box span{};
            status = neutral_attr_read(surface, nattr_span_box, 1, &span);
            box[0] = span.u_low;
            box[1] = span.u_high;
            box[2] = span.v_low;
            box[3] = span.v_high;
            break;
        }
        case 420:
            *closed = 1;
            box[1] = PERIOD_TURN;
            // The single range read here is v, whereas for class 190 the same element is u.
            status = neutral_attr_read(surface, nattr_param_ranges, 1, &range);
            box[2] = range.start;
            box[3] = range.end;
            break;
        case 430: {
            neutral_surface_header header{};
            status = neutral_attr_read(surface, nattr_surface_header, 1, &header);
            // Without the header the knot positions are unknown, so the unit box stays and the
            // failed status is returned.
            if (status != NEUTRAL_OK) break;
            // The usable range of a spline runs from knot number order to knot number count + 1,
            // counted from 1. With order 3, count 4 and knots -1, -1, -1, 0.5, 2, 2, 2 these are
            // knots 3 and 5, so u runs from -1 to 2.
            box[0] = real_of(surface, nattr_knots_u, header.u_order, &status);
            box[1] = real_of(surface, nattr_knots_u, header.u_count + 1, &status);
            box[2] = real_of(surface, nattr_knots_v, header.v_order, &status);
            box[3] = real_of(surface, nattr_knots_v, header.v_count + 1, &status);
            break;
        }
        default:
            break;
    }
    return status;
}

// Starts from surface_param_box and replaces only the turning direction by the stored parameters.
// Classes 200, 220 and 430 keep the box as it is.
std::int32_t surface_param_range_get(const neutral_entity* surface, double box[4]) {
    std::int32_t closed = 0;
    std::int32_t status = surface_param_box(surface, box, &closed);
    if (status != NEUTRAL_OK) return status;
    switch (rule_class(surface)) {
        case 160: {
            // Class 160 takes its u range from the parameters of its basis curve, not from its
            // own.
            const neutral_entity* basis = first_basis(surface, &status);
            if (status != NEUTRAL_OK) break;
            box[0] = real_of(basis, nattr_params, 1, &status);
            box[1] = real_of(basis, nattr_params, 2, &status);
            break;
        }
        case 170:
            // For this class the two ends are elements 2 and 3 of the parameters, not 1 and 2.
            box[0] = real_of(surface, nattr_params, 2, &status);
            box[1] = real_of(surface, nattr_params, 3, &status);
            break;
        case 180:
        case 420:
            box[0] = real_of(surface, nattr_params, 1, &status);
            box[1] = real_of(surface, nattr_params, 2, &status);
            break;
        case 190:
            // Class 190 turns in v, so it is the v pair that is replaced.
            box[2] = real_of(surface, nattr_params, 1, &status);
            box[3] = real_of(surface, nattr_params, 2, &status);
            break;
        default:
            break;
    }
    return status;
}

std::int32_t surface_basis_end_params(const neutral_entity* surface, double* start, double* end) {
    std::int32_t status = NEUTRAL_OK;
    const neutral_entity* basis = first_basis(surface, &status);
    return status != NEUTRAL_OK ? status : curve_end_params(basis, start, end);
}

// Curves of classes not listed answer 0 to 1 with NEUTRAL_OK, so the caller cannot tell this
// default from a stored range.
std::int32_t curve_end_params(const neutral_entity* curve, double* start, double* end) {
    *start = 0.0;
    *end = 1.0;
    std::int32_t status = NEUTRAL_OK;
    switch (entity_class_of(curve)) {
        case 50:
            *start = real_of(curve, nattr_params, 1, &status);
            *end = real_of(curve, nattr_params, 2, &status);
            return status;
        case 60: {
            std::int32_t subtype = 0;
            status = neutral_attr_read(curve, nattr_ints, 1, &subtype);
            const double first = real_of(curve, nattr_param_values, 1, &status);
            const double second = real_of(curve, nattr_param_values, 2, &status);
            // Subtypes 3 and 4 use the stored values unchanged. For the others they are angles
            // that are first brought into one turn.
            if (subtype == 3 || subtype == 4) {
                *start = first;
                *end = second;
            } else {
                conic_end_params(first, second, start, end);
            }
            return status;
        }
        // Same knot rule as for the surface of class 430. curve_period_of_basis takes the
        // difference of these two ends as the period.
        case 90: {
            neutral_spline_header header{};
            status = neutral_attr_read(curve, nattr_spline_header, 1, &header);
            if (status != NEUTRAL_OK) return status;
            *start = real_of(curve, nattr_knots, header.order, &status);
            *end = real_of(curve, nattr_knots, header.count + 1, &status);
            return status;
        }
        default:
            return NEUTRAL_OK;
    }
}

// The outputs are filled first because the conversion works on them in place. Angles of -pi/2 and
// pi/2 come out as 3 pi/2 and 5 pi/2, so the end may pass a full turn.
void conic_end_params(double first, double second, double* start, double* end) {
    *start = first;
    *end = second;
    conic_params_convert(start, end);
}

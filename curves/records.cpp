// Curve records: a curve entity loaded into a curve_header (23 words) and a curve_geometry
// (doubles laid out by class) for display and picking, points on the record form, and the three
// questions the system asks of any curve entity: its parameter interval, its end points and
// whether it is closed.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "kernel_if/kernel_if.h"
#include "runtime/helpers.h"
#include "services/kernel/kernel.h"

namespace {
// Compound subtype whose geometry is loaded as a full circle when the kernel class is a cylinder
// or a cone.
constexpr std::int32_t COMPOUND_FACE = 2;
// The tolerance kind of the full-circle tests of end points and closure.
constexpr std::int32_t FULL_TURN_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// The values 1 and 2 are relied on below: a piecewise curve's subtype is passed through as its
// closure code, and a spline's 0 or 1 flag becomes a code by adding 1.
constexpr std::int32_t OPEN = 1;
constexpr std::int32_t CLOSED = 2;

// Geometry layouts: the arc's and the conic's frame matrix.
constexpr std::int32_t ARC_FRAME = 6;
// The conic's frame starts one place later than the arc's, because two lengths (5 and 6) stand
// where the arc has its radius (5). Each frame takes nine doubles.
constexpr std::int32_t CONIC_FRAME = 7;
}  // namespace

// ---- Header -------------------------------------------------------------------------------------

std::int32_t curve_header_load(const entity_tag* tag, std::int32_t* header) {
    // Clears every word up to and including the tag, so a word whose type flag is not set below
    // reads as zero and not as a value left from the entity loaded before.
    std::fill(header, header + CURVE_HEADER_TAG + 1, 0);
    const std::int32_t class_code = entity_class_code(tag);
    header[CURVE_HEADER_CLASS] = class_code;
    header[CURVE_HEADER_SUBTYPE] = entity_subtype_code(tag);
    const std::uint32_t flags = entity_type_flag_word(class_code);
    // The type flags of the class decide which optional words are filled. A class without the
    // frame flag keeps 0 in word 2.
    if ((flags & TYPE_FLAG_FRAME_HANDLE) != 0) {
        entity_tag frame = 0;
        entity_frame_handle_get_ref(tag, &frame);
        header[2] = static_cast<std::int32_t>(frame);
    }
    if ((flags & TYPE_FLAG_PROPERTY_CLASS) != 0) {
        entity_properties properties{};
        (void)entity_read_properties(*tag, 0, &properties);
        header[3] = properties.first_value;
        header[4] = properties.second_value;
        header[5] = properties.level;
        header[9] = properties.value3;
        header[10] = properties.bit2;
    }
    // The geometry loaders take no tag argument and recover the entity from this word, so the
    // header has to be loaded before any of them is called.
    header[CURVE_HEADER_TAG] = static_cast<std::int32_t>(*tag);
    return 0;
}

// ---- Geometry by class --------------------------------------------------------------------------

// The 3x3 matrix whose rows hold the x, y and z components of three axes given one after another.
static void axes_as_rows(const double* axes, double* matrix) {
    (void)mat3_transpose(axes, matrix);
}

// matrix times (x, y, z).
static void record_matrix_apply(const double* matrix, const double* local, double* out) {
    // Since each column of the matrix is one axis, the result is local[0] times the first axis
    // plus local[1] times the second plus local[2] times the third. The output must not overlap
    // the input, which is still read after out[0] is written.
    for (int r = 0; r < 3; ++r)
        out[r] =
            matrix[3 * r] * local[0] + matrix[3 * r + 1] * local[1] + matrix[3 * r + 2] * local[2];
}

// Arc layout: 0 and 1 the start and end angles, 2 to 4 the centre in the arc's own frame, 5 the
// radius, 6 to 14 the frame matrix. arc_point_at depends on these places.
std::int32_t arc_geometry_load(std::int32_t* header, double* geometry) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    double axes[9];
    entity_geometry_block_get_ref(&tag, geometry);
    entity_orientation_matrix_get_ref(&tag, axes);
    axes_as_rows(axes, geometry + ARC_FRAME);
    return 0;
}

// Conic layout: 0 and 1 the parameter interval, 2 to 4 the centre in the turned frame, 5 and 6 the
// two lengths, 7 to 15 the frame matrix. The conic's own axis direction is folded into centre and
// frame here, so conic_point_at needs no further rotation.
std::int32_t conic_geometry_load(std::int32_t* header, double* geometry) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    double p[CONIC_PARAMS], axes[9];
    conic_params_get(&tag, p);
    entity_orientation_matrix_get_ref(&tag, axes);
    const bool linked = header[CURVE_HEADER_CLASS] == CLASS_COMPOUND.value;
    // Word 16 is the form that conic_point_at switches on. A compound's subtype word holds a
    // compound code and not a conic form, so a compound is entered as an ellipse.
    header[16] = linked ? CONIC_ELLIPSE : header[CURVE_HEADER_SUBTYPE];
    const double cosine = p[12], sine = p[11];
    geometry[0] = p[0];
    geometry[1] = p[1];
    // The centre is turned by the opposite angle to the axes, so that the two cancel. With cosine
    // 0, sine 1 and centre (3, 4) this gives (4, -3); the frame's first two axes become e2 and
    // -e1, and 4 e2 + 3 e1 is the old centre again.
    geometry[2] = cosine * p[7] + sine * p[8];
    geometry[3] = cosine * p[8] - sine * p[7];
    geometry[4] = p[2];
    geometry[5] = p[9];
    geometry[6] = p[10];
    // The axis frame in model terms: the axis direction, its normal in the plane, e3.
    double frame[9];
    // Turns the first two axes in their plane by the same cosine and sine as the centre above;
    // changing one without the other would move the curve.
    for (int c = 0; c < 3; ++c) {
        frame[c] = cosine * axes[c] + sine * axes[3 + c];
        frame[3 + c] = -sine * axes[c] + cosine * axes[3 + c];
        frame[6 + c] = axes[6 + c];
    }
    axes_as_rows(frame, geometry + CONIC_FRAME);
    return 0;
}

// Loads the parameter range and an empty span window. Vertex A fills geometry 2 to 8 and vertex B
// 9 to 15, seven doubles each: parameter, point, tangent.
std::int32_t piecewise_geometry_load(std::int32_t* header, double* geometry) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    header[CURVE_HEADER_PIECEWISE_CLOSURE] = header[CURVE_HEADER_SUBTYPE];
    header[CURVE_HEADER_PIECEWISE_COUNT] = curve_param_count(&tag);
    // Vertices are numbered from 1, so -1 cannot name a span. It marks that none is current, and
    // the points and tangents of A and B are not filled yet.
    header[CURVE_HEADER_PIECEWISE_SPAN] = -1;
    piecewise_param_range_get(&tag, geometry);
    geometry[2] = geometry[0];      // vertex A's parameter
    geometry[2 + 7] = geometry[1];  // vertex B's
    return 0;
}

// Loads counts and flags, but no knots or control points. The interval is set to 0 to 1, which is
// also what curve_param_interval_get answers for a spline.
std::int32_t spline_geometry_load(std::int32_t* header, double* geometry) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    std::int32_t n = 0, k = 0, closed = 0;
    spline_header_get(&tag, &n, &k, &closed);
    header[CURVE_HEADER_SPLINE_COUNT] = n;
    // k is the order, one more than the degree: a cubic has k = 4, which gives degree 3 here and 4
    // x 4 + 55 = 71 for the size below.
    header[CURVE_HEADER_SPLINE_DEGREE] = k - 1;
    header[CURVE_HEADER_SPLINE_CLOSED] = closed;
    header[CURVE_HEADER_SPLINE_SIZE] = 4 * k + 55;
    header[CURVE_HEADER_SPLINE_SPAN] = -1;
    geometry[0] = 0.0;
    geometry[1] = 1.0;
    return 0;
}

// A full circle of a kernel face's circle: the arc layout in the frame of the circle's normal.
static void kernel_circle_geometry_load(entity_tag tag, std::int32_t kernel_class,
                                        double* geometry) {
    // The starting values describe a circle of radius 0 at the origin with its normal along z;
    // they stand for any output the kernel call does not write.
    double frame[9] = {}, centre[3] = {}, radius = 0.0, normal[3] = {0.0, 0.0, 1.0};
    std::int32_t flag = 0;
    kernel_circle_data_get(tag, kernel_class, frame, centre, &radius, normal, &flag);
    double axes[9];
    // The axes are built from the normal alone, so the direction of angle zero is the one
    // frame_from_normal picks and not one taken from the kernel's frame.
    frame_from_normal(normal, axes);
    geometry[0] = 0.0;
    geometry[1] = FULL_TURN;
    // The arc layout keeps its centre in frame coordinates, so the model centre is projected on
    // each axis by a dot product. arc_point_at undoes this when it applies the frame matrix.
    for (int a = 0; a < 3; ++a)
        geometry[2 + a] =
            axes[3 * a] * centre[0] + axes[3 * a + 1] * centre[1] + axes[3 * a + 2] * centre[2];
    geometry[5] = radius;
    axes_as_rows(axes, geometry + ARC_FRAME);
}

// Chooses the loader by the class word, so curve_header_load must have run first. Classes and
// subtypes not handled here leave the geometry as the caller had it and still return 0.
std::int32_t curve_geometry_load(std::int32_t* header, double* geometry) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t subtype = header[CURVE_HEADER_SUBTYPE];
    switch (header[CURVE_HEADER_CLASS]) {
        case CLASS_POINT.value:
            return entity_point_get_ref(&tag, geometry);
        case CLASS_LINE.value:
            geometry[0] = 0.0;
            geometry[1] = 1.0;
            return line_endpoints_get(&tag, geometry + 2);
        case CLASS_ARC.value:
            return arc_geometry_load(header, geometry);
        case CLASS_CONIC.value:
            return conic_geometry_load(header, geometry);
        case CLASS_PIECEWISE.value:
            return piecewise_geometry_load(header, geometry);
        case CLASS_SPLINE.value:
            return spline_geometry_load(header, geometry);
        case CLASS_NOTE.value:
            if (subtype == 5 || (subtype >= 13 && subtype <= 17))
                return annotation_range_geometry_load(header, geometry);
            if (subtype == 9) return annotation_point_geometry_load(header, geometry);
            return 0;
        case CLASS_COMPOUND.value:
            if (subtype == COMPOUND_KERNEL_CURVE) {
                std::int32_t status = 0;
                compound_curve_geometry_load(tag, header, geometry, &status);
                // A failed load is reported through the header: the class word becomes 0 while the
                // return value stays 0, so a caller has to look at the class word to notice it.
                if (status != 0) header[CURVE_HEADER_CLASS] = 0;
            } else if (subtype == COMPOUND_FACE) {
                // For a face of any other kernel class nothing is written to the geometry.
                const std::int32_t kernel_class = get_entity_class_code(tag);
                if (kernel_class == KERNEL_CYLINDER || kernel_class == KERNEL_CONE)
                    kernel_circle_geometry_load(tag, kernel_class, geometry);
            }
            return 0;
        default:
            return 0;
    }
}

// ---- Points on the record form ------------------------------------------------------------------

void arc_point_at(const std::int32_t*, const double* geometry, const double* angle, double* out) {
    // Works in the arc's frame and turns the result to model terms last. With centre (1, 0, 0) and
    // radius 2, angle 0 gives the local point (3, 0, 0) and half a turn gives (-1, 0, 0).
    const double radius = geometry[5];
    const double local[3] = {geometry[2] + radius * std::cos(*angle),
                             geometry[3] + radius * std::sin(*angle), geometry[4]};
    record_matrix_apply(geometry + ARC_FRAME, local, out);
}

// Adds an offset to the centre according to the form in word 16, then applies the frame. The
// parameter is an angle for the ellipse but a distance across the axis for the other two; an
// unknown form gives the centre itself.
void conic_point_at(const std::int32_t* header, const double* geometry, const double* t,
                    double* out) {
    const double a = geometry[5], b = geometry[6];
    double local[3] = {geometry[2], geometry[3], geometry[4]};
    switch (header[16]) {
        case CONIC_ELLIPSE:
            local[0] += a * std::cos(*t);
            local[1] += b * std::sin(*t);
            break;
        case CONIC_PARABOLA:
            // With a = 2 and t = 3 the offset is (4.5, 3); t = 0 is the vertex of the parabola.
            // Length a is a divisor and must not be zero.
            local[0] += *t * *t / a;
            local[1] += *t;
            break;
        case CONIC_HYPERBOLA:
            // The root is not zero at t = 0, where the offset is a for positive b. With a = 3, b =
            // 4 and t = 3 it is 3/4 x 5 = 3.75. Both signs of t stay on one branch, and b must not
            // be zero.
            local[0] += a / b * std::sqrt(*t * *t + b * b);
            local[1] += *t;
            break;
        default:
            break;
    }
    record_matrix_apply(geometry + CONIC_FRAME, local, out);
}

void curve_record_point_at(std::int32_t* header, double* geometry, const double* t, double* out) {
    std::int32_t class_code = header[CURVE_HEADER_CLASS];
    if (class_code == CLASS_COMPOUND.value) {
        // A compound's class does not tell the layout of its geometry, so the entity is asked
        // whether it is circular and the arc or the line formula is used.
        std::int32_t arc = 0;
        entity_is_circular(static_cast<entity_tag>(header[CURVE_HEADER_TAG]), &arc);
        class_code = arc != 0 ? CLASS_ARC.value : CLASS_LINE.value;
    }
    switch (class_code) {
        // These classes give no point: out keeps whatever the caller had in it.
        case 1:
        case 4:
        case 7:
            return;
        case CLASS_LINE.value:
            // Geometry 2 to 4 is the start and 5 to 7 the end. The parameter is not clamped, so t
            // = 2 lies one length beyond the end.
            for (int c = 0; c < 3; ++c)
                out[c] = geometry[2 + c] + *t * (geometry[5 + c] - geometry[2 + c]);
            return;
        case CLASS_ARC.value:
            arc_point_at(header, geometry, t, out);
            return;
        case CLASS_CONIC.value:
            conic_point_at(header, geometry, t, out);
            return;
        case CLASS_PIECEWISE.value:
            piecewise_point_at(header, geometry, t, out);
            return;
        case CLASS_SPLINE.value:
            spline_record_point_at(header, geometry, t, out);
            return;
        default:
            // Remaining classes give their first three doubles, which is where a point entity
            // keeps its coordinates.
            std::copy(geometry, geometry + 3, out);
            return;
    }
}

// ---- Interval, end points and closure -----------------------------------------------------------

std::int32_t curve_param_interval_get(const entity_tag* tag, double* out) {
    // Gives the interval straight from the entity, without a record. Arc, conic and piecewise
    // curves have their own; what reaches the end gets 0 to 1, among them lines, splines and
    // compounds other than kernel curves.
    const std::int32_t class_code = entity_class_code(tag);
    switch (class_code) {
        // Classes without an interval: out is left untouched although the result is 0, so a caller
        // that may meet them should preset it.
        case 1:
        case 2:
        case 4:
        case 7:
            return 0;
        case CLASS_ARC.value:
            return arc_interval_get(tag, out);
        case CLASS_CONIC.value:
            return conic_interval_get(tag, out);
        case CLASS_PIECEWISE.value:
            return piecewise_param_range_get(tag, out);
        default:
            break;
    }
    if (class_code == CLASS_COMPOUND.value && entity_subtype_code(tag) == COMPOUND_KERNEL_CURVE) {
        get_entity_parameter_interval(*tag, out);
        return 0;
    }
    out[0] = 0.0;
    out[1] = 1.0;
    return 0;
}

// True when the sweep from start to end is a full turn within the module's tolerance.
static bool full_turn(double start, double end) {
    // Only the length of the sweep counts and not where it begins: 1.0 to 7.283 is tested just
    // like 0 to 6.283. The comparison needs a tolerance because stored angles are rounded.
    const double sweep = end - start, turn = FULL_TURN;
    const std::int32_t kind = FULL_TURN_TOLERANCE_KIND;
    std::int32_t within = 0;
    within_tolerance(&sweep, &turn, &kind, &within);
    return within != 0;
}

// Each class takes the shortest way to its ends: stored points are copied, while arcs, conics and
// splines are loaded into a local record and evaluated. A class not listed leaves both outputs
// untouched and still returns 0.
std::int32_t curve_end_points_get(const entity_tag* tag, double* start_out, double* end_out) {
    const std::int32_t class_code = entity_class_code(tag);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    switch (class_code) {
        case CLASS_POINT.value:
            entity_point_get_ref(tag, start_out);
            std::copy(start_out, start_out + 3, end_out);
            return 0;
        case CLASS_LINE.value: {
            double ends[6];
            line_endpoints_get(tag, ends);
            std::copy(ends, ends + 3, start_out);
            std::copy(ends + 3, ends + 6, end_out);
            return 0;
        }
        case CLASS_ARC.value:
        case CLASS_CONIC.value: {
            curve_header_load(tag, header);
            if (class_code == CLASS_ARC.value)
                arc_geometry_load(header, geometry);
            else
                conic_geometry_load(header, geometry);
            const auto point_at = class_code == CLASS_ARC.value ? arc_point_at : conic_point_at;
            point_at(header, geometry, &geometry[0], start_out);
            // For a full turn the start is copied, since sine and cosine at the two ends may
            // differ in the last bits and callers could not find the points equal. Parabolas and
            // hyperbolas are kept out: their parameter is no angle, so an interval 6.283 long
            // means nothing there.
            const bool round = (class_code == CLASS_ARC.value || header[16] == CONIC_ELLIPSE) &&
                               full_turn(geometry[0], geometry[1]);
            if (round)
                std::copy(start_out, start_out + 3, end_out);
            else
                point_at(header, geometry, &geometry[1], end_out);
            return 0;
        }
        case CLASS_PIECEWISE.value: {
            // Vertex numbers start at 1, so the count is also the number of the last vertex. Of
            // the seven doubles, 0 is the parameter and 1 to 3 are the point that is copied.
            const std::int32_t first = 1, last = curve_param_count(tag);
            double vertex[7];
            piecewise_vertex_doubles_get(tag, &first, vertex);
            std::copy(vertex + 1, vertex + 4, start_out);
            piecewise_vertex_doubles_get(tag, &last, vertex);
            std::copy(vertex + 1, vertex + 4, end_out);
            return 0;
        }
        case CLASS_SPLINE.value: {
            curve_header_load(tag, header);
            spline_geometry_load(header, geometry);
            const double zero = 0.0, one = 1.0;
            spline_record_point_at(header, geometry, &zero, start_out);
            // This flag, and not the closure word of the header, decides whether the start is
            // copied. A closed spline without it has its end evaluated at 1.
            std::int32_t end_at_start = 0;
            spline_closed_flag_get(tag, &end_at_start);
            if (end_at_start != 0)
                std::copy(start_out, start_out + 3, end_out);
            else
                spline_record_point_at(header, geometry, &one, end_out);
            return 0;
        }
        case CLASS_PLACED_DEFINITION.value: {
            // Subtype 1 is read as a bare point; the other subtypes give the origin of their
            // frame, and the axes are dropped. Either way both ends are the same point.
            if (entity_subtype_code(tag) == 1) {
                class10_point_get(tag, start_out);
            } else {
                double axes[9];
                class10_frame_get(tag, axes, start_out);
            }
            std::copy(start_out, start_out + 3, end_out);
            return 0;
        }
        case CLASS_NOTE.value:
            // A result of 1 means that one point serves for both ends, so it is copied to the
            // second output.
            if (annotation_end_points_get(tag, start_out, end_out) == 1)
                std::copy(start_out, start_out + 3, end_out);
            return 0;
        case CLASS_COMPOUND.value: {
            // The centre call also delivers the two ends; its reference point is not used here.
            const std::int32_t mode = 0;
            double reference[3];
            get_entity_centre(*tag, &mode, start_out, end_out, reference);
            return 0;
        }
        case CLASS_SILHOUETTE_PAIR.value: {
            double points[6];
            class196_points_get(tag, points);
            std::copy(points, points + 3, start_out);
            std::copy(points + 3, points + 6, end_out);
            return 0;
        }
        default:
            return 0;
    }
}

// Answers with 1 for open and 2 for closed. Classes outside the switch, such as points, leave out
// untouched, and so do compounds that are not kernel curves.
std::int32_t curve_closure_get(const entity_tag* tag, std::int32_t* out) {
    const std::int32_t class_code = entity_class_code(tag);
    switch (class_code) {
        case CLASS_LINE.value:
            *out = OPEN;
            return 0;
        case CLASS_ARC.value: {
            double interval[2];
            arc_interval_get(tag, interval);
            *out = full_turn(interval[0], interval[1]) ? CLOSED : OPEN;
            return 0;
        }
        case CLASS_CONIC.value: {
            double interval[2];
            conic_interval_get(tag, interval);
            // The form is tested as well as the sweep, because a parabola or hyperbola can have an
            // interval of any length without coming back to its start.
            const bool ellipse = entity_subtype_code(tag) == CONIC_ELLIPSE;
            *out = ellipse && full_turn(interval[0], interval[1]) ? CLOSED : OPEN;
            return 0;
        }
        case CLASS_PIECEWISE.value:
            *out = entity_subtype_code(tag);
            return 0;
        case CLASS_SPLINE.value: {
            std::int32_t n = 0, k = 0, closed = 0;
            // The spline's flag is 0 or 1, so adding 1 gives OPEN or CLOSED.
            spline_header_get(tag, &n, &k, &closed);
            *out = closed + 1;
            return 0;
        }
        case CLASS_COMPOUND.value:
            if (entity_subtype_code(tag) == COMPOUND_KERNEL_CURVE) {
                std::int32_t closed = 0;
                (void)entity_closed_test(tag, &closed);
                *out = closed != 0 ? CLOSED : OPEN;
            }
            return 0;
        default:
            return 0;
    }
}

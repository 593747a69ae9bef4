// Curve data prepared for the kernel interface: line segments and conic arcs from an entity's
// geometry, the curve record of a kernel edge or curve, and a curve (a kernel curve or a spline
// entity) fitted through points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "runtime/paged.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/model_services.h"

namespace {

// Fills fixed-layout records from model entities and kernel curves, and builds new curves from
// rows of points. The segment and arc loaders clear both of the caller's records first; the arc
// loader then hands its geometry to conic_arc_record_fill, which must build the frame before it
// can express the centre and the end angles in it. kernel_curve_data_load goes from a kernel tag
// to its curve, then to two end blocks taken from vertices or from the parameter range. The two
// fitting functions choose the degree alike, but only points_curve_fit applies a unit factor.
constexpr double FULL_TURN = 6.283185307179586;
constexpr std::int32_t KIND_LINE_SEGMENT = 3;
constexpr std::int32_t KIND_CONIC_ARC = 6;

// Divides by the length, so (3, 0, 4) becomes (0.6, 0, 0.8). A zero vector gives zeros instead of
// a division by zero.
void unit_of(const double in[3], double out[3]) {
    const double length = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    for (int k = 0; k < 3; ++k) out[k] = length > 0.0 ? in[k] / length : 0.0;
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The angle of a point about the centre in the frame's plane, from the reference direction
// (row 1) towards the third axis (row 2), in [0, 2 pi).
double frame_angle_of_point(const double frame[9], const double centre[3], const double point[3]) {
    const double offset[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
    // The offset is not normalised: its length scales both arguments alike and cancels in atan2.
    const double angle = std::atan2(dot(offset, frame + 6), dot(offset, frame + 3));
    // atan2 answers from -pi to pi, so a point at -pi/2 is reported as 3 pi/2.
    return angle < 0.0 ? angle + FULL_TURN : angle;
}

}  // namespace

void line_segment_data(const std::uint32_t* entity, curve_kind_record* kind,
                       curve_data_record* curve) {
    std::memset(kind, 0, sizeof *kind);
    std::memset(curve, 0, sizeof *curve);
    kind->words[0] = KIND_LINE_SEGMENT;
    curve->t0 = 0.0;
    curve->t1 = 1.0;
    get_entity_end_points(*entity, curve->start, curve->end);
}

// Writes the radii, frame, centre and range only; start and end keep what the caller put there,
// which is zeros when conic_arc_data calls.
void conic_arc_record_fill(const double centre[3], const double normal[3],
                           const double reference[3], double radius_a, double radius_b, bool closed,
                           const double first[3], const double second[3],
                           curve_data_record* curve) {
    curve->radii[0] = radius_a;
    curve->radii[1] = radius_b;
    // Rows: the normal, the reference direction and their cross product: the transpose of the
    // matrix whose columns they are, so that it carries a point into the frame.
    double* rows = curve->frame;
    unit_of(normal, rows);
    unit_of(reference, rows + 3);
    // With normal (0, 0, 1) and reference (1, 0, 0) this gives (0, 1, 0), so angles grow
    // counterclockwise seen from the tip of the normal.
    const double cross[3] = {rows[1] * rows[5] - rows[2] * rows[4],
                             rows[2] * rows[3] - rows[0] * rows[5],
                             rows[0] * rows[4] - rows[1] * rows[3]};
    // Normalised again because the cross product is shorter than 1 when the reference is not
    // exactly perpendicular to the normal.
    unit_of(cross, rows + 6);
    // Centre in frame coordinates, normal component first: with the axes above, (5, 2, 7) is
    // stored as (7, 5, 2).
    for (int k = 0; k < 3; ++k) curve->centre[k] = dot(rows + 3 * k, centre);
    if (closed) {
        curve->t0 = 0.0;
        curve->t1 = FULL_TURN;
        return;
    }
    curve->t0 = frame_angle_of_point(rows, centre, first);
    curve->t1 = frame_angle_of_point(rows, centre, second);
    // Keeps the range ascending when the arc crosses the reference direction: from 3 pi/2 to pi/2
    // becomes 3 pi/2 to 5 pi/2, a sweep of pi.
    if (curve->t1 < curve->t0) curve->t1 += FULL_TURN;
}

void conic_arc_data(const std::uint32_t* entity, curve_kind_record* kind,
                    curve_data_record* curve) {
    std::memset(kind, 0, sizeof *kind);
    std::memset(curve, 0, sizeof *curve);
    kind->words[0] = KIND_CONIC_ARC;
    kind->words[1] = 2;
    kind->words[16] = 2;
    std::uint32_t tag = *entity;
    std::int32_t geometry_kind = 0;
    double centre[3] = {}, normal[3] = {}, reference[3] = {}, radius_a = 0.0, radius_b = 0.0;
    get_entity_geometry(&tag, &geometry_kind, centre, normal, reference, &radius_a, &radius_b);
    std::int32_t closed_flag = 0;
    // The return value decides; closed_flag only receives the call's output and is not read.
    const bool closed = entity_closed_test(entity, &closed_flag) != 0;
    double first[3] = {}, second[3] = {};
    // A closed arc leaves both points at zero, which is harmless because the fill returns before
    // using them.
    if (!closed) get_entity_end_points(*entity, first, second);
    conic_arc_record_fill(centre, normal, reference, radius_a, radius_b, closed, first, second,
                          curve);
}

void kernel_curve_data_load(kernel_curve_record* record) {
    for (double* block : record->ends) {
        std::memset(block, 0, 9 * sizeof(double));
        // Elements 0, 4 and 8 are the diagonal of the 3x3 block.
        block[0] = block[4] = block[8] = 1.0;
    }
    std::int32_t status = 0;
    const std::int32_t flag = 0;
    double t0 = 0.0, t1 = 0.0;
    std::int32_t sense = 1;
    kernel_curve_query(&record->entity, &flag, &record->curve, &record->kind, record->ends[0], &t0,
                       record->ends[1], &t1, &sense, &status);
    check_kernel_status(&status);
    // Sense 0 exchanges the two end blocks, so that start and end change places; t0 and t1 are not
    // exchanged.
    if (sense == 0) {
        double kept[9];
        std::memcpy(kept, record->ends[0], sizeof kept);
        std::memcpy(record->ends[0], record->ends[1], sizeof kept);
        std::memcpy(record->ends[1], kept, sizeof kept);
    }
    // An edge has vertices; a curve asked about itself has none.
    const std::int32_t vertex_kind = KERNEL_VERTEX;
    // Both stay 0 when the entity is its own curve, which leads to the parameter-range branch
    // below and skips the list's deletion.
    std::int32_t list = 0, count = 0;
    if (record->curve != record->entity) {
        kernel_entity_list_of_kind(&record->entity, &vertex_kind, &list, &count, &status);
        check_kernel_status(&status);
    }
    if (count > 0) {
        // Exactly two vertices give 0. With one vertex only the first block is rewritten here and
        // the second keeps the query's result; with more than two, the first two are used and the
        // flag is 1.
        record->ends_flag = count == 2 ? 0 : 1;
        for (std::int32_t k = 0; k < std::min(count, 2); ++k) {
            // Kernel list positions count from 1, the blocks from 0.
            const std::int32_t position = k + 1, one = 1;
            std::int32_t vertex = 0, point = 0;
            kernel_list_tags_get(&list, &position, &one, &vertex, &status);
            check_kernel_status(&status);
            kernel_entry_138(&vertex, &point, &status);
            check_kernel_status(&status);
            kernel_entry_195(&point, nullptr, record->ends[k], &status);
            check_kernel_status(&status);
        }
    } else {
        // A curve without vertices: both ends from its own parameter range, each with its first
        // two derivatives.
        record->ends_flag = 1;
        std::int32_t closure = 0, closure_count = 0;
        kernel_entry_097(&record->curve, &t0, &t1, &closure, &closure_count, &status);
        check_kernel_status(&status);
        // Only the range is wanted from this call, so a closure tag it hands out is deleted at
        // once.
        if (closure != 0) kernel_delete_a(&closure, &status);
        // Position plus two derivatives is three vectors, exactly the nine doubles of an end
        // block.
        const std::int32_t derivatives = 2;
        kernel_curve_evaluate(&record->curve, &t0, &derivatives, record->ends[0], &status);
        check_kernel_status(&status);
        kernel_curve_evaluate(&record->curve, &t1, &derivatives, record->ends[1], &status);
        check_kernel_status(&status);
    }
    // Tests the tag and not the count, so a list that came back empty is deleted too.
    if (list != 0) {
        kernel_delete_a(&list, &status);
        check_kernel_status(&status);
    }
    // For the two excluded kinds the point, directions and lengths are not written at all, so a
    // caller must look at kind before reading them.
    if (record->kind != KERNEL_CURVE_OTHER && record->kind != KERNEL_SPCURVE) {
        std::int32_t kind = 0;
        kernel_entry_193(&record->curve, &kind, record->point, record->first, record->second,
                         &record->first_length, &record->second_length, &status);
        check_kernel_status(&status);
    }
}

std::int32_t points_curve_fit(const std::int32_t* count, const double* points,
                              std::int32_t* curve_out) {
    *curve_out = 0;
    // A negative count is treated as no points, which keeps the write loop from running.
    const std::int32_t points_held = std::max(*count, 0);
    const std::int32_t no_ints = 0, four_doubles = 4;
    std::int32_t unit = 0;
    paged_file_open(CURVE_FIT_UNIT_NAME, &no_ints, &four_doubles, &unit);
    // The getter hands out both factors; only the first is applied to the points.
    double factor = 1.0, second = 1.0;
    unit_factors_get(&factor, &second);
    // Records count from 1 and points from 0, so record 2 takes the doubles from index 3. With a
    // factor of 25.4 the point (1, 2, 0) is written as 25.4, 50.8, 0 and weight 1.
    for (std::int32_t record = 1; record <= points_held; ++record) {
        const double* point = points + 3 * (record - 1);
        const double values[4] = {point[0] * factor, point[1] * factor, point[2] * factor, 1.0};
        paged_file_write_record(&unit, &record, nullptr, values);
    }
    // Two points give a line of degree 1, three give degree 2, four or more a cubic.
    const std::int32_t degree = points_held < 4 ? points_held - 1 : 3;
    curve_fit_points(&unit, &points_held, &degree, curve_out);
    // The fit takes its points through the unit, so the unit can be closed only after it.
    paged_file_close(&unit);
    return degree;
}

void spline_entity_from_points(const std::int32_t* count, const double* points,
                               std::uint32_t* spline_out) {
    *spline_out = 0;
    const std::int32_t points_held = *count;
    if (points_held < 2) return;
    const std::int32_t degree = points_held < 4 ? points_held - 1 : 3;
    const std::int32_t order = degree + 1;
    // A spline needs as many knots as poles plus order: five points of degree 3 have order 4,
    // hence 9 knots, 15 control coordinates and 20 pole doubles.
    std::vector<double> knots(static_cast<std::size_t>(points_held + order));
    std::vector<double> controls(3 * static_cast<std::size_t>(points_held));
    // On failure the output is still the 0 set at the top.
    if (!spline_through_points(points, points_held, degree, knots.data(), controls.data())) return;
    std::vector<double> poles;  // homogeneous, weight 1
    poles.reserve(4 * static_cast<std::size_t>(points_held));
    for (std::size_t k = 0; k < controls.size(); k += 3)
        poles.insert(poles.end(), {controls[k], controls[k + 1], controls[k + 2], 1.0});
    *spline_out = spline_entity_make(points_held, order, /*flags=*/0, knots.data(), poles.data());
}

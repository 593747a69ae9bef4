// Kernel points and curves of a solid's topology as neutral entities: points (2620), lines
// (2630), circles (2650) and ellipses (2660) with the frame entity (550) their rows hang on,
// B-curves in their simple form (90, a rational B-spline within the simple-curve tolerance) and
// curves in a face's parameter space (2670); a kernel item through the model entity that stands
// for it; and the reversal of a spline's arrays that the edge converters use.
//
// Lengths are multiplied by the kernel length factor (the second unit factor) on the way out.
// Kernel errors are reported with their text and returned; when the store refuses an attribute
// the entities made are taken out of their lists and the caller's slot is cleared.
#include "export/convert/kernel_curves.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "access/compound.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/kernel_making.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/options.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/neutral/neutral_classes.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_groups.h"

using namespace convert;

namespace {

struct KernelCurveState {
    neutral_entity* face_surface = nullptr;  // the surface of the face whose edges are converted
};
constinit KernelCurveState kernel_curve_state;

void scaled_put(neutral_point* element, const double* xyz, double s) {
    *element = {xyz[0] * s, xyz[1] * s, xyz[2] * s};
}

// Files the frame (when there is one), then the curve entity.
std::int32_t file_both(converter_making& making, neutral_entity* frame, std::int32_t list_index) {
    if (frame != nullptr) making.add_status(neutral_entity_move(list_index, frame));
    return making.file(list_index);
}

// A circle's or ellipse's entity with its class-550 frame entity (rows 1 and 3 given, row 2
// zero) as its related entity.
struct FramedCurve {
    std::int32_t status = 0;
    neutral_entity* frame = nullptr;
};

FramedCurve frame_attach(converter_making& making, const double* first_row,
                         const double* third_row) {
    FramedCurve result;
    result.status = neutral_entity_create(NEUTRAL_FRAME, &result.frame);
    if (result.status != NEUTRAL_OK) return result;
    neutral_matrix* matrix = nullptr;
    result.status |= neutral_attr_resize(result.frame, &nattr_matrix, 1);
    result.status |= neutral_attr_element(result.frame, &nattr_matrix, 1, &matrix);
    if (result.status != NEUTRAL_OK) return result;
    for (int c = 0; c < 3; ++c) {
        matrix->values[c] = first_row[c];
        matrix->values[3 + c] = 0.0;
        matrix->values[6 + c] = third_row[c];
    }
    const auto related = making.append<neutral_entity*>(nattr_related, 1);
    result.status |= making.last_append_status();
    if (result.status == NEUTRAL_OK) *related[0] = result.frame;
    return result;
}

// A circle's or ellipse's frame as the kernel gives it (entry 193) and its point of parameter 0.
struct KernelFrame {
    double centre[3];
    double first[3], second[3];  // two directions
    double a, b;                 // two lengths
    double at_zero[3];
};

// The entity of a circle or ellipse with its one element, and the frame entity whose first and
// third rows rows() gives; fill() writes the element from the frame and the length factor.
template <typename Element, typename Rows, typename Fill>
std::int32_t framed_curve_convert(std::int32_t curve, neutral_class class_number,
                                  const attribute_descriptor& descriptor, std::int32_t list_index,
                                  neutral_entity** out, Rows rows, Fill fill) {
    *out = nullptr;
    KernelFrame f{};
    std::int32_t kind = 0, error = 0;
    kernel_entry_193(&curve, &kind, f.centre, f.first, f.second, &f.a, &f.b, &error);
    if (error != 0) return kernel_failed(error);
    converter_making making(0, class_number, out);
    if (making.failed()) return making.status();
    const auto elements = making.append<Element>(descriptor, 1);
    if (making.status() != 0) return undo(making.status(), out, making.entity());
    const double zero = 0.0;
    const std::int32_t position_only = 0;
    kernel_curve_evaluate(&curve, &zero, &position_only, f.at_zero, &error);
    if (error != 0) return undo(kernel_failed(error), out, making.entity());
    double first_row[3], third_row[3];
    rows(f, first_row, third_row);
    const FramedCurve framed = frame_attach(making, first_row, third_row);
    if (framed.status != 0) return undo(framed.status, out, making.entity(), framed.frame);
    fill(f, kernel_length_factor(), elements[0]);
    return file_both(making, framed.frame, list_index);
}

}  // namespace

void kernel_face_surface_set(neutral_entity* surface) {
    kernel_curve_state.face_surface = surface;
}

// ---- Points, lines, circles, ellipses -----------------------------------------------------------

std::int32_t kernel_point_convert(std::int32_t point, std::int32_t list_index,
                                  neutral_entity** out) {
    *out = nullptr;
    double xyz[3] = {};
    std::int32_t error = 0;
    kernel_entry_195(&point, nullptr, xyz, &error);
    if (error != 0) return kernel_failed(error);
    converter_making making(0, NEUTRAL_KERNEL_POINT, out);
    if (making.failed()) return making.status();
    const auto points = making.append<neutral_point>(nattr_kernel_point, 1);
    if (making.status() != 0) return undo(making.status(), out, making.entity());
    scaled_put(points[0], xyz, kernel_length_factor());
    return making.file(list_index);
}

std::int32_t kernel_line_convert(std::int32_t curve, std::int32_t list_index,
                                 neutral_entity** out) {
    *out = nullptr;
    std::int32_t kind = 0, error = 0;
    double point[3] = {}, direction[3] = {}, unused[3] = {}, a = 0.0, b = 0.0;
    kernel_entry_193(&curve, &kind, point, direction, unused, &a, &b, &error);
    if (error != 0) return kernel_failed(error);
    converter_making making(0, NEUTRAL_KERNEL_LINE, out);
    if (making.failed()) return making.status();
    const auto lines = making.append<neutral_kernel_line>(nattr_kernel_line, 1);
    if (making.status() != 0) return undo(making.status(), out, making.entity());
    const double s = kernel_length_factor();
    for (int c = 0; c < 3; ++c) {
        lines[0]->point[c] = point[c] * s;
        lines[0]->direction[c] = direction[c];
    }
    return making.file(list_index);
}

std::int32_t kernel_circle_convert(std::int32_t curve, std::int32_t list_index,
                                   neutral_entity** out) {
    // Entry 193 gives a circle's centre, normal, direction at parameter 0 and radius.
    return framed_curve_convert<neutral_kernel_circle>(
        curve, NEUTRAL_KERNEL_CIRCLE, nattr_kernel_circle, list_index, out,
        [](const KernelFrame& f, double* first_row, double* third_row) {
            // From the centre towards the circle's point of parameter 0.
            for (int c = 0; c < 3; ++c) {
                first_row[c] = (f.at_zero[c] - f.centre[c]) / f.a;
                third_row[c] = f.first[c];
            }
        },
        [](const KernelFrame& f, double s, neutral_kernel_circle* circle) {
            for (int c = 0; c < 3; ++c) circle->centre[c] = f.centre[c] * s;
            circle->radius = f.a * s;
        });
}

std::int32_t kernel_ellipse_convert(std::int32_t curve, std::int32_t list_index,
                                    neutral_entity** out) {
    // Entry 193 gives an ellipse's centre, major and minor axes and the two radii.
    return framed_curve_convert<neutral_kernel_ellipse>(
        curve, NEUTRAL_KERNEL_ELLIPSE, nattr_kernel_ellipse, list_index, out,
        [](const KernelFrame& f, double* first_row, double* third_row) {
            const double* major = f.first;
            const double* minor = f.second;
            for (int c = 0; c < 3; ++c) first_row[c] = major[c];
            third_row[0] = major[1] * minor[2] - major[2] * minor[1];
            third_row[1] = major[2] * minor[0] - major[0] * minor[2];
            third_row[2] = major[0] * minor[1] - major[1] * minor[0];
        },
        [](const KernelFrame& f, double s, neutral_kernel_ellipse* ellipse) {
            for (int c = 0; c < 3; ++c) ellipse->centre[c] = f.centre[c] * s;
            ellipse->major = f.a * s;
            ellipse->minor = f.b * s;
        });
}

// ---- B-curves in their simple form --------------------------------------------------------------

std::int32_t kernel_bcurve_simple_convert(std::int32_t curve, std::int32_t list_index,
                                          neutral_entity** out) {
    *out = nullptr;
    double length_factor = 1.0, second = 1.0;
    unit_factors_get(&length_factor, &second);
    const double tolerance = simple_curve_tolerance() * export_unit_factor() * length_factor;
    const std::int32_t option_count = 1;
    const std::int32_t options[2] = {KERNEL_APPROX_FORM, KERNEL_APPROX_POLYNOMIAL};
    std::int32_t controls = 0, dimension = 0, order = 0, count = 0, knot_list = 0, codes = 0,
                 code_count = 0, error = 0;
    kernel_bcurve_approximate(&curve, &tolerance, &option_count, options, &controls, &dimension,
                              &order, &count, &knot_list, &codes, &code_count, &error);
    if (error != 0) return kernel_failed(error);
    const std::int32_t periodic = codes_hold(codes, code_count, KERNEL_PERIODIC, &error);
    // A periodic curve gives one period of knots, continued here into an open knot vector with
    // its first control points repeated at the end.
    std::int32_t extra = 0;
    const std::vector<double> knots =
        spline_knots_read(knot_list, order, count, periodic != 0, &extra, &error);
    const std::vector<double> values = list_reals(controls, count * dimension, &error);
    const std::int32_t kernel_error = error != 0 ? kernel_failed(error) : 0;
    const double s = kernel_length_factor();
    std::vector<neutral_control_point> points(static_cast<std::size_t>(count + extra));
    for (std::int32_t j = 0; j < count; ++j) {
        const homogeneous_point p = homogeneous_scaled(
            values.data() + static_cast<std::size_t>(j) * dimension, dimension, s);
        points[j] = {p.x, p.y, p.z, p.w};
    }
    for (std::int32_t j = 0; j < extra; ++j) points[count + j] = points[j];
    count += extra;

    converter_making making(0, NEUTRAL_SPLINE, out);
    std::int32_t status = making.status();
    if (!making.failed()) {
        const auto header = making.append<neutral_spline_header>(nattr_spline_header, 1);
        const auto period = making.append<neutral_period>(nattr_periods, 1);
        const auto knot_elements =
            making.append<double>(nattr_knots, static_cast<std::int32_t>(knots.size()));
        const auto point_elements =
            making.append<neutral_control_point>(nattr_control_points, count);
        if (making.status() != 0) {
            status = undo(making.status(), out, making.entity());
        } else {
            *header[0] = {static_cast<std::int16_t>(order), count};
            *period[0] = {0.0, static_cast<std::int16_t>(periodic)};
            for (std::size_t i = 0; i < knots.size(); ++i) *knot_elements[i] = knots[i];
            for (std::int32_t j = 0; j < count; ++j) *point_elements[j] = points[j];
            status = making.file(list_index);
        }
    }
    const std::int32_t delete_error = lists_delete({controls, knot_list, codes});
    return status | kernel_error | delete_error;
}

// ---- Curves in a face's parameter space ---------------------------------------------------------

std::int32_t kernel_spcurve_convert(std::int32_t item_list, std::int32_t list_index,
                                    neutral_entity** out) {
    *out = nullptr;
    std::int32_t tags[3] = {}, error = 0;
    const std::int32_t first = 1, three = 3, two = 2;
    kernel_list_tags_get(&item_list, &first, &three, tags, &error);
    if (error != 0) return kernel_failed(error);
    double interval[2] = {};
    kernel_list_reals_get(&tags[2], &first, &two, interval, &error);
    if (error != 0) return kernel_failed(error);
    std::int32_t basis = 0, space_curve = 0, surface = 0;
    double t0 = 0.0, t1 = 0.0;
    kernel_entry_197(&tags[0], &basis, &t0, &t1, &space_curve, &surface, &error);
    if (error != 0) return kernel_failed(error);
    std::int32_t closure_codes = 0, closure_count = 0;
    kernel_entry_097(&space_curve, &t0, &t1, &closure_codes, &closure_count, &error);
    if (error != 0) return kernel_failed(error);
    (void)lists_delete({closure_codes});
    std::int32_t controls = 0, dimension = 0, order = 0, count = 0, knot_list = 0, periodic = 0;
    kernel_spcurve_data(&space_curve, &controls, &dimension, &order, &count, &knot_list, &periodic,
                        &error);
    if (error != 0) return kernel_failed(error);
    const std::vector<double> values = list_reals(controls, count * dimension, &error);
    const std::vector<double> knots =
        list_reals(knot_list, periodic ? count + 1 : count + order, &error);
    const std::int32_t read_error = error != 0 ? kernel_failed(error) : 0;

    // Points in the parameter space of a plane are lengths and scale with the model; those of
    // other surfaces are parameters.
    neutral_entity* surface_entity = kernel_curve_state.face_surface;
    std::int32_t surface_class = 0;
    if (surface_entity != nullptr) (void)entity_class(surface_entity, &surface_class);
    const double scale = surface_class == NEUTRAL_PLANE.value ? kernel_length_factor() : 1.0;

    converter_making making(0, NEUTRAL_KERNEL_SPCURVE, out);
    std::int32_t status = making.status();
    if (!making.failed()) {
        const auto members = making.append<neutral_entity*>(nattr_members, 1);
        const auto header = making.append<neutral_spcurve_header>(nattr_spcurve_header, 1);
        const auto geometry = making.append<neutral_entity*>(nattr_geometry_ref, 1);
        const auto period = making.append<neutral_period>(nattr_periods, 1);
        const auto range = making.append<neutral_param_range>(nattr_param_ranges, 1);
        const auto knot_elements =
            making.append<double>(nattr_knots, static_cast<std::int32_t>(knots.size()));
        const auto point_elements = making.append<neutral_point>(nattr_points, count);
        if (making.status() != 0) {
            status = undo(making.status(), out, making.entity());
        } else {
            *members[0] = making.entity();
            *header[0] = {static_cast<std::int16_t>(order), static_cast<std::int16_t>(dimension),
                          static_cast<std::int16_t>(count),
                          static_cast<std::int16_t>(knots.size())};
            *geometry[0] = surface_entity;
            *period[0] = {0.0, static_cast<std::int16_t>(periodic)};
            *range[0] = {interval[0], interval[1]};
            for (std::size_t i = 0; i < knots.size(); ++i) *knot_elements[i] = knots[i];
            for (std::int32_t j = 0; j < count; ++j) {
                const double* v = values.data() + static_cast<std::size_t>(j) * dimension;
                *point_elements[j] = {v[0] * scale, v[1] * scale, dimension == 3 ? v[2] : 1.0};
            }
            status = making.file(list_index);
        }
    }
    (void)lists_delete({controls, knot_list});
    return status | read_error;
}

// ---- Through the model
// ---------------------------------------------------------------------------

std::int32_t kernel_edge_model_convert(std::int32_t kernel_tag, std::int32_t list_index,
                                       neutral_entity** out) {
    *out = nullptr;
    std::uint32_t standing = 0;
    entity_of_kernel_tag(&kernel_tag, &standing);
    std::int32_t status = 0;
    if (standing != 0) {
        entity_tag linked = 0;
        compound_link_get(&standing, &linked, &status);
        if (status != 0) return kernel_failed(status);
        return conversion_convert(linked, list_index, out);
    }
    // No model entity stands for the item: one is made for it, with its linked model curve, and
    // deleted again once the curve is converted, so the model is left as it was.
    model_entity_from_edge(&kernel_tag, &standing, &status);
    if (status != 0) return kernel_failed(status);
    entity_tag linked = 0;
    compound_link_get(&standing, &linked, &status);
    const std::int32_t result =
        status != 0 ? kernel_failed(status) : conversion_convert(linked, list_index, out);
    model_entity_from_edge_delete(&standing);
    return result;
}

// ---- Spline arrays reversed in place
// --------------------------------------------------------------

void spline_arrays_reverse(const std::int32_t* order, const std::int32_t* count, double* knots,
                           double* points) {
    spline_arrays_reverse_about(*order, *count, knots, points, SPLINE_REVERSAL_CONSTANT);
}

// ---- Segment chains ----------------------------------------------------------------------------

std::int32_t segment_transition_test(const segment_chain* chain, const std::int32_t* count,
                                     std::int32_t* flag, double* record) {
    const std::int32_t n = *count;
    double records[2][SEGMENT_RECORD_DOUBLES] = {};
    bool present[2] = {false, false};
    const std::int32_t first = n > 1 ? n - 1 : n;
    for (std::int32_t index = first; index <= n; ++index) {
        double values[2] = {}, geometry[6] = {};
        if (segment_chain_values(chain, index, values, geometry) != 0) continue;
        if (values[0] == values[1]) continue;  // exact: a segment of no parameter length
        const int slot = index == n ? 1 : 0;
        segment_transition_record(values, geometry, records[slot]);
        present[slot] = true;
    }
    std::copy(records[1], records[1] + SEGMENT_RECORD_DOUBLES, record);
    if (n > 1 && present[0] && present[1]) *flag = segment_records_match(records[0], records[1]);
    return 0;
}

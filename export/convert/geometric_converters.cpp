// The converters of the geometric classes: points, lines, arcs, conics, piecewise curves,
// rational B-splines, two-point entities, class-29 records, frames and the marker of a reference
// into the current model. Each reads its model entity through the model-data services, makes a
// neutral entity of ten times the model class, hands it to the caller's slot at once (a spline
// only once it is usable), fills its attributes and files it in the caller's list.
//
// Statuses are OR-ed: a result is 0 only when every step succeeded. A reader that fails adds 43;
// when appending or addressing an element fails, the entity is left unfilled and unfiled.
#include <vector>

#include "curves/curves.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/neutral/neutral_classes.h"
#include "export/convert/spline_substitute.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"

using namespace convert;

// Reads into a zeroed local before the neutral entity is made, then adds the read status to the
// making. A failed read therefore still hands the entity over through out, but stops at the status
// check before a value is written. The other converters here, apart from the spline and reference
// ones, keep this order.
std::int32_t convert_class2(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    double point[3] = {};
    const std::int32_t read = read_status(model_point_get(&entity, point));
    converter_making making(entity, NEUTRAL_POINT, out);
    if (making.failed()) return making.status();
    making.add_status(read);
    // The element pointers may be used only after the status check that follows, because a failed
    // append also shows up in making.status().
    const auto points = making.append<neutral_point>(nattr_points, 1);
    if (making.status() != 0) return making.status();
    point_put(points[0], point);
    return making.file(list_index);
}

// The two nattr_points elements are told apart by position alone: element 0 is the start and
// element 1 the end.
std::int32_t convert_class3(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    double start[3] = {}, end[3] = {};
    const std::int32_t read = read_status(model_line_get(&entity, start, end));
    converter_making making(entity, NEUTRAL_LINE, out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto points = making.append<neutral_point>(nattr_points, 2);
    if (making.status() != 0) return making.status();
    point_put(points[0], start);
    point_put(points[1], end);
    return making.file(list_index);
}

// The geometry is spread over three attributes: the two angles go to nattr_params, the centre to
// nattr_points and the radius to nattr_radius. The angles are copied as read; an arc of 0 to 180
// degrees arrives as 0 and pi.
std::int32_t convert_class5(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    double angles[2] = {}, centre[3] = {}, radius = 0.0;
    const std::int32_t read = read_status(model_arc_get(&entity, angles, centre, &radius));
    converter_making making(entity, NEUTRAL_ARC, out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto params = making.append<double>(nattr_params, 2);
    const auto points = making.append<neutral_point>(nattr_points, 1);
    const auto radii = making.append<double>(nattr_radius, 1);
    if (making.status() != 0) return making.status();
    *params[0] = angles[0];
    *params[1] = angles[1];
    point_put(points[0], centre);
    *radii[0] = radius;
    return making.file(list_index);
}

// The caller supplies the subtype, which is stored unchanged as the single nattr_ints element and
// is not checked against the record.
std::int32_t convert_class6(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                            std::int32_t subtype) {
    *out = nullptr;
    // The code below relies on this record layout: 0 and 1 hold the parameter range, 2 the height,
    // 3 to 8 three x, y pairs, 9 and 10 the first two stored coefficients, 11 and 12 the angles. A
    // change in the reader's order must be matched here.
    double record[MODEL_CONIC_RECORD] = {}, coefficients[6] = {}, unused_pairs[6] = {};
    std::int32_t read = read_status(model_conic_record_get(&entity, record));
    // Both readers run even if the first fails, and either failure is enough to leave the entity
    // unfilled. The pairs are taken only because the reader returns them.
    read |= read_status(model_conic_coefficients_get(&entity, coefficients, unused_pairs));
    converter_making making(entity, neutral_of(CLASS_CONIC), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto ints = making.append<std::int32_t>(nattr_ints, 1);
    const auto range = making.append<double>(nattr_param_values, 2);
    const auto points = making.append<neutral_point>(nattr_points, 3);
    const auto coeffs = making.append<double>(nattr_conic_coeffs, 8);
    const auto angles = making.append<double>(nattr_params, 2);
    if (making.status() != 0) return making.status();
    *ints[0] = subtype;
    *range[0] = record[0];
    *range[1] = record[1];
    const double height = record[2];
    // Point p takes x from record[3 + 2p] and y from record[4 + 2p], so p = 2 reads 7 and 8. The
    // record holds one height, which all three points share.
    for (std::size_t p = 0; p < 3; ++p) *points[p] = {record[3 + 2 * p], record[4 + 2 * p], height};
    *coeffs[0] = record[9];
    *coeffs[1] = record[10];
    // The implicit equation starts at slot 2, after the two values from the record. Slots 2 to 7
    // are the factors of x², xy, y², x, y and the constant.
    for (std::size_t c = 0; c < 6; ++c) *coeffs[2 + c] = coefficients[c];
    *angles[0] = record[11];
    *angles[1] = record[12];
    return making.file(list_index);
}

// Unlike the fixed-size entities, the element counts here depend on the model, so the vertex count
// is read first and each vertex is read straight into the finished entity.
std::int32_t convert_class8(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                            std::int32_t subtype) {
    *out = nullptr;
    // The subtype is the curve's closure code; a curve of any other code is neither open nor
    // closed and is refused rather than drawn as one of them.
    if (subtype != PIECEWISE_OPEN && subtype != PIECEWISE_CLOSED)
        report_error_code(__FILE__, __LINE__, MODEL_DATA_BAD_CLOSURE,
                          "piecewise curve %u has the closure code %d", entity, subtype);
    std::int32_t count = 0;
    const std::int32_t read = read_status(model_vertex_count_get(&entity, &count));
    converter_making making(entity, neutral_of(CLASS_PIECEWISE), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    // By now the entity is already in the caller's slot, so a curve with no vertex or one is
    // handed over empty and unfiled. A failed count read that leaves count at 0 also ends here,
    // with both codes OR-ed.
    if (count <= 1) return making.status() | TOO_FEW_VERTICES;
    const auto parameters = making.append<double>(nattr_param_values, count);
    const auto kinds = making.append<std::int16_t>(nattr_kind, 1);
    // Each vertex needs two elements, its point and its tangent, so two vertices make four.
    const auto points = making.append<neutral_point>(nattr_points, 2 * count);
    if (making.status() != 0) return making.status();
    *kinds[0] = static_cast<std::int16_t>(subtype);
    // The reader numbers vertices from 1 and the element lists from 0. Vertex 1 fills points 0 and
    // 1, vertex 2 fills points 2 and 3.
    for (std::int32_t i = 1; i <= count; ++i) {
        double point[3] = {}, tangent[3] = {};
        // The parameter is read directly into its element, while point and tangent pass through
        // locals. A failed vertex adds to the status and does not end the loop.
        making.add_status(
            read_status(model_vertex_get(&entity, i, parameters[i - 1], point, tangent)));
        point_put(points[2 * i - 2], point);
        point_put(points[2 * i - 1], tangent);
    }
    return making.file(list_index);
}

// Sizes are read first, then the data into arrays of that size, and only then is the neutral
// entity made. It stays linked to the original entity even when the geometry comes from a
// replacement.
std::int32_t convert_class9(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    entity_tag spline = entity;
    // The tag starts as the entity itself, so comparing the two afterwards tells whether a
    // replacement was made.
    spline_substitute_get(&entity, &spline);
    // A replacement made for this conversion goes once it is read, whatever the outcome.
    struct Replacement {
        entity_tag tag;
        // Runs on every return path below. A tag of 0 means the spline read is the stored one,
        // which must stay in the model.
        ~Replacement() {
            if (tag != 0) model_entity_delete(&tag);
        }
    } replacement{spline != entity ? spline : 0};

    std::int32_t count = 0, order = 0;
    std::int32_t read = read_status(spline_size_get(&spline, &count, &order));
    // Order 3 with 3 control points passes, order 4 with 2 does not. The test also keeps the array
    // sizes below from being computed from a failed read.
    const bool usable = read == 0 && order >= 1 && count >= order;
    std::vector<double> knots, poles;
    std::int16_t kind = 0, periodic = 0;
    if (usable) {
        // A spline has count + order knots: 4 control points of order 3 need 7. Each control point
        // takes four doubles.
        knots.resize(static_cast<std::size_t>(count + order));
        poles.resize(4 * static_cast<std::size_t>(count));
        std::int32_t count_again = 0, order_again = 0;
        read |= read_status(spline_data_get(&spline, &count_again, &order_again, &kind, &periodic,
                                            knots.data(), poles.data()));
        // The arrays were sized from the first read, so data reported with other sizes cannot be
        // trusted to match them and counts as a failed read.
        if (count_again != count || order_again != order) read |= READ_FAILED;
    }
    // The slot is held back because a spline with too few control points must end with status 0
    // and a null result.
    converter_making making(entity, NEUTRAL_SPLINE, out, /*to_slot=*/false);
    if (making.failed()) return making.status();
    if (!usable) {
        if (read == 0) return 0;  // fewer control points than the order: nothing filed
        *out = making.entity();
        // Reached only when the size read failed; the entity is handed over unfilled, as the other
        // converters do.
        return making.status() | read;
    }
    *out = making.entity();
    // A failure of the data read joins the status here and stops at the check after the appends,
    // with the entity already in the slot.
    making.add_status(read);
    const auto header = making.append<neutral_spline_header>(nattr_spline_header, 1);
    const auto kinds = making.append<std::int16_t>(nattr_kind, 1);
    const auto periods = making.append<neutral_period>(nattr_periods, 1);
    const auto knot_elements = making.append<double>(nattr_knots, count + order);
    const auto points = making.append<neutral_control_point>(nattr_control_points, count);
    if (making.status() != 0) return making.status();
    header[0]->order = static_cast<std::int16_t>(order);
    header[0]->count = count;
    *kinds[0] = kind;
    // Only the periodic flag is assigned; the period itself is not set here.
    periods[0]->periodic = periodic;
    for (std::size_t k = 0; k < knots.size(); ++k) *knot_elements[k] = knots[k];
    // Control points stay homogeneous, with x, y and z already multiplied by the weight: a pole at
    // x = 10 with weight 0.5 is stored as 5.
    for (std::size_t j = 0; j < points.size(); ++j)
        *points[j] = {poles[4 * j], poles[4 * j + 1], poles[4 * j + 2], poles[4 * j + 3]};
    return making.file(list_index);
}

// The record gives both points as one run of six doubles, so the second point starts at ends + 3.
std::int32_t convert_class29(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    double ends[6] = {}, value = 0.0;
    const std::int32_t read = read_status(class29_record_get(&entity, ends, &value));
    converter_making making(entity, neutral_of(CLASS_VALUE_PAIR), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto points = making.append<neutral_point>(nattr_points, 2);
    const auto scalars = making.append<double>(nattr_scalar, 1);
    if (making.status() != 0) return making.status();
    point_put(points[0], ends);
    point_put(points[1], ends + 3);
    *scalars[0] = value;
    return making.file(list_index);
}

// Keeps the two points in the order the reader returns them and adds no other attribute.
std::int32_t convert_class46(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    double first[3] = {}, second[3] = {};
    const std::int32_t read = read_status(two_points_get(&entity, first, second));
    converter_making making(entity, neutral_of(CLASS_SCREEN_BOX), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto points = making.append<neutral_point>(nattr_points, 2);
    if (making.status() != 0) return making.status();
    point_put(points[0], first);
    point_put(points[1], second);
    return making.file(list_index);
}

std::int32_t convert_class55(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    neutral_matrix frame{};
    const std::int32_t read = read_status(frame_record_get(&entity, frame.values));
    converter_making making(entity, NEUTRAL_FRAME, out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto matrices = making.append<neutral_matrix>(nattr_matrix, 1);
    if (making.status() != 0) return making.status();
    *matrices[0] = frame;
    const std::int32_t status = making.file(list_index);
    // The mark is set whatever the filing returned, and a failure of either step reaches the
    // caller.
    return status | neutral_entity_set_mark(making.entity(), OWNED_MARK);
}

std::int32_t convert_reference_record(entity_tag entity, std::int32_t list_index,
                                      neutral_entity** out) {
    *out = nullptr;
    // The target and the model are asked for only once the entity is known to be a reference. A
    // reference without a target, or into another model, makes nothing and still returns 0, so
    // callers must check the slot.
    if (!entity_reference_test(&entity) || reference_target(&entity) == 0 ||
        reference_model(&entity) != model_current())
        return 0;
    converter_making making(entity, NEUTRAL_REFERENCE_RECORD, out);
    if (making.failed()) return making.status();
    making.append<neutral_entity*>(nattr_members, 1);
    if (making.status() != 0) return making.status();
    return making.file(list_index);
}

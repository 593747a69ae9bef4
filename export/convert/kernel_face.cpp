// The kernel face converter and the converters of the surface families. The face and its surface
// are read through the face readers of the model-data services (services/model_data/
// face_readers.h); the general B-spline surface through the face's B-spline surface reader
// (bspline_surface_reader.h). The edges of the face are converted in edge_curves.cpp, their
// parameter-space curves aligned in face_params.cpp. What the surface entities hold is what the
// surface evaluators read (neutral_surfaces.h).
#include "export/convert/kernel_face.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "export/convert/bspline_surface_reader.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/edge_curves.h"
#include "export/convert/face_attrs.h"
#include "export/convert/face_params.h"
#include "export/convert/model_steps.h"
#include "export/convert/options.h"
#include "export/convert/solid_attrs.h"
#include "export/params/catalogue.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/neutral/message_format.h"
#include "export/neutral/neutral_classes.h"
#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_items.h"

using convert::converter_making;
using convert::OWNED_MARK;
using convert::point_put;
using convert::READ_FAILED;
using convert::read_status;

namespace {
constexpr std::int32_t SOURCE_CLASS_FACE_SURFACE = 71;  // the source record's class of a surface
// Not read from a face: convert_kernel_face puts this value in place of the class when a face is
// to go through convert_kernel_bspline_surface, and family_converter maps it there.
constexpr std::int32_t GENERAL_BSPLINE = 999;

// Carries the checked tolerance from convert_kernel_face to convert_kernel_bspline_surface_b,
// since the common signature of the family converters has no parameter for it.
struct FaceState {
    double tolerance = 0.0;  // the tolerance the face being converted passed its check at
};
// One object for the whole program. It is overwritten by each face that gets past its check, so it
// must be set before the family converter runs; 0 means that no face has set it yet.
constinit FaceState face_state;

// Both ends belong to the range.
bool in_family(std::int32_t c, std::int32_t low, std::int32_t high) {
    return c >= low && c <= high;
}

// The length the check's limit is counted in, by the model's unit code.
double check_length() {
    return model_unit_code(model_current()) == UNIT_SYSTEM_INCHES ? FACE_CHECK_LENGTH_INCH
                                                                 : FACE_CHECK_LENGTH;
}

// The face's surface check of the face converter: skipped (0) while the tolerance is not above
// the limit; otherwise up to FACE_CHECK_TRIES calls, the tolerance relaxed after each failure.
// *tolerance ends at the tolerance of the last call.
std::int32_t surface_checked(entity_tag face, double* tolerance, std::int32_t general,
                             std::int32_t mode, std::int32_t tries) {
    // The negated comparison also returns 0 for a tolerance that is not a number, so such a value
    // never reaches the check.
    const double limit = check_length() * FACE_CHECK_FACTOR;
    if (!(*tolerance > limit)) return 0;
    std::int32_t status = 0;
    int calls = 0;
    // With three tries and three failures, the tolerance is relaxed twice: the loop leaves at
    // calls == tries before relaxing again, so the caller sees the value the third call used. A
    // tries value below 1 makes no call and returns 0.
    while (calls < tries) {
        ++calls;
        status = face_surface_check(&face, *tolerance, general, mode, 0);
        if (status == 0) break;
        if (calls == tries) break;
        *tolerance *= FACE_CHECK_RELAX;
        if (!(*tolerance > limit)) break;
    }
    // Reported only when a retry was needed and succeeded, because the surface then passed at a
    // looser tolerance than was asked for. The value is given as a multiple of the check length,
    // not in model units.
    if (calls > 1 && status == 0)
        exporter_message(MESSAGE_FACE_APPROXIMATED, 0, *tolerance / check_length(),
                         static_cast<std::int32_t>(face));
    return status;
}

using FamilyConverter = std::int32_t (*)(entity_tag, std::int32_t, neutral_entity**);

// The converter of a family; null for a family without one (21 and the classes without a row).
FamilyConverter family_converter(std::int32_t c) {
    switch (c) {
        case 16:
            return convert_kernel_surface_16;
        case 17:
            return convert_kernel_surface_17;
        case 18:
            return convert_kernel_surface_18;
        case FACE_FAMILY_REVOLVED:
            return convert_kernel_surface_19;
        case FACE_FAMILY_TRANSLATED:
            return convert_kernel_surface_20;
        case FACE_FAMILY_PLANE:
            return convert_kernel_surface_22;
        case FACE_FAMILY_BSPLINE:
            return convert_kernel_bspline_surface_b;
        case FACE_FAMILY_FRAME:
            return convert_kernel_frame_surface;
        case GENERAL_BSPLINE:
            return convert_kernel_bspline_surface;
        // Null is no error at this point. The caller skips the conversion, finds the surface
        // reference still empty and turns that into READ_FAILED.
        default:
            return nullptr;
    }
}

// The record of a family, read: 0 or READ_FAILED.
std::int32_t family_record(entity_tag face, std::int32_t family, face_family_record* record) {
    *record = {};
    // The record was cleared beforehand, so fields the reader does not fill for this family read
    // as zero.
    return read_status(face_family_record_get(&face, family, record));
}

template <typename Element>
void values_put(const std::vector<Element*>& elements, const double* values) {
    // The number of values comes from the elements, so the array must hold at least that many. An
    // empty vector writes nothing, which convert_kernel_surface_19 relies on for surfaces without
    // radii.
    for (std::size_t k = 0; k < elements.size(); ++k) *elements[k] = values[k];
}

// The common part of the B-spline surfaces: their sizes and data written as class 430.
struct BSplineData {
    // The sizes fix the array lengths: u_knots holds nu + ku numbers, v_knots holds nv + kv, and
    // poles holds four numbers for each of the nu * nv control points.
    std::int32_t nu = 0, nv = 0, ku = 0, kv = 0;
    // A form of 1 marks a closed direction, and only then is the period of that direction other
    // than 0.
    std::int32_t u_form = 0, v_form = 0;
    double u_period = 0.0, v_period = 0.0;
    std::vector<double> u_knots, v_knots, poles;
};

// Has to hold before data_arrays_size is called: a negative size cast to size_t would ask for an
// enormous array. Requiring at least as many points as the order also keeps the valid knot range,
// from index order - 1 to index count, in ascending order.
bool sizes_usable(const BSplineData& d) {
    return d.ku >= 1 && d.kv >= 1 && d.nu >= d.ku && d.nv >= d.kv;
}

// For nu = 4, ku = 4, nv = 3 and kv = 3 this gives 8 and 6 knots and 48 pole numbers. The readers
// write through raw pointers into these arrays, so the sizes must not change between this call and
// the read.
void data_arrays_size(BSplineData* d) {
    d->u_knots.assign(static_cast<std::size_t>(d->nu + d->ku), 0.0);
    d->v_knots.assign(static_cast<std::size_t>(d->nv + d->kv), 0.0);
    d->poles.assign(4 * static_cast<std::size_t>(d->nu) * static_cast<std::size_t>(d->nv), 0.0);
}

// The shared last step of both B-spline converters. It expects d to have passed sizes_usable and
// its arrays to be filled, appends the attributes at their final sizes, writes the values and
// files the entity.
std::int32_t bspline_surface_write(entity_tag face, const BSplineData& d, std::int32_t list_index,
                                   neutral_entity** out) {
    converter_making making(face, NEUTRAL_BSPLINE_SURFACE, out);
    if (making.failed()) return making.status();
    const auto header = making.append<neutral_surface_header>(nattr_surface_header, 1);
    const auto kinds = making.append<std::int16_t>(nattr_kind, 2);
    const auto periods = making.append<neutral_period>(nattr_periods, 2);
    const auto u_knots = making.append<double>(nattr_knots_u, d.nu + d.ku);
    const auto v_knots = making.append<double>(nattr_knots_v, d.nv + d.kv);
    const auto points = making.append<neutral_control_point>(nattr_control_points, d.nu * d.nv);
    // No element pointer is used before this test; after a failed append the vectors need not hold
    // the elements written to below.
    if (making.status() != 0) return making.status();
    *header[0] = {static_cast<std::int16_t>(d.ku), static_cast<std::int16_t>(d.kv), d.nu, d.nv};
    *kinds[0] = static_cast<std::int16_t>(d.u_form);
    *kinds[1] = static_cast<std::int16_t>(d.v_form);
    *periods[0] = {d.u_period, static_cast<std::int16_t>(d.u_form)};
    *periods[1] = {d.v_period, static_cast<std::int16_t>(d.v_form)};
    values_put(u_knots, d.u_knots.data());
    values_put(v_knots, d.v_knots.data());
    // Point k lies at poles[4k] to poles[4k + 3], the fourth number going into the weight place.
    // The order of the points is kept as the reader gave it.
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double* p = &d.poles[4 * k];
        *points[k] = {p[0], p[1], p[2], p[3]};
    }
    // Filing comes last, so an entity whose attributes failed is not put in the list.
    return making.file(list_index);
}

// The period of a closed direction: the span of its valid knots.
double closed_period(std::int32_t form, const std::vector<double>& knots, std::int32_t order,
                     std::int32_t count) {
    // Any form but 1 counts as open and has the period 0.
    if (form != 1) return 0.0;
    // For order 3, count 6 and the knots 0 to 8 this is knots[6] - knots[2] = 6 - 2 = 4. The knots
    // outside that span only support the end pieces and are not part of the period.
    return knots[static_cast<std::size_t>(count)] - knots[static_cast<std::size_t>(order - 1)];
}

}  // namespace

// A nonzero value sends a face through the general B-spline converter whatever its class, and
// drops its substitute record.
std::int32_t face_bspline_option_get() {
    return conversion_option_j_get();
}
// Starts from 0, so if the load leaves the value alone, a torus is written as
// NEUTRAL_REVOLVED_TORUS. A nonzero value makes convert_kernel_surface_19 write it as
// NEUTRAL_REVOLVED.
std::int32_t face_torus_option_get() {
    std::int32_t revolved = 0;
    option_flag_load(FACE_TORUS_PARAMETER, &revolved);
    return revolved;
}

// ---- The face ---------------------------------------------------------------------------------

std::int32_t convert_kernel_face(entity_tag face, std::int32_t list_index, neutral_entity** out) {
    // Kept unchanged for the source record written later, while c, which picks the converter, can
    // be replaced below: by the substitute's class, by GENERAL_BSPLINE, or by the class
    // face_family_class reports. A compound or a negative class returns before anything is made,
    // leaving the output untouched.
    const std::int32_t face_class = model_entity_class(&face);
    if (face_class == CLASS_COMPOUND.value || face_class < 0) return FACE_NO_FAMILY;
    std::int32_t c = face_class;
    double tolerance = export_tolerance();
    // The option works inversely: set gives mode 0, not set gives mode 1.
    const std::int32_t mode = face_check_option_get() != 0 ? 0 : 1;

    std::int32_t value = 0, substitute = 0, substitute_class = 0;
    double substitute_value = 0.0;
    // A failed read does not end the conversion. Its status is kept and combined with the later
    // ones, and the outputs keep their starting zeros unless the reader wrote them.
    std::int32_t status = read_status(
        face_value_get(&face, &value, &substitute, &substitute_class, &substitute_value));
    // The filter below is then asked about the substitute's class and not about the face's own.
    if (substitute == 1) c = substitute_class;
    std::int32_t general = 0;
    if (kernel_class_filtered(c) != 0 || face_bspline_option_get() != 0) {
        c = GENERAL_BSPLINE;
        general = 1;
        // Clearing this keeps the substitute block further down from writing its scalar and middle
        // point for a face converted as a general B-spline.
        substitute = 0;
    }
    // Runs before the face entity is made, so a face that fails its check returns with nothing
    // filed. The tolerance may come back relaxed, and it is this value that is passed on to the
    // B-spline reader.
    const std::int32_t check = surface_checked(face, &tolerance, general, mode, FACE_CHECK_TRIES);
    if (check != 0) {
        exporter_message(MESSAGE_FACE_CHECK_FAILED, 0, static_cast<std::int32_t>(face));
        return check;
    }
    // A tolerance the check does not reach (zero, say) reads the surface at the check's limit.
    face_state.tolerance = std::max(tolerance, check_length() * FACE_CHECK_FACTOR);
    const std::int32_t surface_class = face_family_class(&face);
    // The class reported by the family reader wins over both the face's class and the
    // substitute's, since the converter chosen from c will read a record of that family. A
    // reported 0 leaves c alone, and the general B-spline choice is not overruled.
    if (c != GENERAL_BSPLINE && surface_class != 0 && surface_class != c) c = surface_class;

    converter_making making(face, NEUTRAL_FACE, out);
    // Status codes are combined with a bitwise or from here on. A caller can therefore tell
    // success from failure by comparing with 0, but a nonzero result need not equal any single
    // code.
    if (making.failed()) return making.status() | status;
    const auto info = making.append<neutral_kernel_info>(nattr_kernel_info, 1);
    const auto periods = making.append<neutral_period>(nattr_periods, 2);
    // Both attributes are written to unconditionally below, so a failure here has to return at
    // once; the optional ones later are each tested on their own.
    if (making.status() != 0) return making.status() | status;
    std::int32_t second = 0, sense = 0;
    status |= read_status(face_second_value_get(&face, &second));
    // The sense of a plane comes from a kernel query and is folded to 0 or 1, while other families
    // take the reader's value as it stands.
    if (c == FACE_FAMILY_PLANE) {
        std::int32_t work_a = 0, work_b = 0;
        status |= read_status(kernel_face_sense_query({face, &sense, &work_a, &work_b}));
        sense = sense != 0 ? 1 : 0;
    } else {
        status |= read_status(face_sense_get(&face, &sense));
    }
    *info[0] = {static_cast<std::int16_t>(value), static_cast<std::int16_t>(second),
                static_cast<std::int16_t>(sense), 0, 0};
    double period[2] = {};
    std::int16_t periodic[2] = {};
    // The periods are stored even when this read fails, and are then the zeros set above unless
    // the reader wrote something.
    status |= read_status(face_periods_get(&face, period, periodic));
    *periods[0] = {period[0], periodic[0]};
    *periods[1] = {period[1], periodic[1]};

    double corners[12];
    // Corners are optional: if they cannot be read, the face goes on without them and the status
    // is not touched.
    if (face_corners_get(&face, corners) == 0) {
        const auto points = making.append<neutral_point>(nattr_points, 4);
        if (making.last_append_status() == 0)
            for (int k = 0; k < 4; ++k) point_put(points[k], corners + 3 * k);
    }
    if (substitute == 1) {
        info[0]->substitute = 1;
        const auto scalar = making.append<double>(nattr_scalar, 1);
        if (making.last_append_status() == 0) *scalar[0] = substitute_value;
        double box[4] = {}, middle[3] = {};
        // The box holds the low and high u, then the low and high v, so the two sums stand for the
        // middle of each direction. The point is stored only if its element could be appended,
        // while a failed read still shows in the status.
        status |= read_status(face_box_get(&face, box));
        status |= read_status(face_point_get(&face, (box[0] + box[1]) * FACE_BOX_MIDDLE,
                                             (box[2] + box[3]) * FACE_BOX_MIDDLE, middle));
        const auto point = making.append<neutral_point>(nattr_points, 1);
        if (making.last_append_status() == 0) point_put(point[0], middle);
    }
    // The address of this element is passed to the family converter as its output, so the surface
    // becomes attached to the face entity as soon as it is made.
    const auto geometry = making.append<neutral_entity*>(nattr_geometry_ref, 1);
    // The faces of this kernel carry no substitute face: a substitute record of a family 16 to
    // 19 without one is dropped, and the face itself is converted.
    if (substitute == 1 && in_family(c, 16, 19) && sense == 0) substitute = 0;
    // Taken here because the surface can be converted only if the geometry element exists. When it
    // is true, the surface step and the filing are skipped, though the edges are still processed.
    const bool attributes_failed = making.status() != 0;

    bool marking_failed = false;
    if (!attributes_failed) {
        const FamilyConverter converter = family_converter(c);
        // A family without a converter counts as made with status 0, and the empty reference is
        // caught just below.
        std::int32_t made = converter != nullptr ? converter(face, list_index, geometry[0]) : 0;
        // This code is treated as success, so the surface gets its source record and mark like any
        // other.
        if (made == FACE_SUBSTITUTE_SOFT) made = 0;
        status |= made;
        // Read only after the converter has run, because the converter is what fills the element.
        neutral_entity* surface = *geometry[0];
        if (made == 0) {
            // Without a surface entity (a family without a converter) the record cannot be kept.
            const std::int32_t source =
                surface != nullptr
                    ? neutral_entity_set_source(static_cast<std::int32_t>(face),
                                                SOURCE_CLASS_FACE_SURFACE, face_class, surface)
                    : READ_FAILED;
            // A failure of the source step passes through as the mark's result, so marking_failed
            // covers both. It stops the basis curves from being converted and the face from being
            // filed.
            const std::int32_t marked =
                source == 0 ? neutral_entity_set_mark(surface, OWNED_MARK) : source;
            marking_failed = marked != 0;
            status |= marked;
            if (!marking_failed) status |= face_sub_entities_convert(face, list_index, surface);
        }
    }
    neutral_entity* face_entity = making.entity();
    // The order matters. The edges have to be converted before their parameter curves can be
    // aligned, and face_box_store comes after both because it adds parameter ranges only when the
    // entity has none by then.
    status |= face_edges_convert(face, list_index, face_entity);
    status |= face_params_align(face_entity);
    status |= face_box_store(face, face_entity);
    // Filing is the last step. A nonzero result of the family converter does not by itself keep
    // the face out of the list; it is reported through the returned status.
    if (!attributes_failed && !marking_failed) status |= making.file(list_index);
    return status | making.status();
}

std::int32_t face_sub_entities_convert(entity_tag face, std::int32_t list_index,
                                       neutral_entity* surface) {
    // Converts the basis curves of a surface into its sub-entity attribute, element i taking curve
    // i, both counted from 1. The attribute gets its full size first and is then filled one by
    // one; the loop ends at the first failure.
    std::int32_t count = 0;
    std::int32_t status = read_status(face_sub_entity_count(&face, &count));
    // A surface without basis curves is no error: it returns 0 and gets no attribute.
    if (status != 0 || count < 1) return status;
    status = neutral_attr_resize(surface, &nattr_sub_entities, count);
    for (std::int32_t i = 1; i <= count && status == 0; ++i) {
        neutral_entity** element = nullptr;
        status = neutral_attr_element(surface, &nattr_sub_entities, i, &element);
        entity_tag curve = 0;
        if (status == 0) status = read_status(face_sub_entity_get(&face, i, &curve));
        // Starts as the same tag and differs only if spline_param_normalise built a rescaled copy.
        // That difference decides below whether there is a second entity to delete.
        entity_tag converted = curve;
        if (status == 0 && model_entity_class(&curve) == CLASS_SPLINE.value)
            status = spline_param_normalise(&converted);
        if (status == 0) status = conversion_dispatch(converted, list_index, element);
        // The basis curve (and its rescaled copy) was made by the reader only to be converted.
        if (converted != curve) model_entity_delete(&converted);
        // Both deletions come before the exit test, so the temporary curves are also released when
        // the conversion failed. Comparing the tags first keeps one entity from being deleted
        // twice.
        if (curve != 0) model_entity_delete(&curve);
        // An empty element with status 0 ends the loop as well, since the steps below need an
        // entity. The function then returns 0 and the remaining elements stay unfilled.
        if (status != 0 || *element == nullptr) break;
        // All three steps run even if an earlier one fails; their combined status then ends the
        // loop at its next test.
        status |= property_step_first(face, *element);
        status |= segment_records_build(face, list_index, *element);
        status |= neutral_entity_set_mark(*element, OWNED_MARK);
    }
    return status;
}

std::int32_t face_box_store(entity_tag face, neutral_entity* face_entity) {
    std::int32_t status = 0;
    std::int32_t ranges = 0;
    // Ranges that an earlier step stored are kept. A failed count is treated like having none, so
    // the box is written then too.
    if (neutral_attr_count(face_entity, &nattr_param_ranges, &ranges) != NEUTRAL_OK || ranges < 1) {
        double box[4] = {};
        status |= read_status(face_box_get(&face, box));
        const std::int32_t c = model_entity_class(&face);
        // The parameter directions of classes 17 and 18 are stored the other way round: a box of
        // {0, 1, 2, 5} is written as {2, 5} and then {0, 1}. The test uses the face's own class,
        // not the one convert_kernel_face may have switched to.
        const bool exchanged = c == 17 || c == 18;
        neutral_param_range u{box[0], box[1]}, v{box[2], box[3]};
        if (exchanged) std::swap(u, v);
        status |= neutral_attr_resize(face_entity, &nattr_param_ranges, 2);
        neutral_param_range* first = nullptr;
        neutral_param_range* second = nullptr;
        status |= neutral_attr_element(face_entity, &nattr_param_ranges, 1, &first);
        status |= neutral_attr_element(face_entity, &nattr_param_ranges, 2, &second);
        // The pointers stay null when an element could not be had, so each write is guarded
        // separately and the error is left to the status.
        if (first != nullptr) *first = u;
        if (second != nullptr) *second = v;
    }
    // The result of this read is deliberately ignored: the value starts at 0, and that is what the
    // face info holds if nothing could be read.
    std::int32_t value = 0, substitute = 0;
    (void)face_value_get(&face, &value, &substitute, nullptr, nullptr);
    neutral_face_words* words = nullptr;
    neutral_face_info* info = nullptr;
    status |= neutral_attr_resize(face_entity, &nattr_face_words, 1);
    status |= neutral_attr_element(face_entity, &nattr_face_words, 1, &words);
    status |= neutral_attr_resize(face_entity, &nattr_face_info, 1);
    status |= neutral_attr_element(face_entity, &nattr_face_info, 1, &info);
    if (words != nullptr) *words = {face_kernel_tag(&face), model_entity_class(&face)};
    if (info != nullptr) *info = {0, 0, value};
    return status;
}

// Replaces *curve by a rebuilt spline whose valid range is [0, 1] when the range lies elsewhere.
// The original is not deleted here, so after a change the caller owns two entities and must
// release both, as face_sub_entities_convert does.
std::int32_t spline_param_normalise(entity_tag* curve) {
    std::int32_t count = 0, order = 0;
    std::int32_t status = read_status(spline_size_get(curve, &count, &order));
    if (status != 0) return status;
    // Fewer points than the order leave no valid range to normalise. The test also guarantees
    // positive sizes for the arrays below.
    if (count < order || order < 1) return 0;
    std::vector<double> knots(static_cast<std::size_t>(count + order));
    std::vector<double> poles(4 * static_cast<std::size_t>(count));
    std::int16_t kind = 0, periodic = 0;
    status = read_status(
        spline_data_get(curve, &count, &order, &kind, &periodic, knots.data(), poles.data()));
    if (status != 0) return status;
    // The valid range: from knot order to knot count + 1 (counted from 1).
    const double range[2] = {knots[static_cast<std::size_t>(order - 1)],
                             knots[static_cast<std::size_t>(count)]};
    // A rebuild needs both ends to be out of place: for [2, 6] the distances are 2 from 0 and 5
    // from 1, so the spline is rebuilt.
    if (!(std::abs(range[0]) > SPLINE_RANGE_TOLERANCE) ||
        !(std::abs(range[1] - 1.0) > SPLINE_RANGE_TOLERANCE))
        return 0;
    const std::int32_t unused = 0, knot_count = count + order;
    // The knots are rewritten in place. The range was copied out of them beforehand, so it is not
    // changed by the rewriting.
    params_normalise_range(&unused, &knot_count, knots.data(), range, knots.data());
    entity_tag rebuilt = 0;
    // A failed rebuild is not reported: the caller gets 0 and its own curve back, and converts
    // that with its original range.
    if (spline_construct(count, order, kind, knots.data(), poles.data(), &rebuilt) == 0 &&
        rebuilt != 0)
        *curve = rebuilt;
    return 0;
}

// ---- The surface families ---------------------------------------------------------------------

std::int32_t convert_kernel_surface_16(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out) {
    face_family_record r;
    // The record is read before any entity is made, so a failed read returns with nothing to undo.
    // The converters for 17, 18, 19 and the frame surface keep the same order.
    if (const std::int32_t read = family_record(face, 16, &r); read != 0) return read;
    converter_making making(face, NEUTRAL_RULED_FACING, out);
    if (making.failed()) return making.status();
    const auto radius = making.append<double>(nattr_radius, 1);
    const auto points = making.append<neutral_point>(nattr_points, 2);
    const auto flag = making.append<std::int16_t>(nattr_flag, 1);
    const auto values = making.append<double>(nattr_param_values, 2);
    // One test covers all the appends above and must come before the element pointers are used.
    if (making.status() != 0) return making.status();
    *radius[0] = r.radii[0];
    point_put(points[0], r.points[0]);
    point_put(points[1], r.points[1]);
    *flag[0] = 0;
    values_put(values, r.param_values);
    return making.file(list_index);
}

std::int32_t convert_kernel_surface_17(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out) {
    // Follows the same steps as family 16 but takes two radii, three parameters and four points
    // from the record. The element counts set how much values_put copies, so they must not exceed
    // the record's arrays.
    face_family_record r;
    if (const std::int32_t read = family_record(face, 17, &r); read != 0) return read;
    converter_making making(face, NEUTRAL_TURNED_LINE, out);
    if (making.failed()) return making.status();
    const auto radius = making.append<double>(nattr_radius, 2);
    const auto params = making.append<double>(nattr_params, 3);
    const auto points = making.append<neutral_point>(nattr_points, 4);
    const auto values = making.append<double>(nattr_param_values, 2);
    if (making.status() != 0) return making.status();
    values_put(radius, r.radii);
    values_put(params, r.params);
    for (int k = 0; k < 4; ++k) point_put(points[k], r.points[k]);
    values_put(values, r.param_values);
    return making.file(list_index);
}

std::int32_t convert_kernel_surface_18(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out) {
    // Of the record's radii only the first is used here, with two points and two parameters.
    face_family_record r;
    if (const std::int32_t read = family_record(face, 18, &r); read != 0) return read;
    converter_making making(face, NEUTRAL_TURNED_ARC, out);
    if (making.failed()) return making.status();
    const auto radius = making.append<double>(nattr_radius, 1);
    const auto points = making.append<neutral_point>(nattr_points, 2);
    const auto params = making.append<double>(nattr_params, 2);
    if (making.status() != 0) return making.status();
    *radius[0] = r.radii[0];
    point_put(points[0], r.points[0]);
    point_put(points[1], r.points[1]);
    values_put(params, r.params);
    return making.file(list_index);
}

std::int32_t convert_kernel_surface_19(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out) {
    face_family_record r;
    if (const std::int32_t read = family_record(face, FACE_FAMILY_REVOLVED, &r); read != 0)
        return read;
    const bool torus = r.kind == KERNEL_TORUS;
    // A torus gets its own class only while the option is off. With the option on it is written as
    // a general revolved surface, but still with its two radii, because those depend on torus and
    // not on as_torus.
    const bool as_torus = torus && face_torus_option_get() == 0;
    converter_making making(face, as_torus ? NEUTRAL_REVOLVED_TORUS : NEUTRAL_REVOLVED, out);
    if (making.failed()) return making.status();
    const auto points = making.append<neutral_point>(nattr_points, 2);
    const auto params = making.append<double>(nattr_params, 2);
    const auto ranges = making.append<neutral_param_range>(nattr_param_ranges, 1);
    const auto flag = making.append<std::int16_t>(nattr_flag, 1);
    // Stays empty for surfaces other than a torus, and values_put then writes nothing, so no
    // second test is needed when the values are copied.
    std::vector<double*> radii;
    if (torus) radii = making.append<double>(nattr_radius, 2);
    if (making.status() != 0) return making.status();
    point_put(points[0], r.points[0]);
    point_put(points[1], r.points[1]);
    // Of the record's ranges only the first is stored for this family; a translated surface stores
    // both.
    values_put(params, r.params);
    *ranges[0] = {r.ranges[0][0], r.ranges[0][1]};
    *flag[0] = static_cast<std::int16_t>(r.kind);
    values_put(radii, r.radii);
    return making.file(list_index);
}

std::int32_t convert_kernel_surface_20(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out) {
    face_family_record r;
    if (const std::int32_t read = family_record(face, FACE_FAMILY_TRANSLATED, &r); read != 0)
        return read;
    // Point 2: where the surface's first basis curve starts.
    std::int32_t curves = 0;
    // The reader makes an entity for the basis curve, so this function owns it. Zero means there
    // is nothing to delete.
    entity_tag first = 0;
    double start[3] = {}, end[3] = {};
    std::int32_t status = read_status(face_sub_entity_count(&face, &curves));
    if (status == 0 && curves >= 1) status = read_status(face_sub_entity_get(&face, 1, &first));
    if (status == 0 && first != 0) status = read_status(curve_end_points_get(&first, start, end));
    // Deleted before the status is looked at, so the curve is released even when reading its end
    // points failed.
    if (first != 0) model_entity_delete(&first);
    if (status != 0) return status;
    converter_making making(face, NEUTRAL_TRANSLATED, out);
    if (making.failed()) return making.status();
    const auto points = making.append<neutral_point>(nattr_points, 2);
    const auto ranges = making.append<neutral_param_range>(nattr_param_ranges, 2);
    const auto scale = making.append<double>(nattr_scale, 1);
    if (making.status() != 0) return making.status();
    point_put(points[0], r.points[0]);
    point_put(points[1], start);
    *ranges[0] = {r.ranges[0][0], r.ranges[0][1]};
    *ranges[1] = {r.ranges[1][0], r.ranges[1][1]};
    *scale[0] = export_unit_factor();
    return making.file(list_index);
}

std::int32_t convert_kernel_surface_22(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out) {
    // A plane of this kernel has no substitute surface: the surface itself is read.
    double base[3] = {}, scale = 1.0, box[4] = {}, corners[12] = {};
    // Everything the plane needs is read before the entity is made; the first failure skips the
    // remaining reads and returns.
    std::int32_t status = read_status(face_base_get(&face, base, &scale));
    if (status == 0) status = read_status(face_box_get(&face, box));
    // The index runs through u fastest: k = 0, 1, 2, 3 takes (low, low), (high, low), (low, high),
    // (high, high). For a box of {0, 4, 1, 3} these are the parameters (0, 1), (4, 1), (0, 3) and
    // (4, 3).
    for (int k = 0; k < 4 && status == 0; ++k)
        status = read_status(face_point_get(&face, box[k % 2], box[2 + k / 2], corners + 3 * k));
    if (status != 0) return status;
    converter_making making(face, NEUTRAL_FRAME_PLANE, out);
    if (making.failed()) return making.status();
    // The base point comes first and the four corners follow in the order they were read.
    const auto points = making.append<neutral_point>(nattr_points, 5);
    const auto scales = making.append<double>(nattr_scale, 1);
    const auto span = making.append<neutral_span_box>(nattr_span_box, 1);
    if (making.status() != 0) return making.status();
    point_put(points[0], base);
    for (int k = 0; k < 4; ++k) point_put(points[k + 1], corners + 3 * k);
    *scales[0] = scale;
    *span[0] = {box[0], box[1], box[2], box[3]};
    // The related entity is added only once the plane is filed. Failures of either step are
    // reduced to 1, so the original code does not reach the caller.
    if (making.file(list_index) != 0) return 1;
    return related_entity_step(face, list_index, making.entity()) != 0 ? 1 : 0;
}

std::int32_t convert_kernel_bspline_surface(entity_tag face, std::int32_t list_index,
                                            neutral_entity** out) {
    BSplineData d;
    (void)bspline_surface_sizes_get(&face, &d.nu, &d.nv, &d.ku, &d.kv);
    // The result of the sizes call is not used; the sizes start at 0, so a read that writes
    // nothing is caught by this test.
    if (!sizes_usable(d)) return READ_FAILED;
    data_arrays_size(&d);
    double u_low = 0.0, u_high = 0.0, v_low = 0.0, v_high = 0.0;
    std::int32_t nu = 0, nv = 0, ku = 0, kv = 0;
    (void)bspline_surface_data_get(&face, &nu, &nv, &ku, &kv, &d.u_form, &d.v_form, &u_low, &u_high,
                                   &v_low, &v_high, d.u_knots.data(), d.v_knots.data(),
                                   d.poles.data());
    // The data call reports the sizes a second time, into variables that start at 0. Unequal sizes
    // mean that the arrays do not match the data, or that nothing was read.
    if (nu != d.nu || nv != d.nv || ku != d.ku || kv != d.kv) return READ_FAILED;
    // This reader reports the limits of each direction, so the period is their difference; for
    // limits of 1 and 5 in a closed direction it is 4.
    d.u_period = d.u_form == 1 ? u_high - u_low : 0.0;
    d.v_period = d.v_form == 1 ? v_high - v_low : 0.0;
    return bspline_surface_write(face, d, list_index, out);
}

std::int32_t convert_kernel_bspline_surface_b(entity_tag face, std::int32_t list_index,
                                              neutral_entity** out) {
    BSplineData d;
    // Uses the tolerance convert_kernel_face stored, or the check's limit when none has been set,
    // as when this converter is called on its own.
    const double tolerance =
        face_state.tolerance > 0.0 ? face_state.tolerance : check_length() * FACE_CHECK_FACTOR;
    std::int32_t status =
        read_status(face_bspline_sizes_get(&face, tolerance, &d.nu, &d.nv, &d.ku, &d.kv));
    if (status != 0 || !sizes_usable(d)) return READ_FAILED;
    data_arrays_size(&d);
    // Must get the same tolerance as the sizes call: the arrays were allocated for the sizes found
    // at that tolerance, and they are passed back in here.
    status = read_status(face_bspline_data_get(&face, tolerance, d.nu, d.nv, d.ku, d.kv, &d.u_form,
                                               &d.v_form, d.u_knots.data(), d.v_knots.data(),
                                               d.poles.data()));
    if (status != 0) return status;
    // No limits come with this data, so the period is taken from the valid span of the knots.
    d.u_period = closed_period(d.u_form, d.u_knots, d.ku, d.nu);
    d.v_period = closed_period(d.v_form, d.v_knots, d.kv, d.nv);
    return bspline_surface_write(face, d, list_index, out);
}

std::int32_t convert_kernel_frame_surface(entity_tag face, std::int32_t list_index,
                                          neutral_entity** out) {
    face_family_record r;
    if (const std::int32_t read = family_record(face, FACE_FAMILY_FRAME, &r); read != 0)
        return read;
    // Tested before the entity is made, so a record with any other sense returns its own code and
    // leaves nothing behind.
    if (r.sense != 0 && r.sense != 1) return FACE_FRAME_BAD_SENSE;
    converter_making making(face, NEUTRAL_FRAME_SURFACE, out);
    if (making.failed()) return making.status();
    const auto counts = making.append<std::int32_t>(nattr_counts, 2);
    const auto texts = making.append<const char*>(nattr_text, 2);
    const auto frame = making.append<neutral_frame_matrix>(nattr_frame_matrix, 1);
    // Holds the opposite of the record's sense: sense 0 is written as 1 and sense 1 as 0.
    const auto flag = making.append<std::int16_t>(nattr_flag, 1);
    if (making.status() != 0) return making.status();
    *counts[0] = r.counts[0];
    *counts[1] = r.counts[1];
    // The length comes from strlen, so both texts must be terminated by a zero character, which is
    // not part of the length passed on. A failed copy is added to the status and does not stop the
    // second one.
    for (int k = 0; k < 2; ++k)
        making.add_status(neutral_text_copy(r.texts[k], texts[k],
                                            static_cast<std::int32_t>(std::strlen(r.texts[k]))));
    // The nine matrix values are copied in the record's order, and the three coordinates of the
    // point become the origin.
    std::copy_n(r.matrix, 9, frame[0]->rows);
    std::copy_n(r.point, 3, frame[0]->origin);
    *flag[0] = r.sense == 0 ? 1 : 0;
    return making.file(list_index);
}

std::int32_t convert_class70_sub2(entity_tag entity, std::int32_t list_index,
                                  neutral_entity** out) {
    // Entities that arrive through this entry are converted exactly like faces, with the same
    // checks, early returns and combined status.
    return convert_kernel_face(entity, list_index, out);
}

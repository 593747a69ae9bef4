// The display stream writer: the records of one entity written to an open file unit in the byte
// form of display_stream_format.h, little-endian whatever the machine, with the direct record
// writers the display pipeline records its own primitives with, the pick aperture setting, the
// notes of definitions whose facets could not be loaded, the small services of picking (the
// pick mode word and the point and direction of a face), and the model entities made from the
// primitives the display pipeline recorded.
//
// In the per-range display mode a curve is written as its visible parameter ranges in the current
// view, each with its own pen; otherwise whole, with the current pen.
//
// A record is written whole or refused: the first failed write (or a count that does not fit the
// stream's int16) stops the entity's records and is the status the caller sees, so a cut record is
// never reported as written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/ranges.h"
#include "app/app.h"
#include "archive/archive.h"
#include "curves/curves.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "graphics/display/display.h"
#include "graphics/display/display_list_file.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/annotation_block_inner.h"
#include "graphics/text_views/display_stream_format.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/coord_frames.h"
#include "occurrence/occurrence.h"
#include "runtime/fileunit.h"
#include "runtime/message_codes.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"

using namespace display_stream;

namespace {

constexpr std::int32_t SHORT_BLOCK = 1024;  // int16 values per write
constexpr std::int32_t FLOAT_BLOCK = 500;   // floats per write
constexpr std::int32_t NOTHING_WRITTEN = 1;
constexpr const char* APERTURE_SETTING = "pick_aperture";
constexpr double APERTURE_DEFAULT = 0.001;
constexpr double APERTURE_MINIMUM = 0.0001;
constexpr const char* NOTE_UNIT = "MISDEF";  // the scratch unit of missing definitions
constexpr std::int32_t NOTE_WORDS = 1;       // words noted from the tag and from the status

struct WriterState {
    std::int32_t pick_mode = 0;
    std::int32_t unit = 0;
    bool started = false;  // a record has been started on the unit
    entity_tag entity = 0;
    std::int32_t status = NOTHING_WRITTEN;
    double aperture = 0.0;
    bool aperture_read = false;
    std::int32_t note_unit = 0;
    std::int32_t notes = 0;
};
constinit WriterState writer;

bool failed() {
    return writer.status < 0;
}

void bytes_out(const std::uint8_t* bytes, std::int32_t count) {
    if (failed() || count <= 0) return;
    std::int32_t status = 0;
    file_unit_write_bytes(&writer.unit, &count, bytes, &status);
    writer.status = status < 0 ? status : 0;
}

// A count the stream keeps as int16; one that does not fit stops the record.
bool count_fits(std::int64_t count) {
    if (count >= 0 && count <= INT16_MAX) return true;
    if (!failed()) writer.status = STREAM_COUNT_TOO_LARGE;
    return false;
}

void u8(std::int32_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    bytes_out(&byte, 1);
}
void one16(std::int32_t value) {
    const std::int32_t one = 1;
    write_stream_int16s(&one, &value);
}
void floats(std::int32_t count, const double* values) {
    write_stream_floats(&count, values);
}
void pen_out(const std::int32_t pen[3]) {
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(pen[0]),
                                   static_cast<std::uint8_t>(pen[1]),
                                   static_cast<std::uint8_t>(pen[2])};
    bytes_out(bytes, 3);
}

// The pieces of an entity. In the per-range display mode they are its parameter ranges in the
// current view, each with its own pen; otherwise its whole span with the current pen. A piece of
// line style 0 is invisible and never written.
struct Piece {
    double interval[2];
    std::int32_t pen[3];
};
bool per_range_mode() {
    return display_range_mode_get() == 1;
}
// Every piece over the span, the invisible ones too.
std::vector<Piece> all_pieces_of(const double span[2]) {
    std::vector<Piece> pieces;
    if (per_range_mode()) {
        for (const param_range& range : entity_param_ranges_get(writer.entity, span))
            pieces.push_back({{range.start, range.end}, {range.colour, range.style, range.weight}});
    } else {
        const display_pen current = display_current_pen();
        pieces.push_back({{span[0], span[1]}, {current.colour, current.style, current.width}});
    }
    return pieces;
}
std::vector<Piece> pieces_of(const double span[2]) {
    std::vector<Piece> pieces = all_pieces_of(span);
    std::erase_if(pieces, [](const Piece& piece) { return piece.pen[1] == 0; });
    return pieces;
}

// Pen first (arcs, conics) or interval first (piecewise curves, splines).
void pieces_out(const std::vector<Piece>& pieces, bool interval_first) {
    if (!count_fits(static_cast<std::int64_t>(pieces.size()))) return;
    one16(static_cast<std::int32_t>(pieces.size()));
    for (const Piece& piece : pieces) {
        if (!interval_first) pen_out(piece.pen);
        floats(2, piece.interval);
        if (interval_first) pen_out(piece.pen);
    }
}

// a e1 + b e2 + c e3 of a frame of three axes.
void frame_point(const double axes[9], double a, double b, double c, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = a * axes[k] + b * axes[3 + k] + c * axes[6 + k];
}

// A point takes the pen of its first range in the per-range mode (none: nothing is written).
void write_point() {
    const double span[2] = {0.0, 1.0};
    const std::vector<Piece> pieces = all_pieces_of(span);
    if (pieces.empty() || pieces[0].pen[1] == 0) return;
    double point[3];
    entity_point_get_ref(&writer.entity, point);
    u8(OP_POINT);
    pen_out(pieces[0].pen);
    floats(3, point);
}

void write_line() {
    double ends[6];
    line_endpoints_get(&writer.entity, ends);
    const double span[2] = {0.0, 1.0};
    for (const Piece& piece : pieces_of(span)) {
        double piece_ends[6];
        for (int k = 0; k < 3; ++k) {
            const double d = ends[3 + k] - ends[k];
            piece_ends[k] = ends[k] + piece.interval[0] * d;
            piece_ends[3 + k] = ends[k] + piece.interval[1] * d;
        }
        u8(OP_LINE);
        pen_out(piece.pen);
        floats(6, piece_ends);
    }
}

void write_arc() {
    double block[6], axes[9];
    entity_geometry_block_get_ref(&writer.entity, block);
    entity_orientation_matrix_get_ref(&writer.entity, axes);
    double centre[4];
    frame_point(axes, block[2], block[3], block[4], centre);
    centre[3] = block[5];
    u8(OP_ARC);
    floats(4, centre);
    floats(6, axes);
    pieces_out(pieces_of(block), false);
}

void write_conic(std::int32_t kind) {
    double params[CONIC_PARAMS], axes[9];
    conic_params_get(&writer.entity, params);
    entity_orientation_matrix_get_ref(&writer.entity, axes);
    double values[5], directions[6];
    frame_point(axes, params[7], params[8], params[2], values);
    values[3] = params[9];
    values[4] = params[10];
    frame_point(axes, params[12], params[11], 0.0, directions);
    frame_point(axes, -params[11], params[12], 0.0, directions + 3);
    u8(OP_CONIC);
    u8(kind);
    floats(5, values);
    floats(6, directions);
    pieces_out(pieces_of(params), false);
}

void write_piecewise() {
    std::int32_t header[32] = {};
    curve_header_load(&writer.entity, header);
    const std::int32_t count = curve_param_count(&writer.entity);
    double range[2];
    piecewise_param_range_get(&writer.entity, range);
    if (!count_fits(count)) return;
    u8(OP_PIECEWISE);
    one16(header[CURVE_HEADER_PIECEWISE_CLOSURE]);
    one16(count);
    floats(2, range);
    for (std::int32_t index = 1; index <= count && !failed(); ++index) {
        double vertex[VERTEX_FLOATS];
        piecewise_vertex_get(&writer.entity, &index, vertex);
        floats(VERTEX_FLOATS, vertex);
    }
    pieces_out(pieces_of(range), true);
}

void write_spline() {
    std::int32_t count = 0, order = 0, closed = 0;
    spline_header_get(&writer.entity, &count, &order, &closed);
    if (!count_fits(count) || !count_fits(order) || count + order < 0) return;
    u8(OP_SPLINE);
    one16(count);
    one16(order - 1);
    one16(closed);
    std::vector<double> block(static_cast<std::size_t>(4 * FLOAT_BLOCK));
    for (std::int32_t first = 1; first <= count + order && !failed(); first += FLOAT_BLOCK) {
        const std::int32_t n = std::min(FLOAT_BLOCK, count + order - first + 1);
        spline_knots_get(&writer.entity, &first, &n, block.data());
        floats(n, block.data());
    }
    for (std::int32_t first = 1; first <= count && !failed(); first += FLOAT_BLOCK) {
        const std::int32_t n = std::min(FLOAT_BLOCK, count - first + 1);
        spline_points_range_get(&writer.entity, &first, &n, block.data());
        floats(4 * n, block.data());
    }
    const double span[2] = {0.0, 1.0};
    pieces_out(pieces_of(span), true);
}

// A placed definition of subtype 1 keeps its position behind an opcode of its own, so that a
// reader can pass over it.
void write_placed() {
    if (entity_subtype(writer.entity) != 1) return;
    double point[3];
    class10_point_get(&writer.entity, point);
    u8(OP_PLACED);
    std::uint8_t bytes[24];
    for (int k = 0; k < 3; ++k) std::memcpy(bytes + 8 * k, &point[k], 8);
    bytes_out(bytes, 24);
}

// An annotation block is built whole and then written, its length word known from the start.
void write_annotation(std::int32_t class_code) {
    std::vector<std::uint8_t> block;
    if (!annotation_block_build(writer.entity, class_code, &block)) {
        if (!failed()) writer.status = STREAM_COUNT_TOO_LARGE;
        return;
    }
    bytes_out(block.data(), static_cast<std::int32_t>(block.size()));
}

// The curves that compound entities link to as well: lines, arcs, conics and splines.
void write_curve_class(std::int32_t class_code, std::int32_t conic_kind) {
    switch (class_code) {
        case OP_LINE:
            write_line();
            break;
        case OP_ARC:
            write_arc();
            break;
        case OP_CONIC:
            write_conic(conic_kind);
            break;
        case OP_SPLINE:
            write_spline();
            break;
        default:
            break;
    }
}

// A compound entity is written as the curve it links to; its conics are always of kind 2.
void write_compound() {
    std::int32_t linked = 0, subtype = 0, w2 = 0, w3 = 0;
    link_class_get(&writer.entity, &linked, &subtype, &w2, &w3);
    write_curve_class(linked, 2);
}

void record_start(const std::int32_t* unit) {
    writer.unit = *unit;
    writer.started = true;
    writer.status = NOTHING_WRITTEN;
}
std::int32_t record_status() {
    return writer.status;
}

}  // namespace

std::int32_t graphic_definition_unit() {
    return writer.unit;
}

// The unit stays remembered after a record for the capture that follows, but a stream is being
// written only while that unit is still open: once its definition is closed, drawings meant for
// the screen alone (midpoint marks) come back.
// The first unit of the file layer is numbered 0, so a record having been started is kept apart.
std::int32_t get_writer_state() {
    constexpr std::uint32_t any_kind = ~0u;
    if (!writer.started || file_unit_record(writer.unit, any_kind) == nullptr) return 0;
    return 1;
}

std::int32_t stream_writer_status() {
    return writer.status;
}

void write_entity_display_records(const std::int32_t* unit, const entity_tag* entity,
                                  std::int32_t* status) {
    record_start(unit);
    writer.entity = *entity;
    const std::int32_t class_code = entity_type(*entity);
    switch (class_code) {
        case OP_POINT:
            write_point();
            break;
        case OP_PIECEWISE:
            write_piecewise();
            break;
        case OP_PLACED:
            write_placed();
            break;
        case OP_ANNOTATION_A:
        case OP_ANNOTATION_B:
            write_annotation(class_code);
            break;
        case 70:
            write_compound();
            break;
        case OP_NESTED:
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "a nested entity cannot be written to a display stream");
        default:
            write_curve_class(class_code, entity_subtype(*entity));
            break;
    }
    *status = record_status();
}

void write_line_record(const std::int32_t* unit, const double start[3], const double end[3],
                       const std::int32_t pen[3]) {
    record_start(unit);
    u8(OP_LINE);
    pen_out(pen);
    floats(3, start);
    floats(3, end);
}

namespace {
// One arc or conic record of one piece: the values after the interval, the two axes and the pen.
void direct_record(std::int32_t opcode, const double* record, std::int32_t values,
                   const double axes[6], const std::int32_t pen[3]) {
    u8(opcode);
    if (opcode == OP_CONIC) u8(2);
    floats(values, record + 2);
    floats(6, axes);
    const Piece piece{{record[0], record[1]}, {pen[0], pen[1], pen[2]}};
    pieces_out({piece}, false);
}
}  // namespace

void write_arc_record_direct(const std::int32_t* unit, const double arc[6], const double axes[6],
                             const std::int32_t pen[3]) {
    record_start(unit);
    direct_record(OP_ARC, arc, 4, axes, pen);
}

void write_conic_record_direct(const std::int32_t* unit, const double conic[7],
                               const double axes[6], const std::int32_t pen[3]) {
    record_start(unit);
    direct_record(OP_CONIC, conic, 5, axes, pen);
}

// A stream pass's item goes to the definition being written: its line type, its descriptor words
// and its geometry, each value as the stream keeps it.
void stream_primitive_write(const std::int32_t* count, const double* geometry,
                            const std::int32_t* line_type, const std::int32_t* word_count,
                            const std::int32_t* words) {
    record_start(&writer.unit);
    if (!count_fits(*word_count) || !count_fits(std::min(*count, 0))) return;  // none negative
    const std::int64_t values = primitive_values(*line_type, *count);
    if (values > INT32_MAX) return;
    u8(OP_PRIMITIVE);
    one16(*line_type);
    one16(*word_count);
    write_stream_int32s(word_count, words);
    const std::int32_t one = 1;
    write_stream_int32s(&one, count);
    floats(static_cast<std::int32_t>(values), geometry);
}

void write_stream_bytes(const std::int32_t* count, const std::uint8_t* bytes) {
    bytes_out(bytes, *count);
}

void write_stream_int16s(const std::int32_t* count, const std::int32_t* values) {
    std::uint8_t block[2 * SHORT_BLOCK];
    for (std::int32_t done = 0; done < *count && !failed(); done += SHORT_BLOCK) {
        const std::int32_t n = std::min(SHORT_BLOCK, *count - done);
        for (std::int32_t k = 0; k < n; ++k) put16(block + 2 * k, values[done + k]);
        bytes_out(block, 2 * n);
    }
}

void write_stream_int32s(const std::int32_t* count, const std::int32_t* values) {
    for (std::int32_t k = 0; k < *count && !failed(); ++k) {
        std::uint8_t bytes[4];
        put32(bytes, values[k]);
        bytes_out(bytes, 4);
    }
}

void write_stream_floats(const std::int32_t* count, const double* values) {
    std::uint8_t block[4 * FLOAT_BLOCK];
    for (std::int32_t done = 0; done < *count && !failed(); done += FLOAT_BLOCK) {
        const std::int32_t n = std::min(FLOAT_BLOCK, *count - done);
        for (std::int32_t k = 0; k < n; ++k) putf(block + 4 * k, values[done + k]);
        bytes_out(block, 4 * n);
    }
}

void pick_aperture_size(double* out) {
    if (!writer.aperture_read) {
        writer.aperture_read = true;
        writer.aperture = APERTURE_DEFAULT;
        double value = 0.0;
        if (setting_lookup(APERTURE_SETTING, SETTING_REAL, 0, &value) != 0) writer.aperture = value;
    }
    *out = writer.aperture;
}

void pick_aperture_size_set(const double* size) {
    writer.aperture_read = true;
    writer.aperture = *size < APERTURE_MINIMUM ? APERTURE_MINIMUM : *size;
}

void missing_definition_note(const entity_tag* entity, const std::int32_t* status) {
    if (writer.note_unit == 0) {
        const std::int32_t ints = 0, doubles = 0;
        paged_file_open(NOTE_UNIT, &ints, &doubles, &writer.note_unit);
    }
    const std::int32_t words[2] = {static_cast<std::int32_t>(*entity), *status};
    const std::int32_t count = NOTE_WORDS;
    paged_file_write_words(&writer.note_unit, &count, &words[0]);
    paged_file_write_words(&writer.note_unit, &count, &words[1]);
    ++writer.notes;
}

std::int32_t missing_definition_note_count() {
    return writer.notes;
}

void display_record_state_get(std::int32_t out[2]) {
    out[0] = writer.unit;
    out[1] = writer.status;
}

std::int32_t pick_mode_word_get() {
    return writer.pick_mode;
}
void pick_mode_word_set(const std::int32_t* mode) {
    writer.pick_mode = *mode;
}

void kernel_point_direction_get(const entity_tag* entity, double point_out[3],
                                double direction_out[3]) {
    for (int k = 0; k < 3; ++k) point_out[k] = direction_out[k] = 0.0;
    direction_out[2] = 1.0;
    if (get_entity_class_code(*entity) < KERNEL_PLANE) return;  // no surface class
    const std::int32_t face = entity_kernel_tag(*entity);
    double u[2], v[2];
    std::int32_t status = 0;
    kernel_entry_109(&face, u, v, &status);
    if (check_kernel_status(&status) != 0) return;
    const double uv[2] = {0.5 * (u[0] + u[1]), 0.5 * (v[0] + v[1])};
    double point[3], normal[3], du[3], dv[3];
    std::int32_t defined = 0;
    kernel_entry_186(&face, uv, point, normal, &defined, du, dv, &status);
    if (check_kernel_status(&status) != 0) return;
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(*entity, &factor, &inverse);
    if (is_proxy_handle(*entity) != 0) {
        transform_point_scaled(point, *entity, inverse, point);
        if (defined != 0) transform_vector_by_placement(normal, *entity, normal);
    }
    for (int k = 0; k < 3; ++k) point_out[k] = point[k] * factor;
    if (defined != 0) std::copy(normal, normal + 3, direction_out);
}

// ---- Entities from recorded primitives ----------------------------------------------------------
namespace {

constexpr double FULL_TURN = 6.283185307179586;
constexpr std::int32_t FRAME_MATCH_AXES = 3;  // a frame entity matches by its first two axes
constexpr std::int32_t FIRST_PROPERTY = 1;    // property code of an entity's first property
constexpr std::int32_t CREATION_MODE_DEFAULTS = 1;
// The first property of an entity made while creation sets display defaults, before the view's
// binding is applied; and that of an entity made for a bound view object.
constexpr std::int32_t RECORDED_PROPERTY = 1;
constexpr std::int32_t BOUND_OBJECT_PROPERTY = 4;
constexpr std::int32_t HAND_OVER_RECORDED = 2;

// Whether the active view lets its primitives become entities.
bool view_takes_entities(std::int32_t object_kind) {
    entity_tag object = 0;
    active_view_object_get(&object);
    if (object == 0) return true;
    const bool bound = object_kind == VIEW_OBJECT_BOUND || object_kind == VIEW_OBJECT_BOUND_B;
    if (bound && display_binding_flag_get() == 0) return false;
    std::int32_t slot = 0;
    active_view_slot_get(&slot);
    return !(object_kind == VIEW_OBJECT_BOUND && view_slot_mode_query(slot) == 1);
}

double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void scaled(const double* in, double factor, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = in[k] * factor;
}
// A model point in the frame (axes as rows).
void into_axes(const double axes[9], const double* point, double* out) {
    for (int r = 0; r < 3; ++r) out[r] = dot3(axes + 3 * r, point);
}
// The frame entity of the axes, found or made in the current container.
entity_tag frame_entity_of(const double axes[9]) {
    entity_tag frame = 0;
    const std::int32_t mode = FRAME_MATCH_AXES;
    (void)frame_entity_find_or_create_current(axes, &mode, &frame);
    return frame;
}
// An end angle that is not above the start goes round once more.
void angles_ordered(double* start, double* end) {
    if (!(*end > *start)) *end += FULL_TURN;
}

entity_tag line_from(const geometry_record& record, double factor) {
    double start[3], end[3];
    scaled(record.points[0], factor, start);
    scaled(record.points[1], factor, end);
    entity_tag made = 0;
    line_entity_create(start, end, &made);
    return made;
}

// The arc in the frame of its normal; kind 3 the full circle. None without a plane or a radius.
entity_tag arc_from(const geometry_record& record, double factor, bool full) {
    double normal[3], axes[9];
    std::int32_t ok = 0;
    vec3_unit(record.normal, &ok, normal);
    const double radius = factor * std::sqrt(dot3(record.end_vectors[0], record.end_vectors[0]));
    if (ok == 0 || !(radius > 0.0)) return 0;
    frame_from_normal(normal, axes);
    double angles[2] = {0.0, FULL_TURN};
    if (!full) {
        for (int end = 0; end < 2; ++end)
            angles[end] = std::atan2(dot3(record.end_vectors[end], axes + 3),
                                     dot3(record.end_vectors[end], axes));
        angles_ordered(&angles[0], &angles[1]);
    }
    double centre[3];
    scaled(record.centre, factor, centre);
    // start angle, end angle, centre in the frame, radius
    double block[6] = {angles[0], angles[1], 0.0, 0.0, 0.0, radius};
    into_axes(axes, centre, block + 2);
    entity_tag made = 0;
    arc_entity_create_plain(block, frame_entity_of(axes), &made);
    return made;
}

// The ellipse (conic subtype 2) in the frame of its axes, its angles those of its end points on
// the unit circle the two sizes make of it; kind 5 the full ellipse. None without a plane or a
// size.
entity_tag ellipse_from(const geometry_record& record, double factor, bool full) {
    double first[3], second[3], axes[9];
    std::int32_t ok_first = 0, ok_second = 0;
    vec3_unit(record.axes[0], &ok_first, first);
    vec3_unit(record.axes[1], &ok_second, second);
    const double a = record.sizes[0] * factor, b = record.sizes[1] * factor;
    if (ok_first == 0 || ok_second == 0 || !(a > 0.0) || !(b > 0.0) ||
        frame_from_axes(first, second, axes) != 1)
        return 0;
    double centre[3], local_centre[3];
    scaled(record.centre, factor, centre);
    into_axes(axes, centre, local_centre);
    // The range, the plane offset, the end points in the frame, the centre, the two sizes and
    // the major axis along the frame's first axis (sine 0, cosine 1).
    double params[CONIC_PARAMS] = {0.0,
                                   FULL_TURN,
                                   local_centre[2],
                                   local_centre[0] + a,
                                   local_centre[1],
                                   local_centre[0] + a,
                                   local_centre[1],
                                   local_centre[0],
                                   local_centre[1],
                                   a,
                                   b,
                                   0.0,
                                   1.0};
    if (!full) {
        for (int end = 0; end < 2; ++end) {
            double point[3], local[3];
            scaled(record.points[end], factor, point);
            into_axes(axes, point, local);
            params[end] =
                std::atan2((local[1] - local_centre[1]) / b, (local[0] - local_centre[0]) / a);
            params[3 + 2 * end] = local[0];
            params[4 + 2 * end] = local[1];
        }
        angles_ordered(&params[0], &params[1]);
    }
    entity_tag made = 0;
    conic_entity_create(CONIC_ELLIPSE, params, frame_entity_of(axes), &made);
    return made;
}

entity_tag spline_from(std::int32_t count, const geometry_record& record, double factor) {
    if (count < 2 || record.spline_points == nullptr) return 0;
    std::vector<double> points(record.spline_points,
                               record.spline_points + 3 * static_cast<std::size_t>(count));
    for (double& value : points) value *= factor;
    entity_tag made = 0;
    spline_entity_from_points(&count, points.data(), &made);
    return made;
}

// Only entities of the types that carry display properties have a first property to set.
bool carries_properties(entity_tag entity) {
    const persistent_object* object = handle_to_object(entity);
    return object != nullptr && class_is_a(object->class_id, property_entity_class()) != 0;
}

void first_property_set(entity_tag entity, std::int32_t value) {
    property_values values{};
    values.second_value = value;
    entity_set_property(&entity, &FIRST_PROPERTY, &values);
}

// A new entity takes the view's binding while creation sets display defaults, the bound
// objects' property, and goes to the display's record or to the display-list file.
void made_entity_settle(entity_tag made, std::int32_t object_kind) {
    const bool properties = carries_properties(made);
    if (properties && current_mode_get() == CREATION_MODE_DEFAULTS) {
        property_values values{};
        entity_get_property(&made, &FIRST_PROPERTY, &values);
        if (values.second_value == 0) {
            first_property_set(made, RECORDED_PROPERTY);
            std::int32_t slot = 0, binding = 0;
            active_view_slot_get(&slot);
            view_get_binding(&slot, &binding);
            const auto source = static_cast<entity_tag>(binding);
            (void)entprop_apply(&source, &made);
        }
    }
    if (properties && (object_kind == VIEW_OBJECT_BOUND || object_kind == VIEW_OBJECT_BOUND_B))
        first_property_set(made, BOUND_OBJECT_PROPERTY);
    if (display_recording_switch_get() != 0) {
        entity_hand_over(made, HAND_OVER_RECORDED);
        return;
    }
    const auto word = static_cast<std::int32_t>(made);
    display_file_put_word(&word);
}

}  // namespace

void entity_from_geometry_record(const std::int32_t* point_count, const geometry_record* record,
                                 const std::int32_t* kind, const std::int32_t* object_kind,
                                 entity_tag* made_out) {
    *made_out = 0;
    if (!view_takes_entities(*object_kind)) return;
    double factor = 1.0, kernel_factor = 1.0;
    (void)unit_factors_get(&factor, &kernel_factor);
    entity_tag made = 0;
    switch (*kind) {
        case GEOMETRY_LINE:
            made = line_from(*record, factor);
            break;
        case GEOMETRY_ARC:
        case GEOMETRY_CIRCLE:
            made = arc_from(*record, factor, *kind == GEOMETRY_CIRCLE);
            break;
        case GEOMETRY_SPLINE:
            made = spline_from(*point_count, *record, factor);
            break;
        default:
            made = ellipse_from(*record, factor, *kind == GEOMETRY_ELLIPSE);
            break;
    }
    if (made == 0) return;
    made_entity_settle(made, *object_kind);
    *made_out = made;
}

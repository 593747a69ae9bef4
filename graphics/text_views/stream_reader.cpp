// The display stream reader and the pick walk: a bounded byte reader over a stream or a facet
// block, and the walk that plays a graphic definition's streams under the placement of one
// placed-definition entity, drawing every record through the display pipeline (whose window is
// the pick aperture while picking) so that a record with a visible part is hit. The first hit
// wins, except an annotation block's, which the text layout reports over an earlier one.
//
// The reader never writes into the bytes it reads: its position, its status and everything the
// walk remembers of the current record live in module state (stream_walk_inner.h), so one loaded
// stream can be played any number of times. Every count and offset read from a stream is checked
// against the bytes left before it is used; a record cut short ends the walk.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "curves/curves.h"
#include "entitydb/properties.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/stream_walk_inner.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "services/system/file_layer.h"
#include "services/shared/model_services.h"

using namespace display_stream;

namespace {

constexpr std::int32_t PICK_LINE_STYLE = 1;    // the style every record is tested in
// Gives 17 points for each piece, both ends included.
constexpr std::int32_t CURVE_STEPS = 16;       // polyline steps of a piecewise or spline piece
constexpr double DEVICE_FACTOR = 1.0;          // nested sizes into device units
constexpr std::int32_t DEFAULT_STYLE_V15 = 1;  // header line style and width of older blocks
constexpr std::int32_t DEFAULT_WIDTH_V15 = 0;

// One reader serves streams and facet blocks alike. Pointing it at other bytes loses the position
// of a walk in progress.
constinit stream_reader reader{};

// Points at the caller's outputs. The flag must be 0 before the walk, since hit_record takes a 1
// to mean that a hit is already kept.
struct WalkHit {
    std::int32_t* flag;
    double* point;
};

bool room_for(std::int64_t bytes) {
    // Sizes come in as 64-bit values so that a count times a record size cannot wrap before the
    // comparison. Once a read has failed this answers false even for 0 bytes, which makes a
    // failure stick until the status is cleared.
    return bytes >= 0 && reader.status == 0 && bytes <= reader.length - reader.position;
}
// Takes `bytes` from the stream: the address, or null (status -23) when they are not there.
const std::uint8_t* take(std::int64_t bytes) {
    // A failed take leaves the position where it was.
    if (!room_for(bytes)) {
        reader.status = FILE_END;
        return nullptr;
    }
    const std::uint8_t* at = reader.base + reader.position;
    reader.position += static_cast<std::int32_t>(bytes);
    return at;
}

// Answers 0 when the bytes are missing, so callers look at reader.status before they use the
// value.
std::int32_t read16() {
    const std::int32_t one = 1;
    std::int32_t value = 0;
    stream_read_int16s(&one, &value);
    return value;
}
std::int32_t read32() {
    const std::int32_t one = 1;
    std::int32_t value = 0;
    stream_read_int32s(&one, &value);
    return value;
}
void read_floats(std::int32_t count, double* out) {
    stream_read_floats_batched(out, &count);
}

void hit_record(const WalkHit& hit, const double point[3]) {
    // Later hits of the same walk are dropped here.
    if (*hit.flag == 1) return;
    *hit.flag = 1;
    std::copy(point, point + 3, hit.point);
}

// Draws the polyline of the points (model coordinates after the placement); the middle of its
// first visible segment when any part was drawn.
bool polyline_test(const double* points, std::int32_t count, double middle_out[3]) {
    // Fewer than two points have no segment. middle_out is written only when the answer is true.
    if (count < 2) return false;
    polyline_begin();
    double window[3];
    std::int32_t visible = 0;
    display_move_to(points, window, &visible);
    bool drawn_any = false;
    for (std::int32_t k = 1; k < count; ++k) {
        double start[3], end[3];
        std::int32_t seen = 0, drawn = 0;
        display_line_to(points + 3 * k, start, &seen, end, &drawn);
        // The ends come back from display_line_to, and the middle is taken from the first segment
        // reported as drawn. The remaining segments are still sent, so the polyline is completed
        // before polyline_end.
        if (drawn != 0 && !drawn_any) {
            drawn_any = true;
            for (int c = 0; c < 3; ++c) middle_out[c] = 0.5 * (start[c] + end[c]);
        }
    }
    polyline_end();
    return drawn_any;
}

void pen_from_stream() {
    // The pen bytes have to be consumed to keep the reader in step, even though the style they set
    // is replaced at once.
    stream_read_colour();
    const std::int32_t style = PICK_LINE_STYLE;
    pen_set_line_style(&style);
}

void walk_point(const WalkHit& hit) {
    pen_from_stream();
    double point[3];
    read_floats(3, point);
    // A cut record yields zeros, which would otherwise be tested as a point at the origin.
    if (reader.status != 0) return;
    stream_walk::place_point(point, point);
    polyline_begin();
    double window[3];
    std::int32_t visible = 0;
    display_move_to(point, window, &visible);
    polyline_end();
    // The placed model point is reported, not its window position.
    if (visible != 0) hit_record(hit, point);
}

void walk_line(const WalkHit& hit) {
    pen_from_stream();
    double ends[6];
    read_floats(6, ends);
    if (reader.status != 0) return;
    // Placed in place, which place_point allows.
    stream_walk::place_point(ends, ends);
    stream_walk::place_point(ends + 3, ends + 3);
    double middle[3];
    if (polyline_test(ends, 2, middle)) hit_record(hit, middle);
}

// The frame of axes x and y (turned by the placement, made unit) with z their cross product, as a
// matrix by rows whose columns are the axes.
void frame_of_axes(const double axes[6], double frame[9]) {
    // The axes are not normalised here: turn_vector only takes the scale out, so they come out
    // unit when the stored axes are unit and the rotation is a scaled rotation. Axes (1, 0, 0) and
    // (0, 1, 0) under identity give z (0, 0, 1).
    double x[3], y[3];
    stream_walk::turn_vector(axes, x);
    stream_walk::turn_vector(axes + 3, y);
    const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                         x[0] * y[1] - x[1] * y[0]};
    for (int r = 0; r < 3; ++r) {
        frame[3 * r] = x[r];
        frame[3 * r + 1] = y[r];
        frame[3 * r + 2] = z[r];
    }
}
// Multiplies by the transpose, which undoes the frame as long as its axes are unit and
// perpendicular. With x axis (0, 1, 0) and y axis (-1, 0, 0), point (0, 5, 0) becomes (5, 0, 0).
void into_frame(const double frame[9], const double point[3], double out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = frame[c] * point[0] + frame[3 + c] * point[1] + frame[6 + c] * point[2];
}

// Reads a piece count: a negative count, or more pieces than bytes are left for, ends the walk.
std::int32_t piece_count(std::int32_t piece_bytes) {
    // Checking the whole run of pieces at once means the loops over them need no check of their
    // own. A result of 0 can be an empty record or a failure, and reader.status tells which.
    const std::int32_t count = read16();
    if (reader.status != 0) return 0;
    if (count < 0 || !room_for(static_cast<std::int64_t>(count) * piece_bytes)) {
        reader.status = FILE_END;
        return 0;
    }
    return count;
}

// Ten values: centre, radius, x axis and y axis. Each piece that follows is a pen and two angles.
void walk_arc(const WalkHit& hit) {
    double values[10];
    read_floats(10, values);
    const std::int32_t pieces = piece_count(PEN_BYTES + 8);
    if (reader.status != 0) return;
    double centre[3], frame[9], local[3];
    stream_walk::place_point(values, centre);
    const double radius = stream_walk::scale_length(values[3]);
    frame_of_axes(values + 4, frame);
    // arc_draw works inside the pushed frame, so the centre is expressed in it first.
    into_frame(frame, centre, local);
    (void)display_matrix_push(frame);
    for (std::int32_t k = 0; k < pieces; ++k) {
        pen_from_stream();
        double interval[2];
        read_floats(2, interval);
        const double arc[6] = {interval[0], interval[1], local[0], local[1], local[2], radius};
        double end[3];
        std::int32_t drawn = 0;
        (void)arc_draw(arc, end, &drawn);
        if (drawn == 0) continue;
        // The hit point is the middle of the whole piece, worked out in model coordinates. From 0
        // to pi the middle angle is pi / 2, which gives the centre plus the radius along the y
        // axis.
        const double middle = 0.5 * (interval[0] + interval[1]);
        double point[3];
        for (int r = 0; r < 3; ++r)
            point[r] = centre[r] + radius * (std::cos(middle) * frame[3 * r] +
                                             std::sin(middle) * frame[3 * r + 1]);
        hit_record(hit, point);
    }
    // The loop has no early return, so each push is matched by this pop.
    double unused[3] = {};
    (void)display_matrix_pop(unused);
}

void walk_conic(const WalkHit& hit) {
    std::uint8_t kind = 0;
    const std::int32_t one = 1;
    stream_read_bytes(&one, &kind);
    // Sized for the older and longer form.
    double data[CONIC_OLD_VALUES + 6];
    // Old conics keep 11 values (centre, two sizes and six more this system does not use) before
    // their axes; newer ones centre, two sizes and the axes.
    const std::int32_t values = stream_walk::playback().version >= 11 ? 11 : CONIC_OLD_VALUES + 6;
    read_floats(values, data);
    // Centre and sizes lie at 0 to 4 in both forms; only the place of the axes differs.
    const double* axes = stream_walk::playback().version >= 11 ? data + 5 : data + CONIC_OLD_VALUES;
    const std::int32_t pieces = piece_count(PEN_BYTES + 8);
    if (reader.status != 0) return;
    double centre[3], frame[9], local[3];
    stream_walk::place_point(data, centre);
    frame_of_axes(axes, frame);
    into_frame(frame, centre, local);
    const double sizes[2] = {stream_walk::scale_length(data[3]),
                             stream_walk::scale_length(data[4])};
    // No matrix is pushed as for arcs: the frame goes to the pick test together with the centre
    // expressed in it.
    for (std::int32_t k = 0; k < pieces; ++k) {
        pen_from_stream();
        double interval[2];
        read_floats(2, interval);
        // Angles of an ellipse stay; the lengths of other conics scale with the placement.
        if (kind != 2)
            for (double& t : interval) t = stream_walk::scale_length(t);
        const std::int32_t header[2] = {OP_CONIC, kind};
        const double geometry[7] = {interval[0], interval[1], local[0], local[1],
                                    local[2],    sizes[0],    sizes[1]};
        double point[3];
        std::int32_t hit_flag = 0;
        (void)pick_test_conic_placed(header, geometry, frame, point, &hit_flag);
        if (hit_flag != 0) hit_record(hit, point);
    }
}

// Values read from a stream may be infinite or not numbers; a curve or a piece made of them is
// not evaluated (the evaluators search their spans by comparing parameters).
bool all_finite(const double* values, std::size_t count) {
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

// Draws one piece of a curve evaluated at CURVE_STEPS + 1 parameters over the interval.
template <typename Evaluate>
void curve_piece_test(const WalkHit& hit, const double interval[2], Evaluate&& evaluate) {
    // Returns without drawing, which does not upset the walk because the caller has already read
    // the piece.
    if (!all_finite(interval, 2)) return;
    double points[3 * (CURVE_STEPS + 1)];
    for (std::int32_t k = 0; k <= CURVE_STEPS; ++k) {
        // Step 0 falls on the start and the last step on the end: over 0 to 8 the parameters are
        // 0, 0.5, 1 and so on up to 8.
        const double t = interval[0] + (interval[1] - interval[0]) * k / CURVE_STEPS;
        evaluate(t, points + 3 * k);
    }
    double middle[3];
    if (polyline_test(points, CURVE_STEPS + 1, middle)) hit_record(hit, middle);
}

void pen_after_interval(double interval[2]) {
    // Curve pieces hold the interval before the pen, the reverse of arc and conic pieces.
    read_floats(2, interval);
    pen_from_stream();
}

void walk_piecewise(const WalkHit& hit) {
    // The vertices are not decoded during the read. Their place is kept in the playback state, the
    // reader steps over them, and get_curve_item_28 then reads them back already placed.
    stream_walk::Playback& p = stream_walk::playback();
    (void)read16();  // the curve word
    const std::int32_t count = read16();
    double range[2];
    read_floats(2, range);
    if (reader.status != 0) return;
    const std::int64_t vertex_bytes = static_cast<std::int64_t>(count) * 4 * VERTEX_FLOATS;
    // Must pass before the count is used for the vertex array, so that its size is bounded by the
    // bytes really there.
    if (count < 0 || !room_for(vertex_bytes)) {
        reader.status = FILE_END;
        return;
    }
    // Taken before the position moves past the vertices.
    p.vertices_at = reader.position;
    p.vertex_count = count;
    reader.position += static_cast<std::int32_t>(vertex_bytes);
    const std::int32_t pieces = piece_count(8 + PEN_BYTES);
    // Without pieces there is nothing to test, so no curve is built.
    if (reader.status != 0 || pieces == 0) return;

    std::vector<piecewise_vertex> vertices(static_cast<std::size_t>(count));
    bool finite = true;
    for (std::int32_t k = 0; k < count; ++k) {
        // The getter numbers vertices from 1.
        const std::int32_t index = k + 1;
        double values[VERTEX_FLOATS];
        get_curve_item_28(&index, values);
        vertices[k].t = values[0];
        std::copy(values + 1, values + 4, vertices[k].point);
        std::copy(values + 4, values + 7, vertices[k].tangent);
        finite = finite && all_finite(values, VERTEX_FLOATS);
    }
    // One value that is not finite drops the whole curve; its pieces are still read below so that
    // the next record is found.
    curve_piecewise_data* curve =
        finite ? curve_data_piecewise_of(vertices.data(), count, 0) : nullptr;
    for (std::int32_t k = 0; k < pieces; ++k) {
        double interval[2];
        pen_after_interval(interval);
        if (curve == nullptr) continue;  // fewer than two vertices: nothing to draw
        curve_piece_test(hit, interval, [&](double t, double* out) {
            // The evaluator fills more than the position, and the first three values are the
            // point.
            double values[12];
            curve_eval_piecewise(curve, 0, t, values);
            std::copy(values, values + 3, out);
        });
    }
    if (curve != nullptr) curve_data_piecewise_free(curve);
}

void walk_spline(const WalkHit& hit) {
    stream_walk::Playback& p = stream_walk::playback();
    // Separate declarators are initialised from left to right, so the three words are read in
    // stream order.
    const std::int32_t c = read16(), k = read16(), flag = read16();
    if (reader.status != 0) return;
    // The record holds every knot: c + k + 1 of them, k being the order less one.
    const std::int64_t knot_bytes = 4 * (static_cast<std::int64_t>(c) + k + 1);
    const std::int64_t point_bytes = 16 * static_cast<std::int64_t>(c);
    // Knots and points are checked together, before either position is kept. With c = 4 and k = 3
    // that is 32 bytes of knots and 64 of points.
    if (c < 0 || k < 0 || !room_for(knot_bytes + point_bytes)) {
        reader.status = FILE_END;
        return;
    }
    p.spline_c = c;
    p.spline_k = k;
    // Only the lowest bit of the word is used.
    p.spline_flag = flag & 1;
    p.knots_at = reader.position;
    // The points follow the knots directly.
    p.points_at = reader.position + static_cast<std::int32_t>(knot_bytes);
    reader.position += static_cast<std::int32_t>(knot_bytes + point_bytes);
    const std::int32_t pieces = piece_count(8 + PEN_BYTES);
    if (reader.status != 0 || pieces == 0) return;

    std::int32_t count = 0, order = 0, closed = 0;
    // Reads the values just stored back through the getter, which turns k into the order.
    get_spline_header(&count, &order, &closed);
    spline_record* spline = nullptr;
    if (count > 0 && order > 0) {
        // Both arrays are freed here only when no record is made of them; otherwise they go to
        // spline_record_make and are not freed separately.
        auto* knots = static_cast<double*>(guarded_malloc(8 * (count + order), "stream knots"));
        auto* points = static_cast<double*>(guarded_malloc(32 * count, "stream points"));
        const std::int32_t first = 1, knot_count = count + order;
        stream_spline_knots_get(&first, &knot_count, knots);
        stream_spline_points_get(&first, &count, points);
        // Checked before the record is built, because the evaluator searches the knots by
        // comparison.
        if (spline_data_valid(count, order, knots) && all_finite(knots, count + order) &&
            all_finite(points, 4 * static_cast<std::size_t>(count))) {
            const spline_counts counts{count, order, closed};
            spline = spline_record_make(&counts, knots, points);
        } else {
            guarded_free(knots, "stream knots");
            guarded_free(points, "stream points");
        }
    }
    curve_spline_data* curve = spline != nullptr ? curve_data_spline_of(spline) : nullptr;
    for (std::int32_t piece = 0; piece < pieces; ++piece) {
        double interval[2];
        pen_after_interval(interval);
        // The piece has been read by now, so skipping it keeps the reader in step. A curve also
        // implies a spline record, which the lines below use.
        if (curve == nullptr) continue;
        // The whole spline is the interval (0, 1) over its knot range.
        const double start = spline->knots[order - 1], end = spline->knots[count];
        curve_piece_test(hit, interval, [&](double t, double* out) {
            curve_eval_result result{};
            nurbs_curve_evaluate(curve, 0, start + t * (end - start), &result);
            std::copy(result.values, result.values + 3, out);
        });
    }
    if (curve != nullptr) curve_data_spline_free(curve);
}

// Checks and keeps the sections of an annotation block; a section that does not lie inside the
// block is dropped (count 0) with a warning.
void sections_set(const std::uint8_t* header, std::int32_t sections_at, std::int32_t block_length) {
    stream_walk::Playback& p = stream_walk::playback();
    for (std::int32_t s = 0; s < SECTION_PAIRS; ++s) {
        // Starts as an empty section, so each `continue` below leaves it without records.
        p.section_at[s] = sections_at;
        p.section_count[s] = 0;
        p.section_size[s] = record_bytes(s, p.version);
        // The header holds offset and count pairs of 8 bytes. Blocks below version 11 order them
        // differently, and a negative entry in the table means the section has no pair there.
        const std::int32_t pair = p.version >= 11 ? s : V10_PAIR[s];
        if (pair < 0 || p.section_size[s] == 0) continue;
        const std::int32_t offset = get32(header + 8 * pair);
        const std::int32_t count = get32(header + 8 * pair + 4);
        // An empty section is passed over without a warning, whatever its offset.
        if (count == 0) continue;
        // The end is worked out in 64 bits. Offset 40 with 3 records of 24 bytes ends at 112,
        // which a block of 100 bytes cannot hold, so that section is dropped.
        const std::int64_t end = static_cast<std::int64_t>(offset) +
                                 static_cast<std::int64_t>(count) * p.section_size[s];
        if (offset < 0 || count < 0 || end > block_length) {
            report_warning(__FILE__, __LINE__,
                           "annotation section %d outside its block: offset %d, count %d", s,
                           offset, count);
            continue;
        }
        // Turned from an offset within the block into a position in the stream, which is what
        // record_at adds to base.
        p.section_at[s] = sections_at + offset;
        p.section_count[s] = count;
    }
}

void header_values_set(const std::uint8_t* h) {
    stream_walk::Playback& p = stream_walk::playback();
    // Blocks below version 11 hold the same values at other offsets; four floats lie in a row in
    // either form.
    const bool old = p.version < 11;
    const std::int32_t floats = old ? AT_V10_FLOATS : AT_PLANE_LEVEL;
    p.plane_level = getf(h + floats);
    p.text_a = getf(h + floats + 4);
    p.sizes[0] = getf(h + floats + 8);
    p.sizes[1] = getf(h + floats + 12);
    const std::int32_t orientation = old ? AT_V10_ORIENTATION : AT_ORIENTATION;
    for (int k = 0; k < 9; ++k) p.orientation[k] = getf(h + orientation + 4 * k);
    p.text_b = getf(h + (old ? AT_V10_TEXT_B : AT_TEXT_B));
    const std::int32_t words = old ? AT_V10_WORDS : AT_COLOUR;
    p.colour = get16(h + words);
    p.attr1 = get16(h + words + 2);
    p.attr2 = get16(h + words + 4);
    // Style and width exist in the header from version 16 on. Older blocks take width 0, raised to
    // 1 below. block_opcode must be set before this point, since it takes part in that decision.
    if (p.version >= 16) {
        p.style = get16(h + AT_STYLE);
        p.width = get16(h + AT_WIDTH);
    } else {
        p.style = DEFAULT_STYLE_V15;
        p.width = DEFAULT_WIDTH_V15;
    }
    // Widths of items are stored as the class plus one; so is the header's in opcode-25 blocks of
    // version 16, and it is raised to that form here for every other block.
    if (p.version < 16 || p.block_opcode == OP_ANNOTATION_B) ++p.width;
}

void item_pen(std::int32_t kind) {
    const stream_walk::Playback& p = stream_walk::playback();
    // A style of -1 means that the line style in force is kept.
    std::int32_t colour = p.colour, style = -1, width = p.width;
    switch (kind) {
        case 1:
            colour = p.k1.colour;
            // Kind 1 is the one whose width is checked, with the header's as the fallback.
            width = p.k1.width >= 1 && p.k1.width <= 3 ? p.k1.width : p.width;
            // Styles outside 1 to 7 are ignored and leave the line style as it is.
            if (p.k1.style >= 1 && p.k1.style <= 7) style = p.k1.style;
            break;
        case 2:
            colour = p.k2.colour;
            width = p.k2.width;
            if (p.k2.style >= 1 && p.k2.style <= 7) style = p.k2.style;
            break;
        case 3:
            colour = p.k3.colour;
            width = p.k3.width;
            style = PICK_LINE_STYLE;
            break;
        case 4:
            colour = p.k4.colour;
            width = p.k4.width;
            style = p.k4.style;
            break;
        default:
            colour = p.k5.colour;
            width = p.k5.width;
            style = p.k5.style;
    }
    // From the stored form, 1 to 3, back to the class, 0 to 2.
    const std::int32_t width_class = width - 1;
    pen_set_colour(&colour);
    pen_set_width(&width_class);
    if (style >= 0) pen_set_line_style(&style);
}

void walk_annotation(std::uint8_t opcode, const WalkHit& hit) {
    stream_walk::Playback& p = stream_walk::playback();
    // First of all, so that neither cursors nor items of an earlier block are carried over.
    stream_walk::annotation_block_reset();
    // Set before header_values_set, which reads it.
    p.block_opcode = opcode;
    const std::int32_t one = 1;
    std::uint8_t flag = 0;
    stream_read_bytes(&one, &flag);  // kept in the stream as written: the reader owns no byte
    const std::int32_t block_length = read32();
    const std::int32_t header_size = header_bytes(p.version);
    const std::uint8_t* header = take(header_size);
    // block_length counts the bytes after the header, so the room is checked once the header has
    // been taken.
    if (header == nullptr || block_length < 0 || !room_for(block_length)) {
        reader.status = FILE_END;
        return;
    }
    // The reader now stands just past the header, the point from which section offsets count.
    sections_set(header, reader.position, block_length);
    header_values_set(header);

    // The text layout reads the block's values from its own state, so they are handed over before
    // any item is tested, with the two sizes already scaled.
    text_layout_state& text = text_state();
    text.block_value_a = p.text_a;
    text.block_values[0] = stream_walk::scale_length(p.sizes[0]);
    text.block_values[1] = stream_walk::scale_length(p.sizes[1]);
    text.block_value_b = p.text_b;
    text.block_words[0] = p.attr1;
    text.block_words[1] = p.attr2;
    text.item_colour = p.colour;
    text.frame_line_style = p.style;
    // The layout wants the plain class, without the one added for the item form.
    text.item_width_class = p.width - 1;
    // Cleared so that a state found after the items can only come from this block.
    text.pick_state = 0;

    const std::int32_t style = PICK_LINE_STYLE;
    pen_set_line_style(&style);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Each column of the orientation is an axis of the block. Turning the three one by one
            // gives placement times orientation with the scale taken out.
            const double column[3] = {p.orientation[c], p.orientation[3 + c], p.orientation[6 + c]};
            double turned[3];
            stream_walk::turn_vector(column, turned);
            p.orientation_placed[3 * r + c] = turned[r];
        }
    (void)display_matrix_push(p.orientation_placed);

    // Slot 0 is a filler; kinds start at 1.
    static constexpr Section ITEMS[6] = {K1_ITEMS, K1_ITEMS, K2_ITEMS,
                                         K3_ITEMS, K4_ITEMS, K5_ITEMS};
    for (std::int32_t kind = 1; kind <= 5; ++kind) {
        for (std::int32_t index = 0; index < p.section_count[ITEMS[kind]]; ++index) {
            // Items go from index 0 upwards, the order on which the row, count and field cursors
            // depend.
            if (!stream_walk::annotation_item_make_current(kind, index)) break;
            item_pen(kind);
            // The flag is up just for the test of this one item. Kinds 4 and 5 have none.
            if (kind <= 3) p.kind_active[kind] = 1;
            std::int32_t item_hit = 0;
            double point[3] = {};
            pick_annotation_item(&kind, &item_hit, point);
            if (kind <= 3) p.kind_active[kind] = 0;
            if (item_hit != 0) hit_record(hit, point);
        }
    }
    (void)display_matrix_pop(text.pick_hit_point);
    // Written directly and not through hit_record, because a hit found by the text layout replaces
    // an earlier one.
    if (text.pick_state != 0) {
        *hit.flag = 1;
        std::copy(text.pick_hit_point, text.pick_hit_point + 3, hit.point);
    }
    // Items were read by position and did not move the reader, so the block is stepped over in one
    // go.
    reader.position += block_length;
}

void walk_placed_position() {
    // A placed definition of subtype 1 keeps its position (three doubles); nothing is drawn.
    (void)take(24);
}

// A primitive of points is seen where its polyline is; one of a curve's values is passed over.
void walk_primitive(const WalkHit& hit) {
    stream_primitive primitive;
    // The record is read whole before its size is judged, so one that does not hold three values
    // for each point is passed over with the reader already at the next record.
    if (!stream_primitive_read(&primitive) ||
        primitive.geometry.size() != 3 * static_cast<std::size_t>(primitive.count))
        return;
    const std::int32_t style = PICK_LINE_STYLE;
    pen_set_line_style(&style);
    for (std::int32_t k = 0; k < primitive.count; ++k)
        stream_walk::place_point(&primitive.geometry[3 * k], &primitive.geometry[3 * k]);
    double middle[3];
    if (polyline_test(primitive.geometry.data(), primitive.count, middle)) hit_record(hit, middle);
}

// Plays one record, whose opcode has already been read. A handler must leave the reader just past
// its record, because the byte there is taken as the next opcode.
void walk_one(std::uint8_t opcode, const WalkHit& hit, std::int32_t nested) {
    switch (opcode) {
        case OP_POINT:
            walk_point(hit);
            break;
        case OP_LINE:
            walk_line(hit);
            break;
        case OP_ARC:
            walk_arc(hit);
            break;
        case OP_CONIC:
            walk_conic(hit);
            break;
        case OP_PIECEWISE:
            walk_piecewise(hit);
            break;
        case OP_SPLINE:
            walk_spline(hit);
            break;
        case OP_PLACED:
            walk_placed_position();
            break;
        case OP_ANNOTATION_A:
        case OP_ANNOTATION_B:
            walk_annotation(opcode, hit);
            break;
        case OP_NESTED:
            read_op71_record(&nested, hit.flag, hit.point);
            break;
        case OP_PRIMITIVE:
            walk_primitive(hit);
            break;
        default:
            break;  // not a record: the next byte is read as an opcode
    }
}

}  // namespace

// ---- Reader primitives
// ---------------------------------------------------------------------------

stream_reader& stream_reader_current() {
    return reader;
}
void stream_reader_point(const std::uint8_t* bytes, std::int32_t length) {
    // Null bytes or a negative length give an empty stream, whose first read fails cleanly with a
    // status. The bytes are not copied and must stay in place while they are read.
    reader = stream_reader{bytes, bytes != nullptr ? std::max(length, 0) : 0, 0, 0};
}
const std::uint8_t* stream_current_ptr() {
    return reader.base + reader.position;
}
// Skipping past the end moves nothing and sets the status, as a read would.
void stream_skip(const std::int32_t* count) {
    (void)take(*count);
}
bool stream_primitive_read(stream_primitive* out) {
    *out = stream_primitive{};
    // Layout: line type and word count as int16, the words as int32, the value count as int32,
    // then the geometry as floats.
    out->line_type = read16();
    const std::int32_t word_count = read16();
    // The extra 4 bytes cover the count that follows the words: 3 words need 12 + 4 = 16 bytes.
    if (word_count < 0 || !room_for(4 * static_cast<std::int64_t>(word_count) + 4)) {
        reader.status = FILE_END;
        return false;
    }
    out->words.resize(static_cast<std::size_t>(word_count));
    stream_read_int32s(&word_count, out->words.data());
    out->count = read32();
    // The number of floats depends on the line type as well as on the count; a negative answer is
    // treated like a cut record.
    const std::int64_t values = display_stream::primitive_values(out->line_type, out->count);
    if (values < 0 || !room_for(4 * values)) {
        reader.status = FILE_END;
        *out = stream_primitive{};
        return false;
    }
    // Sized only after the check against the bytes left, so a false count cannot ask for a huge
    // array.
    out->geometry.resize(static_cast<std::size_t>(values));
    read_floats(static_cast<std::int32_t>(values), out->geometry.data());
    return reader.status == 0;
}
void stream_read_bytes(const std::int32_t* count, std::uint8_t* out) {
    const std::uint8_t* at = take(*count);
    if (at == nullptr) {
        // Missing bytes read as zeros. A negative count also fails in take and must not reach
        // memset.
        if (*count > 0) std::memset(out, 0, static_cast<std::size_t>(*count));
        return;
    }
    std::memcpy(out, at, static_cast<std::size_t>(*count));
}
void stream_read_int16s(const std::int32_t* count, std::int32_t* out) {
    // One call reads READ_CHUNK values at most; entries beyond that are neither read nor written.
    const std::int32_t n = std::clamp(*count, 0, READ_CHUNK);
    const std::uint8_t* at = take(2 * static_cast<std::int64_t>(n));
    for (std::int32_t k = 0; k < n; ++k) out[k] = at != nullptr ? get16(at + 2 * k) : 0;
}
void stream_read_int32s(const std::int32_t* count, std::int32_t* out) {
    // Without the chunk limit of the int16 and float readers.
    const std::int32_t n = std::max(*count, 0);
    const std::uint8_t* at = take(4 * static_cast<std::int64_t>(n));
    for (std::int32_t k = 0; k < n; ++k) out[k] = at != nullptr ? get32(at + 4 * k) : 0;
}
void stream_read_floats(const std::int32_t* count, double* out) {
    // Limited to READ_CHUNK as well; longer runs go through stream_read_floats_batched.
    const std::int32_t n = std::clamp(*count, 0, READ_CHUNK);
    const std::uint8_t* at = take(4 * static_cast<std::int64_t>(n));
    for (std::int32_t k = 0; k < n; ++k) out[k] = at != nullptr ? getf(at + 4 * k) : 0.0;
}
void stream_read_floats_batched(double* out, const std::int32_t* count) {
    // A count of READ_CHUNK + 5 takes two reads, the second of 5 values. After a failure the
    // remaining batches still run and fill their part with zeros.
    for (std::int32_t done = 0; done < *count; done += READ_CHUNK) {
        const std::int32_t n = std::min(READ_CHUNK, *count - done);
        stream_read_floats(&n, out + done);
    }
}
void stream_read_colour() {
    // Pen bytes are colour, style and width, in that order.
    std::uint8_t pen[PEN_BYTES] = {};
    const std::int32_t three = PEN_BYTES;
    stream_read_bytes(&three, pen);
    std::int32_t colour = pen[0];
    const std::int32_t style = pen[1], width = pen[2];
    // The override replaces the colour alone; style and width stay those of the record. The byte
    // has been consumed either way.
    if (stream_walk::placement().override_colour != 0) colour = override_colour_get();
    pen_set_all(&colour, &style, &width);
}

// ---- Walks
// ---------------------------------------------------------------------------------------

void stream_placement_set(const double transform[13]) {
    // transform holds nine rotation values by columns, three of translation, and the scale last.
    // override_colour is left alone, since it belongs to the entity and not to the transform.
    stream_walk::Placement& p = stream_walk::placement();
    std::copy(transform, transform + 13, p.transform);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p.rotation[3 * r + c] = transform[3 * c + r];
    std::copy(transform + 9, transform + 12, p.translation);
    p.scale = transform[12];
    for (int r = 0; r < 3; ++r) {
        // The same placement as a 4 by 4 matrix by rows in single precision, used for the spline
        // points.
        for (int c = 0; c < 3; ++c) p.matrix[4 * r + c] = static_cast<float>(p.rotation[3 * r + c]);
        p.matrix[4 * r + 3] = static_cast<float>(p.translation[r]);
    }
    p.matrix[12] = p.matrix[13] = p.matrix[14] = 0.0f;
    p.matrix[15] = 1.0f;
}

void pick_walk_display_stream(const std::int32_t* length, const std::uint8_t* bytes,
                              const std::int32_t* version, const std::int32_t* nested,
                              std::int32_t* hit, double hit_point[3]) {
    // The hit outputs are not cleared here, which lets a caller run two streams into one result.
    stream_reader_point(bytes, *length);
    // Nothing of an earlier stream stays current: its offsets mean nothing in this one.
    stream_walk::Playback& p = stream_walk::playback();
    p = stream_walk::Playback{};
    // Makes get_spline_header answer order 0 until a spline record is read.
    p.spline_k = -1;
    p.base = reader.base;
    p.length = reader.length;
    p.version = *version;
    p.playing = 1;
    const WalkHit walk_hit{hit, hit_point};
    for (;;) {
        std::uint8_t opcode = 0;
        const std::int32_t one = 1;
        stream_read_bytes(&one, &opcode);
        // This is also the normal way out: past the last record the opcode read fails and sets the
        // status. A record cut short ends the loop in the same place.
        if (reader.status < 0) break;
        p.opcode = opcode;
        walk_one(opcode, walk_hit, *nested);
    }
    p.playing = 0;
}

void pick_definition_instance(const entity_tag* entity, const definition_key* key,
                              const double transform[13], const std::int32_t* both,
                              const std::int32_t* nested, std::int32_t* hit, double hit_point[3],
                              std::int32_t* status) {
    // Has to precede the walks, whose pen reads consult it.
    stream_walk::placement().override_colour = entity_uses_override_colour(entity);
    *hit = 0;
    std::fill(hit_point, hit_point + 3, 0.0);
    *status = 0;
    const graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) {
        *status = DEFINITION_MISSING;
        return;
    }
    // One missing stream is no error: the reader takes a null stream as empty.
    if (entry->stream1 == nullptr && entry->stream2 == nullptr) {
        *status = DEFINITION_NO_STREAMS;
        return;
    }
    stream_placement_set(transform);
    // The entry is read through copies of its fields: the walk may not move the table.
    const std::int32_t version = entry->format_version;
    const std::int32_t length1 = entry->stream1_length, length2 = entry->stream2_length;
    const std::uint8_t *stream1 = entry->stream1, *stream2 = entry->stream2;
    pick_walk_display_stream(&length1, stream1, &version, nested, hit, hit_point);
    // The second stream runs on the same outputs, so hit_record keeps a hit of the first.
    if (*both == 1) pick_walk_display_stream(&length2, stream2, &version, nested, hit, hit_point);
}

void pick_definition_points(const entity_tag* entity, const definition_key* key,
                            const double transform[13]) {
    const graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) return;
    stream_placement_set(transform);
    const std::int32_t style = PICK_LINE_STYLE;
    std::int32_t state = 0;
    segment_state_init(&state);
    for (std::int32_t k = 0; k < entry->point_count; ++k) {
        double point[3];
        // Placed into a local copy, which leaves the points of the table unplaced for the next
        // instance.
        stream_walk::place_point(entry->points + 3 * k, point);
        pen_set_line_style(&style);
        // Each point is a polyline of its own with a single move, as in walk_point.
        polyline_begin();
        double window[3];
        std::int32_t visible = 0;
        display_move_to(point, window, &visible);
        polyline_end();
        if (visible != 0) segment_state_add(entity, point, &state);
    }
}

namespace {

// Walks the facet block of the definition: for each group its colour and word, for each facet its
// corners placed and its normals turned. visit(colour, word, corners, normals) answers false to
// stop. Status: missing, no block, stopped, or 0.
template <typename Group, typename Visit>
std::int32_t facets_walk(const definition_key* key, const double transform[13],
                         std::int32_t missing, std::int32_t none, Group&& group, Visit&& visit) {
    // The two callers report a missing definition and a missing block with different codes, so
    // these come in as arguments.
    const graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) return missing;
    if (entry->facets == nullptr) return none;
    stream_placement_set(transform);
    // facet_length does not include the prefix, which is added here so that the group count and
    // the header can be read.
    stream_reader_point(entry->facets, FACET_PREFIX_BYTES + entry->facet_length);
    const std::int32_t groups = read32();
    const std::int32_t header = 4 * FACET_HEADER_WORDS;
    stream_skip(&header);
    for (std::int32_t g = 0; g < groups && reader.status == 0; ++g) {
        const std::int32_t colour = read16(), word = read16(), facets = read32();
        // A cut or negative group ends the walk quietly: the facets already visited stand and the
        // status is 0.
        if (reader.status != 0 || facets < 0 ||
            !room_for(static_cast<std::int64_t>(facets) * 4 * FACET_FLOATS))
            break;
        group(colour, word);
        for (std::int32_t f = 0; f < facets; ++f) {
            // Three corners come first, then three normals from value 9 on. Corners are placed,
            // while normals are turned without translation or scale.
            double values[FACET_FLOATS];
            read_floats(FACET_FLOATS, values);
            double corners[9], normals[9];
            for (int c = 0; c < 3; ++c) {
                stream_walk::place_point(values + 3 * c, corners + 3 * c);
                stream_walk::turn_vector(values + 9 + 3 * c, normals + 3 * c);
            }
            // Leaves at once, so the closing group call is not made for a stopped group.
            if (!visit(colour, word, corners, normals)) return FACET_SINK_STOPPED;
        }
        // Marks the end of a completed group; visitors must not take -1 for a colour.
        group(-1, -1);
    }
    return 0;
}

}  // namespace

// Hands each triangle on with its group's colour and word. Groups need no action here, since both
// values go with every facet.
void pick_definition_facets(const definition_key* key, const double transform[13],
                            std::int32_t* status) {
    *status = facets_walk(
        key, transform, FACETS_NOT_IN_TABLE, FACETS_NONE, [](std::int32_t, std::int32_t) {},
        [](std::int32_t colour, std::int32_t word, const double* corners, const double* normals) {
            // A result of 0 from triangle_emit stops the walk, and the status becomes
            // FACET_SINK_STOPPED.
            return triangle_emit(&colour, &word, corners, normals) != 0;
        });
}

void pick_definition_facets_b(const definition_key* key, const double transform[13],
                              std::int32_t* status) {
    *status = facets_walk(
        key, transform, DEFINITION_MISSING, DEFINITION_NO_STREAMS,
        [](std::int32_t colour, std::int32_t) {
            // Skips the -1 that closes a group, so the pen keeps its colour until the next group
            // begins.
            if (colour >= 0) pen_set_colour(&colour);
        },
        [](std::int32_t, std::int32_t, const double* corners, const double* normals) {
            const std::int32_t three = 3;
            polygon_pick_test(&three, corners, normals);
            // The test goes through the whole block, so this variant does not report a stop.
            return true;
        });
}

void read_op71_record(const std::int32_t* nested, std::int32_t* hit, double hit_point[3]) {
    *hit = 0;
    std::fill(hit_point, hit_point + 3, 0.0);
    stream_read_colour();
    // The selectors go to the drawing call; the two words are read only to keep the reader in
    // step.
    std::int32_t selectors[4], words[2];
    const std::int32_t four = 4, two = 2;
    stream_read_int16s(&four, selectors);
    stream_read_int16s(&two, words);
    double sizes[2];
    read_floats(2, sizes);
    const std::int32_t remaining = read32();
    if (reader.status != 0) return;
    // The rest of the record: L counts from the start of its own word.
    const std::int64_t rest = static_cast<std::int64_t>(remaining) - 4;
    if (rest < 0 || !room_for(rest)) {
        reader.status = FILE_END;
        return;
    }
    // Each way out from here on puts the reader at this position, so the walk goes on at the next
    // record whatever became of this one.
    const auto record_end = static_cast<std::int32_t>(reader.position + rest);
    // With nested entities switched off the record is just stepped over.
    if (*nested == 0) {
        reader.position = record_end;
        return;
    }
    double view_factor = 1.0;
    const double one = 1.0;
    length_div_view_scale(&one, &view_factor);
    std::int32_t segments[2];
    // The clamp keeps the rounded value within 32 bits. A size of 0.25 with a view factor of 400
    // gives 100.
    for (int k = 0; k < 2; ++k)
        segments[k] = static_cast<std::int32_t>(
            std::lround(std::clamp(sizes[k] * view_factor * DEVICE_FACTOR, -1e6, 1e6)));
    const std::int32_t count = read32();
    // room_for bounds the count before 4 * count is formed in 32 bits. The floats must also end
    // within this record, not merely within the stream.
    if (reader.status != 0 || count < 0 || !room_for(4 * static_cast<std::int64_t>(count)) ||
        reader.position + 4 * count > record_end) {
        reader.position = record_end;
        // A bad count spoils this record only. Its end is known, so the status is cleared and the
        // walk continues.
        reader.status = 0;
        return;
    }
    std::vector<double> values(static_cast<std::size_t>(count));
    read_floats(count, values.data());
    std::int32_t entity = 0;
    const std::int32_t built = nested_entity_build(values.data(), &count, segments, &entity);
    // Other nonzero results are passed over without a warning.
    if (built == 1 || built == 2) {
        report_warning(__FILE__, __LINE__,
                       "a nested entity of a graphic definition could not be built");
    }
    // What cannot be built is passed over whole; a built one is drawn by its owner.
    if (built != 0) {
        reader.position = record_end;
        return;
    }
    std::int32_t drawn = 0;
    nested_entity_draw(&entity, selectors, &drawn);
    // The entity exists just for this one drawing and is released whether or not anything was
    // drawn.
    nested_entity_release(&entity);
    reader.position = record_end;
    if (drawn != 0) {
        *hit = 1;
        // The hit point is the display's current point after the drawing, so nothing else may be
        // drawn before it is read.
        current_point_get(hit_point);
    }
}

// The building blocks of the shape symbols drawn and tested in the symbol's frame
// (shape_symbols.h). The class-86 handler that puts them together lives with the symbol handlers.
#include "graphics/pick/shape_symbols.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "curves/curves.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/primitive_tests.h"
#include "runtime/helpers.h"

// Places points, arcs and outlines given in a symbol's own frame into the model and passes them to
// the pick tests or the display. Straight pieces and outlines go through shape_point_placed, which
// applies the frame and then adds the origin; most arcs go through shape_arc_test. The shape tests
// collect results in a ShapeHits and hand back the last visible end, while the prisms are drawn
// without reporting anything. One shared size links the parts: it must be set before an outline is
// built or a mark tested, and both prism functions overwrite it.
void shape_point_placed(const double origin[3], const double frame[9], const double local[3],
                        double out[3]) {
    mat3_times_vec3(local, frame, out);
    for (int k = 0; k < 3; ++k) out[k] += origin[k];
}

// The arc's centre is taken into the frame and the arc drawn under the frame's transpose.
void shape_arc_test(const double origin[3], const double frame[9], const double local[3],
                    double radius, double a0, double a1, double end_out[3],
                    std::int32_t* visible_out) {
    double centre[3];
    shape_point_placed(origin, frame, local, centre);
    // Layout expected by pick_test_with_transform: start and end angle, the centre in places 2 to
    // 4, the radius last. The centre is filled in below.
    double arc[6] = {a0, a1, 0.0, 0.0, 0.0, radius};
    for (int k = 0; k < 3; ++k)
        arc[2 + k] =
            frame[3 * k] * centre[0] + frame[3 * k + 1] * centre[1] + frame[3 * k + 2] * centre[2];
    // The transpose undoes the frame only while its axes are unit length and perpendicular, so
    // callers must not pass a frame that carries a scale.
    double transposed[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) transposed[3 * i + j] = frame[3 * j + i];
    *visible_out = 0;
    (void)pick_test_with_transform(arc, transposed, end_out, visible_out);
}

namespace {

constexpr double SHAPE_PI = std::numbers::pi;

// A shape_stroke_word word of pick_test_stroke_symbol: the pen bit, then x, y and z (in 64ths of
// the size), each as its magnitude and a sign bit.
constexpr std::int32_t shape_stroke_word(bool pen_up, std::int32_t x, std::int32_t y,
                                         std::int32_t z) {
    // For axis a the magnitude begins at bit STROKE_FIELD_FIRST + a * (STROKE_FIELD_WIDTH + 1),
    // the extra one being the sign bit. An offset of -16 stores 16 and sets that bit. Nothing is
    // masked, so a magnitude too wide for its field would run into the sign and the next axis.
    std::uint32_t word = pen_up ? 1u << STROKE_PEN_UP_BIT : 0u;
    const std::int32_t offsets[3] = {x, y, z};
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        const std::int32_t first = STROKE_FIELD_FIRST + axis * (STROKE_FIELD_WIDTH + 1);
        const std::int32_t v = offsets[axis];
        word |= static_cast<std::uint32_t>(v < 0 ? -v : v) << first;
        if (v < 0) word |= 1u << (first + STROKE_FIELD_WIDTH);
    }
    return static_cast<std::int32_t>(word);
}

// One value for all symbols, kept between calls: whoever set it last decides the size of the next
// outline or mark.
struct ShapeState {
    double size = 0.0;  // the symbol being drawn (the outline builders read it)
};
constinit ShapeState shape_state;

// What a shape test reports: hit once any part showed, the window end of the last that did.
struct ShapeHits {
    // Hits accumulate: a later part that is not visible does not clear an earlier one, and each
    // visible part replaces the point.
    std::int32_t hit = 0;
    double point[3] = {};
    void take(std::int32_t visible, const double end[3]) {
        if (visible == 0) return;
        hit = 1;
        std::copy(end, end + 3, point);
    }
    // The hit flag is written in every case, the point only on a hit, so without one the caller's
    // point keeps its old value.
    void give(double point_out[3], std::int32_t* hit_out) const {
        *hit_out = hit;
        if (hit != 0) std::copy(point, point + 3, point_out);
    }
};

void shape_arc(const double origin[3], const double frame[9], const double local[3], double radius,
               double a0, double a1, ShapeHits& hits) {
    double end[3];
    std::int32_t visible = 0;
    shape_arc_test(origin, frame, local, radius, a0, a1, end, &visible);
    hits.take(visible, end);
}

// The straight piece between two of the symbol's points, in a polyline of its own.
void shape_piece(const double origin[3], const double frame[9], const double from[3],
                 const double to[3], ShapeHits& hits) {
    // The second point's window end is the one reported, so the order of from and to decides which
    // end a caller sees.
    double segment[6];
    shape_point_placed(origin, frame, from, segment);
    shape_point_placed(origin, frame, to, segment + 3);
    double window[6];
    std::int32_t visible = 0;
    (void)polyline_begin();
    (void)pick_test_segment(segment, window, &visible);
    (void)polyline_end();
    hits.take(visible, window + 3);
}

// An outline moved by the offset and taken into the model.
void shape_outline_placed(const double outline[24], const double offset[3], const double origin[3],
                          const double frame[9], double out[24]) {
    // The offset is added before the frame is applied, so it moves the outline along the symbol's
    // axes rather than the model's.
    for (int p = 0; p < 8; ++p) {
        const double local[3] = {outline[3 * p] + offset[0], outline[3 * p + 1] + offset[1],
                                 outline[3 * p + 2] + offset[2]};
        shape_point_placed(origin, frame, local, out + 3 * p);
    }
}

// The eight edges that join two shape_point_placed outlines point by point.
void shape_outlines_joined(const double a[24], const double b[24]) {
    // Each edge is a polyline of its own; point p of one outline is joined to point p of the
    // other, so both must list their points in the same order.
    const std::int32_t two = 2;
    for (int p = 0; p < 8; ++p) {
        const double edge[6] = {a[3 * p], a[3 * p + 1], a[3 * p + 2],
                                b[3 * p], b[3 * p + 1], b[3 * p + 2]};
        shape_polyline_draw(edge, &two);
    }
}

// The offset of the prism outlines: a share of the view's scale.
double shape_prism_offset() {
    // It follows the view and not the symbol's size, so the gap between a prism's two outlines
    // changes with the view scale.
    return view_mapping_get().view_scale * SHAPE_PRISM_OFFSET;
}

}  // namespace

// The mark beside an arc: an arrowhead at the origin along axis 1; the plain mark: a cross.
const std::int32_t SHAPE_STROKES_ARC_MARK[] = {3, shape_stroke_word(true, -16, 8, 0),
                                               shape_stroke_word(false, 0, 0, 0),
                                               shape_stroke_word(false, -16, -8, 0)};
// The first number counts the words after it. Two words lift the pen, giving two separate
// diagonals, each reaching a quarter of the size (16 / 64) from the origin along both axes.
const std::int32_t SHAPE_STROKES_PLAIN_MARK[] = {
    4, shape_stroke_word(true, -16, -16, 0), shape_stroke_word(false, 16, 16, 0),
    shape_stroke_word(true, -16, 16, 0), shape_stroke_word(false, 16, -16, 0)};

// The value stays until the next call. The prism functions also call this, so a caller needing
// another size for a mark must set it after drawing a prism.
void shape_symbol_size_set(double size) {
    shape_state.size = size;
}
double shape_symbol_size_get() {
    return shape_state.size;
}

std::int32_t shape_arc_and_mark_test(const double origin[3], const double frame[9],
                                     const double centre[3], const double* radius,
                                     const double angles[2], const std::int32_t* arc_flag,
                                     double point_out[3], std::int32_t* hit_out) {
    ShapeHits hits;
    // The flag chooses both the arc and the mark: nonzero gives the arc with an arrowhead, zero
    // just the cross. Radius, angles and centre are read only when it is nonzero.
    if (*arc_flag != 0) {
        // The centre is a point of the model: taken into the symbol's terms first.
        double local[3];
        // shape_arc adds the origin and applies the frame again, so a model point passed unchanged
        // would be placed twice. A centre equal to the origin gives zero here, and the arc runs
        // about the origin itself.
        for (int k = 0; k < 3; ++k) {
            const double d[3] = {centre[0] - origin[0], centre[1] - origin[1],
                                 centre[2] - origin[2]};
            local[k] = frame[3 * k] * d[0] + frame[3 * k + 1] * d[1] + frame[3 * k + 2] * d[2];
        }
        shape_arc(origin, frame, local, *radius, angles[0], angles[1], hits);
    }
    const std::int32_t* strokes =
        *arc_flag != 0 ? SHAPE_STROKES_ARC_MARK : SHAPE_STROKES_PLAIN_MARK;
    const std::int32_t no_tag = 0;
    // The mark is drawn at the origin even when the arc has another centre, and its size comes
    // from the shared state, not from the radius.
    const double size = shape_state.size;
    double end[3];
    std::int32_t visible = 0;
    (void)pick_test_stroke_symbol(&no_tag, strokes, origin, frame, &size, end, &visible);
    hits.take(visible, end);
    hits.give(point_out, hit_out);
    return 0;
}

void frame_rotate_about_column(const double* angle, const std::int32_t* column,
                               const double frame[9], double out[9]) {
    // Copying first means that a column outside 1 to 3 or an axis without length returns the frame
    // unchanged. out must not be the same array as frame, since the product below reads frame
    // while writing out.
    std::copy(frame, frame + 9, out);
    if (*column < 1 || *column > 3) return;
    const std::int32_t k = *column - 1;
    // Columns are counted from 1 and the matrix is stored by rows, so column 2 takes elements 1, 4
    // and 7.
    double axis[3] = {frame[k], frame[3 + k], frame[6 + k]};
    const double length = std::hypot(axis[0], axis[1], axis[2]);
    // Written as a negated comparison so that a length that is not a number is turned away as well
    // as zero, before the division.
    if (!(length > 0.0)) return;
    for (double& a : axis) a /= length;
    double rotation[9];  // by rows
    mat3_rotation_axis_angle(axis, angle, rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = rotation[3 * i] * frame[j] + rotation[3 * i + 1] * frame[3 + j] +
                             rotation[3 * i + 2] * frame[6 + j];
}

std::int32_t shape_wave_test(const double origin[3], const double frame[9], const double* size,
                             double point_out[3], std::int32_t* hit_out) {
    const double s = *size;
    ShapeHits hits;
    // The first two halves meet at the origin: with s = 2 one runs from 0 to -4 on the positive
    // side of axis 2, the other from 0 to 4 on the negative side. The last two are smaller, and
    // the fourth also starts at the origin.
    const struct {
        double centre, radius, a0, a1;
    } halves[4] = {{-s, s, 0.0, SHAPE_PI},
                   {s, s, SHAPE_PI, 2 * SHAPE_PI},
                   {s * SHAPE_WAVE_FAR, s * SHAPE_WAVE_SMALL, 0.0, SHAPE_PI},
                   {s * SHAPE_WAVE_SMALL, s * SHAPE_WAVE_SMALL, SHAPE_PI, 2 * SHAPE_PI}};
    for (const auto& half : halves) {
        const double local[3] = {half.centre, 0.0, 0.0};
        shape_arc(origin, frame, local, half.radius, half.a0, half.a1, hits);
    }
    hits.give(point_out, hit_out);
    return 0;
}

std::int32_t shape_coil_test(const double origin[3], const double frame[9], const double* size,
                             double point_out[3], std::int32_t* hit_out) {
    const double s = *size;
    ShapeHits hits;
    for (const double side : {-1.0, 1.0}) {
        // The left side takes the half circle from 0 to pi and the right side the one from pi to 2
        // pi, so the two columns of arcs face opposite ways.
        const double a0 = side < 0.0 ? 0.0 : SHAPE_PI;
        double height = s * SHAPE_COIL_HEIGHT;
        for (int turn = 1; turn <= 3; ++turn) {
            // The step comes before the arc, so the three arcs sit one, two and three times s
            // below s * SHAPE_COIL_HEIGHT, and height is left at the lowest for the straight
            // piece.
            height -= s;
            const double local[3] = {side * s, 0.0, height};
            shape_arc(origin, frame, local, s, a0, a0 + SHAPE_PI, hits);
        }
        const double top[3] = {side * s, 0.0, height};
        // The coil height cancels out: the piece starts at s * SHAPE_COIL_HEIGHT - 3 * s and drops
        // by s * SHAPE_COIL_HEIGHT, so it ends at -3 * s. For s = 2 that is -6.
        const double bottom[3] = {side * s, 0.0, height - s * SHAPE_COIL_HEIGHT};
        shape_piece(origin, frame, top, bottom, hits);
    }
    // The rings about the coil, in the frame turned a quarter back about its column.
    const double quarter_back = -SHAPE_PI / 2;
    double turned[9];
    frame_rotate_about_column(&quarter_back, &SHAPE_COIL_TURN_COLUMN, frame, turned);
    double image[3];
    for (int k = 0; k < 3; ++k)
        image[k] = turned[3 * k] * origin[0] + turned[3 * k + 1] * origin[1] +
                   turned[3 * k + 2] * origin[2];
    image[1] = -image[1];
    image[2] = -image[2];
    double transposed[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) transposed[3 * i + j] = turned[3 * j + i];
    double radius = s * SHAPE_COIL_RING;
    // The arc is built before the centre and radius are stepped, so ring k has radius s *
    // (SHAPE_COIL_RING + k * SHAPE_COIL_GROWTH), with k from 0 to 15. The centre is already in the
    // turned frame's terms, so shape_arc_test is bypassed.
    for (int ring = 0; ring < 16; ++ring) {
        const double arc[6] = {0.0, 2 * SHAPE_PI, image[0], image[1], image[2], radius};
        double end[3];
        std::int32_t visible = 0;
        (void)pick_test_with_transform(arc, transposed, end, &visible);
        hits.take(visible, end);
        image[2] += s * SHAPE_COIL_PITCH;
        radius += s * SHAPE_COIL_GROWTH;
    }
    hits.give(point_out, hit_out);
    return 0;
}

std::int32_t shape_cylinder_test(const double origin[3], const double frame[9],
                                 const double* radius, const double* height,
                                 const std::int32_t* rings, double point_out[3],
                                 std::int32_t* hit_out) {
    const double r = *radius, h = *height;
    ShapeHits hits;
    // At least one ring is drawn even for a count of zero or less, and a single ring gets spacing
    // zero instead of a division by zero.
    const std::int32_t n = std::max(*rings, 1);
    const double spacing = n > 1 ? h / (n - 1) : 0.0;
    for (std::int32_t ring = 0; ring < n; ++ring) {
        // Rings are placed from the top ring downwards and span h in all when there is more than
        // one. With h = 6 and 4 rings the spacing is 2, so they lie 0, 2, 4 and 6 below h *
        // SHAPE_CYLINDER_TOP.
        const double local[3] = {0.0, 0.0, h * SHAPE_CYLINDER_TOP - ring * spacing};
        shape_arc(origin, frame, local, r, 0.0, 2 * SHAPE_PI, hits);
    }
    // Six straight lines up the side, from height 0 to h. They follow the rings and run upwards,
    // so the top of the last visible one is the point reported.
    for (int i = 0; i < 6; ++i) {
        const double a = i * SHAPE_CYLINDER_GENERATOR_STEP;
        const double base[3] = {r * std::cos(a), r * std::sin(a), 0.0};
        const double top[3] = {base[0], base[1], h};
        shape_piece(origin, frame, base, top, hits);
    }
    hits.give(point_out, hit_out);
    return 0;
}

void shape_outline_a_build(double outline[24]) {
    const double radius = shape_state.size * SHAPE_OUTLINE_RADIUS;
    for (int p = 0; p < 8; ++p) {
        const double a = SHAPE_PI / 8 + p * SHAPE_PI / 4;
        outline[3 * p] = radius * std::cos(a);
        outline[3 * p + 1] = radius * std::sin(a);
        outline[3 * p + 2] = 0.0;
    }
}

// The points form two separate runs: 0 to 4 go up one side, over the ridge and down the other, and
// 5 to 6 are the base line. The eighth is the local origin, which fills the array to the eight
// points that placing and joining expect. It reads the shared size.
void shape_outline_b_build(double outline[24]) {
    const double w = shape_state.size * SHAPE_GABLE_WIDTH;
    const double h = shape_state.size * SHAPE_GABLE_HEIGHT;
    const double ridge = shape_state.size * SHAPE_GABLE_RIDGE;
    const double points[24] = {-w, 0, 0, -w, h, 0, 0, h + ridge, 0, w, h, 0,
                               w,  0, 0, -w, 0, 0, w, 0,         0, 0, 0, 0};
    std::copy(points, points + 24, outline);
}

void shape_prism_draw(const double* size, const double frame[9], const double origin[3]) {
    // The size must be stored before the outline is built, since the builder takes no size
    // argument. It stays stored after the return.
    shape_symbol_size_set(*size);
    double outline[24];
    shape_outline_a_build(outline);
    const double a = shape_prism_offset();
    // Both copies are shifted by a along axis 1 and lie 2 * a apart along axis 2.
    const double up[3] = {a, a, 0.0}, down[3] = {a, -a, 0.0};
    double first[24], second[24];
    shape_outline_placed(outline, up, origin, frame, first);
    shape_outline_placed(outline, down, origin, frame, second);
    shape_outlines_joined(first, second);
    // Each outline closed: its eight points and the first again.
    const std::int32_t closed = 9;
    for (const double* placed_outline : {first, second}) {
        double ring[27];
        std::copy(placed_outline, placed_outline + 24, ring);
        std::copy(placed_outline, placed_outline + 3, ring + 24);
        shape_polyline_draw(ring, &closed);
    }
}

void shape_capped_prism_draw(const double* size, const double frame[9], const double origin[3]) {
    shape_symbol_size_set(*size);
    double outline[24];
    shape_outline_b_build(outline);
    const double a = shape_prism_offset();
    // The two gable outlines lie a to either side of the origin along axis 3, so the body is 2 * a
    // deep.
    const double up[3] = {0.0, 0.0, a}, down[3] = {0.0, 0.0, -a};
    double first[24], second[24];
    shape_outline_placed(outline, up, origin, frame, first);
    shape_outline_placed(outline, down, origin, frame, second);
    shape_outlines_joined(first, second);
    const std::int32_t gable = 5, base = 2;
    for (const double* placed_outline : {first, second}) {
        shape_polyline_draw(placed_outline, &gable);
        // Starts at point 5, the base line's own run; drawing straight through from point 4 would
        // link the two runs by mistake.
        shape_polyline_draw(placed_outline + 3 * 5, &base);
    }
    // The caps: arcs about axis 3 at both ends, drawn only.
    ShapeHits unused;
    // The caps share the gable's half width as radius, so they reach as far out as its walls.
    const double radius = *size * SHAPE_GABLE_WIDTH;
    for (const double at : {a, -a, a * SHAPE_CAP_ARC_DISTANCE, -a * SHAPE_CAP_ARC_DISTANCE}) {
        // Each arc covers 225 degrees, from -45 to 180, at one of four heights: a and -a, and both
        // multiplied by SHAPE_CAP_ARC_DISTANCE. Their results go into unused, so they give the
        // caller no hit.
        const double local[3] = {0.0, 0.0, at};
        shape_arc(origin, frame, local, radius, -SHAPE_PI / 4, SHAPE_PI, unused);
    }
}

// Draws points in order and reports nothing back. A count of 1 only moves to the point, and zero
// or less leaves the polyline empty, though it is still begun and ended.
void shape_polyline_draw(const double* points, const std::int32_t* count) {
    (void)polyline_begin();
    double window[3];
    std::int32_t visible = 0;
    if (*count >= 1) (void)display_move_to(points, window, &visible);
    // The same visible variable goes from the move into each line call, so it must be declared
    // outside the loop; the window ends and the drawn flag are dropped at each step.
    for (std::int32_t k = 1; k < *count; ++k) {
        double start[3], end[3];
        std::int32_t drawn = 0;
        (void)display_line_to(points + 3 * k, start, &visible, end, &drawn);
    }
    (void)polyline_end();
}

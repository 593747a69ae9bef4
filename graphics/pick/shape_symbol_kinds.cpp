// The class-86 shape symbols: the handler maps the symbol's kind onto one of eight kind tests,
// each of which draws the symbol's parts in its frame at its origin and size (the building blocks
// of shape_symbols.cpp) and decides the hit on the origin; the symbol's label follows.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "access/entity_names.h"
#include "access/symbol_records.h"
#include "curves/curves.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/shape_symbols.h"
#include "graphics/pick/symbol_tests.h"
#include "kernel_if/typed_records.h"
#include "services/system/counted_string.h"

namespace {

// Draws a class-86 symbol part by part and reports whether its origin is picked.
// pick_subdispatch_a clears its outputs, reads the symbol, works out one overall size, and calls
// the test that KIND_TESTS gives for the kind. Each test draws its parts and passes their window
// ends through one KindParts, which keeps the last visible one; finish then runs the single test
// that writes the hit, with that end as fallback. The marks also depend on the size held in
// shape_symbols.cpp, so it has to be set before each shape_arc_and_mark_test call.
constexpr double KIND_PI = std::numbers::pi;
// The mode word of the final test: the origin itself.
constexpr std::int32_t ORIGIN_TEST_MODE = 0;
// The stroke list of kinds 15 and 16: a square about the origin with its diagonal.
constexpr std::int32_t kind_stroke_word(bool pen_up, std::int32_t x, std::int32_t y) {
    // Each offset is stored as a magnitude with a sign bit just above it, because shifting a
    // negative number would fill the higher fields with ones. For x = -32 the first field holds 32
    // and the bit at STROKE_FIELD_FIRST + STROKE_FIELD_WIDTH is set. The magnitude is not masked,
    // so it must fit in STROKE_FIELD_WIDTH bits. The z field stays zero.
    std::uint32_t word = pen_up ? 1u << STROKE_PEN_UP_BIT : 0u;
    const std::int32_t offsets[2] = {x, y};
    for (std::int32_t axis = 0; axis < 2; ++axis) {
        const std::int32_t first = STROKE_FIELD_FIRST + axis * (STROKE_FIELD_WIDTH + 1);
        const std::int32_t v = offsets[axis];
        word |= static_cast<std::uint32_t>(v < 0 ? -v : v) << first;
        if (v < 0) word |= 1u << (first + STROKE_FIELD_WIDTH);
    }
    return static_cast<std::int32_t>(word);
}
// The leading 6 counts the words that follow and must change with the list. Only the first word
// lifts the pen; the fifth returns to (-32, -32) to close the square, and the sixth runs on from
// there to (32, 32) as the diagonal. Offsets are in 64ths of the size, so 32 is half of it and the
// square's side equals the size.
constexpr std::int32_t KIND_STROKES_SQUARE[] = {6,
                                                kind_stroke_word(true, -32, -32),
                                                kind_stroke_word(false, 32, -32),
                                                kind_stroke_word(false, 32, 32),
                                                kind_stroke_word(false, -32, 32),
                                                kind_stroke_word(false, -32, -32),
                                                kind_stroke_word(false, 32, 32)};

// The parts a kind test has drawn: the window end of the last that showed.
struct KindParts {
    // While no part has shown, finish hands on PICK_HIT_POINT_NONE as the fallback.
    double fallback[3] = {PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE};
    void take(std::int32_t visible, const double end[3]) {
        if (visible != 0) std::copy(end, end + 3, fallback);
    }
    // The hit decided on the origin, the parts' last end as the fallback.
    void finish(const entity_tag* tag, const double origin[3], double point_out[3],
                std::int32_t* hit_out) const {
        // The parts supply nothing but the fallback point; the hit comes from this one test, so
        // finish must run after the last take.
        const std::int32_t word = static_cast<std::int32_t>(*tag);
        (void)pick_test_projected(&word, &ORIGIN_TEST_MODE, origin, fallback, point_out, hit_out);
    }
};

// The arc from a0 to a1 about the symbol's point, in the plane of axes 1 and 2.
void kind_arc(const double origin[3], const double frame[9], const double local[3], double radius,
              double a0, double a1, KindParts& parts) {
    double end[3];
    std::int32_t visible = 0;
    shape_arc_test(origin, frame, local, radius, a0, a1, end, &visible);
    parts.take(visible, end);
}

// Straight pieces between the symbol's points, one after another in one polyline.
void kind_pieces(const double origin[3], const double frame[9], const double* locals,
                 std::int32_t count, KindParts& parts) {
    (void)polyline_begin();
    // count is the number of points, so count - 1 pieces are drawn and locals must hold 3 * count
    // values. The box passes 7 points and gets 6 pieces; a count of 1 draws none.
    for (std::int32_t k = 1; k < count; ++k) {
        double segment[6], window[6];
        shape_point_placed(origin, frame, locals + 3 * (k - 1), segment);
        shape_point_placed(origin, frame, locals + 3 * k, segment + 3);
        std::int32_t visible = 0;
        (void)pick_test_segment(segment, window, &visible);
        parts.take(visible, window + 3);
    }
    (void)polyline_end();
}

// The arc and its mark beside the symbol: the arc about the origin from a0 to a1.
void kind_arc_mark(const double origin[3], const double frame[9], double size, double a0, double a1,
                   KindParts& parts) {
    const double radius = size * SYMBOL_MARK_RADIUS, angles[2] = {a0, a1};
    const std::int32_t with_arc = 1;
    // The radius goes in as an argument, but the arrowhead's size is read from the shared shape
    // state. Without this call the mark would take whatever size the previous shape left there.
    shape_symbol_size_set(size);
    double end[3];
    std::int32_t visible = 0;
    (void)shape_arc_and_mark_test(origin, frame, origin, &radius, angles, &with_arc, end, &visible);
    parts.take(visible, end);
}

void kind_cylinder(const double origin[3], const double frame[9], double radius, double height,
                   std::int32_t rings, KindParts& parts) {
    double end[3];
    std::int32_t visible = 0;
    (void)shape_cylinder_test(origin, frame, &radius, &height, &rings, end, &visible);
    parts.take(visible, end);
}

// The distance of the origin from the line through the point along the direction.
double kind_axis_distance(const double origin[3], const double point[3],
                          const double direction[3]) {
    // Callers use the distance as a cylinder radius; the foot of the perpendicular is not needed
    // and is dropped.
    std::int32_t status = 0;
    double foot[3], distance = 0.0;
    (void)distance_point_line(point, direction, origin, &status, foot, &distance);
    return distance;
}

// The table of kinds 1 to 24; kinds 1 and 2 have no test.
constexpr shape_kind_test KIND_TESTS[24] = {
    nullptr,
    nullptr,
    pick_symbol_ring_stack,
    pick_symbol_ring_stack,
    pick_symbol_stroked,
    pick_symbol_stroked,
    pick_symbol_ring_pair,
    pick_symbol_ring_pair,
    pick_symbol_ring_pair,
    pick_symbol_ring_pair,
    pick_symbol_double_end,
    pick_symbol_double_end,
    pick_symbol_turned_arcs,
    pick_symbol_turned_arcs,
    pick_symbol_stroked,
    pick_symbol_stroked,
    pick_symbol_box,
    pick_symbol_box,
    pick_symbol_cylinder_lines,
    pick_symbol_cylinder_lines,
    pick_symbol_wave,
    pick_symbol_wave,
    pick_symbol_wave,
    pick_symbol_wave,
};

}  // namespace

// Gives null for kinds 1 and 2, so a caller must check before calling the result. Kinds outside 1
// to 24 fall back to the ring stack instead: 0 and 25 both give pick_symbol_ring_stack, while 19
// reads entry 18, pick_symbol_cylinder_lines.
shape_kind_test shape_kind_test_of(std::int32_t kind) {
    if (kind < 1 || kind > 24) return pick_symbol_ring_stack;
    return KIND_TESTS[kind - 1];
}

std::int32_t pick_subdispatch_a(const entity_tag* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    // The outputs are set before the record is read, so the early return for a kind without a test
    // still leaves a defined result: drawn, no hit, no point.
    std::fill(point, point + 3, PICK_HIT_POINT_NONE);
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    // frames holds two 3 by 3 frames, the second used only by the double end. The meaning of
    // geometry depends on the kind: the box reads two pairs of point and direction from it, the
    // double end takes its second end point from places 3 to 5.
    double geometry[12], frames[18], origin[3], scale = 1.0;
    std::int32_t kind = 0, label_flag = 0;
    class86_symbol_get(tag, geometry, frames, &kind, origin, &label_flag, &scale);
    const shape_kind_test test = shape_kind_test_of(kind);
    // A kind without a test also gets no label, whatever its label flag says.
    if (test == nullptr) return 0;
    // The symbol's own scale, the record's scale and the view's unit factor are multiplied once
    // here. The tests receive the product as symbol.scale and must not apply any of the three
    // again.
    const double size = scale * typed_record_scale(tag) * view_mapping_settings_get().unit_factor;
    // The bundle refers to locals of this function, so a test must not keep it beyond the call.
    const shape_symbol_args symbol = {geometry, frames, &kind, origin, &label_flag, &size};
    test(tag, symbol, point, hit);
    if (label_flag != 0) pick_symbol_label(tag, &kind, origin, &size);
    return 0;
}

void pick_symbol_ring_stack(const entity_tag* tag, const shape_symbol_args& symbol,
                            double point_out[3], std::int32_t* hit_out) {
    const double s = *symbol.scale;
    KindParts parts;
    kind_cylinder(symbol.origin, symbol.frames, s * SYMBOL_RING_RADIUS, s * SYMBOL_RING_HEIGHT,
                  SYMBOL_RING_STACK_COUNT, parts);
    annotation_symbol record;
    symbol_record_get(tag, &record);
    // The extra part is drawn but never passed to parts, so it cannot become the fallback point.
    if (record.extra_part != 0) shape_capped_prism_draw(&s, symbol.frames, symbol.origin);
    // Kind 4 is kind 3 with an arc and arrowhead added, here over the half circle from 0 to pi.
    // The mark comes last, so its end replaces the cylinder's as fallback if it is visible.
    if (*symbol.kind == 4) kind_arc_mark(symbol.origin, symbol.frames, s, 0.0, KIND_PI, parts);
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_stroked(const entity_tag* tag, const shape_symbol_args& symbol,
                         double point_out[3], std::int32_t* hit_out) {
    const double s = *symbol.scale, size = s * SYMBOL_STROKED_SIZE;
    const std::int32_t kind = *symbol.kind;
    KindParts parts;
    const std::int32_t* strokes =
        kind == 5 || kind == 6 ? SHAPE_STROKES_ARC_MARK : KIND_STROKES_SQUARE;
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    double end[3];
    std::int32_t visible = 0;
    (void)pick_test_stroke_symbol(&word, strokes, symbol.origin, symbol.frames, &size, end,
                                  &visible);
    parts.take(visible, end);
    annotation_symbol record;
    symbol_record_get(tag, &record);
    if (record.extra_part != 0) shape_prism_draw(&s, symbol.frames, symbol.origin);
    // The second kind of each pair, 6 or 16, adds the plain cross in a frame turned a quarter
    // about column 3, forwards for 6 and backwards for 16.
    if (kind == 6 || kind == 16) {
        const double angle = kind == 6 ? KIND_PI / 2 : -KIND_PI / 2;
        const std::int32_t column = 3, without_arc = 0;
        double turned[9];
        frame_rotate_about_column(&angle, &column, symbol.frames, turned);
        // With the arc flag at 0 the radius and angles are not read; they only fill the argument
        // list.
        const double radius = 0.0, angles[2] = {0.0, 0.0};
        // This must follow shape_prism_draw, which stores the unscaled s as the shared size. Set
        // any earlier, the cross would be drawn at s instead of s * SYMBOL_STROKED_SIZE whenever
        // the extra part is present.
        shape_symbol_size_set(size);
        (void)shape_arc_and_mark_test(symbol.origin, turned, symbol.origin, &radius, angles,
                                      &without_arc, end, &visible);
        parts.take(visible, end);
    }
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_ring_pair(const entity_tag* tag, const shape_symbol_args& symbol,
                           double point_out[3], std::int32_t* hit_out) {
    const double s = *symbol.scale, radius = s * SYMBOL_RING_RADIUS;
    const std::int32_t kind = *symbol.kind;
    // Kinds 7 to 10 combine two choices: 9 and 10 take the long ring count, while 8 and 10 also
    // get the arc mark.
    const std::int32_t rings = kind >= 9 ? SYMBOL_PAIR_RINGS_LONG : SYMBOL_PAIR_RINGS;
    KindParts parts;
    kind_cylinder(symbol.origin, symbol.frames, radius, s * SYMBOL_RING_HEIGHT, rings, parts);
    // Drawn second, so if both cylinders are visible this one supplies the fallback point. Only
    // the radius differs from the first.
    kind_cylinder(symbol.origin, symbol.frames, radius * SYMBOL_INNER_RING, s * SYMBOL_RING_HEIGHT,
                  rings, parts);
    if (kind == 8 || kind == 10)
        kind_arc_mark(symbol.origin, symbol.frames, s, -KIND_PI, 0.0, parts);
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_double_end(const entity_tag* tag, const shape_symbol_args& symbol,
                            double point_out[3], std::int32_t* hit_out) {
    const double s = *symbol.scale, r = s * SYMBOL_END_RADIUS, length = s * SYMBOL_END_LENGTH;
    KindParts parts;
    // Each end: a half circle facing along axis 1 and the two straight sides that leave it
    // tangentially backwards.
    const double* ends[2] = {symbol.origin, symbol.geometry + 3};
    for (int e = 0; e < 2; ++e) {
        const double* frame = symbol.frames + 9 * e;
        const double centre[3] = {0.0, 0.0, 0.0};
        kind_arc(ends[e], frame, centre, r, -KIND_PI / 2, KIND_PI / 2, parts);
        // The sides start at (0, r) and (0, -r), exactly where the half circle ends at plus and
        // minus pi / 2, so the outline joins without a gap. Both run back to -length along axis 1.
        const double upper[6] = {0.0, r, 0.0, -length, r, 0.0};
        const double lower[6] = {0.0, -r, 0.0, -length, -r, 0.0};
        (void)polyline_begin();
        for (const double* side : {upper, lower}) {
            double segment[6], window[6];
            shape_point_placed(ends[e], frame, side, segment);
            shape_point_placed(ends[e], frame, side + 3, segment + 3);
            std::int32_t visible = 0;
            (void)pick_test_segment(segment, window, &visible);
            parts.take(visible, window + 3);
        }
        (void)polyline_end();
    }
    // The mark belongs to the first end only: it uses symbol.origin and the first of the two
    // frames.
    if (*symbol.kind == 12) kind_arc_mark(symbol.origin, symbol.frames, s, -KIND_PI, 0.0, parts);
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_turned_arcs(const entity_tag* tag, const shape_symbol_args& symbol,
                             double point_out[3], std::int32_t* hit_out) {
    const double s = *symbol.scale, r = s * SYMBOL_TURNED_RADIUS;
    const double centre[3] = {0.0, 0.0, 0.0}, quarter = KIND_PI / 2;
    KindParts parts;
    kind_arc(symbol.origin, symbol.frames, centre, r, 0.0, 2 * KIND_PI, parts);
    // Both turns start from symbol.frames, so they do not add up. With the unturned circle this
    // makes three full circles of equal radius about the origin.
    for (const std::int32_t column : {1, 2}) {
        double turned[9];
        frame_rotate_about_column(&quarter, &column, symbol.frames, turned);
        kind_arc(symbol.origin, turned, centre, r, 0.0, 2 * KIND_PI, parts);
    }
    if (*symbol.kind == 14) kind_arc_mark(symbol.origin, symbol.frames, s, -KIND_PI, 0.0, parts);
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_box(const entity_tag* tag, const shape_symbol_args& symbol, double point_out[3],
                     std::int32_t* hit_out) {
    const double s = *symbol.scale, h = s * SYMBOL_BOX_HEIGHT;
    // geometry is read as two lines, each a point followed by a direction. The origin's distance
    // from each line becomes the radius of one cylinder.
    const double d1 = kind_axis_distance(symbol.origin, symbol.geometry, symbol.geometry + 3);
    const double d2 = kind_axis_distance(symbol.origin, symbol.geometry + 6, symbol.geometry + 9);
    KindParts parts;
    // An origin lying on a line gives distance zero, and the cylinder of no radius is left out.
    // The outline below is still drawn in that case.
    if (d1 > 0.0) kind_cylinder(symbol.origin, symbol.frames, d1, h, SYMBOL_PAIR_RINGS, parts);
    if (d2 > 0.0) kind_cylinder(symbol.origin, symbol.frames, d2, h, SYMBOL_PAIR_RINGS, parts);
    // The outline spanned by the two cylinders, in the plane of axes 1 and 3: the first above the
    // base, the second below it.
    const double outline[21] = {-d1, 0,  0, -d1, 0,   h, d1, 0,   h, d1, 0,
                                0,   d2, 0, -h,  -d2, 0, -h, -d1, 0, 0};
    // The seventh point repeats the first, which closes the outline. With d1 = 2, d2 = 3 and h = 1
    // it runs in axes 1 and 3 through (-2, 0), (-2, 1), (2, 1), (2, 0), (3, -1), (-3, -1) and back
    // to (-2, 0).
    kind_pieces(symbol.origin, symbol.frames, outline, 7, parts);
    if (d2 > 0.0) {
        // This circle lies at the depth of the outline's lower edge and passes through both its
        // ends, (d2, 0, -h) and (-d2, 0, -h).
        const double below[3] = {0.0, 0.0, -h};
        kind_arc(symbol.origin, symbol.frames, below, d2, 0.0, 2 * KIND_PI, parts);
    }
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_cylinder_lines(const entity_tag* tag, const shape_symbol_args& symbol,
                                double point_out[3], std::int32_t* hit_out) {
    const double s = *symbol.scale, h = s * SYMBOL_RING_HEIGHT;
    const double d = kind_axis_distance(symbol.origin, symbol.geometry, symbol.geometry + 3);
    KindParts parts;
    kind_cylinder(symbol.origin, symbol.frames, d, h, SYMBOL_PAIR_RINGS, parts);
    // Three lines on each side of the cylinder, each further out and shorter than the one before.
    for (int k = 0; k < 6; ++k) {
        const double side = k % 2 == 0 ? 1.0 : -1.0;
        // k / 2 is an integer division on purpose of pairing: k = 0 to 5 gives steps 1, 1, 2, 2,
        // 3, 3, so the lines on the two sides match. A floating division would make each line
        // differ from its partner.
        const double step = 1.0 + k / 2;
        const double x = side * (d + s * SYMBOL_LINE_OFFSET * step);
        // The first pair keeps the full height h; each later pair loses a further share
        // SYMBOL_LINE_OFFSET of h.
        const double top = h * (1.0 - SYMBOL_LINE_OFFSET * (step - 1.0));
        const double line[6] = {x, 0.0, 0.0, x, 0.0, top};
        kind_pieces(symbol.origin, symbol.frames, line, 2, parts);
    }
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_wave(const entity_tag* tag, const shape_symbol_args& symbol, double point_out[3],
                      std::int32_t* hit_out) {
    const double s = *symbol.scale, size = s * SYMBOL_WAVE_SIZE;
    // Kind 24 draws the wave and 21 to 23 the coil; 22 and 23 add an arc mark, and 21 has the coil
    // alone.
    const std::int32_t kind = *symbol.kind;
    KindParts parts;
    double end[3];
    std::int32_t visible = 0;
    if (kind == 24)
        (void)shape_wave_test(symbol.origin, symbol.frames, &size, end, &visible);
    else
        (void)shape_coil_test(symbol.origin, symbol.frames, &size, end, &visible);
    parts.take(visible, end);
    double frame[9];
    // The copy lets kind 23 turn the mark's frame while the coil, already drawn, keeps the
    // symbol's own.
    std::copy(symbol.frames, symbol.frames + 9, frame);
    if (kind == 23) {
        // Turned half round; the arc's first point (its centre, the origin) is the fallback.
        const double half = KIND_PI;
        const std::int32_t column = 1;
        frame_rotate_about_column(&half, &column, symbol.frames, frame);
        std::int32_t inside = 0;
        (void)display_project_point(symbol.origin, parts.fallback, &inside);
    }
    // For kind 23 the projected origin has already replaced the coil's end as fallback; a visible
    // mark still replaces it in turn.
    if (kind == 22 || kind == 23) kind_arc_mark(symbol.origin, frame, s, -KIND_PI, 0.0, parts);
    parts.finish(tag, symbol.origin, point_out, hit_out);
}

void pick_symbol_label(const entity_tag* tag, const std::int32_t* /*kind*/, const double origin[3],
                       const double* /*scale*/) {
    double height = 0.0;
    // The label's height comes from a fixed size converted for the view, so it does not follow the
    // symbol's scale.
    pick_length_to_view(&SYMBOL_LABEL_SIZE, &height);
    counted_string name{};
    entity_name_get_ref(tag, &name);
    // The text is shifted by the same amount along the first two model coordinates, not along the
    // symbol's frame, so turning the symbol does not move its label.
    const double at[3] = {origin[0] + height * SYMBOL_LABEL_OFFSET,
                          origin[1] + height * SYMBOL_LABEL_OFFSET, origin[2]};
    const double angle = 0.0;
    // The label's hit stays in this local and is dropped, so picking the text does not count as
    // picking the symbol.
    std::int32_t hit = 0;
    pick_test_variant_a(at, &height, &angle, &name.length, name.text, nullptr, &hit, nullptr);
}

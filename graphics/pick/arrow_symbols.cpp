// The arrow symbols of classes 88, 90, 98 and 99 and the stroke symbol drawn in the plane of the
// screen (symbol_tests.h). Each handler starts with the point of no point, status 0 and hit 0,
// draws the symbol's parts and decides the hit on its first point with pick_test_projected.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "access/symbol_records.h"
#include "curves/curves.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/device.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/symbol_tests.h"
#include "runtime/report.h"

namespace {

constexpr double ARROW_PI = std::numbers::pi;
// The mode word of the final test (the first point itself) and of the refusal messages (1: the
// message is shown and the run goes on).
constexpr std::int32_t ARROW_POINT_MODE = 0;
constexpr std::int32_t ARROW_MESSAGE_MODE = 1;
// The tag word the arrows give their stroke tests: none, so that their strokes are not reported
// to point capture as points of an entity.
constexpr std::int32_t ARROW_TAG_WORD = 0;
// Proportions, of the unit factor (times the scale where the symbol has one).
constexpr double ARROW_HEAD_SIZE = 3.0;     // the head in the screen plane
constexpr double ARROW_MARK_SIZE = 2.0;     // the stroke symbol at the first point
constexpr double ARROW_APART = 0.5;         // coinciding points moved apart by this each way
constexpr double ARROW_RAISED = 1.0;        // class 99 subtype 1: P raised along F's third axis
constexpr double ARROW_RAISED_SCALE = 1.2;  // and drawn at this scale
constexpr double ARROW_ARC_RADIUS = 2.0;    // class 99: the arc
constexpr double ARROW_ARC_HEAD_AT = 2.0;   // the head's place along F's second axis
constexpr double ARROW_ARC_HEAD_SIZE = 1.0;

constexpr std::int32_t arrow_stroke_word(bool pen_up, std::int32_t x, std::int32_t y) {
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
// The line of an arrow: from its start along axis 1 to its full length (64 steps).
constexpr std::int32_t ARROW_STROKES_LINE[] = {2, arrow_stroke_word(true, 0, 0),
                                               arrow_stroke_word(false, 64, 0)};
// A head pointing along axis 1 to the origin.
constexpr std::int32_t ARROW_STROKES_HEAD[] = {3, arrow_stroke_word(true, -32, 16),
                                               arrow_stroke_word(false, 0, 0),
                                               arrow_stroke_word(false, -32, -16)};
// A closed triangle at the origin.
constexpr std::int32_t ARROW_STROKES_MARK[] = {
    4, arrow_stroke_word(true, 0, 0), arrow_stroke_word(false, -32, 16),
    arrow_stroke_word(false, -32, -16), arrow_stroke_word(false, 0, 0)};
// Class 99: two heads, the list from word 1 pointing along axis 1, the one from word 5 against it.
constexpr std::int32_t ARROW_STROKES_TURN[] = {3,
                                               arrow_stroke_word(true, -32, 16),
                                               arrow_stroke_word(false, 0, 0),
                                               arrow_stroke_word(false, -32, -16),
                                               3,
                                               arrow_stroke_word(true, 32, 16),
                                               arrow_stroke_word(false, 0, 0),
                                               arrow_stroke_word(false, 32, -16)};
constexpr std::int32_t ARROW_TURN_SECOND_LIST = 4;  // word 5, counted from 0

const char ARROW_SUBTYPE_REFUSED[] = "This subtype of symbol is not drawn";

double arrow_unit_factor() {
    return view_mapping_settings_get().unit_factor;
}

void arrow_start(double point[3], std::int32_t* status, std::int32_t* hit) {
    std::fill(point, point + 3, PICK_HIT_POINT_NONE);
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
}

// The refusal of a subtype that is not drawn: its message, nothing drawn.
void arrow_refuse() {
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(ARROW_SUBTYPE_REFUSED));
    stop_with_message(&ARROW_MESSAGE_MODE, &length, ARROW_SUBTYPE_REFUSED, nullptr);
}

// Two points that coincide are moved apart along the first frame's first axis.
void arrow_points_apart(double points[6], const double frames[18]) {
    std::int32_t same = 0;
    (void)point_within_tolerance_of(points, points + 3, &same);
    if (same == 0) return;
    const double apart = arrow_unit_factor() * ARROW_APART;
    for (int k = 0; k < 3; ++k) {
        points[k] -= apart * frames[k];
        points[3 + k] += apart * frames[k];
    }
}

// The hit decided on the first point, the parts' last visible end as the fallback.
void arrow_finish(const entity_tag* tag, const double first[3], const double fallback[3],
                  double point[3], std::int32_t* hit) {
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    (void)pick_test_projected(&word, &ARROW_POINT_MODE, first, fallback, point, hit);
}

struct ArrowTables {
    const std::int32_t* line;
    const std::int32_t* head;
    const std::int32_t* mark;
};

// The shape the two arrow routines share: a mark at the first point in the first frame, or the
// line from the first to the second point with a head in the screen plane at the second.
void arrow_draw(bool as_mark, const ArrowTables& tables, const std::int32_t* direction_flag,
                const double points[6], const double* scale, const double frames[18],
                double point_out[3], std::int32_t* hit_out) {
    *hit_out = 0;
    double end[3];
    std::int32_t visible = 0;
    if (as_mark) {
        const double size = *scale * arrow_unit_factor() * ARROW_MARK_SIZE;
        (void)pick_test_stroke_symbol(&ARROW_TAG_WORD, tables.mark, points, frames, &size, end,
                                      &visible);
        if (visible != 0) std::copy(end, end + 3, point_out);
        *hit_out = visible;
        return;
    }
    const double direction[3] = {points[3] - points[0], points[4] - points[1],
                                 points[5] - points[2]};
    const double length = std::hypot(direction[0], direction[1], direction[2]);
    const std::uint32_t tag_word = ARROW_TAG_WORD;
    (void)pick_test_frame_point(&tag_word, tables.line, points, direction, &length, end, &visible);
    if (visible != 0) {
        std::copy(end, end + 3, point_out);
        *hit_out = 1;
    }
    if (*direction_flag != 1) return;
    const double size = arrow_unit_factor() * ARROW_HEAD_SIZE;
    pick_test_screen_symbol(tables.head, points + 3, direction, &size, end, &visible);
    if (visible != 0) {
        std::copy(end, end + 3, point_out);
        *hit_out = 1;
    }
}

}  // namespace

void pick_test_screen_symbol(const std::int32_t* strokes, const double origin[3],
                             const double normal[3], const double* size, double point_out[3],
                             std::int32_t* hit_out) {
    double rotation[9];
    if (device_does_viewing() != 0)
        working_rotation_get(rotation);
    else
        std::copy(view_mapping_get().rotation, view_mapping_get().rotation + 9, rotation);
    // The screen's x and y axes in the model and the view's normal.
    double frame[9];
    std::copy(rotation, rotation + 9, frame);
    const double length = std::hypot(normal[0], normal[1], normal[2]);
    const double along =
        length > 0.0 ? (normal[0] * frame[3] + normal[1] * frame[4] + normal[2] * frame[5]) / length
                     : 0.0;
    if (along < 0.0)
        for (int k = 0; k < 6; ++k) frame[k] = -frame[k];
    const std::int32_t tag_word = ARROW_TAG_WORD;
    (void)pick_test_stroke_symbol(&tag_word, strokes, origin, frame, size, point_out, hit_out);
}

void pick_symbol_arrow_a(const std::int32_t* subtype, const std::int32_t* direction_flag,
                         const double points[6], const double* scale, const double frames[18],
                         double point_out[3], std::int32_t* hit_out) {
    *hit_out = 0;
    const ArrowTables tables = {ARROW_STROKES_LINE, ARROW_STROKES_HEAD, ARROW_STROKES_MARK};
    if (*subtype == 6 || *subtype == 7)
        arrow_draw(false, tables, direction_flag, points, scale, frames, point_out, hit_out);
    else if (*subtype == 8)
        arrow_draw(true, tables, direction_flag, points, scale, frames, point_out, hit_out);
}

void pick_symbol_arrow_b(const std::int32_t* subtype, const std::int32_t* direction_flag,
                         const double points[6], const double* scale, const double frames[18],
                         double point_out[3], std::int32_t* hit_out) {
    const ArrowTables tables = {ARROW_STROKES_LINE, ARROW_STROKES_MARK, ARROW_STROKES_HEAD};
    const bool as_mark = *subtype == 5 || *subtype == 6;
    arrow_draw(as_mark, tables, direction_flag, points, scale, frames, point_out, hit_out);
}

std::int32_t pick_class_88(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    arrow_start(point, status, hit);
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    // Subtypes 6 and 7 are not drawn: they have no direction or length to draw with.
    if (subtype == 6 || subtype == 7) {
        arrow_refuse();
        return 0;
    }
    annotation_symbol record;
    symbol_record_get(tag, &record);
    double points[6];
    std::copy(record.points, record.points + 6, points);
    double scale = 1.0;
    if (subtype == 2 || subtype == 4 || subtype == 9) arrow_points_apart(points, record.frames);
    if (subtype == 5) scale = record.scale;
    double fallback[3];
    std::copy(point, point + 3, fallback);
    std::int32_t drawn = 0;
    pick_symbol_arrow_b(&subtype, &record.word, points, &scale, record.frames, fallback, &drawn);
    arrow_finish(tag, points, fallback, point, hit);
    return 0;
}

std::int32_t pick_class_90(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    arrow_start(point, status, hit);
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    // Subtype 2 is not drawn: it has no direction or length to draw with.
    if (subtype == 2) {
        arrow_refuse();
        return 0;
    }
    annotation_symbol record;
    symbol_record_get(tag, &record);
    const double* first = record.points;
    const double direction[3] = {record.points[3] - first[0], record.points[4] - first[1],
                                 record.points[5] - first[2]};
    const double length = std::hypot(direction[0], direction[1], direction[2]);
    double fallback[3];
    std::copy(point, point + 3, fallback);
    std::int32_t drawn = 0;
    const std::uint32_t tag_word = *tag;
    pick_test_frame_point(&tag_word, ARROW_STROKES_LINE, first, direction, &length, fallback,
                          &drawn);
    if (drawn == 0) std::fill(fallback, fallback + 3, PICK_HIT_POINT_NONE);
    arrow_finish(tag, first, fallback, point, hit);
    return 0;
}

std::int32_t pick_class_98(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    arrow_start(point, status, hit);
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    annotation_symbol record;
    symbol_record_get(tag, &record);
    double points[6];
    std::copy(record.points, record.points + 6, points);
    double frames[18] = {};
    if (subtype == 7 || subtype == 8) std::copy(record.frames, record.frames + 18, frames);
    const double scale = subtype != 6 && subtype != 7 ? record.scale : 1.0;
    if (subtype == 7) arrow_points_apart(points, frames);
    double fallback[3];
    std::copy(point, point + 3, fallback);
    std::int32_t drawn = 0;
    pick_symbol_arrow_a(&subtype, &record.word, points, &scale, frames, fallback, &drawn);
    arrow_finish(tag, points, fallback, point, hit);
    return 0;
}

std::int32_t pick_class_99(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    arrow_start(point, status, hit);
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    annotation_symbol record;
    symbol_record_get(tag, &record);
    double p[3];
    std::copy(record.points, record.points + 3, p);
    const double* f = record.frames;  // F by rows: its three axes
    double a0 = 0.0, a1 = 3 * ARROW_PI / 2;
    const std::int32_t* head = ARROW_STROKES_TURN;
    if (record.representation_kind == 1 && record.representation_value < 0.0) {
        a0 = -ARROW_PI / 2;
        a1 = ARROW_PI;
        head = ARROW_STROKES_TURN + ARROW_TURN_SECOND_LIST;
    }
    // The scale: stored (subtype 2), raised and fixed (subtype 1), or the neutral 1.0 for any
    // other subtype, which keeps none.
    double scale = 1.0;
    if (subtype == 2) scale = record.scale;
    if (subtype == 1) {
        scale = ARROW_RAISED_SCALE;
        for (int k = 0; k < 3; ++k) p[k] += arrow_unit_factor() * ARROW_RAISED * f[6 + k];
    }
    const double s = scale * arrow_unit_factor();
    // The arc about P in F's plane: its centre in F's terms, drawn under F's transpose.
    double arc[6] = {a0, a1, 0.0, 0.0, 0.0, s * ARROW_ARC_RADIUS};
    for (int k = 0; k < 3; ++k)
        arc[2 + k] = f[3 * k] * p[0] + f[3 * k + 1] * p[1] + f[3 * k + 2] * p[2];
    double transposed[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) transposed[3 * i + j] = f[3 * j + i];
    double fallback[3];
    std::copy(point, point + 3, fallback);
    double end[3];
    std::int32_t visible = 0;
    (void)pick_test_with_transform(arc, transposed, end, &visible);
    if (visible != 0) std::copy(end, end + 3, fallback);
    double at[3];
    for (int k = 0; k < 3; ++k) at[k] = p[k] + s * ARROW_ARC_HEAD_AT * f[3 + k];
    const double size = s * ARROW_ARC_HEAD_SIZE;
    (void)pick_test_stroke_symbol(&ARROW_TAG_WORD, head, at, f, &size, end, &visible);
    if (visible != 0) std::copy(end, end + 3, fallback);
    arrow_finish(tag, p, fallback, point, hit);
    return 0;
}

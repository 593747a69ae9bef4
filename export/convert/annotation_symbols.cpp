// Stroke symbols of annotations: the symbol of a symbol annotation, the end symbols of straight
// and arc leaders, and symbols named in a text line, each placed in the annotation's plane and
// drawn as straight strokes (code 15) from the pen-down moves of its stroke words.
//
// A stroke word packs x in bits 7-13, y in bits 0-6 and the pen flag in bit 15 (1 move, 0 draw);
// a grid value g lies (g - GRID_BIAS) * scale * GRID_UNIT from the symbol's origin.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "access/access.h"
#include "curves/curves.h"
#include "curves/symbol_placement.h"
#include "export/convert/annotation_convert.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/xgeo.h"
#include "runtime/counted.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/model_services.h"

namespace {

constexpr double PI = 3.141592653589793;

constexpr std::int32_t GRID_BIAS = 64;       // the grid's middle: a value of 64 lies on 0
constexpr double GRID_UNIT = 1.0 / 64.0;     // half the grid spans one unit of the scale
constexpr double TEXT_SYMBOL_WIDTH = 1.0;    // a named symbol's box is this wide at scale 1
constexpr double STROKE_TOLERANCE = 1.0e-9;  // shorter strokes are not drawn
constexpr double POSITION_FACTOR = 0.01;     // a symbol's position value in hundredths
constexpr std::int16_t SYMBOL_STROKE = 15;
constexpr std::int32_t FLAG_TURNED = SYMBOL_FLAG_TURNED, FLAG_REVERSED = SYMBOL_FLAG_REVERSED;
constexpr std::int32_t NAME_ROOM = 127;  // characters of a name taken from a text line

struct Grid {
    double x, y;
};
Grid grid_point(std::int32_t word, double x_scale, double y_scale) {
    double at[2];
    stroke_symbol_grid_point(word, x_scale, y_scale, at);
    return {at[0], at[1]};
}

void normalise(double* v) {
    const double length = std::hypot(v[0], v[1], v[2]);
    if (length > 0.0)
        for (int k = 0; k < 3; ++k) v[k] /= length;
}

// The stroke words of a symbol entity (the count word first); empty (count 0) without a symbol.
struct SymbolWords {
    std::int32_t header[2] = {};
    std::int32_t words[SYMBOL_STROKES_DRAWN + 1] = {};
};
SymbolWords symbol_words(entity_tag symbol) {
    SymbolWords read;
    if (symbol != 0)
        (void)record_words_copy(&symbol, read.header, read.words, SYMBOL_STROKES_DRAWN + 1);
    return read;
}

// Draws a symbol from `from` to `to` with the row's flags, turned about `from` when both are set.
std::int32_t symbol_draw(neutral_entity* annotation, const SymbolWords& symbol,
                         const annotation_symbol_row& row, const double* from, const double* to) {
    double placement[12];
    stroke_symbol_placement(symbol.header, from, to, row.flags & FLAG_REVERSED,
                            row.flags & FLAG_TURNED, row.scales[0], row.scales[1], placement);
    if ((row.flags & FLAG_TURNED) != 0 && (row.flags & FLAG_REVERSED) != 0) {
        const double direction[3] = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
        stroke_symbol_turn(from, direction, placement);
    }
    return stroke_symbol_segments_add(symbol.words, row.scales[0], row.scales[1], placement,
                                      annotation);
}

// Where the symbol of a leader's row is drawn from and to; false when it is not drawn.
using LeaderEnds = bool (*)(entity_tag entity, std::int32_t item, const annotation_symbol_row& row,
                            const SymbolWords& symbol, double* from, double* to);

// A straight leader (kind 1): the symbol lies back from the leader's first end by its position
// along the leader, as long as its box.
bool straight_leader_ends(entity_tag entity, std::int32_t item, const annotation_symbol_row& row,
                          const SymbolWords& symbol, double* from, double* to) {
    double ends[4];
    const std::int32_t first = 1, one = 1;
    annotation_item_ref_rows_get_placed(&entity, &item, &first, &one, ends);
    const double p0[2] = {ends[0], ends[1]}, p1[2] = {ends[2], ends[3]};
    double u[3] = {p0[0] - p1[0], p0[1] - p1[1], 0.0};
    const double length = std::hypot(u[0], u[1]);
    normalise(u);
    const double back = row.position * POSITION_FACTOR * length;
    const double x[3] = {p0[0] - back * u[0], p0[1] - back * u[1], 0.0};
    const Grid box_a = grid_point(symbol.header[0], row.scales[0], row.scales[1]);
    const Grid box_b = grid_point(symbol.header[1], row.scales[0], row.scales[1]);
    const double size = std::hypot(box_b.x - box_a.x, box_b.y - box_a.y);
    double v[2] = {u[0] * size, u[1] * size};
    if ((p0[1] > p1[1] && p1[0] > p0[0]) || (p0[1] <= p1[1] && p1[0] < p0[0])) {
        v[0] = -v[0];
        v[1] = -v[1];
    }
    const double sign = p0[1] > p1[1] ? 1.0 : -1.0;
    const double y[3] = {x[0] + sign * v[0], x[1] + sign * v[1], 0.0};
    const bool reversed = (row.flags & FLAG_REVERSED) != 0;
    std::copy(reversed ? y : x, (reversed ? y : x) + 3, from);
    std::copy(reversed ? x : y, (reversed ? x : y) + 3, to);
    return true;
}

// An arc leader (kind 2): the chord of the leader's arc from the symbol's position, as wide as
// the symbol's grid at its scale.
bool arc_leader_ends(entity_tag entity, std::int32_t item, const annotation_symbol_row& row,
                     const SymbolWords&, double* from, double* to) {
    double centre[3] = {}, angles[4] = {}, radius = 0.0;
    const std::int32_t first = 1, one = 1;
    annotation_item_frame_reals_get_placed(&entity, &item, centre);
    annotation_item_ref_rows_get(&entity, &item, &first, &one, angles);
    annotation_item_reals_get_placed(&entity, &item, &radius);
    centre[2] = 0.0;
    double a1 = angles[0], a2 = angles[1];
    if (a2 < a1) a2 += 2.0 * PI;  // the arc runs on through the full turn
    const double t0 = a1 + row.position * POSITION_FACTOR * (a2 - a1);
    const double half = row.scales[0] * GRID_BIAS * GRID_UNIT;
    const double t1 = radius > half
                          ? t0 + std::atan(half / std::sqrt(radius * radius - half * half))
                          : t0 + PI / 2.0;
    entity_tag arc = 0;
    if (arc_create(t0, t1, centre, radius, &arc) != 0) return false;
    const bool reversed = (row.flags & FLAG_REVERSED) != 0;
    const double start = reversed ? 1.0 : 0.0, end = 1.0 - start;
    (void)curve_point_at(&arc, &start, from);
    (void)curve_point_at(&arc, &end, to);
    model_entity_delete(&arc);
    return true;
}

// The end symbols of the leaders of the kind (1 straight, 2 arc): the status of the last drawn.
std::int32_t leader_symbols(entity_tag entity, neutral_entity* annotation, std::int32_t kind,
                            LeaderEnds ends) {
    std::int32_t items = 0, status = 0;
    annotation_item_count(&entity, &kind, &items);
    for (std::int32_t i = 1; i <= items; ++i) {
        entity_tag list = 0;
        std::int32_t rows = 0;
        if (kind == 1)
            annotation_kind1_ref_get(&entity, &i, &list, &rows);
        else
            annotation_kind2_ref_get(&entity, &i, &list, &rows);
        for (std::int32_t j = 1; j <= rows; ++j) {
            annotation_symbol_row row{};
            annotation_item_get(&list, &j, &row);
            const SymbolWords symbol = symbol_words(row.symbol);
            double from[3], to[3];
            if (ends(entity, i, row, symbol, from, to))
                status = symbol_draw(annotation, symbol, row, from, to);
        }
    }
    return status;
}

// The symbol of a symbol annotation: from its point A to B (B to A reversed), turned about A by
// the annotation's angle when both flags are set; its extent recorded when drawn.
std::int32_t annotation_symbol(entity_tag entity, neutral_entity* annotation) {
    double a[3], b[3];
    const std::int32_t found = annotation_symbol_get(&entity, a, b);
    if (found != 0) return found;
    std::int32_t references[TEXT_PARAM_INTS];
    double parameters[TEXT_PARAM_REALS];
    const std::int32_t first_row = 1;
    entity_text_params_get(&entity, &first_row, references, parameters);
    annotation_symbol_row row{};
    row.symbol = static_cast<entity_tag>(references[0]);
    row.flags = references[1];
    // The row keeps one scale, for both axes.
    row.scales[0] = row.scales[1] = parameters[1];
    const double angle = parameters[0];
    const SymbolWords symbol = symbol_words(row.symbol);
    double placement[12];
    symbol_annotation_placement(symbol.header, a, b, row.flags, angle, row.scales[0], row.scales[1],
                                placement);
    const std::int32_t status = stroke_symbol_segments_add(symbol.words, row.scales[0],
                                                           row.scales[1], placement, annotation);
    return status != 0 ? status : annotation_extent_store(entity, annotation);
}

}  // namespace

std::int32_t stroke_symbol_segments_add(const std::int32_t* words, double x_scale, double y_scale,
                                        const double placement[12], neutral_entity* annotation) {
    std::int32_t strokes = 0;
    const std::int32_t counted = neutral_attr_count(annotation, &nattr_strokes, &strokes);
    if (counted != NEUTRAL_OK && counted != NEUTRAL_NO_ATTRIBUTE) return counted;
    const std::int32_t n = std::clamp(words[0], 0, SYMBOL_STROKES_DRAWN);
    double previous[3] = {};
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t word = words[i] & 0xFFFF;  // a 16-bit word
        const Grid at = grid_point(word, x_scale, y_scale);
        double point[3] = {at.x, at.y, 0.0};
        xgeo_frame_row_apply_to(placement, point);
        const bool draws = (word >> 15 & 1) == 0;
        if (i >= 2 && draws &&
            std::hypot(point[0] - previous[0], point[1] - previous[1], point[2] - previous[2]) >
                STROKE_TOLERANCE) {
            const std::int32_t status = neutral_attr_append(
                annotation, &nattr_strokes,
                neutral_stroke{previous[0], previous[1], point[0], point[1], 0, SYMBOL_STROKE});
            if (status != NEUTRAL_OK) return status;
        }
        std::copy(point, point + 3, previous);
    }
    return 0;
}

std::int32_t stroke_symbol_text_convert(entity_tag, neutral_entity* annotation, const char* line,
                                        const double position[2], const double frame[6]) {
    // The name between "<%" and ">", its first eight letters upper-cased, blank-padded to eight.
    const std::size_t length = std::strlen(line);
    if (length < 3) return -1;
    std::string name(line + 2, std::min<std::size_t>(length - 3, NAME_ROOM));
    for (std::size_t k = 0; k < name.size() && k < SYMBOL_NAME_LENGTH; ++k)
        if (std::isalpha(static_cast<unsigned char>(name[k])) != 0)
            name[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])));
    if (name.size() < SYMBOL_NAME_LENGTH) name.resize(SYMBOL_NAME_LENGTH, ' ');
    counted_string counted{};
    if (counted_string_from_c(name.c_str(), &counted) != 0) return -1;
    std::int32_t count = 0;
    double x_scale = 1.0, y_scale = 1.0;
    entity_tag symbol = 0;
    if (record_words_count(&counted, &count, &x_scale, &y_scale) != 0 || count == 0 ||
        symbol_library_find(&counted, &symbol) != 0)
        return -1;
    const SymbolWords words = symbol_words(symbol);
    // The box from header words 1 and 2 in grid values; the symbol spans the box's width.
    const double b1[3] = {static_cast<double>((words.header[0] >> 7) & 0x7F),
                          static_cast<double>(words.header[0] & 0x7F), 0.0};
    const double b2[3] = {static_cast<double>((words.header[1] >> 7) & 0x7F),
                          static_cast<double>(words.header[1] & 0x7F), 0.0};
    double placement[12] = {};
    double* u = placement;
    double* v = placement + 3;
    for (int k = 0; k < 3; ++k) u[k] = b2[k] - b1[k];
    normalise(u);
    const double up[3] = {0.0, 0.0, 1.0};
    xgeo_vec3_cross(up, u, v);
    normalise(v);
    const double width = (b2[0] - b1[0]) * GRID_UNIT;
    const double s = width != 0.0 ? TEXT_SYMBOL_WIDTH / width : 1.0;
    for (int k = 0; k < 3; ++k) {
        u[k] *= s;
        v[k] *= frame[2];
    }
    placement[8] = 1.0;
    placement[9] = position[0];
    placement[10] = position[1];
    return stroke_symbol_segments_add(words.words, x_scale, y_scale, placement, annotation);
}

std::int32_t annotation_symbols_convert(std::int32_t mode, entity_tag entity,
                                        neutral_entity* annotation) {
    if (mode == SYMBOL_OF_ANNOTATION) return annotation_symbol(entity, annotation);
    if (mode != SYMBOLS_OF_LEADERS) return -1;
    const std::int32_t straight = leader_symbols(entity, annotation, 1, straight_leader_ends);
    const std::int32_t arcs = leader_symbols(entity, annotation, 2, arc_leader_ends);
    return arcs != 0 ? arcs : straight;
}

std::int32_t annotation_extent_store(entity_tag entity, neutral_entity* annotation) {
    double low[2], high[2];
    std::int32_t none = 1;
    (void)annotation_extent_get(&entity, low, high, &none);
    if (none != 0) return 0;
    return neutral_attr_append(annotation, &nattr_extent_box,
                               neutral_extent_box{low[0], high[0], low[1], high[1], 0, 0, 0, 0});
}

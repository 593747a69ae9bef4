// The resolution handlers of annotation blocks: an annotation (class 250) draws its strokes, arc
// strokes, item marks and text lines as lines, arcs, arrowheads, ticks, symbol inserts and texts,
// or, as a named annotation (kind 6), as one block with its insert; a dimension (class 260) that
// the drawing can express becomes a dimension record with its own block, every other one is
// drawn as an annotation. Items are placed by the annotation's frame alone: the transform of the
// pass does not apply to them. Texts from the model pass through the markup conversion here.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "services/model_data/model_items.h"
#include "export/convert/resolve.h"
#include "export/convert/resolve_output.h"
#include "export/convert/xgeo.h"
#include "export/neutral/neutral_attrs.h"
#include "export/neutral/neutral_classes.h"

using resolve_output::DEGREES_PER_RADIAN;
using resolve_output::FULL_TURN;
using resolve_output::FULL_TURN_THRESHOLD;
using resolve_output::Output;

namespace {

constexpr double STRAIGHT_ANGLE = 3.141592653589793;
constexpr std::int32_t ARROWHEAD = NEUTRAL_SOLID.value;

constexpr std::int32_t NAMED_KIND = 6;            // an annotation drawn as one named block
constexpr std::int32_t BLOCK_MEMBER_MARK = 2;     // a block member: written with its block only
constexpr std::int16_t ANONYMOUS_BLOCK = 1;       // block flag: named by the pass
constexpr std::int32_t DIMENSION_BLOCK_KIND = 1;  // its points are written as its definition points

// Block names: the pass's two counters in the drawing's forms for anonymous and dimension blocks.
constexpr const char* BLOCK_NAME_FORMAT = "*U%d";
constexpr const char* TEXT_NAME_FORMAT = "*D%d";

// Where a stroke goes: a free-standing line, a member of a named block (both placed by the
// frame), or a member of a dimension block (turned by the twist into the normal's own frame).
constexpr std::int32_t FREE_STANDING = 0;
constexpr std::int32_t NAMED_BLOCK = 256;
constexpr std::int32_t DIMENSION_BLOCK = -1;

// A member takes the annotation's display word without its colour (bits 8-11) and line style
// (bits 14-16): it shows those of its block.
constexpr std::int32_t MEMBER_WORD_CLEARED = (0xF << 8) | (0x7 << 14);

// Item marks: an arrowhead as long as the mark size, its base 1/3 of that wide (a half width of
// 1/6 on either side, square to the shaft); a tick of half the mark size on either side, at 45
// degrees to the mark's direction; other marks are inserts of the drawing's marker block.
constexpr double ARROW_WIDTH_RATIO = 1.0 / 6.0;
constexpr double ARROW_SIDE_ANGLE = STRAIGHT_ANGLE / 2.0;
constexpr double TICK_FACTOR = 0.5;
constexpr double TICK_ANGLE = STRAIGHT_ANGLE / 4.0;
constexpr std::int32_t MARK_ARROW_OPEN = 1;
constexpr std::int32_t MARK_ARROW_FILLED = 2;
constexpr std::int32_t MARK_TICK = 3;

// Dimension constructions: a mark lies along a stroke within this angle (radians); two lines are
// parallel below this cross product.
constexpr double MARK_ANGLE_TOLERANCE = 1.0e-6;
constexpr double PARALLEL_TOLERANCE = 1.0e-9;
constexpr std::int32_t KEPT_STROKES = 4;
constexpr std::int32_t KEPT_MARKS = 2;

// Texts: the layout record's line height as the text height, no offset for lines that begin
// with a markup group, and where the insertion point lies along the line by justification
// (left, centre, right).
constexpr double TEXT_HEIGHT_FACTOR = 1.0;
constexpr double TEXT_OFFSET_FACTORS[2] = {0.0, 0.0};
constexpr double ALIGNMENT_FACTORS[3] = {0.0, 0.5, 1.0};

// Dimension texts: the measured value's placeholder, what joins a text before it, what separates
// composed parts, and the longest text a composed text takes.
constexpr const char* MEASUREMENT_TEXT = "<>";
constexpr const char* MEASUREMENT_JOINER = " <>";
constexpr const char* TEXT_SEPARATOR = " ";
constexpr std::size_t COMPOSED_TEXT_MAX = 80;

// Text line codes: the measured text and the tolerance texts.
constexpr std::int16_t LINE_MEASURED = 1;
constexpr std::int16_t LINE_TOLERANCE_A = 6;
constexpr std::int16_t LINE_TOLERANCE_B = 7;

// The markup keys and what each stands for in the drawing's text: "$" keys take two characters,
// "<" keys run to their ">".
struct MarkupKey {
    const char* key;
    const char* replacement;
};
constexpr MarkupKey MARKUP_KEYS[48] = {
    {"$D", "%%d"},    {"$d", "%%d"},   {"$P", "%%p"},   {"$p", "%%p"},    {"$C", "%%c"},
    {"$c", "%%c"},    {"$O", "%%o"},   {"$o", "%%o"},   {"$U", "%%u"},    {"$u", "%%u"},
    {"$$", "$"},      {"$%", "%%%"},   {"$<", "<"},     {"$>", ">"},      {"$-", "-"},
    {"$+", "+"},      {"$R", "R"},     {"$r", "R"},     {"$S", "S"},      {"$s", "S"},
    {"$M", "M"},      {"$m", "M"},     {"$X", "X"},     {"$x", "X"},      {"<DEG>", "%%d"},
    {"<deg>", "%%d"}, {"<PM>", "%%p"}, {"<pm>", "%%p"}, {"<DIA>", "%%c"}, {"<dia>", "%%c"},
    {"<OV>", "%%o"},  {"<ov>", "%%o"}, {"<UL>", "%%u"}, {"<ul>", "%%u"},  {"<RAD>", "R"},
    {"<rad>", "R"},   {"<SR>", "SR"},  {"<sr>", "SR"},  {"<SQ>", "SQ"},   {"<sq>", "SQ"},
    {"<CL>", "CL"},   {"<cl>", "CL"},  {"<LT>", "<"},   {"<lt>", "<"},    {"<GT>", ">"},
    {"<gt>", ">"},    {"<AMP>", "&"},  {"<amp>", "&"},
};
constexpr const char* PERCENT_TEXT = "%%%";

// The annotation's plane: F (rows x axis, y axis, normal), G the normal's own frame, and the
// twist (radians) that turns coordinates in F's plane into G's.
struct Plane {
    double f[9];
    double g[9];
    double twist;
};

std::int32_t plane_of(const neutral_entity* annotation, Plane* plane) {
    const std::int32_t status = resolve_output::frame_axes_of(annotation, plane->f);
    frame_from_direction(plane->f + 6, plane->g);
    vector_angle_signed(plane->f, plane->g, plane->f + 6, &plane->twist);
    return status;
}

neutral_point on_frame(double x, double y, const double* f) {
    const double v[3] = {x, y, 0.0};
    neutral_point p{};
    xgeo_vec3_row_mul(v, f, &p.x);
    return p;
}

neutral_point twisted(double x, double y, double t) {
    return {x * std::cos(t) - y * std::sin(t), x * std::sin(t) + y * std::cos(t), 0.0};
}

neutral_point normal_of(const double* frame) {
    return {frame[6], frame[7], frame[8]};
}

double degrees_in_range(double degrees) {
    return degrees - FULL_TURN * std::floor(degrees / FULL_TURN);
}

double radians_in_range(double radians) {
    return radians - 2.0 * STRAIGHT_ANGLE * std::floor(radians / (2.0 * STRAIGHT_ANGLE));
}

std::int32_t int_setting(const neutral_entity* annotation, std::int32_t number) {
    std::int32_t value = 0;
    (void)setting_int_get(annotation, number, &value);
    return value;
}

double real_setting(const neutral_entity* annotation, std::int32_t number) {
    double value = 0.0;
    (void)setting_real_get(annotation, number, &value);
    return value;
}

template <typename Element>
std::vector<Element> all_of(const neutral_entity* entity, const attribute_descriptor& descriptor) {
    std::vector<Element> found;
    std::int32_t count = 0;
    if (neutral_attr_count(entity, &descriptor, &count) != NEUTRAL_OK) return found;
    for (std::int32_t i = 1; i <= count; ++i) {
        Element element{};
        if (neutral_attr_read(entity, descriptor, i, &element) == NEUTRAL_OK)
            found.push_back(element);
    }
    return found;
}

std::int32_t member_word(const neutral_entity* annotation) {
    std::int32_t kind = 0, alternate = 0, word = 0;
    if (neutral_entity_value_get(annotation, &kind, &alternate, &word) != NEUTRAL_OK || kind != 0)
        return 0;
    return word & ~MEMBER_WORD_CLEARED;
}

// Files the output: as a member of the block (marked, in the block's members, with the member
// display word) or free-standing with the annotation's display.
std::int32_t output_finish(Output& output, neutral_entity* annotation, neutral_entity* block,
                           std::int32_t target_list) {
    if (block == nullptr) return output.file(annotation, target_list);
    if (output.file(nullptr, target_list) != 0) return output.status();
    neutral_entity* made = output.entity();
    output.add_status(neutral_entity_set_mark(made, BLOCK_MEMBER_MARK));
    output.add_status(neutral_entity_value_set(made, 0, 0, member_word(annotation)));
    if (!output.failed()) output.add_status(neutral_attr_append(block, &nattr_members, made));
    return output.status();
}

std::int32_t text_set(neutral_entity* entity, const attribute_descriptor& descriptor,
                      const std::string& text) {
    const char* copy = nullptr;
    std::int32_t status =
        neutral_text_copy(text.c_str(), &copy, static_cast<std::int32_t>(text.size()));
    if (status == NEUTRAL_OK) status = neutral_attr_append(entity, &descriptor, copy);
    return status;
}

// A block of the pass's own naming with its origin at (0, 0, 0) and the annotation's display.
std::int32_t block_create(const neutral_entity* annotation, const char* format, std::int32_t number,
                          neutral_entity** out) {
    *out = nullptr;
    char name[32];
    std::snprintf(name, sizeof name, format, number);
    std::int32_t status = neutral_entity_create(NEUTRAL_BLOCK, out);
    if (status != NEUTRAL_OK) return status;
    status |= neutral_attr_append(*out, &nattr_points, neutral_point{0.0, 0.0, 0.0});
    status |= neutral_attr_append(*out, &nattr_flag, ANONYMOUS_BLOCK);
    status |= text_set(*out, nattr_text, name);
    status |= resolve_display_word_copy(annotation, *out);
    return status;
}

}  // namespace

// ---- Texts --------------------------------------------------------------------------------------
namespace {

void markup_substitute(const std::string& text, std::size_t at, std::string& out) {
    for (const MarkupKey& key : MARKUP_KEYS)
        if (text.compare(at, std::strlen(key.key), key.key) == 0) out += key.replacement;
}

// The closing ">" of the group opened at `open`: nested groups counted, a ">" after "$" not.
std::size_t group_end(const std::string& text, std::size_t open) {
    std::int32_t depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '<') ++depth;
        if (text[i] == '>' && (i == 0 || text[i - 1] != '$') && --depth == 0) return i;
    }
    return std::string::npos;
}

// The collected text of a group's content: "!", "e" and "s" at its own level start it anew.
std::string group_collected(const std::string& content) {
    std::string collected;
    std::int32_t depth = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '<') ++depth;
        if (c == '>' && (i == 0 || content[i - 1] != '$')) --depth;
        if (depth == 0 && (c == '!' || c == 'e' || c == 's')) {
            collected.clear();
            continue;
        }
        collected += c;
    }
    return collected;
}

}  // namespace

std::string text_markup_convert(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '<' && next == 'B') {
            out += ' ';
            const std::size_t close = text.find('>', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else if (c == '<' && next != '\0' && std::strchr("QRTV", next) != nullptr) {
            const std::size_t close = group_end(text, i);
            const std::size_t end = close == std::string::npos ? text.size() : close;
            const std::string inner =
                text_markup_convert(group_collected(text.substr(i + 2, end - i - 2)));
            if (i != 0) out += ' ';
            out += inner;
            i = end == text.size() ? end : end + 1;
        } else if (c == '<') {
            markup_substitute(text, i, out);
            const std::size_t close = text.find('>', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else if (c == '$') {
            markup_substitute(text, i, out);
            i += 2;
        } else if (c == '%') {
            out += PERCENT_TEXT;
            ++i;
        } else {
            // A control character would end the drawing's text line early: it becomes a blank.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
            ++i;
        }
    }
    return out;
}

void text_alignment_points(const neutral_point& point, std::int32_t kind, double rotation,
                           double length, neutral_point* insertion, neutral_point* alignment) {
    const double factor = kind >= 0 && kind <= 2 ? ALIGNMENT_FACTORS[kind] : 0.0;
    const double dx = std::cos(rotation / DEGREES_PER_RADIAN) * length;
    const double dy = std::sin(rotation / DEGREES_PER_RADIAN) * length;
    *insertion = {point.x - factor * dx, point.y - factor * dy, point.z};
    *alignment = {insertion->x + dx, insertion->y + dy, point.z};
}

// ---- Output primitives
// ---------------------------------------------------------------------------
namespace {

std::int32_t stroke_line_output(const neutral_stroke& stroke, neutral_entity* annotation,
                                neutral_entity* block, std::int32_t mode, const Plane& plane,
                                std::int32_t target_list, neutral_entity** out) {
    Output output(NEUTRAL_LINE.value, out);
    const bool turned = mode == DIMENSION_BLOCK;
    const neutral_point a = turned ? twisted(stroke.x1, stroke.y1, plane.twist)
                                   : on_frame(stroke.x1, stroke.y1, plane.f);
    const neutral_point b = turned ? twisted(stroke.x2, stroke.y2, plane.twist)
                                   : on_frame(stroke.x2, stroke.y2, plane.f);
    output.put<neutral_point>(nattr_points, {a, b, normal_of(plane.f)});
    return output_finish(output, annotation, block, target_list);
}

std::int32_t arc_stroke_output(const neutral_arc_stroke& arc, neutral_entity* annotation,
                               neutral_entity* block, const Plane& plane, std::int32_t target_list,
                               neutral_entity** out) {
    Output output(NEUTRAL_ARC.value, out);
    double first = (plane.twist + arc.start) * DEGREES_PER_RADIAN;
    double last = (plane.twist + arc.end) * DEGREES_PER_RADIAN;
    if (std::fabs(last - first) > FULL_TURN_THRESHOLD) {
        first = 0.0;
        last = FULL_TURN;
    } else {
        first = degrees_in_range(first);
        last = degrees_in_range(last);
    }
    output.put<neutral_point>(nattr_points,
                              {twisted(arc.x, arc.y, plane.twist), normal_of(plane.g)});
    output.put<double>(nattr_radius, {arc.radius});
    output.put<double>(nattr_params, {first, last});
    return output_finish(output, annotation, block, target_list);
}

std::int32_t item_mark_output(const neutral_item_mark& mark, neutral_entity* annotation,
                              neutral_entity* block, std::int32_t block_flag, const Plane& plane,
                              std::int32_t target_list, neutral_entity** out) {
    const double size = real_setting(annotation, int_setting(annotation, INT_MARK_SIZE_CHOICE) == 1
                                                     ? REAL_MARK_SIZE_A
                                                     : REAL_MARK_SIZE_B);
    std::int32_t kind = int_setting(annotation, INT_MARK_KIND);
    if (kind == MARK_TICK) {
        // The tick is made in the annotation's own plane and placed as its strokes are.
        const double k = size * TICK_FACTOR;
        const double w = mark.angle + TICK_ANGLE;
        const neutral_stroke tick{mark.x + k * std::cos(w),
                                  mark.y + k * std::sin(w),
                                  mark.x - k * std::cos(w),
                                  mark.y - k * std::sin(w),
                                  0,
                                  0};
        const std::int32_t mode = block == nullptr ? FREE_STANDING : block_flag;
        return stroke_line_output(tick, annotation, block, mode, plane, target_list, out);
    }
    if (kind == MARK_ARROW_OPEN || kind == MARK_ARROW_FILLED) {
        Output output(ARROWHEAD, out);
        const double a = radians_in_range(mark.angle + plane.twist);
        const neutral_point tip = twisted(mark.x, mark.y, plane.twist);
        const double base[2] = {tip.x + size * std::cos(a), tip.y + size * std::sin(a)};
        const double h = size * ARROW_WIDTH_RATIO;
        const neutral_point left{base[0] + h * std::cos(a + ARROW_SIDE_ANGLE),
                                 base[1] + h * std::sin(a + ARROW_SIDE_ANGLE), 0.0};
        const neutral_point right{base[0] + h * std::cos(a - ARROW_SIDE_ANGLE),
                                  base[1] + h * std::sin(a - ARROW_SIDE_ANGLE), 0.0};
        output.put<neutral_point>(nattr_points, {tip, left, right, right});
        if (block == nullptr) output.put<neutral_point>(nattr_points, {normal_of(plane.g)});
        return output_finish(output, annotation, block, target_list);
    }
    Output output(NEUTRAL_SYMBOL_INSERT.value, out);
    const double scale = real_setting(annotation, REAL_MARK_SCALE);
    output.put<neutral_block_name>(nattr_block_name, {{DXF_MARKER_BLOCK_NAME, 1, 1}});
    output.put<neutral_point>(nattr_points, {on_frame(mark.x, mark.y, plane.f)});
    output.put<double>(nattr_scale, {scale, scale, scale});
    return output_finish(output, annotation, block, target_list);
}

std::int32_t text_line_output(const neutral_text_line& line, neutral_entity* annotation,
                              neutral_entity* block, const Plane& plane, std::int32_t target_list,
                              neutral_entity** out) {
    Output output(NEUTRAL_NOTE.value, out);
    double height = 0.0;
    neutral_text_layout layout{};
    neutral_annotation header{};
    if (neutral_attr_read(annotation, nattr_text_layout, 1, &layout) == NEUTRAL_OK)
        height = layout.values[10] * TEXT_HEIGHT_FACTOR;
    else if (neutral_attr_read(annotation, nattr_annotation, 1, &header) == NEUTRAL_OK)
        height = real_setting(annotation, REAL_HEADER_TEXT_HEIGHT);
    else
        height = real_setting(annotation, REAL_TEXT_HEIGHT);
    const std::string source = line.text != nullptr ? line.text : "";
    double x = line.x, y = line.y;
    if (!source.empty() && source[0] == '<') {
        x += height * TEXT_OFFSET_FACTORS[0];
        y += height * TEXT_OFFSET_FACTORS[1];
    }
    const double rotation = degrees_in_range(real_setting(annotation, REAL_TEXT_ANGLE) +
                                             plane.twist * DEGREES_PER_RADIAN);
    const std::string text = text_markup_convert(source);
    const char* font =
        int_setting(annotation, INT_FONT_CHOICE) == 1 ? DXF_TEXT_STYLES[0] : DXF_TEXT_STYLES[1];
    // The line's laid-out width against the width the drawing's font gives the text.
    const double length = line.layout[1];
    double estimate = 0.0;
    const bool measured = text_width_estimate(text.c_str(), font, height, &estimate) == 0;
    const double width = measured && estimate > 0.0 && length > 0.0 ? length / estimate : 1.0;
    neutral_point insertion{}, alignment{};
    text_alignment_points(twisted(x, y, plane.twist), int_setting(annotation, INT_JUSTIFICATION),
                          rotation, length, &insertion, &alignment);

    output.put<neutral_text_record>(nattr_text_record, {{height, rotation, 0.0, 0}});
    output.put<const char*>(nattr_text_font, {font});
    output.put<double>(nattr_scale, {width});
    if (!output.failed()) output.add_status(text_set(output.entity(), nattr_text_string, text));
    output.put<neutral_point>(nattr_points, {insertion, alignment, normal_of(plane.g)});
    return output_finish(output, annotation, block, target_list);
}

}  // namespace

// ---- Annotations --------------------------------------------------------------------------------
namespace {

// The items of an annotation drawn one by one, each output filed and handed back in turn.
std::int32_t annotation_items_output(neutral_entity* annotation, const Plane& plane,
                                     std::int32_t target_list, neutral_entity** out) {
    std::int32_t status = 0;
    for (const auto& line : all_of<neutral_text_line>(annotation, nattr_text_lines))
        if ((status = text_line_output(line, annotation, nullptr, plane, target_list, out)) != 0)
            return status;
    for (const auto& stroke : all_of<neutral_stroke>(annotation, nattr_strokes))
        if ((status = stroke_line_output(stroke, annotation, nullptr, FREE_STANDING, plane,
                                         target_list, out)) != 0)
            return status;
    for (const auto& arc : all_of<neutral_arc_stroke>(annotation, nattr_arc_strokes))
        if ((status = arc_stroke_output(arc, annotation, nullptr, plane, target_list, out)) != 0)
            return status;
    for (const auto& mark : all_of<neutral_item_mark>(annotation, nattr_item_marks))
        if ((status = item_mark_output(mark, annotation, nullptr, 0, plane, target_list, out)) != 0)
            return status;
    return 0;
}

}  // namespace

std::int32_t annotation_block_named(neutral_entity* annotation, const double* frame,
                                    std::int32_t target_list, neutral_entity** out) {
    *out = nullptr;
    Plane plane{};
    xgeo_mat3_copy(frame, plane.f);
    neutral_entity* block = nullptr;
    std::int32_t status =
        block_create(annotation, BLOCK_NAME_FORMAT, resolve_block_number_next(), &block);
    for (const auto& stroke : all_of<neutral_stroke>(annotation, nattr_strokes)) {
        if (status != 0) break;
        neutral_entity* line = nullptr;
        status =
            stroke_line_output(stroke, annotation, block, NAMED_BLOCK, plane, target_list, &line);
    }
    if (status == 0) status = neutral_entity_move(target_list, block);
    if (status != 0) {
        if (block != nullptr) (void)neutral_entity_unlink(block);
        return status;
    }
    const char* name = nullptr;
    (void)neutral_attr_read(block, nattr_text, 1, &name);
    Output insert(NEUTRAL_SYMBOL_INSERT.value, out);
    insert.put<neutral_point>(nattr_points, {{0.0, 0.0, 0.0}});
    insert.put<neutral_block_name>(nattr_block_name, {{name, 0, 0}});
    if (!insert.failed()) insert.add_status(resolve_display_word_copy(annotation, insert.entity()));
    return insert.file(nullptr, target_list);
}

std::int32_t resolve_annotation_a(neutral_entity* entity, std::int32_t, std::int32_t, const double*,
                                  std::int32_t target_list, neutral_entity** out) {
    *out = nullptr;
    Plane plane{};
    const std::int32_t status = plane_of(entity, &plane);
    if (status != 0) return status;
    std::int32_t kind = 0;
    (void)neutral_attr_read(entity, nattr_ints, 1, &kind);
    if (kind == NAMED_KIND) return annotation_block_named(entity, plane.f, target_list, out);
    return annotation_items_output(entity, plane, target_list, out);
}

// ---- Dimensions ---------------------------------------------------------------------------------
namespace {

// The eight points of a dimension record (index 1 to 8) and which of them are set.
struct DimensionPoints {
    neutral_point at[9] = {};
    bool set[9] = {};
    void put(std::int32_t n, const neutral_point& p) {
        at[n] = p;
        set[n] = true;
    }
};

bool within_angle(double a, double b) {
    const double d = std::remainder(a - b, 2.0 * STRAIGHT_ANGLE);
    return std::fabs(d) <= MARK_ANGLE_TOLERANCE;
}

// The dimension line is the first kept stroke with a mark along it and between its ends; the
// extension line the last other stroke against which that mark lies off the stroke's line; the
// measured points sort to either side of it. Returns the text angle in degrees.
double dimension_linear_points(const neutral_entity* annotation, std::int32_t subtype,
                               const std::vector<neutral_stroke>& strokes,
                               const std::vector<neutral_item_mark>& marks, const Plane& plane,
                               DimensionPoints* record) {
    std::vector<bool> carries_mark(strokes.size(), false);
    double on_line[2] = {};
    bool found = false;
    for (std::size_t s = 0; s < strokes.size() && !found; ++s) {
        const neutral_stroke& st = strokes[s];
        const double along = std::atan2(st.y2 - st.y1, st.x2 - st.x1);
        for (const neutral_item_mark& mark : marks) {
            const double at[2] = {mark.x, mark.y};
            const double from[2] = {st.x1, st.y1};
            const double to[2] = {st.x2, st.y2};
            if ((within_angle(mark.angle, along) ||
                 within_angle(mark.angle, along + STRAIGHT_ANGLE)) &&
                points_collinear_test(at, from, to) == 1) {
                carries_mark[s] = true;
                on_line[0] = mark.x;
                on_line[1] = mark.y;
                found = true;
                break;
            }
        }
    }
    if (!found) return 0.0;
    record->put(2, {on_line[0], on_line[1], 0.0});
    const neutral_stroke* extension = nullptr;
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        if (carries_mark[s]) continue;
        const double from[2] = {strokes[s].x1, strokes[s].y1};
        const double to[2] = {strokes[s].x2, strokes[s].y2};
        if (points_collinear_test(on_line, from, to) > 0) extension = &strokes[s];
    }
    for (std::int32_t n = 2; n <= 3; ++n) {
        neutral_point measured{};
        if (neutral_attr_read(annotation, nattr_points, n, &measured) != NEUTRAL_OK) continue;
        neutral_point mapped{};
        xgeo_mat3_apply(&measured.x, plane.f, &mapped.x);
        std::int32_t side = 0;
        if (extension != nullptr) {
            const double at[2] = {mapped.x, mapped.y};
            const double from[2] = {extension->x1, extension->y1};
            const double to[2] = {extension->x2, extension->y2};
            side = points_collinear_test(at, from, to);
        }
        record->put(side <= 0 ? 5 : 6, mapped);
    }
    double angle = 0.0;
    const neutral_point& p2 = record->at[2];
    const neutral_point& p5 = record->at[5];
    const neutral_point& p6 = record->at[6];
    if (subtype == DIMENSION_HORIZONTAL) angle = p2.y > p6.y ? 0.0 : 180.0;
    if (subtype == DIMENSION_VERTICAL) angle = p6.x >= p2.x ? 90.0 : 270.0;
    if (subtype == DIMENSION_ALIGNED)
        angle = degrees_in_range(std::atan2(p6.y - p5.y, p6.x - p5.x) * DEGREES_PER_RADIAN);
    xgeo_vec3_row_mul_to(plane.f, &record->at[2].x);
    return angle;
}

// The two points of member n (a line) of the annotation.
bool member_points(const neutral_entity* annotation, std::int32_t n, neutral_point* p,
                   neutral_point* q) {
    neutral_entity* member = nullptr;
    return neutral_attr_read(annotation, nattr_members, n, &member) == NEUTRAL_OK &&
           member != nullptr && neutral_attr_read(member, nattr_points, 1, p) == NEUTRAL_OK &&
           neutral_attr_read(member, nattr_points, 2, q) == NEUTRAL_OK;
}

bool dimension_angular_points(const neutral_entity* annotation,
                              const std::vector<neutral_stroke>& strokes,
                              const std::vector<neutral_item_mark>& marks, const Plane& plane,
                              DimensionPoints* record) {
    if (marks.empty()) return false;
    if (strokes.size() >= 2) {
        record->put(2, on_frame(strokes[0].x1, strokes[0].y1, plane.f));
        record->put(7, on_frame(strokes[0].x2, strokes[0].y2, plane.f));
        record->put(5, on_frame(strokes[1].x1, strokes[1].y1, plane.f));
        record->put(6, on_frame(strokes[1].x2, strokes[1].y2, plane.f));
    } else if (strokes.size() == 1) {
        const neutral_stroke& st = strokes[0];
        record->put(2, on_frame(st.x1, st.y1, plane.f));
        record->put(7, on_frame(st.x2, st.y2, plane.f));
        neutral_point p{}, q{};
        if (!member_points(annotation, 1, &p, &q)) return false;
        neutral_point pm{}, qm{};
        xgeo_mat3_apply(&p.x, plane.f, &pm.x);
        xgeo_mat3_apply(&q.x, plane.f, &qm.x);
        const double cross = (qm.y - pm.y) * (st.x2 - st.x1) - (qm.x - pm.x) * (st.y2 - st.y1);
        if (std::fabs(cross) < PARALLEL_TOLERANCE && !member_points(annotation, 2, &p, &q))
            return false;
        record->put(5, p);
        record->put(6, q);
    } else {
        neutral_point p{}, q{};
        if (!member_points(annotation, 1, &p, &q)) return false;
        record->put(2, p);
        record->put(7, q);
        if (!member_points(annotation, 2, &p, &q)) return false;
        record->put(5, p);
        record->put(6, q);
    }
    record->put(8, on_frame(marks[0].x, marks[0].y, plane.f));
    return true;
}

// Whether the drawing's dimension can show the annotation, by its subtype, its text lines and
// its settings.
bool dimension_expressible(const neutral_entity* annotation, std::int32_t subtype) {
    switch (subtype) {
        case DIMENSION_HORIZONTAL:
        case DIMENSION_VERTICAL:
        case DIMENSION_ALIGNED:
        case DIMENSION_ANGULAR:
        case DIMENSION_RADIUS:
        case DIMENSION_DIAMETER:
            break;
        default:
            return false;
    }
    const std::int32_t tolerance_place = int_setting(annotation, INT_TOLERANCE_PLACE);
    if (tolerance_place != 2 && tolerance_place != 4)
        for (const auto& line : all_of<neutral_text_line>(annotation, nattr_text_lines))
            if (line.code == LINE_TOLERANCE_A || line.code == LINE_TOLERANCE_B) return false;
    if ((subtype == DIMENSION_RADIUS || subtype == DIMENSION_DIAMETER) &&
        int_setting(annotation, INT_RADIAL_KIND) != 4)
        return false;
    const std::int32_t leader = int_setting(annotation, INT_LEADER_KIND);
    if (leader == 2 || (leader >= 6 && leader <= 11)) return false;
    if (leader != 1 && int_setting(annotation, INT_LINE_KIND) != 2) return false;
    const std::int32_t arrows = int_setting(annotation, INT_ARROW_PLACE);
    if (arrows != 2 && arrows != 5) return false;
    return int_setting(annotation, INT_SIMPLE_TEXT) == 1;
}

// The dimension record's text by the composition setting: the annotation's own text, the
// measured value with the tolerance text, or a text composed of the line texts.
std::string dimension_text(const neutral_entity* annotation, bool* has_text) {
    std::string measured, tolerance;
    bool any_measured = false;
    for (const auto& line : all_of<neutral_text_line>(annotation, nattr_text_lines)) {
        const std::string text = line.text != nullptr ? line.text : "";
        if (line.code == LINE_MEASURED) {
            measured = text;
            any_measured = true;
        }
        if (line.code == LINE_TOLERANCE_A || line.code == LINE_TOLERANCE_B) tolerance = text;
    }
    neutral_annotation header{};
    const bool has_header =
        neutral_attr_read(annotation, nattr_annotation, 1, &header) == NEUTRAL_OK;
    const std::string own = has_header && header.text != nullptr ? header.text : "";
    const std::int32_t place = int_setting(annotation, INT_TOLERANCE_PLACE);
    *has_text = true;
    switch (int_setting(annotation, INT_TEXT_COMPOSITION)) {
        case 3:
            *has_text = any_measured;
            return own;
        case 2: {
            std::string text = MEASUREMENT_TEXT;
            if (place == 4 && tolerance.size() < COMPOSED_TEXT_MAX)
                text = tolerance + MEASUREMENT_JOINER;
            if (place == 2 && tolerance.size() < COMPOSED_TEXT_MAX)
                text += TEXT_SEPARATOR + tolerance;
            return text;
        }
        case 4: {
            std::vector<std::string> parts;
            if (place == 4) parts.push_back(tolerance);
            parts.push_back(measured);
            if (place == 2) parts.push_back(tolerance);
            std::string text;
            for (const std::string& part : parts) {
                const std::string added = text.empty() ? part : text + TEXT_SEPARATOR + part;
                if (part.empty() || added.size() >= COMPOSED_TEXT_MAX) continue;
                text = added;
            }
            *has_text = !text.empty();
            return text;
        }
        default:
            *has_text = false;
            return {};
    }
}

}  // namespace

std::int32_t resolve_annotation_b(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                  const double* transform, std::int32_t target_list,
                                  neutral_entity** out) {
    *out = nullptr;
    neutral_annotation header{};
    (void)neutral_attr_read(entity, nattr_annotation, 1, &header);
    const std::int32_t subtype = header.subtype;
    if (!dimension_expressible(entity, subtype))
        return resolve_annotation_a(entity, slot, extra, transform, target_list, out);
    Plane plane{};
    std::int32_t status = plane_of(entity, &plane);
    if (status != 0) return status;

    // The points of the dimension come from its first strokes and marks, in the annotation's
    // own plane. One that cannot be constructed is drawn as an annotation instead.
    auto strokes = all_of<neutral_stroke>(entity, nattr_strokes);
    auto marks = all_of<neutral_item_mark>(entity, nattr_item_marks);
    const std::vector<neutral_stroke> kept_strokes(
        strokes.begin(), strokes.begin() + std::min<std::size_t>(strokes.size(), KEPT_STROKES));
    const std::vector<neutral_item_mark> kept_marks(
        marks.begin(), marks.begin() + std::min<std::size_t>(marks.size(), KEPT_MARKS));
    DimensionPoints record;
    double text_angle = 0.0;
    std::int16_t type = 0;
    bool complete = false;
    neutral_entity* radius_target = nullptr;
    if (subtype <= DIMENSION_ALIGNED) {
        text_angle =
            dimension_linear_points(entity, subtype, kept_strokes, kept_marks, plane, &record);
        type = subtype == DIMENSION_ALIGNED ? 1 : 0;
        complete = record.set[2] && record.set[5] && record.set[6];
    } else if (subtype == DIMENSION_ANGULAR) {
        type = 2;
        complete = dimension_angular_points(entity, kept_strokes, kept_marks, plane, &record);
        if (complete) xgeo_mat3_apply_to(plane.g, &record.at[8].x);
    } else if (subtype == DIMENSION_RADIUS) {
        // A radius measured on a compound reference is measured on the entity it refers to.
        neutral_entity* member = nullptr;
        neutral_point centre{};
        type = 4;
        if (!kept_marks.empty() &&
            neutral_attr_read(entity, nattr_members, 1, &member) == NEUTRAL_OK &&
            member != nullptr) {
            std::int32_t member_class = 0;
            neutral_target_ref reference{};
            if (entity_class(member, &member_class) == NEUTRAL_OK &&
                member_class == NEUTRAL_COMPOUND_REFERENCE.value &&
                neutral_attr_read(member, nattr_target_refs, 1, &reference) == NEUTRAL_OK)
                radius_target = reference.target;
            else
                radius_target = member;
            complete = radius_target != nullptr &&
                       neutral_attr_read(radius_target, nattr_points, 1, &centre) == NEUTRAL_OK;
        }
        if (complete) {
            record.put(2, centre);
            record.put(7, on_frame(kept_marks[0].x, kept_marks[0].y, plane.f));
        }
    } else {
        type = 3;
        complete = kept_marks.size() >= 2;
        if (complete) {
            record.put(2, on_frame(kept_marks[0].x, kept_marks[0].y, plane.f));
            record.put(7, on_frame(kept_marks[1].x, kept_marks[1].y, plane.f));
        }
    }
    neutral_point origin{};
    complete = complete && neutral_attr_read(entity, nattr_points, 1, &origin) == NEUTRAL_OK;
    if (!complete) return resolve_annotation_a(entity, slot, extra, transform, target_list, out);
    xgeo_mat3_apply(&origin.x, plane.g, &record.at[3].x);
    record.set[3] = true;
    record.put(1, normal_of(plane.g));

    // The block: its origin, the definition point and text position, then the points the type
    // shows; then its graphics.
    neutral_entity* block = nullptr;
    status = block_create(entity, TEXT_NAME_FORMAT, resolve_text_number_next(), &block);
    std::vector<neutral_point> block_points{record.at[2], record.at[3]};
    if (type <= 1) block_points.insert(block_points.end(), {record.at[5], record.at[6]});
    if (type == 2)
        block_points.insert(block_points.end(), {record.at[5], record.at[6], record.at[7]});
    if (type >= 3) block_points.push_back(record.at[7]);
    for (const neutral_point& p : block_points)
        if (status == 0) status = neutral_attr_append(block, &nattr_points, p);
    if (status == 0) status = neutral_attr_append(block, &nattr_ints, DIMENSION_BLOCK_KIND);
    neutral_entity* made = nullptr;
    for (const auto& stroke : strokes)
        if (status == 0)
            status = stroke_line_output(stroke, entity, block, DIMENSION_BLOCK, plane, target_list,
                                        &made);
    for (const auto& arc : all_of<neutral_arc_stroke>(entity, nattr_arc_strokes))
        if (status == 0) status = arc_stroke_output(arc, entity, block, plane, target_list, &made);
    for (const auto& mark : marks)
        if (status == 0)
            status =
                item_mark_output(mark, entity, block, DIMENSION_BLOCK, plane, target_list, &made);
    for (const auto& line : all_of<neutral_text_line>(entity, nattr_text_lines))
        if (status == 0) status = text_line_output(line, entity, block, plane, target_list, &made);
    if (status == 0) status = neutral_entity_move(target_list, block);
    if (status != 0) {
        if (block != nullptr) (void)neutral_entity_unlink(block);
        return status;
    }

    // The dimension record names its block.
    neutral_entity* dimension = nullptr;
    status = neutral_entity_create(NEUTRAL_DIMENSION, &dimension);
    if (status != 0) return status;
    bool has_text = false;
    const std::string text = dimension_text(entity, &has_text);
    const char* stored = nullptr;
    if (has_text)
        status |= neutral_text_copy(text.c_str(), &stored, static_cast<std::int32_t>(text.size()));
    status |= neutral_attr_append(dimension, &nattr_annotation, neutral_annotation{stored, type});
    const char* name = nullptr;
    status |= neutral_attr_read(block, nattr_text, 1, &name);
    status |= neutral_attr_append(dimension, &nattr_text, name);
    for (std::int32_t n = 1; n <= 8; ++n)
        status |= neutral_attr_append(dimension, &nattr_points, record.at[n]);
    status |= neutral_attr_append(dimension, &nattr_params, subtype <= 3 ? text_angle : 0.0);
    status |= neutral_attr_append(dimension, &nattr_params, plane.twist * DEGREES_PER_RADIAN);
    if (status == 0) status = neutral_entity_move(target_list, dimension);
    if (status == 0) status = resolve_display_word_copy(entity, dimension);
    if (status != 0) (void)neutral_entity_unlink(dimension);
    return status;
}

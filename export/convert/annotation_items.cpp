// The item geometry of annotation blocks: two walks over an annotation's item stream, the first
// sizing and the second filling its straight strokes, arc strokes, text lines (with the frame
// lines and rules of their text) and marks, in the annotation's own plane; then its extent, and
// for a dimension either the outline of its dimension symbol or, for a text laid out by marked
// lines, the layout record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "export/convert/annotation_attrs.h"
#include "export/convert/annotation_convert.h"
#include "export/convert/drawing_attrs.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "services/model_data/model_annotations.h"

namespace {

constexpr std::int32_t LINE_ITEM = 1;
constexpr std::int32_t ARC_ITEM = 2;
constexpr std::int32_t TEXT_ITEM = 3;
constexpr std::int32_t MARK_ITEM = 4;

// Stroke codes of what the texts add: marked-line segments by kind, frame lines of a text.
constexpr std::int16_t DIMENSION_STROKE = 10;
constexpr std::int16_t MARKED_STROKES[3] = {11, 12, 13};
constexpr std::int16_t FRAME_STROKE = 14;

// Dimension texts: codes 8 to 17 and 19 to 28 name the dimension kind 1 to 10; codes 18 and 29
// lay the text out by its marked lines.
constexpr std::int32_t LAYOUT_CODES[2] = {18, 29};
// The dimension symbol is sized and placed by the kept text metrics times this.
constexpr double DIMENSION_SCALE = 1.0;
// Tags of a line (its segments of kind 3): a line that begins with one of the marks (a move by
// nothing) is a marked line of a laid-out text; a tag that begins with one of the prefixes opens
// a rule or a construct with a bar, whose segments are collected.
constexpr const char* LAYOUT_MARKS[2] = {"<M0.0>", "<m0.0>"};
constexpr std::size_t LAYOUT_MARK_LENGTH = 6;
constexpr const char* MARKED_PREFIXES[5] = {"<O>", "<U>", "<Q", "<R", "<V"};
// The kind of a segment that is a tag; only such a segment names a symbol or carries a mark.
constexpr std::int32_t TAG_SEGMENT_KIND = 3;
// Room for the rules and bars of one line: never more than one per character.
constexpr std::int32_t MARKED_SEGMENTS_MAX = TEXT_LINE_CAPACITY;

struct Counts {
    std::int32_t strokes = 0, arcs = 0, texts = 0, marks = 0;
};

// The walk of the second pass: the running indices of the sized regions and what the texts said.
struct Walk {
    entity_tag entity;
    neutral_entity* annotation;
    std::int32_t store = 0;  // the first store failure ends the walk
    std::int32_t next_stroke = 1, next_arc = 1, next_text = 1, next_mark = 1;
    std::int32_t dimension = 0;     // D: the dimension kind, 0 none
    bool layout = false;            // L: laid out by marked lines
    std::int32_t marked_lines = 0;  // N, over the whole annotation
    std::int32_t text_items = 0;
    std::int32_t sized_texts = 0;          // T of the first walk
    double kept[TEXT_METRICS_COUNT] = {};  // the metrics of the last dimension or layout text
};

// One segment of line `line` of a text item laid out: 0 and its text, or the layout's status.
struct Laid {
    std::int32_t status = 0;
    std::int32_t kind = 0;
    std::int32_t length = 0;
    char text[TEXT_SEGMENT_TEXT + 1] = {};
    double start[2] = {};
    double frame[6] = {};
};
Laid lay_out(const annotation_item& item, std::int32_t line, std::int32_t segment) {
    Laid laid;
    laid.status = text_layout_main(&line, &item.text, &segment, &laid.kind, &laid.length, laid.text,
                                   laid.start, laid.frame);
    return laid;
}

// Whether a laid-out segment becomes a text line of the drawing: it has characters, and it is
// not the marker of a stacked construct (the construct's parts are segments of their own, placed
// where the layout puts them).
bool shown(const Laid& laid) {
    return laid.length > 0 &&
           !(laid.kind == TAG_SEGMENT_KIND && text_segment_is_construct_marker(laid.text));
}

std::int32_t segments_of(const annotation_item& item, std::int32_t line) {
    std::int32_t segments = 0;
    return text_block_line_count(&line, &item.text, &segments) == 0 ? segments : -1;
}

Counts sizes(const entity_tag& entity, std::int32_t cursor[4]) {
    Counts counts;
    annotation_item item{};
    for (std::int32_t delivered = 1;;) {
        (void)annotation_item_next(&entity, cursor, &delivered, &item);
        if (delivered == 0) break;
        switch (item.kind) {
            case LINE_ITEM:
                counts.strokes += std::max(item.count, 0);
                break;
            case ARC_ITEM:
                counts.arcs += std::max(item.count, 0);
                break;
            case MARK_ITEM:
                ++counts.marks;
                break;  // one mark per item, as they are filled
            case TEXT_ITEM:
                for (std::int32_t line = 1; line <= item.count; ++line)
                    for (std::int32_t segment = 1; segment <= segments_of(item, line); ++segment) {
                        const Laid laid = lay_out(item, line, segment);
                        if (laid.status == 0 && shown(laid)) ++counts.texts;
                    }
                break;
            default:
                break;  // other kinds are passed over
        }
    }
    return counts;
}

std::int32_t presize(neutral_entity* annotation, const Counts& counts) {
    std::int32_t status = 0;
    auto grow = [&](const attribute_descriptor& descriptor, std::int32_t n) {
        if (n > 0 && status == 0) status = neutral_attr_resize(annotation, &descriptor, n);
    };
    grow(nattr_strokes, counts.strokes);
    grow(nattr_arc_strokes, counts.arcs);
    grow(nattr_text_lines, counts.texts);
    grow(nattr_text_line_values, counts.texts);
    grow(nattr_counts, counts.texts);
    grow(nattr_item_marks, counts.marks);
    return status;
}

std::int32_t style_of(void (*reader)(const entity_tag*, const std::int32_t*, std::int32_t*,
                                     std::int32_t*),
                      const entity_tag& entity, std::int32_t row) {
    std::int32_t code = 0, style = 0;
    reader(&entity, &row, &code, &style);
    return style;
}

// A stroke appended past the sized region (frame lines, rules, symbol strokes).
std::int32_t stroke_append(neutral_entity* annotation, const double* ends, std::int16_t code) {
    return neutral_attr_append(annotation, &nattr_strokes,
                               neutral_stroke{ends[0], ends[1], ends[2], ends[3], 0, code});
}

void line_item(Walk* walk, const annotation_item& item) {
    const std::int32_t style = style_of(entity_row_bitfields_get_a, walk->entity, item.kind_row);
    for (std::int32_t k = 1; k <= item.count && walk->store == 0; ++k) {
        double segment[4];
        (void)annotation_item_segment_get(&walk->entity, &item, k, segment);
        neutral_stroke* stroke = nullptr;
        walk->store =
            neutral_attr_element(walk->annotation, &nattr_strokes, walk->next_stroke++, &stroke);
        if (walk->store == 0)
            *stroke = {segment[0], segment[1], segment[2],
                       segment[3], style,      static_cast<std::int16_t>(item.code)};
    }
}

void arc_item(Walk* walk, const annotation_item& item) {
    const std::int32_t style = style_of(entity_row_bitfields_get_b, walk->entity, item.kind_row);
    for (std::int32_t k = 1; k <= item.count && walk->store == 0; ++k) {
        double angles[2];
        (void)annotation_item_angles_get(&walk->entity, &item, k, angles);
        neutral_arc_stroke* arc = nullptr;
        walk->store =
            neutral_attr_element(walk->annotation, &nattr_arc_strokes, walk->next_arc++, &arc);
        if (walk->store == 0) *arc = {item.a0, item.a1, item.b, angles[0], angles[1], style};
    }
}

void mark_item(Walk* walk, const annotation_item& item) {
    const std::int32_t style = style_of(entity_row_bitfields_get_c, walk->entity, item.kind_row);
    neutral_item_mark* mark = nullptr;
    walk->store =
        neutral_attr_element(walk->annotation, &nattr_item_marks, walk->next_mark++, &mark);
    if (walk->store == 0)
        *mark = {item.a0, item.a1, item.b, style, static_cast<std::int16_t>(item.code)};
}

bool begins_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The three text elements of a laid-out segment.
std::int32_t text_line_fill(Walk* walk, const annotation_item& item, std::int32_t font,
                            std::int32_t line, std::int32_t segment, const Laid& laid) {
    const std::int32_t n = walk->next_text++;
    neutral_text_line* element = nullptr;
    double* value = nullptr;
    std::int32_t* characters = nullptr;
    std::int32_t status = neutral_attr_element(walk->annotation, &nattr_text_lines, n, &element);
    if (status == 0)
        status = neutral_attr_element(walk->annotation, &nattr_text_line_values, n, &value);
    if (status == 0) status = neutral_attr_element(walk->annotation, &nattr_counts, n, &characters);
    if (status != 0) return status;
    const double* f = laid.frame;
    element->x = laid.start[0];
    element->y = laid.start[1];
    element->layout[0] = f[0];
    element->layout[1] = f[1];
    element->layout[2] = f[2];
    element->layout[3] = f[3];
    element->slant = f[4];
    element->angle = f[5];
    element->length = laid.length;
    element->font = font;
    element->item = walk->text_items;
    element->block = line;
    element->line = segment;
    element->code = static_cast<std::int16_t>(item.code);
    *value = f[1];
    *characters = laid.length;
    return neutral_text_copy(laid.text, &element->text, laid.length);
}

// What a plain-text segment says beyond its text: a named symbol, a layout mark, a marked line.
std::int32_t text_line_meaning(Walk* walk, const Laid& laid, std::int32_t* marked) {
    if (laid.kind != TAG_SEGMENT_KIND) return 0;
    std::int32_t status = 0;
    if (laid.length >= 3 && laid.text[0] == '<' && laid.text[1] == '%' &&
        laid.text[laid.length - 1] == '>')
        status = stroke_symbol_text_convert(walk->entity, walk->annotation, laid.text, laid.start,
                                            laid.frame);
    for (const char* mark : LAYOUT_MARKS)
        if (std::strncmp(laid.text, mark, LAYOUT_MARK_LENGTH) == 0) {
            ++walk->marked_lines;
            break;
        }
    for (const char* prefix : MARKED_PREFIXES)
        if (begins_with(laid.text, prefix)) {
            ++*marked;
            break;
        }
    return status;
}

// The frame lines of line `line` of the text, then its rules and bars when it has marked lines.
std::int32_t text_line_strokes(Walk* walk, const annotation_item& item, std::int32_t line,
                               std::int32_t marked) {
    std::int32_t status = 0;
    double ends[4];
    for (std::int32_t j = 1;
         status == 0 && text_block_frame_segment_get(&line, &item.text, &j, ends, ends + 2) == 0;
         ++j)
        status = stroke_append(walk->annotation, ends, FRAME_STROKE);
    if (marked <= 0 || status != 0) return status;
    std::vector<std::int32_t> kinds(MARKED_SEGMENTS_MAX), ranges(2 * MARKED_SEGMENTS_MAX);
    std::vector<double> segments(4 * MARKED_SEGMENTS_MAX);
    std::int32_t count = 0;
    text_block_marked_segments(&line, &item.text, &count, kinds.data(), ranges.data(),
                               segments.data());
    for (std::int32_t k = 0; k < count && status == 0; ++k) {
        const std::int32_t kind = kinds[k];
        const std::int16_t code =
            kind >= 1 && kind <= 3 ? MARKED_STROKES[kind - 1] : DIMENSION_STROKE;
        status = stroke_append(walk->annotation, &segments[4 * k], code);
    }
    return status;
}

// A text item: its lines' segments as text lines. Answers a layout status that ends the
// conversion (the annotation had nothing else to show), else 0; store failures go to the walk.
std::int32_t text_item(Walk* walk, const annotation_item& item) {
    if (walk->dimension == 0) {
        if (item.code >= 8 && item.code <= 17)
            walk->dimension = item.code - 7;
        else if (item.code >= 19 && item.code <= 28)
            walk->dimension = item.code - 18;
    }
    if (!walk->layout) walk->layout = item.code == LAYOUT_CODES[0] || item.code == LAYOUT_CODES[1];
    double metrics[TEXT_METRICS_COUNT];
    text_metrics_get(&walk->entity, item.text.item, metrics);
    if (walk->dimension != 0 || walk->layout)
        std::copy(metrics, metrics + TEXT_METRICS_COUNT, walk->kept);
    std::int32_t font = 0;
    (void)text_font_get(item.text.item, &font);
    ++walk->text_items;
    for (std::int32_t line = 1; line <= item.count && walk->store == 0; ++line) {
        const std::int32_t segments = segments_of(item, line);
        if (segments < 0) continue;
        std::int32_t marked = 0;  // W
        for (std::int32_t segment = 1; segment <= segments && walk->store == 0; ++segment) {
            const Laid laid = lay_out(item, line, segment);
            if (laid.status != 0) {
                if (walk->sized_texts == 0 && walk->dimension == 0 && !walk->layout)
                    return laid.status;
                continue;
            }
            if (!shown(laid)) continue;
            walk->store = text_line_fill(walk, item, font, line, segment, laid);
            // A symbol the library lacks ends the walk like a store failure.
            if (walk->store == 0) walk->store = text_line_meaning(walk, laid, &marked);
        }
        if (walk->store == 0) walk->store = text_line_strokes(walk, item, line, marked);
    }
    return 0;
}

std::int32_t dimension_symbol(neutral_entity* annotation, std::int32_t kind, const double* m) {
    const double height = m[4] * DIMENSION_SCALE;
    double at[2] = {m[2] + height * std::cos(m[1]), m[3] + height * std::sin(m[1])};
    const double across = m[5] * DIMENSION_SCALE - m[6];
    at[0] += across * std::sin(m[1]);
    at[1] -= across * std::cos(m[1]);
    const double size = m[0] * DIMENSION_SCALE, length = m[4] * DIMENSION_SCALE;
    std::int32_t segment_count = 0, arc_count = 0;
    double points[2 * SYMBOL_OUTLINE_POINTS] = {};
    double arcs[5 * SYMBOL_OUTLINE_ARCS] = {};
    symbol_outline_build(&kind, &size, at, &m[1], &length, &segment_count, points, &arc_count,
                         arcs);
    std::int32_t status = 0;
    for (std::int32_t s = 0; s < segment_count && status == 0; ++s)
        status = stroke_append(annotation, &points[4 * s], DIMENSION_STROKE);
    for (std::int32_t a = 0; a < arc_count && status == 0; ++a) {
        const double* r = &arcs[5 * a];
        status = neutral_attr_append(annotation, &nattr_arc_strokes,
                                     neutral_arc_stroke{r[0], r[1], r[2], r[3], r[4], 0});
    }
    return status;
}

}  // namespace

std::int32_t annotation_items_convert(entity_tag entity, neutral_entity* annotation) {
    std::int32_t settings[ANNOTATION_SETTING_INTS];
    double reals[ANNOTATION_SETTING_REALS];
    char first[DRAWING_SETTING_NAME_LENGTH + 1] = {}, second[DRAWING_SETTING_NAME_LENGTH + 1] = {};
    (void)annotation_properties_read(&entity, settings, reals, first, second);
    (void)text_entity_layout(&entity);

    std::int32_t cursor[4] = {1, 1, 1, 1};
    Walk walk{entity, annotation};
    const Counts counts = sizes(entity, cursor);
    walk.sized_texts = counts.texts;
    walk.store = presize(annotation, counts);
    annotation_item item{};
    for (std::int32_t delivered = 1; walk.store == 0;) {
        (void)annotation_item_next(&entity, cursor, &delivered, &item);
        if (delivered == 0) break;
        switch (item.kind) {
            case LINE_ITEM:
                line_item(&walk, item);
                break;
            case ARC_ITEM:
                arc_item(&walk, item);
                break;
            case MARK_ITEM:
                mark_item(&walk, item);
                break;
            case TEXT_ITEM: {
                const std::int32_t ended = text_item(&walk, item);
                if (ended != 0) return ended;
                break;
            }
            default:
                break;
        }
    }

    std::int32_t status = walk.store;
    const std::int32_t extent = annotation_extent_store(entity, annotation);
    status = status != 0 ? status : extent;
    if (walk.dimension != 0) {
        const std::int32_t symbol = dimension_symbol(annotation, walk.dimension, walk.kept);
        return status != 0 ? status : symbol;
    }
    if (!walk.layout) return status;
    if (walk.marked_lines == 0) {
        exporter_message(MESSAGE_ANNOTATION_WITHOUT_LINES, /*pause=*/1);
        return LAYOUT_UNMARKED;
    }
    neutral_text_layout record{};
    std::copy(walk.kept, walk.kept + TEXT_METRICS_COUNT, record.values);
    record.values[10] = walk.kept[5] / walk.marked_lines;
    const std::int32_t layout = neutral_attr_append(annotation, &nattr_text_layout, record);
    return status != 0 ? status : layout;
}

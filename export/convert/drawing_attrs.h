// The element layouts of the neutral attributes that tie converted entities together and carry an
// annotation's drawn items: links to owners and children, the related frame entity, the unit byte
// of a placed model, and the item marks, strokes, arc strokes and text lines of an annotation
// block (in the annotation's own plane, x and y). The resolution of the drawing and the placement
// of annotations into views read and change them.
#pragma once

#include <cstdint>

#include "export/neutral/neutral_attrs.h"

struct neutral_item_mark {  // nattr_item_marks: a mark at (x, y)
    double x, y;
    double angle;        // radians: the direction the mark points away from (x, y)
    std::int32_t style;  // style bits
    std::int16_t code;
};

struct neutral_stroke {  // nattr_strokes: a straight stroke from (x1, y1) to (x2, y2)
    double x1, y1, x2, y2;
    std::int32_t style;
    std::int16_t code;
};

struct neutral_arc_stroke {  // nattr_arc_strokes: an arc about (x, y)
    double x, y;
    double radius;
    double start, end;  // radians
    std::int32_t style;
};

struct neutral_text_line {  // nattr_text_lines: one line of an annotation's text
    const char* text;       // in the arena
    double x, y;            // where the line starts
    double layout[4];       // f0 the line's height, f1 its width, f2 and f3 the frame's offsets
    double length;
    std::int32_t font;
    std::int32_t item, line;
    std::int16_t code;
    double angle = 0.0;      // f5: the baseline's angle, radians
    double slant = 0.0;      // f4: the slant angle
    std::int32_t block = 0;  // the line of its text item the segment comes from
};

// One neutral entity per element: an annotation's element 1 names its owner, an owner's
// elements name its children; the related entity of a curve or annotation is its frame (class
// 550).
inline constexpr attribute_descriptor nattr_links{NATTR_LINKS, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_related{NATTR_RELATED, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_byte{NATTR_BYTE, sizeof(std::uint8_t)};  // unit code
inline constexpr attribute_descriptor nattr_item_marks{NATTR_ITEM_MARKS, sizeof(neutral_item_mark)};
inline constexpr attribute_descriptor nattr_strokes{NATTR_STROKES, sizeof(neutral_stroke)};
inline constexpr attribute_descriptor nattr_arc_strokes{NATTR_ARC_STROKES,
                                                        sizeof(neutral_arc_stroke)};
inline constexpr attribute_descriptor nattr_text_lines{NATTR_TEXT_LINES, sizeof(neutral_text_line)};
// The layout record of an annotation laid out by marked lines: the ten text metrics, then the
// height of one marked line (element 11, index 10).
struct neutral_text_layout {
    double values[11];
};
inline constexpr attribute_descriptor nattr_text_layout{NATTR_TEXT_LAYOUT,
                                                        sizeof(neutral_text_layout)};

// Element n of the attribute copied into *out (untouched on failure); the store's status.
template <typename Element>
std::int32_t neutral_attr_read(const neutral_entity* entity, const attribute_descriptor& descriptor,
                               std::int32_t n, Element* out) {
    Element* element = nullptr;
    const std::int32_t status = neutral_attr_element(entity, &descriptor, n, &element);
    if (status == NEUTRAL_OK) *out = *element;
    return status;
}

// The element layouts of the attributes that only the annotation converters write: the kinds of
// an annotation's attachments, the fractions where its two reference lines meet, the per-line
// values and counts beside its text lines, its note text and its member groups. The drawn items
// (strokes, arc strokes, text lines, marks, the layout record) are in drawing_attrs.h, the
// settings differences in export/neutral/neutral_attrs.h.
#pragma once

#include <cstdint>

#include "export/convert/converter_attrs.h"
#include "export/neutral/neutral_attrs.h"

// nattr_attach_kinds: element 1 holds the flag (1 when attachments were recorded without
// error); element n + 1 the kind and value of attachment n.
struct neutral_attach_kind {
    std::int16_t kind;  // the flag in element 1
    std::int16_t value;
};

struct neutral_note_text {  // nattr_note_text: one element
    const char* text;       // in the arena, trailing blanks cut
    double values[3];       // reals 5, 1 and 9 of the note (counted from 0)
    std::int32_t ints[2];   // integers 1 and 3 of the note's integer record (counted from 0)
};

struct neutral_group_ref {  // nattr_group_refs: one element per member group
    double values[4];       // the group's header data, as delivered
    double extra[2];
    std::int32_t value;
    std::int32_t members;  // the member count
    neutral_group* group;  // the neutral group of the converted members
};

inline constexpr attribute_descriptor nattr_attach_kinds{NATTR_ATTACH_KINDS,
                                                         sizeof(neutral_attach_kind)};
inline constexpr attribute_descriptor nattr_line_fractions{NATTR_LINE_FRACTIONS, sizeof(double)};
// One value per text line: f1 of the line's layout frame (the lengths in characters are
// nattr_counts).
inline constexpr attribute_descriptor nattr_text_line_values{NATTR_TEXT_LINE_VALUES,
                                                             sizeof(double)};
inline constexpr attribute_descriptor nattr_note_text{NATTR_NOTE_TEXT, sizeof(neutral_note_text)};
inline constexpr attribute_descriptor nattr_group_refs{NATTR_GROUP_REFS, sizeof(neutral_group_ref)};

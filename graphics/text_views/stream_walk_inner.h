// What the stream walk (stream_reader.cpp) and the playback accessors (stream_playback.cpp) share:
// the placement of the walk and the playback state, which points into the stream being played
// (never written: a loaded stream stays read-only) and holds the current records decoded.
#pragma once

#include <cstdint>

#include "graphics/text_views/display_stream_format.h"

namespace stream_walk {

// The placement of the definition being played: p -> R p + t; lengths scale by |s|; directions
// turn by R / |s|. R carries the scale (instance_transform_of_definition composes it so).
struct Placement {
    double transform[13];  // as given: R column by column, t, s
    double rotation[9];    // R by rows
    double translation[3];
    double scale;
    float matrix[16];              // rows 1-3: the rotation row and the translation; row 4: 0 0 0 1
    std::int32_t override_colour;  // the placed entity draws every record in the override colour
};

// Records of an annotation block, in the current record form.
struct K1Item {
    std::int32_t first, type, width, count, colour, style;
};
struct K2Item {
    double centre[2], radius;
    std::int32_t first, type, width, count, colour, style;
};
struct K3Item {
    double height, direction, point[2], sizes[3], factors[3];
    std::int32_t first_line, type, attr1, attr2, width, line_count, colour;
};
struct RowRecord {
    double values[2];
    std::int32_t word_count, first_word, pair[2], ints[4];
};
struct FieldRecord {
    double direction, sizes[2];
    std::int32_t first_word, word_count, pair[2], width, text_words[2], colour, style, size_rule;
};
struct K4Item {
    double point[2], direction, size, angle, third;
    std::int32_t type, width, marker_word, colour, style;
};
struct K5Item {
    double value_a, point[3], values_bc[2];
    std::int32_t first_word, word_count, pair[2], width, text_words[2], colour, style;
};

// A cursor over the records of one section.
struct Cursor {
    std::int32_t index;  // the record current now, from 0; -1 none yet
};

struct Playback {
    std::int32_t playing;
    std::int32_t kind_active[4];  // [1..3]: the item handler of that kind runs
    std::int32_t opcode;
    std::int32_t item_kind;
    const std::uint8_t* base;  // the stream being played
    std::int32_t length;
    std::int32_t version;
    // Piecewise and spline records: byte offsets into the stream.
    std::int32_t vertices_at, vertex_count;
    std::int32_t knots_at, points_at, spline_c, spline_k, spline_flag;
    // Annotation block: header values and sections (absolute offsets, counts, record sizes).
    std::int32_t block_opcode;
    double plane_level, text_a, sizes[2], orientation[9], text_b;
    std::int32_t colour, attr1, attr2, style, width;
    double orientation_placed[9];
    std::int32_t section_at[display_stream::SECTION_PAIRS];
    std::int32_t section_count[display_stream::SECTION_PAIRS];
    std::int32_t section_size[display_stream::SECTION_PAIRS];
    K1Item k1;
    K2Item k2;
    K3Item k3;
    K4Item k4;
    K5Item k5;
    RowRecord row[3];  // [1] kind-1 row, [2] kind-2 row
    Cursor row_cursor[3];
    Cursor count_cursor[3];  // over the row counts of kinds 1 and 2
    std::int32_t row_count[3];
    FieldRecord field;
    Cursor field_cursor;
};

Placement& placement();
Playback& playback();

void place_point(const double in[3], double out[3]);
void turn_vector(const double in[3], double out[3]);
double scale_length(double length);
// An annotation-plane point (x, y at the header's plane level) through the annotation's
// orientation and the placement: x, y, z and 1.
void plane_point_into_view(const double xy[2], double out[4]);
double plane_angle_into_view(double angle);

// Makes record `index` of the kind's items current (converting older layouts); false when the
// index lies outside the section.
bool annotation_item_make_current(std::int32_t kind, std::int32_t index);
// Clears the playback's annotation cursors at the start of a block.
void annotation_block_reset();

}  // namespace stream_walk

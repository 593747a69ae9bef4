// The byte form of a display stream, shared by its writer (stream_writer.cpp), its reader
// (stream_reader.cpp) and the playback accessors (stream_playback.cpp). A stream is a sequence of
// records, each opened by a one-byte opcode (the class code of what it draws), with no header and
// no end marker: it ends with its length. Everything is little-endian: bytes, int16, int32 and
// IEEE single floats (coordinates are doubles narrowed on writing and widened on reading); a pen
// is three bytes (colour index, line style, width class), an interval two floats.
//
//   2  point      pen, x y z
//   3  line       pen, start xyz, end xyz
//   5  arc        centre xyz, radius, axis 1 xyz, axis 2 xyz, int16 n, n x (pen, angle interval)
//   6  conic      kind byte; from version 11: centre xyz, two sizes, axes (6); up to version 10:
//                 11 conic values, axes (6); int16 n, n x (pen, interval)
//   8  piecewise  int16 curve word, int16 n, range (2), n x (parameter, xyz, direction xyz),
//                 int16 m, m x (interval, pen)
//   9  spline     int16 c, int16 k (order less one), int16 flag, c + k + 1 knots (all of them),
//                 c x 4 homogeneous control values, int16 m, m x (interval, pen)
//  10  placed definition of subtype 1: its position as three doubles
//  25, 26  annotation block: flag byte, int32 block length, header, sections
//  71  nested entity (read only): pen, 4 selector words, 2 words, 2 sizes, int32 L (counted from
//      itself), int32 k, k floats, nested item parts
//  90  kernel primitive (a stream pass's item): int16 line type number, int16 w, w x int32
//      descriptor words, int32 count, the geometry: count floats, or count points (3 floats
//      each) from line type number 6 on
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "services/kernel/kernel.h"

namespace display_stream {

constexpr std::uint8_t OP_POINT = 2;
constexpr std::uint8_t OP_LINE = 3;
constexpr std::uint8_t OP_ARC = 5;
constexpr std::uint8_t OP_CONIC = 6;
constexpr std::uint8_t OP_PIECEWISE = 8;
constexpr std::uint8_t OP_SPLINE = 9;
constexpr std::uint8_t OP_PLACED = 10;
constexpr std::uint8_t OP_ANNOTATION_A = 25;
constexpr std::uint8_t OP_ANNOTATION_B = 26;
constexpr std::uint8_t OP_NESTED = 71;
constexpr std::uint8_t OP_PRIMITIVE = 90;

constexpr std::int32_t PEN_BYTES = 3;

// The doubles of a kernel primitive's geometry: its count is of points from the polyline's line
// type number on. Wide, since a stream read from outside may hold any count.
inline std::int64_t primitive_values(std::int32_t line_type, std::int32_t count) {
    return line_type >= FACET_LINE_POLYLINE - FACET_LINE_TYPE_BASE
               ? 3 * static_cast<std::int64_t>(count)
               : count;
}
constexpr std::int32_t VERTEX_FLOATS = 7;      // piecewise vertex: parameter, xyz, direction
constexpr std::int32_t CONIC_OLD_VALUES = 11;  // conic data of versions up to 10
constexpr std::int32_t ANNOTATION_FLAG = 1;    // the header flag byte as written
constexpr std::int32_t READ_CHUNK = 20;        // values per int16 or float read call

// Annotation block headers by format version, and their section pairs.
constexpr std::int32_t HEADER_BYTES_V16 = 212;
constexpr std::int32_t HEADER_BYTES_V11 = 208;
constexpr std::int32_t HEADER_BYTES_V10 = 128;
constexpr std::int32_t SECTION_PAIRS = 18;
constexpr std::int32_t SECTION_PAIRS_V10 = 8;

inline std::int32_t header_bytes(std::int32_t version) {
    return version >= 16 ? HEADER_BYTES_V16 : version >= 11 ? HEADER_BYTES_V11 : HEADER_BYTES_V10;
}

// Header offsets, version 11 and above (version 16 adds line style and width).
constexpr std::int32_t AT_PLANE_LEVEL = 144;
constexpr std::int32_t AT_TEXT_A = 148;
constexpr std::int32_t AT_SIZE1 = 152;
constexpr std::int32_t AT_SIZE2 = 156;
constexpr std::int32_t AT_ORIENTATION = 160;
constexpr std::int32_t AT_TEXT_B = 196;
constexpr std::int32_t AT_COLOUR = 200;
constexpr std::int32_t AT_ATTR1 = 202;
constexpr std::int32_t AT_ATTR2 = 204;
constexpr std::int32_t AT_STYLE = 206;
constexpr std::int32_t AT_WIDTH = 208;
constexpr std::int32_t AT_EXTRA = 210;
// Version 10: 8 pairs, four floats at 64, orientation at 80, text value b at 116, four int16 at
// 120 (colour, attribute words 1 and 2, extra).
constexpr std::int32_t AT_V10_FLOATS = 64;
constexpr std::int32_t AT_V10_ORIENTATION = 80;
constexpr std::int32_t AT_V10_TEXT_B = 116;
constexpr std::int32_t AT_V10_WORDS = 120;

// Section pairs of version 11 and above.
enum Section : std::int32_t {
    K1_ITEMS = 0,
    K1_SEGMENTS = 1,
    K1_ROW_COUNTS = 2,
    K1_ROWS = 3,
    K1_ROW_WORDS = 4,
    K2_ITEMS = 5,
    K2_PIECES = 6,
    K2_ROW_COUNTS = 7,
    K2_ROWS = 8,
    K2_ROW_WORDS = 9,
    K3_ITEMS = 10,
    K3_INDEX = 11,
    K3_CHARACTERS = 12,
    K3_FIELDS = 13,
    K3_FIELD_WORDS = 14,
    K4_ITEMS = 15,
    K5_ITEMS = 16,
    K5_WORDS = 17,
};
// The version-10 pair of a section, -1 for sections that version lacks.
constexpr std::int32_t V10_PAIR[SECTION_PAIRS] = {0,  1, -1, -1, -1, 2,  3, -1, -1,
                                                  -1, 4, 5,  6,  -1, -1, 7, -1, -1};

// Record sizes of the current layouts (version 16 and above).
constexpr std::int32_t K1_ITEM_BYTES = 12;
constexpr std::int32_t SEGMENT_BYTES = 16;
constexpr std::int32_t ROW_BYTES = 24;
constexpr std::int32_t K2_ITEM_BYTES = 24;
constexpr std::int32_t PIECE_BYTES = 8;
constexpr std::int32_t K3_ITEM_BYTES = 56;
constexpr std::int32_t INDEX_BYTES = 6;
constexpr std::int32_t FIELD_BYTES = 44;
constexpr std::int32_t K4_ITEM_BYTES = 36;
constexpr std::int32_t K5_ITEM_BYTES = 44;

// Record sizes of the older layouts: versions 11 to 15, and up to 10 (0: the section is absent).
struct OldSizes {
    std::int32_t k1, k2, k3, field, k4, k5;
};
constexpr OldSizes SIZES_V11 = {8, 20, 52, 40, 32, 40};
constexpr OldSizes SIZES_V10 = {8, 20, 40, 0, 16, 0};

// The record size of a section's records under a version.
inline std::int32_t record_bytes(std::int32_t section, std::int32_t version) {
    const bool v16 = version >= 16;
    const OldSizes& old = version >= 11 ? SIZES_V11 : SIZES_V10;
    switch (section) {
        case K1_ITEMS:
            return v16 ? K1_ITEM_BYTES : old.k1;
        case K1_SEGMENTS:
            return SEGMENT_BYTES;
        case K1_ROW_COUNTS:
        case K2_ROW_COUNTS:
        case K1_ROW_WORDS:
        case K2_ROW_WORDS:
        case K3_FIELD_WORDS:
        case K5_WORDS:
            return 2;
        case K1_ROWS:
        case K2_ROWS:
            return ROW_BYTES;
        case K2_ITEMS:
            return v16 ? K2_ITEM_BYTES : old.k2;
        case K2_PIECES:
            return PIECE_BYTES;
        case K3_ITEMS:
            return v16 ? K3_ITEM_BYTES : old.k3;
        case K3_INDEX:
            return INDEX_BYTES;
        case K3_CHARACTERS:
            return 1;
        case K3_FIELDS:
            return v16 ? FIELD_BYTES : old.field;
        case K4_ITEMS:
            return v16 ? K4_ITEM_BYTES : old.k4;
        case K5_ITEMS:
            return v16 ? K5_ITEM_BYTES : old.k5;
        default:
            return 0;
    }
}

// Little-endian scalars at a byte address (no alignment assumed).
inline std::int32_t get16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline std::int32_t get32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
inline double getf(const std::uint8_t* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(get32(p));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
inline void put16(std::uint8_t* p, std::int32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put32(std::uint8_t* p, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(bits >> (8 * k));
}
// Doubles beyond the float range narrow to an infinity of their sign.
inline void putf(std::uint8_t* p, double value) {
    const float narrowed = value > FLT_MAX    ? INFINITY
                           : value < -FLT_MAX ? -INFINITY
                                              : static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &narrowed, 4);
    put32(p, static_cast<std::int32_t>(bits));
}

}  // namespace display_stream

// The attribute kinds of neutral entities: one identifier per kind for the whole program, so that
// the converters, the derived-entity pass and the DXF writer agree on what an attribute holds.
// The descriptors that the DXF writer reads, and those that the front end and the converters both
// write or read, are defined here with the layout of their elements; a module that owns another
// kind's element layout defines its descriptor beside that layout from the identifier listed here
// (constexpr attribute_descriptor nattr_x{NATTR_X, sizeof(...)}).
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

enum neutral_attr_id : std::int32_t {
    NATTR_ANNOTATION = 1,
    NATTR_ARC_STROKES,
    NATTR_ATTACH_KINDS,
    NATTR_BCURVE,
    NATTR_BLOCK_NAME,
    NATTR_BSURFACE,
    NATTR_BYTE,
    NATTR_COMPANION,
    NATTR_CONE,
    NATTR_CONIC_COEFFS,
    NATTR_CONTROL_POINTS,
    NATTR_COUNTS,
    NATTR_CURVE_LIST,
    NATTR_CURVE_REFS_A,
    NATTR_CURVE_REFS_B,
    NATTR_CYLINDER,
    NATTR_DERIVED_SURFACE,
    NATTR_EDGE_REFS,
    NATTR_EXTENT_BOX,
    NATTR_FACE_INFO,
    NATTR_FACE_WORDS,
    NATTR_FACET_FACE,
    NATTR_FACET_FACES,
    NATTR_FACET_SETS,
    NATTR_FACET_OWNER,
    NATTR_FLAG,
    NATTR_FRAME_MATRIX,
    NATTR_GEOMETRY_REF,
    NATTR_GROUP_REFS,
    NATTR_INTS,
    NATTR_ITEM_MARKS,
    NATTR_ITEM_POINTS,
    NATTR_POINTS,
    NATTR_KERNEL_CIRCLE,
    NATTR_KERNEL_ELLIPSE,
    NATTR_KERNEL_INFO,
    NATTR_KERNEL_LINE,
    NATTR_KERNEL_POINT,
    NATTR_KERNEL_TAG,
    NATTR_KIND,
    NATTR_KIND_TEXT,
    NATTR_KNOTS,
    NATTR_KNOTS_U,
    NATTR_KNOTS_V,
    NATTR_LAYER_BITS,
    NATTR_LINE_FRACTIONS,
    NATTR_LINKS,
    NATTR_WHOLE_LINKS,
    NATTR_SEGMENT_OWNERS,
    NATTR_MEMBERS,
    NATTR_OWNED_MEMBERS,
    NATTR_SUB_ENTITIES,
    NATTR_LIST_NUMBER,
    NATTR_MAIN_SETTING_CODES,
    NATTR_MAIN_SETTING_REALS,
    NATTR_MATRIX,
    NATTR_MESH_HEADER,
    NATTR_NAME_SET,
    NATTR_NOTE_TEXT,
    NATTR_PARAM_RANGES,
    NATTR_PARAM_VALUES,
    NATTR_PARAMS,
    NATTR_RADIUS,
    NATTR_SCALE,
    NATTR_SCALAR,
    NATTR_TEXT_LINE_VALUES,
    NATTR_PERIODS,
    NATTR_PLACE_HEADER,
    NATTR_PLACE_MEMBERS,
    NATTR_PLANE,
    NATTR_REF_FLAG,
    NATTR_RELATED,
    NATTR_SOLID_REF,
    NATTR_REVERSED,
    NATTR_SCALE_PAIR,
    NATTR_SEGMENT_GEOMETRY,
    NATTR_SEGMENTS,
    NATTR_SETTING_CODES,
    NATTR_SETTING_NAMES,
    NATTR_SETTING_REALS,
    NATTR_SOLID_IDENT,
    NATTR_SPAN_BOX,
    NATTR_SPCURVE_HEADER,
    NATTR_SPHERE,
    NATTR_SPLINE_HEADER,
    NATTR_STROKES,
    NATTR_SURFACE_HEADER,
    NATTR_SWEPT_SURFACE,
    NATTR_TABLE_ITEMS,
    NATTR_TARGET_REFS,
    NATTR_TEXT,
    NATTR_TEXT_FONT,
    NATTR_TEXT_LAYOUT,
    NATTR_TEXT_LINES,
    NATTR_TEXT_RECORD,
    NATTR_TEXT_STRING,
    NATTR_TOPOLOGY,
    NATTR_TORUS,
    NATTR_TWO_REALS,
    NATTR_USER_INTS,
    NATTR_USER_REALS,
    NATTR_USER_TEXTS,
    NATTR_USER_PAIRS,
    NATTR_USER_RECORDS,
    NATTR_VIEW_FLAGS,
    NATTR_VIEW_WORD,
    NATTR_LAYER_REF,
    NATTR_PAIR_RECORD,
    NATTR_PAIR_FIRST_GROUP,
    NATTR_PAIR_SECOND_GROUP,
    NATTR_MODEL_NAME_TEXTS,
    NATTR_MODEL_FILE_KIND,
    NATTR_LAST_ID = NATTR_MODEL_FILE_KIND
};
static_assert(NATTR_LAST_ID <= NEUTRAL_DESCRIPTOR_COUNT, "the descriptor table has a slot each");

// ---- Fixed texts that the converters must use as the writer does -------------------------------
constexpr const char* DXF_MARKER_BLOCK_NAME = "MRK";      // the marker block of symbol inserts
constexpr const char* DXF_ACTIVE_OWNER_NAME = "*ACTIVE";  // the seven-character owner name
constexpr const char* DXF_TEXT_STYLES[2] = {"STANDARD", "SIMPLEX"};

// ---- Element layouts that the writer reads -----------------------------------------------------
struct neutral_point {  // nattr_points: x, y, z
    double x, y, z;
};

// nattr_extent_box: a rectangle from (x1, y1) to (x2, y2); a view keeps its width in x2 and its
// height in y2. The clip distances count only when their presence flag is nonzero (2 when set).
struct neutral_extent_box {
    double x1, x2, y1, y2;
    double back_clip;   // low z
    double front_clip;  // high z
    std::int16_t front_present;
    std::int16_t back_present;
};

// nattr_owned_members and nattr_place_members: a member entity and an x, y offset (the owner's
// member positions; the marker positions of a block of kind 1).
struct neutral_member_offset {
    neutral_entity* member;
    double x, y;
    std::int16_t code = 0;  // the 16-bit value of a placed model's member
};

struct neutral_text_record {  // nattr_text_record of a class-250 text
    double height;
    double rotation;             // degrees
    double oblique;              // degrees
    std::int16_t justification;  // group 72
};

// nattr_annotation: the text and type of a dimension record; the header of a converted
// annotation (its text and subtype).
struct neutral_annotation {
    const char* text;  // may be null
    std::int16_t type;
    std::int16_t subtype = 0;
};

struct neutral_block_name {  // nattr_block_name of an insert
    const char* text;
    std::int16_t first_flag;
    std::int16_t second_flag;
};

struct neutral_mesh_header {  // nattr_mesh_header of a class-401 mesh
    std::int16_t zero;
    std::int16_t sixteen;
    std::int32_t nu;  // group 71
    std::int32_t nv;  // group 72
};

struct neutral_layer_bits {   // nattr_layer_bits: layer n visible when bit n is set
    std::uint16_t words[16];  // bit n is word n / 16, value 1 << (n % 16)
    std::uint16_t word;
};

struct neutral_target_ref {  // nattr_target_refs
    neutral_entity* target;
    double start;
    double end;
};

struct neutral_scale_pair {  // nattr_scale_pair of a class-1616 record
    std::int32_t two;
    double a;  // the sheet's width
    double b;  // the sheet's height
};

// The settings of a drawing, kept by the settings record (class 3) of every converted model and
// by a neutral entity that overrides some of them: integer settings 1 to 90
// (nattr_main_setting_codes) and 1 to 6 (nattr_setting_codes), real settings 1 to 49
// (nattr_main_setting_reals) and 1 (nattr_setting_reals), and the two texts
// (nattr_setting_names). The number of an element says which setting it holds.
struct neutral_setting_code {
    std::int16_t number;  // from 1
    std::int16_t value;
};
struct neutral_setting_real {
    double value;
    std::int16_t number;  // from 1
};
struct neutral_setting_name {
    const char* text;    // in the arena
    std::int16_t which;  // 1 the first name, 2 the second
};

// ---- Descriptors -------------------------------------------------------------------------------
inline constexpr attribute_descriptor nattr_points{NATTR_POINTS, sizeof(neutral_point)};
inline constexpr attribute_descriptor nattr_text{NATTR_TEXT, sizeof(const char*)};  // the name
inline constexpr attribute_descriptor nattr_flag{NATTR_FLAG,
                                                 sizeof(std::int16_t)};            // the mode word
inline constexpr attribute_descriptor nattr_params{NATTR_PARAMS, sizeof(double)};  // angles, twist
inline constexpr attribute_descriptor nattr_radius{NATTR_RADIUS, sizeof(double)};
inline constexpr attribute_descriptor nattr_extent_box{NATTR_EXTENT_BOX,
                                                       sizeof(neutral_extent_box)};
inline constexpr attribute_descriptor nattr_scale{NATTR_SCALE, sizeof(double)};
inline constexpr attribute_descriptor nattr_owned_members{NATTR_OWNED_MEMBERS,
                                                          sizeof(neutral_member_offset)};
inline constexpr attribute_descriptor nattr_place_members{NATTR_PLACE_MEMBERS,
                                                          sizeof(neutral_member_offset)};
inline constexpr attribute_descriptor nattr_ints{NATTR_INTS,
                                                 sizeof(std::int32_t)};  // the block kind
inline constexpr attribute_descriptor nattr_members{NATTR_MEMBERS, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_text_string{NATTR_TEXT_STRING, sizeof(const char*)};
inline constexpr attribute_descriptor nattr_text_font{NATTR_TEXT_FONT, sizeof(const char*)};
inline constexpr attribute_descriptor nattr_text_record{NATTR_TEXT_RECORD,
                                                        sizeof(neutral_text_record)};
inline constexpr attribute_descriptor nattr_annotation{NATTR_ANNOTATION,
                                                       sizeof(neutral_annotation)};
inline constexpr attribute_descriptor nattr_block_name{NATTR_BLOCK_NAME,
                                                       sizeof(neutral_block_name)};
inline constexpr attribute_descriptor nattr_mesh_header{NATTR_MESH_HEADER,
                                                        sizeof(neutral_mesh_header)};
inline constexpr attribute_descriptor nattr_layer_bits{NATTR_LAYER_BITS,
                                                       sizeof(neutral_layer_bits)};
inline constexpr attribute_descriptor nattr_target_refs{NATTR_TARGET_REFS,
                                                        sizeof(neutral_target_ref)};
inline constexpr attribute_descriptor nattr_scale_pair{NATTR_SCALE_PAIR,
                                                       sizeof(neutral_scale_pair)};
inline constexpr attribute_descriptor nattr_layer_ref{NATTR_LAYER_REF, sizeof(neutral_entity*)};
// Both sides of a link between two neutral entities keep one element naming the other.
inline constexpr attribute_descriptor nattr_whole_links{NATTR_WHOLE_LINKS, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_main_setting_codes{NATTR_MAIN_SETTING_CODES,
                                                               sizeof(neutral_setting_code)};
inline constexpr attribute_descriptor nattr_main_setting_reals{NATTR_MAIN_SETTING_REALS,
                                                               sizeof(neutral_setting_real)};
inline constexpr attribute_descriptor nattr_setting_codes{NATTR_SETTING_CODES,
                                                          sizeof(neutral_setting_code)};
inline constexpr attribute_descriptor nattr_setting_reals{NATTR_SETTING_REALS,
                                                          sizeof(neutral_setting_real)};
inline constexpr attribute_descriptor nattr_setting_names{NATTR_SETTING_NAMES,
                                                          sizeof(neutral_setting_name)};

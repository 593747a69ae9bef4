// The DXF writer: turns the neutral entities of list 2 of the store (neutral.h) into one DXF text
// file per input (HEADER, TABLES, BLOCKS, ENTITIES, end mark), group code and value on
// alternate lines, line ends LF. Every entity written gets its auxiliary word set to 1, so that
// nothing is written twice (a block member written in BLOCKS is not written again in ENTITIES).
// Statuses: 0 success, -1 the file cannot be opened, -2 closing failed, -11 a group code
// outside 0..9999, -12 a write failed, -13 a value that is not a finite number (nothing written).
#pragma once

#include <cstdint>
#include <cstdio>

#include "export/neutral/neutral_attrs.h"

constexpr std::int32_t DXF_CANNOT_OPEN = -1;
constexpr std::int32_t DXF_CLOSE_FAILED = -2;
constexpr std::int32_t DXF_BAD_CODE = -11;
constexpr std::int32_t DXF_WRITE_FAILED = -12;
constexpr std::int32_t DXF_NOT_FINITE = -13;

// Property flags of the common groups (masks).
constexpr std::int32_t DXF_PROP_COLOUR = 1;          // 62 the colour of the property word
constexpr std::int32_t DXF_PROP_COLOUR_BLOCK = 2;    // 62 0 when flag 1 gives nothing
constexpr std::int32_t DXF_PROP_LINETYPE = 4;        // 6 the line type of the property word
constexpr std::int32_t DXF_PROP_LINETYPE_BLOCK = 8;  // 6 the block line type when flag 4 is clear
constexpr std::int32_t DXF_PROP_LAYER = 16;          // 8 the layer
constexpr std::int32_t DXF_PROPS_ENTITY = 21;        // colour, line type, layer
constexpr std::int32_t DXF_PROPS_MEMBER = 26;        // colour 0, block line type, layer
constexpr std::int32_t DXF_PROPS_INSERT = 17;        // colour, layer

constexpr char DXF_FLAG_SUFFIX = 'P';  // layer names of paper-space layers
constexpr std::int32_t DXF_KIND_COUNTERS = 22;

// ---- Files and groups --------------------------------------------------------------------------
[[nodiscard]] std::int32_t dxf_write_file(const char* name);
[[nodiscard]] std::int32_t exporter_write_output(const char* name);
[[nodiscard]] std::int32_t dxf_group_line(std::FILE* file, std::int32_t code, const char* text);
[[nodiscard]] std::int32_t dxf_group_text(std::FILE* file, std::int32_t code, const char* text);
[[nodiscard]] std::int32_t dxf_group_int(std::FILE* file, std::int32_t code, std::int32_t value);
[[nodiscard]] std::int32_t dxf_group_double(std::FILE* file, std::int32_t code, double value);
[[nodiscard]] std::int32_t dxf_close(std::FILE* file);

// Formats a value as the writer does: fixed with ten decimals, trailing zeros cut while more
// than one digit follows the point, minus zero as zero. out holds DXF_NUMBER_MAX characters;
// returns the length, or -1 for a value that is not finite.
constexpr std::int32_t DXF_NUMBER_MAX = 352;
[[nodiscard]] std::int32_t dxf_format_double(double value, char* out);

// ---- Sections and entities ---------------------------------------------------------------------
[[nodiscard]] std::int32_t dxf_write_header(std::FILE* file);
[[nodiscard]] std::int32_t dxf_write_tables(std::FILE* file);
[[nodiscard]] std::int32_t dxf_write_blocks(std::FILE* file);
[[nodiscard]] std::int32_t dxf_write_entities(std::FILE* file);
[[nodiscard]] std::int32_t dxf_write_entity(std::FILE* file, neutral_entity* entity,
                                            std::int32_t property_flags, bool with_extrusion);
[[nodiscard]] std::int32_t dxf_write_properties(std::FILE* file, neutral_entity* entity,
                                                std::int32_t flags);

// ---- Layer and view names ----------------------------------------------------------------------
// -------------------------------------------------------------------------- flags[n] = 1 when an
// entity of list 2 has layer number n; *count = the numbers set.
[[nodiscard]] std::int32_t dxf_used_layers(std::uint8_t flags[256], std::int32_t* count);
// The names of the class-600 entities of list 2, at most 1000 (names points to 1000 slots).
[[nodiscard]] std::int32_t dxf_view_names(const char** names, std::int32_t* count);

// Names of the form prefix "$" middle "$" suffix (the second separator "@" when the name has
// only one "$"). Each copy routine returns 0, 1 when the name has no such parts (empty result)
// or 2 for a null buffer.
struct name_spans {
    std::int32_t prefix_length;
    std::int32_t middle_start, middle_length;
    std::int32_t suffix_start, suffix_length;
};
bool name_split(const char* name, name_spans* out);
[[nodiscard]] std::int32_t name_prefix(const char* name, char* out);  // out holds 11 characters
[[nodiscard]] std::int32_t name_middle(const char* name, char* out);  // out holds 51 characters
[[nodiscard]] std::int32_t name_suffix(const char* name, char* out);  // out holds 11 characters
[[nodiscard]] std::int32_t name_prefix_number(const char* name,
                                              std::int32_t* out);  // 3 not digits, 4 empty
[[nodiscard]] std::int32_t name_has_flag_suffix(const char* name);
[[nodiscard]] std::int32_t name_strip_flag_suffix(char* name);  // 0, or 5 without the flag suffix
[[nodiscard]] std::int32_t name_parts(const char* name, char* prefix, char* middle, char* suffix);

// ---- Kind counters -----------------------------------------------------------------------------
// --------------------------------------------------------------------------------- 0 viewport
// owners, 1 views, 2 coordinate systems, 3 blocks, 4 points, 5 lines, 7 polylines, 8 arcs and
// circles, 10 faces, 14 inserts, 15 texts, 16 dimensions, 19 layers, 20 text styles, 21 viewport
// entities. Cleared at the start of each drawing the run loop writes (exporter_write_output).
const std::int32_t* dxf_kind_counters();
void dxf_kind_counters_reset();

// Logical names: a table file that maps names to replacement names. When a table is loaded and
// translation is on, names handed to logical_name_translate and its companions are replaced by
// their translation. The table is found at start-up through one of two environment variables,
// searched by binary search, and counts how often each entry was used; a usage report can be
// written at process exit.
//
// Table file (file type 84, mode 2084, read as 512-byte blocks; 32-bit fields little-endian):
//   offset  size  field
//        0     4  84
//        4     4  version, 0 to 3
//        8     8  not used
//       16     4  entry count
//       20     2  first block of the index (signed)
//       22     2  not used
//       24     4  index size in bytes: 8 x entry count
//       28     4  first block of the strings
//       32     4  strings size in bytes
//       36    20  title, zero-terminated (at most 19 characters)
// The index holds per entry two 32-bit offsets into the strings: the name and its translation,
// each a zero-terminated text inside the strings; entries ascend by name in unsigned byte order.
// A table that breaks any of this is refused with -38 and the previous table stays in use.
#pragma once

#include <cstdint>

#include "runtime/counted.h"

// Environment variables: the directories in which the table file is looked for (the program code
// with the extension of type 84 is its name), the usage report's style word and directory.
constexpr const char* LOGICAL_NAMES_VARIABLE = "MDDXF_LOGICAL_NAMES";
constexpr const char* LOGICAL_NAMES_VARIABLE_B = "MDDXF_LOGICAL_NAMES_ALT";
constexpr const char* LOGICAL_REPORT_VARIABLE = "MDDXF_LOGICAL_REPORT";  // names|pairs|counts|full
constexpr const char* LOGICAL_REPORT_DIR_VARIABLE = "MDDXF_LOGICAL_REPORT_DIR";
// A first variable whose value begins with these 8 characters names no directory.
constexpr const char* LOGICAL_NAMES_OFF = "disabled";

constexpr std::int32_t LOGICAL_TABLE_TYPE = 84;
constexpr std::int32_t LOGICAL_TABLE_MODE = 2084;
constexpr std::int32_t LOGICAL_REPORT_MODE = 60;
constexpr std::int32_t LOGICAL_SPAN_BLOCKS = 63;  // blocks read at a time (32256 bytes)

// States.
constexpr std::int32_t LOGICAL_LOADED = 1;
constexpr std::int32_t LOGICAL_NOT_IN_USE = 2;

struct logical_name_entry {
    const char* name;         // zero-terminated, inside the strings block
    const char* translation;  // zero-terminated, inside the strings block
    std::int32_t use_count;
};

// Stores the program code; with mode 1 loads the table found through the variables.
void logical_names_load(const std::int32_t* mode, const counted_string* program_code);
// Sets the state; with state 1 and a path other than the loaded table's, loads that file: on
// success the old table is freed and the path kept; on failure the previous table and state stay
// and the failure is returned. 0 otherwise.
[[nodiscard]] std::int32_t logical_names_switch(const std::int32_t* state,
                                                const counted_string* path);
// Reads a table file into the current table (refusing a malformed one); returns the status.
[[nodiscard]] std::int32_t logical_names_read(const counted_string* path);
// Reads byte_count bytes of a block unit from first_block on, 63 blocks at a time; the status is
// the last piece's byte count, or -157 when a piece came back short.
void logical_names_read_span(const std::int32_t* unit, const std::int32_t* first_block,
                             const std::int32_t* byte_count, void* destination,
                             std::int32_t* status);

// The translation of a name (trailing white space ignored) when a table is loaded and
// translation is on, otherwise the name itself.
const char* logical_name_translate(const char* name);
// Copies name to result; when an entry translates it, result holds the translation and 1 is
// returned, else 0.
std::int32_t logical_name_translate_counted(const counted_string* name, counted_string* result);
// Copies at most limit characters of the field (text + offset, length characters) to result,
// translated as a whole or in two parts split after its first "-"; result_length receives the
// length.
void logical_name_translate_field(const char* text, const std::int32_t* offset,
                                  const std::int32_t* length, const std::int32_t* limit,
                                  char* result, std::int32_t* result_length);
void logical_name_translate_to_counted(const counted_string* name, counted_string* result);
// Binary search (the text cut to 132 characters); a hit counts a use and gives the translation.
const char* logical_name_lookup(std::int32_t length, const char* text);
void logical_names_title(counted_string* result);
std::int32_t logical_names_set_translation(const std::int32_t* flag);  // the previous flag
std::int32_t logical_names_enable(std::int32_t flag);                  // the previous flag
std::int32_t logical_names_flag2();
std::int32_t logical_names_state();
// The entries of the loaded table (null and 0 when none).
const logical_name_entry* logical_names_entries(std::int32_t* count);
std::int32_t text_length_trimmed(const char* text, std::int32_t length);
std::int32_t logical_name_compare(const char* a, const char* b);  // unsigned bytes
// Writes the usage report now (it runs at process exit when registered): 0, or the failure.
[[nodiscard]] std::int32_t logical_names_report();
// Frees the table and returns the module to its start state.
void logical_names_reset();

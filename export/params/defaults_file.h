// The exporter's own files: the binary defaults file (the parameter tree and the message
// catalogue, read once at start) and the text parameter files of name=value settings (read
// into the settings list and applied to the tree, written from the tree).
//
// Defaults file, all integers 32-bit little-endian, reals IEEE doubles little-endian; a text is
// a 32-bit length (counting the stored terminating zero byte) followed by that many bytes; length
// 0 stores nothing. A sequence of sections, each opened by a 32-bit code:
//   0  the root table (table record)        1  the message catalogue (catalogue record)
//   2  two words, ignored                    -1  end of the file; other codes are skipped
// Table record: item count N, locked flag (0 or 1), title, subtitle, help count H, H texts,
//   N item records.
// Item record: kind (1 .. 10), label, help count H, H texts, name, operation name, kind fields:
//   1 maximum length, initial text          2 maximum element length, maximum element count
//   3 minimum, maximum, initial decimal text
//   4 minimum, maximum, precision (doubles), initial decimal text
//   5 choice count C, C texts               6 maximum chosen, count C, C x (chosen flag, text)
//   7 a table record                        8 action operation name
//   9 nothing
//   10 row table record, first text, second text, row operation name, row-name count R and R
//      texts, row-value count V and V texts
// Catalogue record: entry count E, then E x (number, display bits, line count L, L texts).
#pragma once

#include <cstdint>
#include <cstdio>

#include "export/params/params.h"

// Section codes of the defaults file (the data generator writes them too).
constexpr std::int32_t DEFAULTS_SECTION_ROOT = 0;
constexpr std::int32_t DEFAULTS_SECTION_CATALOGUE = 1;
constexpr std::int32_t DEFAULTS_SECTION_IGNORED_PAIR = 2;
constexpr std::int32_t DEFAULTS_SECTION_END = -1;

// The defaults file's name patterns and the limits its reader holds it to.
constexpr std::int32_t DEFAULTS_TEXT_MAX = 65536;    // bytes of one text, with its zero
constexpr std::int32_t DEFAULTS_COUNT_MAX = 100000;  // items, lines, choices, rows, entries
constexpr std::int32_t DEFAULTS_DEPTH_MAX = 64;      // nesting of sub-tables and row tables

// 0, or 1 after a console line: no name, not openable, or a malformed file (whose partial tree
// and catalogue are released).
[[nodiscard]] std::int32_t defaults_file_read(const char* file_name);
// Reads a defaults file from memory (the same checks; used by the reader above and the tests).
[[nodiscard]] std::int32_t defaults_file_read_bytes(const unsigned char* bytes, std::size_t size,
                                                    const char* file_name);

// Sets the operation of that name through the installed resolver; empty when none has it or no
// resolver is installed.
void callback_resolve(const char* name, param_operation* operation);
// The operations that parameter files name belong to the rooms above the parameters (the run
// loop's item and table operations, the converters' operations). The run loop installs the
// resolver that searches their tables at start-up (exporter_links_install); null removes it.
using param_operation_resolver = void (*)(const char* name, param_operation* out);
void param_operation_resolver_install(param_operation_resolver resolver);
// The operation names of the last defaults file read that no table has (such an item has no
// operation); a name list ended by null, kept until the next read.
char* const* defaults_unresolved_operations();

// ---- Parameter files
// ------------------------------------------------------------------------------- Lines end at a
// line feed (a carriage return before it is dropped), a zero byte or the end of the file; reading
// stops at the first empty line.
// 0, or 1 when the file cannot be opened or is a directory: the list is freed and, when report
// is nonzero, message 32620 or 32628 says so.
[[nodiscard]] std::int32_t param_text_file_read(setting_pair_list* settings, const char* file_name,
                                                std::int32_t report);
// Reads settings from a text in memory (the same rules).
void param_text_parse(setting_pair_list* settings, const char* text, std::size_t size);
[[nodiscard]] std::int32_t settings_apply(setting_pair_list* settings, param_table* table);
void settings_from_table(setting_pair_list* settings, param_table* table);
void param_text_file_write(setting_pair_list settings, const char* file_name);

[[nodiscard]] std::int32_t setting_pair_make(setting_pair** pair, const char* name,
                                             const char* value);
std::int32_t setting_pair_insert(setting_pair_list* settings, setting_pair* pair);

// The format of one written setting line, and the one setting whose parse failures pass
// silently (the input selection, whose choices change with every collection).
constexpr const char* SETTING_LINE_FORMAT = "%s=%s\n";
constexpr const char* SETTING_SILENT_NAME = "input_select";

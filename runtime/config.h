// Settings of the whole system: environment variables with the definitions of configuration files
// as local overrides, variable expansion and directory creation. Message facility 1035000.
//
// A configuration file holds lines of at most 254 characters (the rest of a longer line is
// ignored). After leading white space a line is one of:
//   NAME = value          a definition: NAME is [A-Za-z_][A-Za-z0-9_]*, the value runs to the
//                         first white-space or control character; $NAME and ${NAME} expand
//   #if word              opens a block when word is the machine's name (machine_name() of
//                         runtime/machfmt.h) or that name without its last character, compared
//                         ignoring case; else the lines up to a line
//                         beginning with #endif in its first column are skipped
//   #endif                closes a block
//   #include file         reads the file (name expanded) here, up to 10 files deep
//   # anything else       a comment
// Any other line is ignored.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"

struct counted_string;

constexpr std::int32_t CONFIG_LINE_MAX = 254;
constexpr std::int32_t CONFIG_INCLUDE_DEPTH_MAX = 10;
// Replacements of one expansion; a value that refers to itself reaches it and is refused.
constexpr std::int32_t CONFIG_REPLACEMENTS_MAX = 1000;

constexpr const char* CONFIG_FILE_NAME = "mddxf.config";          // the built-in file name
constexpr const char* CONFIG_DIRECTORY_VARIABLE = "MDDXF_HOME";   // first directory to look in
constexpr const char* CONFIG_SECOND_DIRECTORY_VARIABLE = "HOME";  // second directory
constexpr const char* CONFIG_MANDATORY_VARIABLE = "MDDXF_TEMPDIR";

// The value of a variable: the process environment first, then the definitions read from
// configuration files; null when unset (or for a null name). Not to be freed. The mandatory
// variable, when defined nowhere, raises 1035010.
const char* env_get(const char* name);

// By address: name and value are counted strings, size the capacity of value's text. Status 0,
// 1035001 when the value was cut to size - 1 characters, 1035000 when not found (length 0).
void env_get_counted(const counted_string* name, const std::int32_t* size, counted_string* value,
                     std::int32_t* status);

// Reads a configuration file: 0, or 1035008 when it cannot be opened; errors in it are raised.
[[nodiscard]] std::int32_t config_file_read(const char* file_name);
// Reads the built-in file name here, else in the directory of CONFIG_DIRECTORY_VARIABLE, else
// (also when that variable is unset) in that of CONFIG_SECOND_DIRECTORY_VARIABLE (process
// environment only). The result of the last file tried.
[[nodiscard]] std::int32_t config_files_read_default();

// A new text (default pool, mem_free it) with every $NAME and ${NAME} replaced by its value (or
// removed when there is none); null when a "${" has no closing "}". More than
// CONFIG_REPLACEMENTS_MAX replacements raise 1035012.
char* expand_variables(const char* text);

// Creates the directory base/name: 0, 1035009 for a null base, 1035007 when the system refuses.
[[nodiscard]] std::int32_t make_directory(const char* base, const char* name);

// A print routine of the C library's form.
using config_print_fn = int (*)(const char* format, ...);
// Calls the print routine with a heading, then once per definition read with its name and its
// effective value. env_overrides_print does the same on the standard output.
void env_overrides_list(const void* ignored, config_print_fn print);
void env_overrides_print();

void config_messages_register();

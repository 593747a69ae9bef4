// File names of model files: directory and base name, expanded and full names, display forms for
// messages, the file name of an entity's model, and the tests that decide whether a name may be
// restored or written. Every operation asks the host first (archive/host.h); only when the host
// does not handle it does the built-in processing over the file layer run. Names given to the
// file layer are counted strings of at most 132 characters: a longer name is the file layer's
// status -172, reported like any other failure (640000 minus the status).
//
// Every returned string is new and the caller's to free with mem_free. Included through
// archive/archive.h.
#pragma once

#include <cstdint>

#include "runtime/counted.h"
#include "runtime/message_codes.h"

struct file_record;

// Expansion markers: a name holding either is expanded (a leading "~/" becomes the home
// directory, then $NAME and ${NAME} become the variables' values); others are copied.
constexpr const char* NAME_EXPAND_MARKER_A = "$";
constexpr const char* NAME_EXPAND_MARKER_B = "~/";

// Splits a name into its directory and base name (either output may be null: the part is then
// not kept). Answers the status, 0 on success; a failure is reported.
std::int32_t file_name_split(const char* name, char** directory_out, char** base_out,
                             std::int32_t* status_out);
// Type 0: a copy; 1: the base name (null when the name cannot be split, without a report);
// 2: the expanded base name. The host may translate the name first (slot 20, code 5).
char* file_name_translate(std::int32_t type, const char* name);
char* file_name_expand(const char* name);
// The name through the logical-name table.
char* file_name_expand_plain(const char* name);
char* file_name_base_expanded(const char* name);  // null when the name cannot be split
// The directory and the name joined; answers the joined name's length.
std::int32_t file_name_join(const char* directory, const char* name, char** joined_out);
// The full name of a file (the host's, slot 23, or the file layer's).
char* file_name_full_of(const char* name);
// The full names the file layer opens: of an existing file, and of a file to be made (kind 2,
// or 98 for the remote kind). Status 0 or a negative file-layer status.
void file_name_full(const counted_string* name, const std::int32_t* kind, counted_string* full,
                    std::int32_t* status);
void file_name_full_new(const counted_string* name, const std::int32_t* kind, counted_string* full,
                        std::int32_t* status);
// The directory in which plain names are found, and changing it (an empty name changes nothing).
void directory_get(counted_string* buffer);
void directory_set(const counted_string* name);
// May a model be written under the name? 0 yes; -4 the file exists or a loaded model holds the
// name; -5 the name is not valid. *full_out gets the full name in every case.
std::int32_t file_name_check_write(const char* name, char** full_out);
// 0, or -5 for an empty name or one whose last backslash is its last character.
std::int32_t file_name_valid(const char* name);
// -1, 0 or 1, byte by byte as unsigned characters.
std::int32_t text_compare(const char* a, const char* b);
// Whether the two names stand for one file: their full names are equal (plain texts while the
// host answers slot 23).
std::uint8_t file_names_same_file(const char* a, const char* b);

// ---- Names of models and entities -------------------------------------------------------------
// The directory and expanded base name of the model of an occurrence (its target's model) or of
// a model node (its own); another entity is 641045. False when the model's name cannot be split.
std::uint8_t entity_model_names(std::uint32_t entity, char** directory_out, char** base_out);
char* entity_model_base_name(std::uint32_t entity);  // null when it cannot be split
// The name of the loaded model whose container holds the entity (or, for a stub, the one it
// stands in); otherwise the text of the entity's name object cut at its first blank (an error
// when it has none), or the name of the loaded model that the text names.
char* entity_file_name(std::uint32_t entity);
char* entity_file_name_translated(std::int32_t type, std::uint32_t entity);
// The name of the loaded model file whose expanded base name equals the text; null when none.
char* model_name_by_base(const char* base_name);
// May a model be restored from the file of this name (no other loaded file holds the name)?
std::uint8_t archive_name_usable(const char* name);
std::uint8_t model_name_free(const char* name);
// Tells the store's model-file notice channel that the file was opened (nothing in secondary
// mode 2).
void archive_open_notify(file_record** record);
// The two words of the notice, each through the logical-name table.
constexpr const char* NOTICE_WORD_OPENED = "Opened";
constexpr const char* NOTICE_WORD_IN = "in";

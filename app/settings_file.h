// The session settings file: where it lies, how one key is written into it, and how it is read
// into the settings store of the object store (services/objstore/objstore_settings.h, which says
// the file's layout).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The settings file lies in the directory the environment variable names; without the variable
// the session has no settings file.
constexpr const char* SETTINGS_DIRECTORY_VARIABLE = "MDDXF_SETTINGS_DIR";
constexpr const char* SETTINGS_FILE_BASE = "mddxf_settings.txt";
// A physical line holds at most this many characters before its continuation backslash.
constexpr std::int32_t SETTINGS_WRAP_COLUMN = 1024;
// Statuses of session_setting_write besides the file layer's negative ones.
constexpr std::int32_t SETTING_WRITTEN = 0;
constexpr std::int32_t SETTING_NO_KEY = 1;
constexpr std::int32_t SETTING_FILE_UNPARSABLE = 2;

// The settings file's full name, or "" when the session has none.
std::string session_settings_file_name();
// Writes the logical line to the open text unit, as physical lines of at most
// SETTINGS_WRAP_COLUMN characters: while more remain, the line is broken at the last blank at or
// before column SETTINGS_WRAP_COLUMN - 1 (the piece before it ends in a backslash, the rest
// starts with the blank). A line without such a blank is an error. The file layer's status.
std::int32_t text_unit_write_wrapped(std::int32_t unit, std::string_view line);
// Reads the settings file into the settings store (the record then answers it): the store's
// read status.
std::int32_t session_settings_read(const std::string& name);
// Writes the key with the value into the settings file: the last logical line of the key (with
// its continuation lines) is replaced, or the line is appended when the key is not there yet.
// The file is written anew into a temporary file of its directory that replaces it only once
// complete, so a failed write leaves the file as it was and no temporary behind. Answers 1 when
// written; *status is SETTING_WRITTEN, SETTING_NO_KEY (an empty key, nothing written),
// SETTING_FILE_UNPARSABLE or the file layer's negative status. The file is read into the
// settings store again afterwards.
std::int32_t session_setting_write(const char* key, const char* value, std::int32_t* status);

// Loads the session's settings at start-up: the search path (the default entry, the default
// directory with its subdirectories, when the file names none or the session has no file) and
// the seven session options with the names list. Saves them, key by key in their fixed order:
// the first key that cannot be written is shown and the rest is not written; false then.
void session_settings_load();
bool session_settings_save();

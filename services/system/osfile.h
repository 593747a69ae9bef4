// The operating-system file layer under the file units of runtime/fileunit.h, over POSIX: opening,
// reading, writing, positioning and closing by handle, the operations on files by name, directory
// listings, file information, and the decision of fault injection. Every routine answers a count
// or 0 on success and a negative file-layer status on failure: -1 for a file or directory that
// does not exist, -59 for any other refusal of the system (its errno is kept in the file layer's
// settings for file_status_text), -23 at the end of a file or listing.
//
// Names come in as the file layer's counted_strings, or as texts up to the system's limit
// (FILE_PATH_MAX) where the file layer has a long-name form, and are made full with the long form
// of path_normalise (flags PATH_FULL | PATH_ADD_EXT, the mode modulo 1000 as the type); in
// backslash mode the separators are turned into slashes before the system sees the name.
//
// Access codes of os_file_open (the low part of access + 16 x kind):
//   1 read an existing file                 2 read-write, a new file (an existing one is refused)
//   3 read-write, replacing any file        4, 6, 7 read-write, made when missing, contents kept
//   5 read-write, an existing file
// A handle remembers whether it made the file or replaced its contents; only such a file is
// removed when the handle is closed with dispose 1, so a failed read never costs a file it found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/system/file_layer.h"

// Kind codes of a file_info_record filled here.
constexpr std::int32_t OS_KIND_FILE = 1;
constexpr std::int32_t OS_KIND_LABELLED = 2;
constexpr std::int32_t OS_KIND_DIRECTORY = 3;

// Codes of os_setting_get (after modulo 1000).
constexpr std::int32_t OS_SETTING_BLOCK = 1;          // block size, 512
constexpr std::int32_t OS_SETTING_NAME_MAX = 2;       // longest name, 132
constexpr std::int32_t OS_SETTING_COMPONENT_MAX = 3;  // longest component, 30
constexpr std::int32_t OS_SETTING_INFO_FLAGS = 21;    // information flags that can be set
// Code of os_setting_set: the permission bits of files made from now on.
constexpr std::int32_t OS_SETTING_PERMISSIONS = 18;

// ---- Start, stop, options, settings ----------------------------------------------------------
// The naming rules of the file layer above, which it hands down when it starts this layer: the
// normaliser that makes a user's name full (path_normalise_long of runtime/fileunit.h: names up
// to FILE_PATH_MAX) and the separator in use. Before they are given, every name is refused (-5).
using os_name_normaliser_fn = std::int32_t (*)(std::string_view in, std::int32_t type,
                                               std::int32_t flags, std::string* out,
                                               std::string* other);
struct os_naming {
    os_name_normaliser_fn normalise;
    char (*separator)();
};
// Starts the layer with the file layer's naming rules: fills the three directory names of the
// settings (the current directory for plain names, $HOME for the first prefix, the temporary
// directory for the second) where they are still empty. 0 or a failure.
[[nodiscard]] std::int32_t os_layer_start(const os_naming& naming);
void os_layer_stop();
// The next word of an option text ("name" or "name=value", separated by blanks or commas);
// false at the end. cursor moves past the word.
bool os_option_tokenise(std::string_view& cursor, std::string_view& name, std::string_view& value);
void os_prefix_char_set(char first, char second);
[[nodiscard]] std::int32_t os_setting_get(std::int32_t code, void* value);
[[nodiscard]] std::int32_t os_setting_set(std::int32_t code, const void* value);
// Codes 0 open handles, 1 handle capacity, 2 open listings, 3 the errno last kept; others 0.
std::int32_t os_layer_query(std::int32_t code);
// The system's text for the last kept error.
void os_error_text(counted_string* text);
// 0 when the access bits (R_OK 4, W_OK 2, X_OK 1, or 0 for existence) are granted, else errno.
[[nodiscard]] std::int32_t os_file_access(std::string_view full_name, std::int32_t bits);
// The status for an errno (0 for 0); keeps the errno for file_status_text.
[[nodiscard]] std::int32_t os_errno_status(std::int32_t error);
// The full name that the layer opens for a name and mode (path_normalise, flags 0x103).
[[nodiscard]] std::int32_t os_full_name(const counted_string* name, std::int32_t mode,
                                        counted_string* full);
[[nodiscard]] std::int32_t os_full_name_long(std::string_view name, std::int32_t mode,
                                             std::string* full);

// ---- Handles -------------------------------------------------------------------------------
// access_kind: access code + 16 x kind argument (kind in the low four bits of the argument).
// Fills the record's kind code, size and (kind 4) keeps its record length; name_out receives the
// full name (cut to what a counted_string holds). Returns a handle (0 or more) or a status.
[[nodiscard]] std::int32_t os_file_open(std::string_view name, std::int32_t access_kind,
                                        std::int32_t mode, file_info_record* info,
                                        counted_string* name_out);
// dispose 0 keeps the file; 1 removes it when this handle made or replaced it.
[[nodiscard]] std::int32_t os_file_close(std::int32_t handle, std::int32_t dispose);
// Kinds 1 and 3: up to count bytes at the handle's position. Kind 2: one line without its end
// (LF or CR-LF), at most count bytes; a longer line continues at the next read. Kind 4: one
// record, at most count bytes. Returns the bytes read, -23 at the end of the file.
[[nodiscard]] std::int32_t file_text_read(std::int32_t handle, std::int32_t count,
                                          void* destination);
// Kinds 1 and 3: count bytes. Kind 2: count bytes of the current line; count -1 ends the line.
// Kind 4: one record (padded with zero bytes to the record length; longer gives -121).
[[nodiscard]] std::int32_t file_text_write(std::int32_t handle, std::int32_t count,
                                           const void* data);
[[nodiscard]] std::int32_t file_unit_os_seek(std::int32_t handle, std::uint32_t position);
std::int32_t os_file_tell(std::int32_t handle);
std::int32_t os_file_size(std::int32_t handle);

// ---- By name (arguments as the entry points of fileunit.h receive them) ---------------------
// os_file_op_N serves file_op_N of fileunit.h (N is the operation's id; what it does is said
// there); the lettered ones serve the handle-level operations file_os_op_a to file_os_op_e.
[[nodiscard]] std::int32_t os_file_op_1500(std::string_view name, std::int32_t mode);
[[nodiscard]] std::int32_t os_file_op_1510(const counted_string* name, std::int32_t mode);
[[nodiscard]] std::int32_t os_file_op_1511(const counted_string* name, std::int32_t mode);
[[nodiscard]] std::int32_t os_file_op_1520(const counted_string* name, std::int32_t mode,
                                           const counted_string* new_name);
[[nodiscard]] std::int32_t os_file_op_1530(const counted_string* name);
[[nodiscard]] std::int32_t os_file_op_1540(const counted_string* name, std::int32_t mode,
                                           std::int32_t size);
[[nodiscard]] std::int32_t os_file_op_1541(const counted_string* name, std::int32_t mode);
[[nodiscard]] std::int32_t os_file_op_1600(std::int32_t mode, counted_string* record);
[[nodiscard]] std::int32_t os_file_op_1610(std::int32_t mode, const counted_string* name);
[[nodiscard]] std::int32_t os_file_op_1800(const counted_string* name, std::int32_t mode,
                                           std::int32_t which);
[[nodiscard]] std::int32_t os_file_op_1810(const counted_string* name, std::int32_t mode);
[[nodiscard]] std::int32_t os_file_op_1811(counted_string* name);
[[nodiscard]] std::int32_t os_file_op_1820(const counted_string* name, std::int32_t mode,
                                           counted_string* resolved);
[[nodiscard]] std::int32_t os_file_op_1830(const counted_string* name, std::int32_t mode,
                                           std::int32_t permissions);
[[nodiscard]] std::int32_t os_file_op_1831(const counted_string* name, std::int32_t mode,
                                           std::int32_t* permissions);
[[nodiscard]] std::int32_t os_file_op_1840(const counted_string* name, std::int32_t mode,
                                           const counted_string* directory);
[[nodiscard]] std::int32_t os_file_op_1850(const counted_string* name, std::int32_t mode,
                                           file_info_record* record);
// The full name of `name` (one component, the mode's extension added) in `directory`: 0 when
// that file exists, -1 when it does not (found holds the name all the same, for a file to make).
[[nodiscard]] std::int32_t os_file_op_1860(const counted_string* directory, std::int32_t mode,
                                           const counted_string* name, counted_string* found);
[[nodiscard]] std::int32_t os_file_op_1861(const counted_string* name, std::int32_t mode,
                                           std::int32_t stamp_high, std::int32_t stamp_low);
[[nodiscard]] std::int32_t os_file_op_a(std::int32_t handle, std::int32_t mode, std::int32_t size);
[[nodiscard]] std::int32_t os_file_op_b(std::int32_t handle, std::int32_t mode, std::int32_t* size);
[[nodiscard]] std::int32_t os_file_op_c(std::int32_t handle, std::int32_t mode, std::int32_t sync);
[[nodiscard]] std::int32_t os_file_op_d(std::int32_t handle, std::int32_t mode, std::int32_t offset,
                                        std::int32_t length);
[[nodiscard]] std::int32_t os_file_op_e(const counted_string* name, std::int32_t mode,
                                        std::int32_t count, void* bytes);

// ---- Listings ------------------------------------------------------------------------------
// Entries of a directory whose names match the pattern (shell wildcards; an empty pattern
// matches every name), in byte order of their names, "." and ".." left out, as are names longer
// than 30 characters (a name the record cannot hold whole is never handed out cut).
[[nodiscard]] std::int32_t os_listing_open(const counted_string* directory,
                                           const counted_string* pattern, counted_string* name_out);
[[nodiscard]] std::int32_t os_listing_open_sub(std::int32_t parent, const file_info_record* entry,
                                               counted_string* name_out);
// Fills the next entry (name, kind code, size, stamp); -23 after the last.
[[nodiscard]] std::int32_t os_listing_next(std::int32_t handle, file_info_record* info);
[[nodiscard]] std::int32_t os_listing_op(std::int32_t handle, std::int32_t argument,
                                         std::int32_t* value);
[[nodiscard]] std::int32_t os_listing_close(std::int32_t handle);

// ---- Information and copying ---------------------------------------------------------------
// Fills the record from the system's information: name, kind code, size, record length 512,
// the stamp words from the modification time (seconds: high and low 16-bit halves); clears the
// label fields and flags.
[[nodiscard]] std::int32_t os_file_info_get(std::string_view name, std::int32_t mode,
                                            std::int32_t flags, file_info_record* info);
// Sets what the system keeps of the record: the modification time from the stamp (flag 0x10).
[[nodiscard]] std::int32_t os_file_info_set(const counted_string* name, std::int32_t mode,
                                            std::int32_t flags, const file_info_record* info);
// 1 when the two names stand for one file (same device and file number), 0 when not or when
// either does not exist.
[[nodiscard]] std::int32_t os_file_same(const counted_string* first, std::int32_t first_mode,
                                        const counted_string* second, std::int32_t second_mode);
// Always answers 2: the file layer copies through its own block units.
[[nodiscard]] std::int32_t os_file_copy(const counted_string* source, const counted_string* target,
                                        std::int32_t mode, std::int32_t flags);

// ---- Fault injection -----------------------------------------------------------------------
// Decides whether the armed operation fails now: failing count -1 fails every call; n > 0 lets
// n - 1 calls pass and fails the n-th, after which nothing is armed. Stores -190 and answers 1
// when it fails.
[[nodiscard]] std::int32_t file_fault_fail(std::int32_t* status);

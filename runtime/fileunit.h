// The file layer: a table of 20 file units through which the system reads and writes its files,
// the path normaliser that turns a user's file name into a full name, buffered and direct
// transfers, operations on files by name, directory listings, copying and fault injection.
// File labels are in filelabel.h, logical names in logical.h; the operating-system layer that
// opens, reads, writes, positions and closes by handle is services/system/osfile.h.
//
// Every public routine takes its arguments by address (by_address_convention, counted.h), names
// as a counted_string, and leaves a status in its last out-parameter: 0 or a positive value for
// success, a negative status for failure. The text of status -n is message code 1020000 + n.
//
// Fault injection: every public entry point that reports a status carries an operation id from
// 1000 to 1920. When the failing-operation id (file_fault_arm, or option 0 of the option
// variable) equals an entry point's id, the entry point asks file_fault_fail whether it fails now;
// if so it returns at once with the injected status and changes nothing.
//
//   1000 file_unit_open              1100-1107 typed reads        1300, 1301 tell, tell_block
//   1010 file_unit_open_mode2        1108 read_available          1310, 1311 seek, seek_block
//   1020 file_unit_open_blocks       1109, 1110 read_counted(_max) 1320 file_unit_rewind
//   1030 file_unit_open_records      1111-1115 converted reads    1400 file_unit_close
//   1040 file_unit_open_kind         1120 file_unit_read_text     1410, 1411 close all, unkept
//   1050 file_unit_open_unsupported  1130, 1131 read_blocks(_b)   1420 keep, 1430 set_buffer
//   1060 file_op_1060 (listing)      1140 file_unit_read_record   1440 get_info, 1441 set_attr
//   1061 file_listing_open_sub       1150-1152 kind-1 engine      1500-1541, 1600, 1610, 1800-1861
//   1070 file_access_test            1160, 1161 listing next, op        by-name operations
//   1200-1207 typed writes           1208 write_counted           1550, 1551 file_get/set_info
//   1211-1215 converted writes       1220, 1221 write_text, end   1700 file_copy
//   1230, 1231 write_blocks(_b)      1240 write_record            1870-1877 file labels
//   1250-1256 skips                  1900 start, 1905 end of configure (consulted only)
//   1910 shutdown, 1915 set_setting, 1920 get_setting
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/counted.h"
#include "runtime/message_codes.h"
#include "services/system/file_layer.h"

// ---- Statuses (texts: message codes 1020000 + magnitude) -----------------------------------
constexpr std::int32_t FILE_LAYER_CODE_COUNT = 5000;
// The statuses themselves, the sizes, the unit kinds, the path-normaliser flags, the file
// description record and the layer's settings are shared with the operating-system layer:
// services/system/file_layer.h.

// Unit flags.
constexpr std::uint32_t FILE_UNIT_DIRTY = 0x2;            // buffer holds unwritten data
constexpr std::uint32_t FILE_UNIT_WRITABLE = 0x4;         // access code other than 1
constexpr std::uint32_t FILE_UNIT_KEEP = 0x8;             // stays open when unkept units are closed
constexpr std::uint32_t FILE_UNIT_KEEP_LAST = 0x20;       // last 512-byte block stays in the buffer
constexpr std::uint32_t FILE_UNIT_NO_OS_CLOSE = 0x40000;  // listing: handle not closed here

// One open unit; created at open, freed at close. An in-memory record (its buffer pointers are
// full addresses); the slot table holds one per unit number.
struct file_unit {
    std::int32_t kind;                 // FILE_KIND_*
    std::int32_t unit;                 // index of its slot
    std::int32_t origin;               // 2 for units opened by name; sub-listings copy the parent's
    std::int32_t access;               // 1 to 7; 1 is read only
    std::int32_t attribute;            // kind code of the file_info_record after the open
    std::int32_t spare_a;              // -1
    std::int32_t format_word;          // 105; information code 4
    std::int32_t record_length;        // 512 at creation, then from the file_info_record
    std::uint32_t flags;               // FILE_UNIT_*
    char* buffer_begin;                // kind 1 only: begin <= current <= limit, begin <= data_end
    char* current;                     // the read or write point
    char* limit;                       // the end of the buffer
    char* data_end;                    // the end of valid data
    std::int32_t buffer_size;          // bytes, a multiple of 512
    std::int32_t line_length;          // longest text line or record read
    std::int32_t handle;               // operating-system handle, -1 when none
    std::uint32_t position;            // current byte position
    std::uint32_t buffer_position;     // byte position in the file of the buffer's first byte
    std::int32_t remembered_position;  // where the system's file pointer stands, -1 unknown
    std::uint32_t size;                // file size in bytes
    std::int32_t last_status;          // 0, or the first failure; -23 marks end of file
    char* listing_record;              // kind 5: the 40-byte record of the listing
    std::int32_t parent_unit;          // kind 5 sub-listings: the parent's unit number, else -1
    std::int32_t spare_b;              // -1
    std::int32_t info_words[6];        // copied from the file_info_record's words
    counted_string name;               // the name under which the file was opened
    counted_string name_copy;          // a second copy, taken at open
};

// ---- Start-up, settings, status texts -----------------------------------------------------
void file_layer_start(std::int32_t* status);
void file_layer_configure(const std::int32_t* program_kind, const void* ignored,
                          std::int32_t* status);
void file_layer_init();
void file_layer_shutdown(std::int32_t* status);
void file_layer_get_setting(const std::int32_t* code, void* value, std::int32_t* status);
void file_layer_set_setting(const std::int32_t* code, const void* value, std::int32_t* status);
std::int32_t file_layer_query(const std::int32_t* code, std::int32_t* value);
void file_unit_messages_register();
void file_status_text(const std::int32_t* status, counted_string* text);
void file_status_os_error(const std::int32_t* status, std::int32_t* error);
void file_access_test(const counted_string* name, const std::int32_t* type,
                      const std::int32_t* mode, std::int32_t* status);
void file_access_test_long(std::string_view name, std::int32_t type, std::int32_t mode,
                           std::int32_t* status);

// ---- File types ----------------------------------------------------------------------------
constexpr std::int32_t FILE_TYPE_PLAIN = 0;   // a name opened as given, no default extension
constexpr std::int32_t FILE_TYPE_RULES = 17;  // the rule files of the rule language
void file_type_label(const std::int32_t* type, char* text);  // four characters
void file_type_from_label(const char* text, std::int32_t* type);
void file_type_kind(const std::int32_t* type, std::int32_t* kind);
// The type's default extension (three upper-case characters and a zero byte), or "" for none.
const char* file_type_extension(std::int32_t type);

// ---- Path names ----------------------------------------------------------------------------
using path_normaliser_fn = std::int32_t (*)(const counted_string* in, const std::int32_t* type,
                                            const std::int32_t* flags, counted_string* out,
                                            counted_string* other);
std::int32_t path_normalise(const counted_string* in, const std::int32_t* type,
                            const std::int32_t* flags, counted_string* out, counted_string* other);
path_normaliser_fn path_normaliser_set(path_normaliser_fn routine);
// The long-name form: names and results of up to the system's limit (FILE_PATH_MAX), where the
// counted form refuses a result longer than 132 characters (-5). `other` is read for PATH_JOIN
// and written for PATH_SPLIT. A replacement normaliser takes counted names: with one set, a name
// longer than 132 characters gives -172.
std::int32_t path_normalise_long(std::string_view in, std::int32_t type, std::int32_t flags,
                                 std::string* out, std::string* other);
// The separator mode: 2 forward slash, 1 backslash with drive letters, checked characters and
// case modes; 0 read the forward-slash variable the next time a name is normalised (the default,
// which on this system means forward slash unless the variable says otherwise).
void path_separator_mode_set(std::int32_t mode);
std::int32_t path_separator_mode();
char path_separator();

// ---- Units: open, create, release ----------------------------------------------------------
void file_unit_open(const counted_string* name, const std::int32_t* access,
                    const std::int32_t* mode, std::int32_t* status);
// The long-name form of file_unit_open: a name of up to the system's limit (FILE_PATH_MAX), under
// the same fault id. The unit's recorded name (information codes 10 and 11) is the full name cut
// to 132 characters. Device modes take counted names only.
void file_unit_open_long(std::string_view name, const std::int32_t* access,
                         const std::int32_t* mode, std::int32_t* status);
void file_unit_open_mode2(const counted_string* name, const std::int32_t* access,
                          const std::int32_t* mode, std::int32_t* status);
void file_unit_open_blocks(const counted_string* name, const std::int32_t* access,
                           const std::int32_t* mode, std::int32_t* status);
void file_unit_open_records(const counted_string* name, const std::int32_t* access,
                            const std::int32_t* mode, const std::int32_t* record_length,
                            std::int32_t* status);
std::int32_t file_unit_open_kind(const counted_string* name, const std::int32_t* access,
                                 const std::int32_t* mode, const std::int32_t* kind,
                                 file_info_record* info, std::int32_t* status);
void file_unit_open_unsupported(const void* ignored, std::int32_t* status);
[[nodiscard]] std::int32_t file_unit_create(const counted_string* name, std::int32_t access,
                                            std::int32_t mode, std::int32_t kind,
                                            file_info_record* info);
[[nodiscard]] std::int32_t file_unit_create_long(std::string_view name, std::int32_t access,
                                                 std::int32_t mode, std::int32_t kind,
                                                 file_info_record* info);
std::int32_t file_unit_slot_alloc();
void file_unit_init(std::int32_t unit, std::int32_t origin, std::int32_t access, std::int32_t kind);
[[nodiscard]] std::int32_t file_unit_release(file_unit* record, std::int32_t dispose);
// The record of an open unit of one of the kinds in kind_mask (bit k for kind k), else null.
file_unit* file_unit_record(std::int32_t unit, std::uint32_t kind_mask);

// ---- Kind-1 engine (unit number and counts by value) ---------------------------------------
[[nodiscard]] std::int32_t file_unit_read_buffered(std::int32_t unit, std::int32_t count,
                                                   void* destination);
[[nodiscard]] std::int32_t file_unit_write_buffered(std::int32_t unit, std::int32_t count,
                                                    const void* source);
[[nodiscard]] std::int32_t file_unit_skip_buffered(std::int32_t unit, std::int32_t count);
[[nodiscard]] std::int32_t file_unit_set_position(file_unit* record, std::uint32_t position);
[[nodiscard]] std::int32_t file_unit_flush_buffer(file_unit* record);
[[nodiscard]] std::int32_t file_unit_os_read_at(file_unit* record, std::uint32_t position,
                                                std::int32_t count, void* destination);
[[nodiscard]] std::int32_t file_unit_os_write_at(file_unit* record, std::uint32_t position,
                                                 std::int32_t count, const void* source);

// ---- Typed kind-1 transfers (unit, count, data, status); each returns its status ------------
using file_transfer_fn = std::int32_t (*)(const std::int32_t* unit, const std::int32_t* count,
                                          void* data, std::int32_t* status);
std::int32_t file_unit_read_bytes(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_padded2(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_padded4(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_shorts(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_ints(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_ints_b(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_ints_c(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_read_doubles(const std::int32_t*, const std::int32_t*, void*, std::int32_t*);
std::int32_t file_unit_write_bytes(const std::int32_t*, const std::int32_t*, const void*,
                                   std::int32_t*);
std::int32_t file_unit_write_padded2(const std::int32_t*, const std::int32_t*, const void*,
                                     std::int32_t*);
std::int32_t file_unit_write_padded4(const std::int32_t*, const std::int32_t*, const void*,
                                     std::int32_t*);
std::int32_t file_unit_write_shorts(const std::int32_t*, const std::int32_t*, const void*,
                                    std::int32_t*);
std::int32_t file_unit_write_ints(const std::int32_t*, const std::int32_t*, const void*,
                                  std::int32_t*);
std::int32_t file_unit_write_ints_b(const std::int32_t*, const std::int32_t*, const void*,
                                    std::int32_t*);
std::int32_t file_unit_write_ints_c(const std::int32_t*, const std::int32_t*, const void*,
                                    std::int32_t*);
std::int32_t file_unit_write_doubles(const std::int32_t*, const std::int32_t*, const void*,
                                     std::int32_t*);
// Skips (unit, count, status): n, n rounded up to 2, to 4, 2n, 4n, 4n, 8n bytes.
std::int32_t file_unit_skip_bytes(const std::int32_t*, const std::int32_t*, std::int32_t*);
std::int32_t file_unit_skip_padded2(const std::int32_t*, const std::int32_t*, std::int32_t*);
std::int32_t file_unit_skip_padded4(const std::int32_t*, const std::int32_t*, std::int32_t*);
std::int32_t file_unit_skip_shorts(const std::int32_t*, const std::int32_t*, std::int32_t*);
std::int32_t file_unit_skip_ints(const std::int32_t*, const std::int32_t*, std::int32_t*);
std::int32_t file_unit_skip_ints_b(const std::int32_t*, const std::int32_t*, std::int32_t*);
std::int32_t file_unit_skip_doubles(const std::int32_t*, const std::int32_t*, std::int32_t*);

std::int32_t file_unit_read_available(const std::int32_t* unit, const std::int32_t* count,
                                      void* destination, std::int32_t* status);
std::int32_t file_unit_read_counted(const std::int32_t* unit, counted_string* text,
                                    std::int32_t* status);
std::int32_t file_unit_read_counted_max(const std::int32_t* unit, counted_string* text,
                                        std::int32_t* status);
std::int32_t file_unit_write_counted(const std::int32_t* unit, const counted_string* text,
                                     std::int32_t* status);

// Converted transfers: values in the exchange machine format (index 4) in the file. Reads
// convert in place to the native format after reading; writes convert the caller's array in
// place to the exchange format before writing, and leave it so. The word forms move 32-bit
// integers.
std::int32_t file_unit_read_words_conv(const std::int32_t*, const std::int32_t*, void*,
                                       std::int32_t*);
std::int32_t file_unit_read_doubles_conv(const std::int32_t*, const std::int32_t*, void*,
                                         std::int32_t*);
std::int32_t file_unit_read_ints_conv(const std::int32_t*, const std::int32_t*, void*,
                                      std::int32_t*);
std::int32_t file_unit_read_floats_conv(const std::int32_t*, const std::int32_t*, void*,
                                        std::int32_t*);
std::int32_t file_unit_read_shorts_conv(const std::int32_t*, const std::int32_t*, void*,
                                        std::int32_t*);
std::int32_t file_unit_write_words_conv(const std::int32_t*, const std::int32_t*, void*,
                                        std::int32_t*);
std::int32_t file_unit_write_doubles_conv(const std::int32_t*, const std::int32_t*, void*,
                                          std::int32_t*);
std::int32_t file_unit_write_ints_conv(const std::int32_t*, const std::int32_t*, void*,
                                       std::int32_t*);
std::int32_t file_unit_write_floats_conv(const std::int32_t*, const std::int32_t*, void*,
                                         std::int32_t*);
std::int32_t file_unit_write_shorts_conv(const std::int32_t*, const std::int32_t*, void*,
                                         std::int32_t*);
// Element kinds of file_convert_array.
constexpr std::int32_t FILE_CONVERT_SHORTS = 1;
constexpr std::int32_t FILE_CONVERT_INTS = 2;
constexpr std::int32_t FILE_CONVERT_FLOATS = 3;
constexpr std::int32_t FILE_CONVERT_DOUBLES = 4;
// Converts count elements in place between the exchange format and the native one (to_native
// true: exchange -> native), converting only when the formats differ and restoring the previous
// selection afterwards.
void file_convert_array(std::int32_t element_kind, std::int32_t count, void* data, bool to_native);

// ---- Text lines, blocks, records ------------------------------------------------------------
void file_unit_read_text(const std::int32_t* unit, std::int32_t* count, char* destination,
                         std::int32_t* status);
void file_unit_write_text(const std::int32_t* unit, const std::int32_t* length, const char* text,
                          std::int32_t* status);
void file_unit_end_line(const std::int32_t* unit, std::int32_t* status);
void file_unit_read_blocks(const std::int32_t* unit, const std::int32_t* block,
                           const std::int32_t* count, void* destination, std::int32_t* status);
void file_unit_read_blocks_b(const std::int32_t* unit, const std::int32_t* block,
                             const std::int32_t* count, void* destination, std::int32_t* status);
void file_unit_write_blocks(const std::int32_t* unit, const std::int32_t* block,
                            const std::int32_t* count, const void* source, std::int32_t* status);
void file_unit_write_blocks_b(const std::int32_t* unit, const std::int32_t* block,
                              const std::int32_t* count, const void* source, std::int32_t* status);
void file_unit_read_record(const std::int32_t* unit, std::int32_t* count, void* destination,
                           std::int32_t* status);
void file_unit_write_record(const std::int32_t* unit, const std::int32_t* length, const void* data,
                            std::int32_t* status);

// ---- Position ------------------------------------------------------------------------------
void file_unit_tell(const std::int32_t* unit, std::int32_t* position, std::int32_t* status);
void file_unit_tell_block(const std::int32_t* unit, std::int32_t* pair, std::int32_t* status);
void file_unit_seek(const std::int32_t* unit, const std::int32_t* position, std::int32_t* status);
void file_unit_seek_block(const std::int32_t* unit, const std::int32_t* pair, std::int32_t* status);
void file_unit_rewind(const std::int32_t* unit, std::int32_t* status);

// ---- Close, keep, buffer, information ------------------------------------------------------
// Dispose codes: 0 keep the file, 1 discard a file that the unit created; 100 or more release
// the unit with dispose modulo 100 without the device-file rules.
std::int32_t file_unit_close(std::int32_t* unit, const std::int32_t* dispose, std::int32_t* status);
[[nodiscard]] std::int32_t file_units_close_all(std::int32_t flag);
[[nodiscard]] std::int32_t file_units_close_unkept();
void file_unit_keep(const std::int32_t* unit, std::int32_t* status);
void file_unit_set_buffer(const std::int32_t* unit, const std::int32_t* blocks,
                          std::int32_t* status);
// Codes: 1 attribute word, 2 origin, 3 kind, 4 format word, 5 last status, 6 size, 7 record
// length, 8 line length (an int32 each); 9 the six information words; 10 the name and 11 the
// name copy (counted_string); 13 the label's machine-format code, 14 the label's version.
void file_unit_get_info(const std::int32_t* unit, const std::int32_t* code, void* value,
                        std::int32_t* status);
// Codes: 5 the last status, 8 the line length, 12 the keep-last-block flag.
void file_unit_set_attr(const std::int32_t* unit, const std::int32_t* code,
                        const std::int32_t* value, std::int32_t* status);

// ---- Fault injection -----------------------------------------------------------------------
void file_fault_arm(std::int32_t id, std::int32_t count);
// True when the armed operation id equals `id` and file_fault_fail says it fails now; the status
// to report is then in *status.
bool file_fault_check(std::int32_t id, std::int32_t* status);

// ---- By-name operations --------------------------------------------------------------------
// The number of each is its operation id, the id that file_fault_arm takes and under which the
// rest of the system calls it; what each does stands beside it. The names longer than 132
// characters give -172, second names longer than 30 give -171. The counted forms of the
// operations that full paths pass through forward to long-name forms (a `_long` suffix, names of
// up to FILE_PATH_MAX characters, the same fault ids), which the rest of the system calls where a
// name need not fit a counted_string.
std::int32_t file_op_1500(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // exists: 0, 1 when not found
std::int32_t file_op_1500_long(std::string_view name, std::int32_t mode, std::int32_t* status);
std::int32_t file_op_1510(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // removes a file
std::int32_t file_op_1511(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // removes an empty directory
std::int32_t file_op_1520(const counted_string* name, const std::int32_t* mode,
                          const counted_string* new_name,
                          std::int32_t* status);  // renames within its directory
std::int32_t file_op_1530(const counted_string* name, std::int32_t* status);  // makes a directory
std::int32_t file_op_1540(const counted_string* name, const std::int32_t* mode,
                          const std::int32_t* size, std::int32_t* status);  // sets the size
std::int32_t file_op_1541(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // 1 a directory, 0 a file
std::int32_t file_op_1600(const std::int32_t* mode, counted_string* record,
                          std::int32_t* status);  // the directory of prefix `mode`
std::int32_t file_op_1610(const std::int32_t* mode, const counted_string* name,
                          std::int32_t* status);  // sets the directory of prefix `mode`
std::int32_t file_op_1800(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // exists (0) or not
std::int32_t file_op_1801(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // readable (0) or not
std::int32_t file_op_1802(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status);  // writable (0) or not
std::int32_t file_op_1810(const counted_string* name, const std::int32_t* mode, std::int32_t* value,
                          std::int32_t* status);                        // size into value
std::int32_t file_op_1811(counted_string* name, std::int32_t* status);  // new temporary file
std::int32_t file_op_1820(const counted_string* name, const std::int32_t* mode,
                          counted_string* resolved, std::int32_t* status);  // resolves a name
std::int32_t file_op_1821(const counted_string* name, const std::int32_t* mode,
                          counted_string* resolved, std::int32_t* status);
std::int32_t file_op_1830(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* argument, std::int32_t* status);  // sets permissions
std::int32_t file_op_1831(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* argument, std::int32_t* status);  // reads permissions
std::int32_t file_op_1840(const counted_string* name, const std::int32_t* mode,
                          const counted_string* directory,
                          std::int32_t* status);  // makes a subdirectory of one component
std::int32_t file_op_1850(const counted_string* name, const std::int32_t* mode,
                          file_info_record* record, std::int32_t* status);  // system information
std::int32_t file_op_1860(const counted_string* directory, const std::int32_t* mode,
                          const counted_string* name, counted_string* found,
                          std::int32_t* status);  // finds a file in a directory
std::int32_t file_op_1861(const counted_string* name, const std::int32_t* mode,
                          const std::int32_t* stamp_high, const std::int32_t* stamp_low,
                          std::int32_t* status);  // sets the modification stamp
// Handle-level operations without fault id (value, mode, value ...).
[[nodiscard]] std::int32_t file_os_op_a(const std::int32_t* handle, const std::int32_t* mode,
                                        const std::int32_t* size);  // sets the size of an open file
[[nodiscard]] std::int32_t file_os_op_b(const std::int32_t* handle, const std::int32_t* mode,
                                        std::int32_t* size);  // the size of an open file
[[nodiscard]] std::int32_t file_os_op_c(
    const std::int32_t* handle, const std::int32_t* mode,
    const std::int32_t* sync);  // writes the file's data to its device
[[nodiscard]] std::int32_t file_os_op_d(
    const std::int32_t* handle, const std::int32_t* mode, const std::int32_t* offset,
    const std::int32_t* length);  // reserves room for a byte range
[[nodiscard]] std::int32_t file_os_op_e(const counted_string* name, const std::int32_t* mode,
                                        const std::int32_t* count,
                                        void* bytes);  // reads the first count bytes of a file

// ---- Directory listings (kind-5 units) -----------------------------------------------------
void file_op_1060(const counted_string* name, const std::int32_t* access,
                  const counted_string* pattern, std::int32_t* status);
void file_listing_open_sub(const std::int32_t* unit, const file_info_record* entry,
                           std::int32_t* status);
void file_listing_next(const std::int32_t* unit, file_info_record* info, std::int32_t* status);
// Arguments: 0 entries left, 1 back to the first entry, 2 entries in all.
void file_listing_op(const std::int32_t* unit, const std::int32_t* argument, std::int32_t* value,
                     std::int32_t* status);
[[nodiscard]] std::int32_t file_listing_release(file_unit* record);
constexpr std::int32_t FILE_LISTING_NO_LABELS = 0x2000;  // access bit: entries' labels unread

// ---- Information and copying ---------------------------------------------------------------
void file_get_info(const counted_string* name, const std::int32_t* mode, const std::int32_t* flags,
                   file_info_record* info, std::int32_t* status);
void file_get_info_long(std::string_view name, std::int32_t mode, std::int32_t flags,
                        file_info_record* info, std::int32_t* status);
void file_set_info(const counted_string* name, const std::int32_t* mode, const std::int32_t* flags,
                   const file_info_record* info, std::int32_t* status);
// Copy modes (low four bits of flags): 0 only onto a new target, 1 replacing the target, 2 only
// when the target is older than the source, 3 without carrying the information over; flag 0x20
// removes the source after a successful copy.
void file_copy(const counted_string* source, const counted_string* target,
               const std::int32_t* flags, const std::int32_t* source_mode,
               const std::int32_t* target_mode, std::int32_t* status);
constexpr std::int32_t FILE_COPY_MOVE = 0x20;

// ---- Small helpers for C++ callers ---------------------------------------------------------
// A counted_string holding a file name given as text (cut to 132 characters; callers that need
// the length checked use counted_string_from_c).
counted_string file_name_counted(const char* text);

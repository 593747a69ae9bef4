// Named byte streams: the host side of the solid-modelling kernel's stored data. The kernel opens
// a stream under a 32-bit key, writes or reads it in order, closes it, asks whether it exists and
// deletes it. Streams live in memory as chains of 8192-byte blocks (a link and 8188 data bytes);
// when a new stream starts, the newest earlier one moves to a scratch file if it holds more than
// 16384 bytes and the file budget allows, and the oldest streams are dropped while the budget is
// exceeded (two always stay). Every scratch file is removed when the module starts again and when
// the program exits.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

// ---- Layout and policy ------------------------------------------------------------------------
constexpr std::int32_t BYTE_STREAM_BLOCK_BYTES = 8192;
constexpr std::int32_t BYTE_STREAM_BLOCK_DATA = 8188;  // the block less its link word
constexpr std::uint32_t BYTE_STREAM_SPILL_ABOVE = 16384;
constexpr std::int32_t BYTE_STREAM_KEEP_AT_LEAST = 2;
constexpr std::int32_t BYTE_STREAM_COUNT_LIMIT = 1679610;
constexpr std::int32_t BYTE_STREAM_PATH_LIMIT = 132;
// The file budget is the setting's megabytes (BYTE_STREAM_BUDGET_VARIABLE, a number, by default
// BYTE_STREAM_BUDGET_DEFAULT) times BYTE_STREAM_BUDGET_FACTOR bytes, read at each start.
constexpr const char* BYTE_STREAM_BUDGET_VARIABLE = "MDDXF_STREAM_FILE_BUDGET";
constexpr double BYTE_STREAM_BUDGET_DEFAULT = 256.0;
constexpr double BYTE_STREAM_BUDGET_FACTOR = 1048576.0;

// ---- The kernel's operations: 0, or 5003 after the failure's code became the last error -------
std::int32_t byte_stream_open(std::int32_t key, std::uint8_t create);
std::int32_t byte_stream_close_callback(std::int32_t key);
std::int32_t byte_stream_write_callback(std::int32_t key, std::int32_t length, const void* data);
// A null buffer skips the bytes.
std::int32_t byte_stream_read_callback(std::int32_t key, std::int32_t length, void* buffer);
std::int32_t byte_stream_exists_callback(std::int32_t key, std::uint8_t* flag);
std::int32_t byte_stream_delete_callback(std::int32_t key);

// ---- For the rest of the program -------------------------------------------------------------
// Starts (or starts again, dropping every stream and scratch file) and hands the six operations to
// the kernel. The first start arranges for every scratch file to go at program exit.
void byte_stream_module_init();
void byte_stream_io_register();
// The code of the last failure, which then goes back to OBJECT_STATUS_NONE.
message_code byte_stream_last_error();
std::int32_t byte_stream_exists(std::int32_t key);
// The bytes held in memory and in scratch files; a stream being moved raises 1065005.
void byte_stream_usage(std::int64_t* memory_bytes, std::int64_t* file_bytes);
// Lists every stream to the message stream (flag set) or standard output; 1 when an inconsistency
// was seen.
std::int32_t byte_stream_dump(std::int32_t to_log);
void byte_stream_noop();
// Drops every stream and removes every scratch file.
void byte_stream_free_all();

// The file budget in bytes as the start computed it, and a new one (for runs that set their own).
std::int64_t byte_stream_budget();
void byte_stream_budget_set(std::int64_t bytes);
// The scratch file's path of a file-resident stream (empty for others or no stream).
const char* byte_stream_file_path(std::int32_t key);
std::int32_t byte_stream_block_count(std::int32_t key);

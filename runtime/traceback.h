// Stack traceback and symbol lookup: the frames of the current call stack with the procedure,
// source, line and module of each return address, the list of loaded modules, the symbol cache
// file beside a module's image, and the small pointer helpers that the heap and hash tables use.
// The ELF images and the unwinder behind it are in platform/elfsym.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct elf_symbols;

constexpr std::int32_t TRACEBACK_NAME_SIZE = 256;    // every name buffer of this module
constexpr std::int32_t TRACEBACK_MAX_FRAMES = 1000;  // frames walked by stack_walk_print

// Where a module's names come from.
enum module_state : std::int32_t {
    MODULE_UNEXAMINED = 0,
    MODULE_IMAGE_SYMBOLS = 1,  // the symbol and line tables of the image file itself
    MODULE_DEBUG_FILE = 2,     // a separate debug file named by the image's debug link
    MODULE_CACHE_FILE = 3,     // the symbol cache file beside the image
    MODULE_NOTHING = 4,        // nothing usable: frames show only the module name
};

// One loaded module (the program or a shared library), in registration order.
struct module_node {
    module_node* next = nullptr;
    std::string file_name;                // owned copy of the image file's path
    const char* base_name = nullptr;      // points into file_name, after the last slash
    std::uintptr_t base = 0;              // address of the image's header: the module handle
    std::uintptr_t bias = 0;              // load address minus the file's virtual addresses
    std::uintptr_t image_size = 0;        // the mapped extent from base
    std::uintptr_t code_start = 0;        // first executable segment, relative to base
    std::uint64_t code_size = 0;          // its size in the image file
    std::uintptr_t exception_table = 0;   // the unwind index of the image, 0 for none
    std::uint32_t exception_entries = 0;  // its entry count
    std::int32_t state = MODULE_UNEXAMINED;
    int cache_fd = -1;                // open symbol cache file while in state 3
    std::uint32_t time_stamp = 0;     // the image file's modification time
    elf_symbols* symbols = nullptr;   // symbol and line tables once read (kept for the run)
    std::int32_t symbols_source = 0;  // the state those tables belong to (1 or 2), 0 when unread
};

// The walk of one call stack: the return addresses taken at capture, and the current step.
struct stack_context {
    std::uintptr_t current = 0;  // return address of the frame at hand
    std::uintptr_t next = 0;     // return address of the frame above, 0 at the outermost
    std::int32_t position = 0;   // index of `current` among the captured addresses
    std::int32_t count = 0;      // captured addresses
    bool started = false;        // the first step was taken
    std::uintptr_t addresses[TRACEBACK_MAX_FRAMES + 1] = {};
};

// ---- Tracebacks -----------------------------------------------------------------------------
// Prints a traceback on the message stream (called by the reporters and the unwinding).
void traceback_print();
// Prints the traceback on `stream`, or on the traceback stream when `stream` is null; nothing when
// both are null. The frame of the routine that called it is not printed.
void stack_walk_print(FILE* stream);

// The procedure name of a code address; 0 when a name was found, non-zero otherwise. `name_out`
// holds TRACEBACK_NAME_SIZE characters.
[[nodiscard]] std::int32_t traceback_symbol_for_address(const void* address, char* name_out);
[[nodiscard]] std::int32_t symbol_for_address(const void* address, char* name_out);

// Every detail of one address; empty texts and zeros when nothing is known. Each text buffer
// holds TRACEBACK_NAME_SIZE characters; `offset_out` is the distance from the start of the line
// when a line is known, else from the start of the procedure.
void address_describe(const void* address, char* module_out, char* source_out, char* procedure_out,
                      std::int32_t* line_out, std::int32_t* offset_out);

// Walks `count` frames from the capturing routine's own frame and stores the return addresses of
// frames 1 to count - 1 (frame 0, inside the capturing routine, is not stored) and their number.
void call_stack_capture(const void* ignored, std::int32_t count, std::int32_t* n_out,
                        void** addresses_out);
// The return address into the caller of the routine that calls caller_address.
void* caller_address();

// Walking by steps: capture in the routine that walks, then step while stack_step returns true.
void stack_context_capture(stack_context* context);
bool stack_step(stack_context* context);

// ---- Modules ---------------------------------------------------------------------------------
void module_list_init();  // registers the program itself, once
// Registers the image whose header lies at `handle`, and the loaded libraries it imports.
void module_register(const void* handle);
void module_add(const void* handle);  // as module_register, after the list is set up
module_node* module_for_address(const void* address);
// Module n (1 = the program) : its base, its end and its file name (TRACEBACK_NAME_SIZE
// characters). Returns 1, or 0 when there is no module n.
[[nodiscard]] std::int32_t module_get(std::int32_t n, std::uintptr_t* base_out,
                                      std::uintptr_t* end_out, char* file_name_out);
bool traceback_supported();
// Closes every module's files and sets every state back to unexamined.
void module_files_close_all();

// ---- Symbol cache file -------------------------------------------------------------------------
// Little-endian 32-bit words. Header block, the first 2048 bytes: magic, 256, the image's time
// stamp, (unused), lowest covered code offset, end of the covered offsets, (two unused), then from
// byte 32 ascending pairs {first code offset, file position of an index block}. An index block:
// 2048 bytes of 16-byte entries {first code offset, file position of a data record, size of its
// symbol records, name-area length << 24 | line-table size}. A data record: the source module name
// (zero-terminated), the symbol records, the line table.
constexpr std::uint32_t SYMBOL_CACHE_MAGIC = 0x12345678;
constexpr std::uint32_t SYMBOL_CACHE_VERSION = 256;
constexpr std::int32_t SYMBOL_CACHE_BLOCK = 2048;
constexpr const char* SYMBOL_CACHE_EXTENSION = ".tbsym";

// The cache file's path for an image file: same directory and base name, the fixed extension.
std::string symbol_cache_path(const char* image_path);
// Looks up a code offset (address minus base minus code start) in the cache file at `path`
// whose header must carry `time_stamp`. Returns -1 when the file is missing or does not belong
// to the image, 0 when it holds nothing for the offset, 1 when something was found.
[[nodiscard]] std::int32_t symbol_cache_describe(const char* path, std::uint32_t time_stamp,
                                                 std::uint32_t code_offset, char* source_out,
                                                 char* procedure_out, std::int32_t* line_out,
                                                 std::int32_t* offset_out);

// ---- Pointer helpers ----------------------------------------------------------------------------
// (p / 8) x 0x9E3779B7 modulo 2 to the 32nd.
constexpr std::uint32_t pointer_hash(std::uintptr_t p) {
    return static_cast<std::uint32_t>((p / 8) * 0x9E3779B7u);
}
inline std::uint32_t pointer_hash(const void* p) {
    return pointer_hash(reinterpret_cast<std::uintptr_t>(p));
}
constexpr std::uint32_t pointer_hash_mod(std::uintptr_t p, std::uint32_t n) {
    return pointer_hash(p) % n;
}
inline std::uint32_t pointer_hash_mod(const void* p, std::uint32_t n) {
    return pointer_hash(p) % n;
}
// True when a is a multiple of b, b a power of two.
constexpr bool is_aligned_pow2(std::uintptr_t a, std::uintptr_t b) {
    return (a & (b - 1)) == 0;
}

// The text of a path without its directory and without everything from its first dot.
void path_base_name(const char* path, char* out, std::int32_t size);

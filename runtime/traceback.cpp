// Stack traceback and symbol lookup. The modules are the loaded ELF images of the process (the
// program, then the libraries it imports, each registered once); the names of an address come
// from the first of: the symbol cache file beside the module's image, the image's own symbol and
// line tables, a separate debug file named by the image's debug link. The frames of the call
// stack come from the unwinder (platform/elfsym.h). Nothing here raises a report: what cannot be
// read only leaves names empty or ends a walk early.
#include "runtime/traceback.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/elfsym.h"
#include "runtime/log.h"

namespace {
struct TracebackState {
    module_node* modules = nullptr;  // registration order
    bool modules_ready = false;      // module_list_init has run
    std::int32_t nesting = 0;        // tracebacks being printed
};

// What one address resolves to.
struct address_details {
    char module[TRACEBACK_NAME_SIZE] = {};
    char source[TRACEBACK_NAME_SIZE] = {};
    char procedure[TRACEBACK_NAME_SIZE] = {};
    std::int32_t line = 0;
    std::int32_t offset = 0;
};
}  // namespace
static constinit TracebackState traceback_state;

static void copy_text(char* out, const char* text, std::size_t size = TRACEBACK_NAME_SIZE) {
    std::snprintf(out, size, "%s", text);
}

void path_base_name(const char* path, char* out, std::int32_t size) {
    if (size <= 0) return;
    const char* start = std::strrchr(path, '/');
    start = start != nullptr ? start + 1 : path;
    std::size_t length = std::strcspn(start, ".");
    if (length >= static_cast<std::size_t>(size)) length = static_cast<std::size_t>(size) - 1;
    std::memcpy(out, start, length);
    out[length] = '\0';
}

// ---- Symbol cache file -------------------------------------------------------------------------

static std::uint32_t word_at(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}
static std::uint16_t half_at(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

static bool read_exact(int fd, std::uint64_t position, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(position));
        if (got <= 0) return false;
        bytes += got;
        position += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string symbol_cache_path(const char* image_path) {
    std::string path = image_path;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + SYMBOL_CACHE_EXTENSION;
}

// True when the first 32 bytes of the file give the magic, the version and the time stamp.
static bool cache_header_matches(int fd, std::uint32_t time_stamp) {
    unsigned char header[32];
    if (!read_exact(fd, 0, header, sizeof header)) return false;
    return word_at(header) == SYMBOL_CACHE_MAGIC && word_at(header + 4) == SYMBOL_CACHE_VERSION &&
           word_at(header + 8) == time_stamp;
}

// The procedure record holding the code offset among the symbol records: the 32-bit local and
// global procedure records (types 0x204 and 0x205) of segment 1. Record layout, from its 16-bit
// length (which counts the bytes after itself) and type: procedure length at byte 16, offset at
// 28, segment at 32 (16 bits), name at 37 (a length byte, then the characters).
static bool cache_procedure(const unsigned char* records, std::size_t size, std::uint32_t offset,
                            address_details* out) {
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::size_t length = half_at(records + at);
        const std::uint16_t type = half_at(records + at + 2);
        const std::size_t end = at + 2 + length;
        if (length < 2 || end > size) return false;
        const unsigned char* record = records + at;
        if ((type == 0x204 || type == 0x205) && length >= 36) {
            const std::uint32_t procedure_length = word_at(record + 16);
            const std::uint32_t start = word_at(record + 28);
            const std::uint16_t segment = half_at(record + 32);
            if (segment == 1 && offset >= start && offset - start < procedure_length) {
                std::size_t name_length = record[37];
                if (38 + name_length > 2 + length) name_length = 2 + length - 38;
                if (name_length >= TRACEBACK_NAME_SIZE) name_length = TRACEBACK_NAME_SIZE - 1;
                std::memcpy(out->procedure, record + 38, name_length);
                out->procedure[name_length] = '\0';
                out->offset = static_cast<std::int32_t>(offset - start);
                return true;
            }
        }
        at = end;
    }
    return false;
}

// The line holding the code offset in a line table of the source-module layout:
//   table: file count (16), segment count (16), file positions (32 each), segment ranges (two
//     32-bit words each), segment numbers (16 each);
//   file (at its position): block count (16), padding (16), block positions (32 each), ...;
//   block (at its position): segment (16), pair count (16), offsets (32 each), lines (16 each).
// Positions are counted from the start of the table.
static bool cache_line(const unsigned char* table, std::size_t size, std::uint32_t offset,
                       address_details* out) {
    if (size < 4) return false;
    const std::size_t files = half_at(table);
    if (4 + files * 4 > size) return false;
    for (std::size_t f = 0; f < files; ++f) {
        const std::size_t file_at = word_at(table + 4 + f * 4);
        if (file_at > size || size - file_at < 4) continue;
        const std::size_t blocks = half_at(table + file_at);
        if (blocks * 4 > size - file_at - 4) continue;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t block_at = word_at(table + file_at + 4 + b * 4);
            if (block_at > size || size - block_at < 4) break;
            const std::uint16_t segment = half_at(table + block_at);
            const std::size_t pairs = half_at(table + block_at + 2);
            if (pairs * 6 > size - block_at - 4) break;
            if (segment != 1 || pairs == 0) continue;
            const unsigned char* offsets = table + block_at + 4;
            const unsigned char* lines = offsets + pairs * 4;
            if (word_at(offsets) > offset) break;  // this file's later blocks lie further on
            for (std::size_t k = 0; k + 1 < pairs; ++k) {
                const std::uint32_t from = word_at(offsets + k * 4);
                const std::uint32_t to = word_at(offsets + (k + 1) * 4);
                if (from <= offset && offset < to) {
                    out->line = half_at(lines + k * 2);
                    out->offset = static_cast<std::int32_t>(offset - from);
                    return true;
                }
            }
        }
    }
    return false;
}

// Looks up a code offset in an open cache file whose header was accepted. The data record's
// sizes come from the file: they are checked against the file's size before anything is
// allocated for them.
static std::int32_t cache_describe_open(int fd, std::uint32_t offset, address_details* out) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0) return 0;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    unsigned char block[SYMBOL_CACHE_BLOCK];
    if (!read_exact(fd, 0, block, sizeof block)) return 0;
    if (offset < word_at(block + 16) || offset >= word_at(block + 20)) return 0;
    const std::uint32_t end_offset = word_at(block + 20);
    std::uint32_t index_position = 0;
    bool found = false;
    for (std::size_t at = 32; at + 8 <= sizeof block; at += 8) {
        const std::uint32_t first = word_at(block + at);
        if (first > offset || first >= end_offset) break;
        index_position = word_at(block + at + 4);
        found = true;
    }
    if (!found || !read_exact(fd, index_position, block, sizeof block)) return 0;
    const unsigned char* entry = nullptr;
    for (std::size_t at = 0; at <= SYMBOL_CACHE_BLOCK - 16; at += 16) {
        if (word_at(block + at) > offset) break;
        entry = block + at;
    }
    if (entry == nullptr) return 0;
    const std::uint32_t record_position = word_at(entry + 4);
    const std::uint32_t symbols_size = word_at(entry + 8);
    const std::uint32_t packed = word_at(entry + 12);
    const std::uint32_t name_size = packed >> 24;
    const std::uint32_t lines_size = packed & 0xFFFFFFu;
    const std::uint64_t record_size = std::uint64_t{name_size} + symbols_size + lines_size;
    if (record_size == 0 || record_position > file_size ||
        record_size > file_size - record_position)
        return 0;
    std::vector<unsigned char> record(static_cast<std::size_t>(record_size));
    if (!read_exact(fd, record_position, record.data(), record.size())) return 0;
    std::string source(reinterpret_cast<const char*>(record.data()),
                       strnlen(reinterpret_cast<const char*>(record.data()), name_size));
    path_base_name(source.c_str(), out->source, TRACEBACK_NAME_SIZE);
    cache_procedure(record.data() + name_size, symbols_size, offset, out);
    cache_line(record.data() + name_size + symbols_size, lines_size, offset, out);
    return 1;
}

std::int32_t symbol_cache_describe(const char* path, std::uint32_t time_stamp,
                                   std::uint32_t code_offset, char* source_out, char* procedure_out,
                                   std::int32_t* line_out, std::int32_t* offset_out) {
    address_details details;
    std::int32_t result = -1;
    // Without waiting: a cache name that is a pipe or a device is no cache file.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0) {
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && cache_header_matches(fd, time_stamp))
            result = cache_describe_open(fd, code_offset, &details);
        close(fd);
    }
    copy_text(source_out, details.source);
    copy_text(procedure_out, details.procedure);
    *line_out = details.line;
    *offset_out = details.offset;
    return result;
}

// ---- Modules ---------------------------------------------------------------------------------

static module_node* module_by_base(std::uintptr_t base) {
    for (module_node* node = traceback_state.modules; node != nullptr; node = node->next)
        if (node->base == base) return node;
    return nullptr;
}

static const char* after_last_slash(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void module_register(const void* handle) {
    const auto base = reinterpret_cast<std::uintptr_t>(handle);
    if (base == 0 || module_by_base(base) != nullptr) return;
    elf_loaded_image image;
    if (!elf_loaded_image_at(base, &image)) return;
    if (image.file_name.empty() || image.file_name.size() >= TRACEBACK_NAME_SIZE) return;
    if (std::memcmp(handle,
                    "\x7f"
                    "ELF",
                    4) != 0)
        return;  // the image's signature

    auto* node = new module_node;
    node->file_name = image.file_name;
    node->base_name = after_last_slash(node->file_name.c_str());
    node->base = base;
    node->bias = image.bias;
    node->image_size = image.high - base;
    node->code_start = image.code_rva + image.low - base;
    node->code_size = image.code_size;
    node->exception_table = image.unwind_table;
    node->exception_entries = image.unwind_entries;
    struct stat info;
    if (stat(node->file_name.c_str(), &info) == 0)
        node->time_stamp = static_cast<std::uint32_t>(info.st_mtime);
    module_node** tail = &traceback_state.modules;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;

    // The libraries the image imports, where they are loaded.
    std::vector<std::string> needed;
    const int fd = open(node->file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const bool read = elf_needed_read(fd, &needed);
    close(fd);
    if (!read || needed.empty()) return;
    const std::vector<elf_loaded_image> loaded = elf_loaded_images();
    for (const std::string& name : needed)
        for (const elf_loaded_image& candidate : loaded)
            if (candidate.header != 0 && name == after_last_slash(candidate.file_name.c_str()))
                module_register(reinterpret_cast<const void*>(candidate.header));
}

void module_list_init() {
    if (traceback_state.modules_ready) return;
    traceback_state.modules_ready = true;
    const std::vector<elf_loaded_image> loaded = elf_loaded_images();
    if (!loaded.empty()) module_register(reinterpret_cast<const void*>(loaded.front().header));
}

void module_add(const void* handle) {
    module_list_init();
    module_register(handle);
}

module_node* module_for_address(const void* address) {
    module_list_init();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (module_node* node = traceback_state.modules; node != nullptr; node = node->next)
        if (at >= node->base && at - node->base < node->image_size) return node;
    return nullptr;
}

std::int32_t module_get(std::int32_t n, std::uintptr_t* base_out, std::uintptr_t* end_out,
                        char* file_name_out) {
    module_list_init();
    module_node* node = traceback_state.modules;
    for (std::int32_t i = 1; node != nullptr && i < n; ++i) node = node->next;
    if (n < 1 || node == nullptr) return 0;
    *base_out = node->base;
    *end_out = node->base + node->image_size;
    copy_text(file_name_out, node->file_name.c_str());
    return 1;
}

bool traceback_supported() {
    return true;
}

void module_files_close_all() {
    for (module_node* node = traceback_state.modules; node != nullptr; node = node->next) {
        if (node->cache_fd >= 0) close(node->cache_fd);
        node->cache_fd = -1;
        node->state = MODULE_UNEXAMINED;
    }
}

// Symbols of a separate debug file: beside the image, in its .debug folder, or under the system's
// debug folder; the file must carry the CRC that the image's debug link names.
static bool debug_file_symbols(const module_node* node, const elf_symbols& image,
                               elf_symbols* out) {
    const std::string& path = node->file_name;
    const std::string folder = path.substr(0, path.size() - std::strlen(node->base_name));
    const std::string candidates[] = {folder + image.debug_link,
                                      folder + ".debug/" + image.debug_link,
                                      "/usr/lib/debug" + folder + image.debug_link};
    for (const std::string& candidate : candidates) {
        if (candidate == path) continue;
        const int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::uint32_t crc = 0;
        const bool usable = elf_file_crc(fd, &crc) && crc == image.debug_crc &&
                            elf_symbols_read(fd, out) && out->has_symbols;
        close(fd);
        if (usable) return true;
    }
    return false;
}

// Reads the image's symbol tables once; the state they give (1, 2, or 4 for nothing).
static std::int32_t image_symbols_load(module_node* node) {
    if (node->symbols_source != 0) return node->symbols_source;
    auto* symbols = new elf_symbols;
    node->symbols = symbols;
    node->symbols_source = MODULE_NOTHING;
    const int fd = open(node->file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return node->symbols_source;
    const bool read = elf_symbols_read(fd, symbols);
    close(fd);
    if (!read) return node->symbols_source;
    if (symbols->dynamic_only && !symbols->debug_link.empty()) {
        auto* separate = new elf_symbols;
        if (debug_file_symbols(node, *symbols, separate)) {
            delete symbols;
            node->symbols = separate;
            return node->symbols_source = MODULE_DEBUG_FILE;
        }
        delete separate;
    }
    if (symbols->has_symbols || !symbols->lines.empty())
        node->symbols_source = MODULE_IMAGE_SYMBOLS;
    return node->symbols_source;
}

// Examines a module not yet examined: its cache file first, then its image's tables.
static void symbol_cache_open(module_node* node) {
    if (node->state != MODULE_UNEXAMINED) return;
    const std::string path = symbol_cache_path(node->file_name.c_str());
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (cache_header_matches(fd, node->time_stamp)) {
            node->cache_fd = fd;
            node->state = MODULE_CACHE_FILE;
            return;
        }
        close(fd);
    }
    node->state = image_symbols_load(node);
}

static void demangled_copy(const char* name, char* out) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    copy_text(out, status == 0 && readable != nullptr ? readable : name);
    std::free(readable);
}

// Everything known of one address.
static void describe(std::uintptr_t address, address_details* out) {
    *out = {};
    module_node* node = module_for_address(reinterpret_cast<const void*>(address));
    if (node == nullptr) return;
    path_base_name(node->file_name.c_str(), out->module, TRACEBACK_NAME_SIZE);
    symbol_cache_open(node);
    if (node->state == MODULE_CACHE_FILE) {
        const std::uintptr_t code_offset = address - node->base - node->code_start;
        if (code_offset <= UINT32_MAX)
            cache_describe_open(node->cache_fd, static_cast<std::uint32_t>(code_offset), out);
        return;
    }
    if (node->state != MODULE_IMAGE_SYMBOLS && node->state != MODULE_DEBUG_FILE) return;
    const elf_symbols& symbols = *node->symbols;
    const std::uint64_t at = address - node->bias;
    std::int32_t source = -1;
    if (const elf_function* function = elf_function_for(symbols, at)) {
        demangled_copy(symbols.names.c_str() + function->name, out->procedure);
        out->offset = static_cast<std::int32_t>(at - function->address);
        source = function->source;
    }
    if (const elf_line_row* row = elf_line_for(symbols, at)) {
        out->line = row->line;
        out->offset = static_cast<std::int32_t>(at - row->address);
        if (row->source >= 0) source = row->source;
    }
    if (source >= 0 && static_cast<std::size_t>(source) < symbols.sources.size())
        path_base_name(symbols.sources[source].c_str(), out->source, TRACEBACK_NAME_SIZE);
}

void address_describe(const void* address, char* module_out, char* source_out, char* procedure_out,
                      std::int32_t* line_out, std::int32_t* offset_out) {
    address_details details;
    describe(reinterpret_cast<std::uintptr_t>(address), &details);
    module_files_close_all();
    copy_text(module_out, details.module);
    copy_text(source_out, details.source);
    copy_text(procedure_out, details.procedure);
    *line_out = details.line;
    *offset_out = details.offset;
}

std::int32_t traceback_symbol_for_address(const void* address, char* name_out) {
    address_details details;
    describe(reinterpret_cast<std::uintptr_t>(address), &details);
    module_files_close_all();
    copy_text(name_out, details.procedure);
    return details.procedure[0] != '\0' ? 0 : 1;
}

std::int32_t symbol_for_address(const void* address, char* name_out) {
    return traceback_symbol_for_address(address, name_out);
}

// ---- Walking the stack
// ---------------------------------------------------------------------------

__attribute__((noinline)) void stack_context_capture(stack_context* context) {
    const std::int32_t capacity = TRACEBACK_MAX_FRAMES + 1;
    // Skip this routine's own frame: the first address is the return into the walking routine.
    context->count = elf_stack_capture(context->addresses, capacity, 1);
    context->position = 0;
    context->started = false;
    context->current = context->count > 0 ? context->addresses[0] : 0;
    context->next = context->count > 1 ? context->addresses[1] : 0;
}

bool stack_step(stack_context* context) {
    if (!context->started) {
        context->started = true;
        if (context->count == 0) return false;
    } else {
        if (context->position + 1 >= context->count) return false;
        ++context->position;
    }
    context->current = context->addresses[context->position];
    context->next =
        context->position + 1 < context->count ? context->addresses[context->position + 1] : 0;
    return true;
}

__attribute__((noinline)) void call_stack_capture(const void*, std::int32_t count,
                                                  std::int32_t* n_out, void** addresses_out) {
    *n_out = 0;
    if (count <= 1) return;
    std::vector<std::uintptr_t> addresses(static_cast<std::size_t>(count - 1));
    // Frame 0 lies in this routine and is not stored.
    const std::int32_t got = elf_stack_capture(addresses.data(), count - 1, 1);
    for (std::int32_t i = 0; i < got; ++i)
        addresses_out[i] = reinterpret_cast<void*>(addresses[static_cast<std::size_t>(i)]);
    *n_out = got;
}

__attribute__((noinline)) void* caller_address() {
    // Returns into: this routine, the routine that asks, and the caller wanted.
    void* addresses[3] = {};
    std::int32_t n = 0;
    call_stack_capture(nullptr, 4, &n, addresses);
    return n >= 3 ? addresses[2] : nullptr;
}

// One frame line: number, return address, source\procedure, line, offset, module.
static void frame_print(FILE* stream, std::int32_t number, std::uintptr_t address) {
    address_details details;
    // A return address may lie past the end of a call that never returns: the call itself is
    // one byte before it.
    describe(address - 1, &details);
    if (details.procedure[0] != '\0' && details.line == 0) ++details.offset;
    std::fprintf(stream, "%4d  %#014" PRIxPTR "  %s%s%s", number, address, details.source,
                 details.source[0] != '\0' ? "\\" : "", details.procedure);
    if (details.line != 0) std::fprintf(stream, "  line %d", details.line);
    if (details.offset != 0) std::fprintf(stream, "  +%#x", details.offset);
    std::fprintf(stream, "  [%s]\n", details.module);
}

__attribute__((noinline)) void stack_walk_print(FILE* stream) {
    if (stream == nullptr) stream = traceback_stream();
    if (stream == nullptr) return;
    stack_context context;
    stack_context_capture(&context);
    // The first step is this routine's own frame; then at most TRACEBACK_MAX_FRAMES frames, of
    // which the first (inside the routine that called this one) is not printed.
    if (!stack_step(&context)) return;
    for (std::int32_t frame = 0; frame < TRACEBACK_MAX_FRAMES && stack_step(&context); ++frame)
        if (frame > 0) frame_print(stream, frame, context.current);
    module_files_close_all();
}

__attribute__((noinline)) void traceback_print() {
    FILE* stream = message_stream();
    if (stream == nullptr) {
        std::fputs("stack traceback on the standard error stream\n", stderr);
        message_stream_set(stderr);
        stream = stderr;
    }
    ++traceback_state.nesting;
    if (traceback_state.nesting > 1)
        std::fprintf(stream, "traceback requested while printing one (nesting %d)\n",
                     traceback_state.nesting);
    else
        stack_walk_print(stream);
    std::fflush(stream);
    --traceback_state.nesting;
}

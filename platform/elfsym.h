// The program's own ELF images as the stack traceback sees them: the loaded images of the process
// (the program and the shared libraries it imports), their function symbols with the source files
// of the local ones, the libraries each image names as needed, and the return addresses of the
// current call stack through the platform's unwinder. Names in runtime/traceback.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/mapped_table.h"

// One loaded image, as the dynamic loader mapped it.
struct elf_loaded_image {
    std::string file_name;        // absolute path of the image file ("" when the loader has none)
    std::uintptr_t bias = 0;      // added to every virtual address of the file
    std::uintptr_t header = 0;    // address of the image's ELF header in memory (its handle)
    std::uintptr_t low = 0;       // lowest mapped address of the image
    std::uintptr_t high = 0;      // end of the mapped image (exclusive)
    std::uintptr_t code_rva = 0;  // first executable segment, relative to low
    std::uint64_t code_size = 0;  // its size in the file
    std::uintptr_t unwind_table = 0;   // the image's unwind index (.eh_frame_hdr), 0 for none
    std::uint32_t unwind_entries = 0;  // entries of that index
};

// Every loaded image, the program first, in the loader's order.
std::vector<elf_loaded_image> elf_loaded_images();

// The loaded image whose ELF header lies at `header`; false when there is none.
[[nodiscard]] bool elf_loaded_image_at(std::uintptr_t header, elf_loaded_image* image);

// One function symbol of an image file. `address` is the file's virtual address.
struct elf_function {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::uint32_t name = 0;    // offset of the zero-terminated name in elf_symbols::names
    std::int32_t source = -1;  // index into elf_symbols::sources, -1 when unknown
};

// One row of the image's line table: code from `address` up to the next row's address belongs to
// `line` of source `source`.
struct elf_line_row {
    std::uint64_t address = 0;
    std::int32_t source = -1;  // index into elf_symbols::sources
    std::int32_t line = 0;     // 0: end of a sequence, no line
};

using elf_line_rows = std::vector<elf_line_row, mapped_table_allocator<elf_line_row>>;

// The order of a line table: by address, end-of-sequence rows first at equal addresses (so that
// a sequence starting where another ends is found), rows of equal rank in the order read.
bool elf_line_row_before(const elf_line_row& a, const elf_line_row& b);
// Puts rows read in sequences (each ending with its end row) in that order.
void elf_line_rows_order(elf_line_rows* rows);

// What the stack traceback reads of one image file. Every offset and size taken from the file is
// checked against the file before use; a file that is not a 64-bit little-endian ELF image reads
// as nothing.
struct elf_symbols {
    bool is_elf = false;
    bool has_symbols = false;             // a .symtab or a .dynsym with functions was found
    // The three large tables lie in pages of their own (mapped_table.h).
    std::vector<elf_function, mapped_table_allocator<elf_function>>
        functions;  // sorted by address, larger first at equal addresses
    std::basic_string<char, std::char_traits<char>, mapped_table_allocator<char>>
        names;                            // zero-terminated names
    std::vector<std::string> sources;     // source file names
    elf_line_rows lines;                  // in elf_line_row_before order; empty without lines
    std::vector<std::string> needed;      // libraries the image imports by name
    std::string debug_link;               // name of a separate debug file, "" for none
    std::uint32_t debug_crc = 0;          // CRC-32 that the debug file must have
    bool dynamic_only = false;            // the functions come from .dynsym (no .symtab)
};

// The CRC-32 (reflected, polynomial 0xEDB88320) of the whole file open on `fd`; false when the
// file cannot be read.
[[nodiscard]] bool elf_file_crc(int fd, std::uint32_t* crc);

// Reads the section headers, the symbol table, the line table and the needed-library list of the
// image file open on `fd`. Returns false when the file is not a usable ELF image.
[[nodiscard]] bool elf_symbols_read(int fd, elf_symbols* out);

// The variables of an image file as its full symbol table (.symtab) names them: each data
// object's [address, address + size) in the file's virtual addresses, sorted by address. False
// when the file has no full symbol table (a stripped image names none of its variables).
[[nodiscard]] bool elf_data_objects_read(
    int fd, std::vector<std::pair<std::uint64_t, std::uint64_t>>* ranges);

// Reads only the needed-library list (cheap: the dynamic section and its strings).
[[nodiscard]] bool elf_needed_read(int fd, std::vector<std::string>* needed);

// The function holding `address` (a file virtual address), or null.
const elf_function* elf_function_for(const elf_symbols& symbols, std::uint64_t address);

// The line-table row holding `address`, or null.
const elf_line_row* elf_line_for(const elf_symbols& symbols, std::uint64_t address);

// Return addresses of the calling chain: the first is the return address into the routine that
// called this one, unless `skip` frames are passed over first. Returns how many were stored (at
// most `capacity`).
std::int32_t elf_stack_capture(std::uintptr_t* addresses, std::int32_t capacity, std::int32_t skip);

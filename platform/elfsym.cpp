// The program's own ELF images: the loaded images (through the dynamic loader's list), the
// function symbols, source names and line table of an image file, its needed libraries, and the
// return addresses of the call stack (through the unwinder of the C++ run time).
//
// Image file layout read here (64-bit, little-endian, as the ELF format fixes it):
//   ELF header: e_shoff at byte 40 (8 bytes), e_shentsize at 58, e_shnum at 60, e_shstrndx at 62.
//   Section header (64 bytes): name 0, type 4, flags 8, offset 24, size 32, link 40, info 44,
//     entsize 56.
//   Symbol (24 bytes): name 0 (4), info 4 (1), shndx 6 (2), value 8 (8), size 16 (8).
//   Dynamic entry (16 bytes): tag 0 (8), value 8 (8).
// Every offset and size from the file is checked against the file's size before it is read.
#include "platform/elfsym.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "platform/crc32.h"
#include "platform/sysinfo.h"

namespace {

// The whole of one section's bytes, or nothing when it does not lie inside the file.
struct section_view {
    std::uint32_t type = 0;
    std::uint64_t flags = 0;
    // Position and length as the file states them; section_bytes compares them with the file's
    // size before reading.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // For symbol tables and dynamic sections, the index of the section that holds their strings.
    std::uint32_t link = 0;
    std::uint32_t info = 0;
    std::uint64_t entsize = 0;
    // Stays empty when the section name table cannot be read, so that a search by name finds
    // nothing.
    std::string name;
};

// An image while it is being read. The descriptor is the caller's and is not closed here. Sections
// keep the order of the file's header table, so an index such as link applies to the vector
// directly, after a bounds check.
struct image_file {
    int fd = -1;
    std::uint64_t file_size = 0;
    std::vector<section_view> sections;
};

}  // namespace

// Reads exactly size bytes or fails. pread may return fewer bytes than asked, hence the loop, and
// it leaves the descriptor's own position alone. An end of file before the last byte counts as a
// failure; a size of 0 succeeds without a read.
static bool read_at(int fd, std::uint64_t offset, void* buffer, std::uint64_t size) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// Bytes of a section; false when the section does not lie inside the file or is not stored.
static bool section_bytes(const image_file& file, const section_view& section,
                          std::vector<unsigned char>* bytes) {
    // Such a section (.bss, for example) has a size but no bytes in the file.
    if (section.type == SHT_NOBITS) return false;
    // Written as a subtraction because offset + size could wrap: offset 2^64 - 16 with size 32
    // would add up to 16 and look valid. The first test keeps the subtraction from going below
    // zero.
    if (section.offset > file.file_size || section.size > file.file_size - section.offset)
        return false;
    bytes->resize(section.size);
    return section.size == 0 || read_at(file.fd, section.offset, bytes->data(), section.size);
}

// Reads the ELF header and the section headers with their names.
static bool image_open(int fd, image_file* file) {
    // False means that this is no regular file or no 64-bit little-endian ELF image. Once the
    // header is accepted the answer stays true, and damage to the section table merely leaves
    // fewer sections or names to work with.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    file->fd = fd;
    file->file_size = static_cast<std::uint64_t>(info.st_size);
    Elf64_Ehdr header;
    if (file->file_size < sizeof header || !read_at(fd, 0, &header, sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    // The table is read straight into Elf64_Shdr records, so another entry size cannot be used.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) return true;
    const std::uint64_t table_size = std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
    if (header.e_shoff > file->file_size || table_size > file->file_size - header.e_shoff)
        return true;  // an image without readable sections: no symbols, still an image
    std::vector<Elf64_Shdr> raw(header.e_shnum);
    if (!read_at(fd, header.e_shoff, raw.data(), table_size)) return true;
    for (const Elf64_Shdr& s : raw) {
        section_view view;
        view.type = s.sh_type;
        view.flags = s.sh_flags;
        view.offset = s.sh_offset;
        view.size = s.sh_size;
        view.link = s.sh_link;
        view.info = s.sh_info;
        view.entsize = s.sh_entsize;
        file->sections.push_back(view);
    }
    // Without the name table the sections stay in the list unnamed: lookups by name then fail, but
    // the dynamic section is still found by its type.
    if (header.e_shstrndx >= file->sections.size()) return true;
    std::vector<unsigned char> names;
    if (!section_bytes(*file, file->sections[header.e_shstrndx], &names)) return true;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::uint32_t at = raw[i].sh_name;
        // A name offset outside the table leaves this one section unnamed; the rest go on.
        if (at >= names.size()) continue;
        const auto* begin = reinterpret_cast<const char*>(names.data()) + at;
        file->sections[i].name.assign(begin, strnlen(begin, names.size() - at));
    }
    return true;
}

// The first section of that name, or null. The pointer leads into file.sections and holds as long
// as that vector is not changed.
static const section_view* section_named(const image_file& file, const char* name) {
    for (const section_view& s : file.sections)
        if (s.name == name) return &s;
    return nullptr;
}

// A zero-terminated text at `at` in a string table, "" when it runs past the table.
static std::string table_text(const std::vector<unsigned char>& table, std::uint64_t at) {
    // For a table of the five bytes "ab", zero, "cd", offset 0 gives "ab". Offset 3 gives "",
    // because "cd" runs to the table's end without a terminator, and so does offset 5 or more.
    if (at >= table.size()) return {};
    const auto* begin = reinterpret_cast<const char*>(table.data()) + at;
    const std::size_t length = strnlen(begin, table.size() - at);
    if (at + length >= table.size()) return {};  // no terminator inside the table
    return std::string(begin, length);
}

// Appends the names of the needed libraries in the order of the dynamic entries. The section is
// found by type, not by name, and its names come from the string section that its link points to.
// A section that cannot be read is passed over.
static void needed_from_sections(const image_file& file, std::vector<std::string>* needed) {
    for (const section_view& s : file.sections) {
        if (s.type != SHT_DYNAMIC || s.link >= file.sections.size()) continue;
        std::vector<unsigned char> entries, strings;
        if (!section_bytes(file, s, &entries) ||
            !section_bytes(file, file.sections[s.link], &strings))
            continue;
        // The condition asks for a whole entry, so a cut-off one at the end is ignored.
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= entries.size();
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            // Copied out because the byte buffer holds no Elf64_Dyn object to point at.
            std::memcpy(&entry, entries.data() + at, sizeof entry);
            // DT_NULL ends the list; entries behind it are filler.
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED) continue;
            std::string name = table_text(strings, entry.d_un.d_val);
            if (!name.empty()) needed->push_back(std::move(name));
        }
    }
}

// Function symbols of one symbol table section; local ones learn their source from the file
// symbol that precedes them.
static void functions_from_table(const image_file& file, const section_view& table,
                                 elf_symbols* out) {
    // Another entry size would put the fields in other places, and a link outside the section list
    // leaves no strings to read names from.
    if (table.entsize != sizeof(Elf64_Sym) || table.link >= file.sections.size()) return;
    std::vector<unsigned char> symbols, strings;
    if (!section_bytes(file, table, &symbols) ||
        !section_bytes(file, file.sections[table.link], &strings))
        return;
    // Gives each source name one index in out->sources, however many file symbols repeat it.
    std::unordered_map<std::string, std::int32_t> source_index;
    // The source that the latest file symbol named, -1 for none. It carries over from one symbol
    // to the next, so the table must be walked in file order.
    std::int32_t current_source = -1;
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.size(); at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        std::memcpy(&symbol, symbols.data() + at, sizeof symbol);
        const unsigned kind = ELF64_ST_TYPE(symbol.st_info);
        const unsigned binding = ELF64_ST_BIND(symbol.st_info);
        if (kind == STT_FILE) {
            std::string name = table_text(strings, symbol.st_name);
            // A file symbol without a name ends the previous file's run; the local symbols after
            // it belong to no known source.
            if (name.empty()) {
                current_source = -1;
                continue;
            }
            auto found = source_index.find(name);
            if (found == source_index.end()) {
                found = source_index.emplace(name, static_cast<std::int32_t>(out->sources.size()))
                            .first;
                out->sources.push_back(name);
            }
            current_source = found->second;
            continue;
        }
        if (kind != STT_FUNC && kind != STT_GNU_IFUNC) continue;
        // An undefined symbol is a reference to a function in another image and has no address
        // here.
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_value == 0) continue;
        const std::string name = table_text(strings, symbol.st_name);
        // Name offsets are 32 bits wide, so a name that would push the text past that range is
        // dropped. The subtraction leaves room for the terminator too.
        if (name.empty() || out->names.size() > UINT32_MAX - name.size() - 1) continue;
        elf_function function;
        function.address = symbol.st_value;
        function.size = symbol.st_size;
        // All names share one text, each ended by a zero byte, and a function keeps the offset
        // where its own begins: after "main" the next name starts at 5.
        function.name = static_cast<std::uint32_t>(out->names.size());
        // In an ELF symbol table the global symbols come after all local ones, so the last file
        // symbol says nothing about them.
        function.source = binding == STB_LOCAL ? current_source : -1;
        out->names.append(name);
        out->names.push_back('\0');
        out->functions.push_back(function);
    }
}

// ---- Line table (the DWARF line-number programs of .debug_line, versions 2 to 5) ------------

namespace {

// A bounded reader over one section's bytes; a read past the end sets `failed` and gives 0.
struct byte_reader {
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t at = 0;
    bool failed = false;

    // at never passes size, so the subtraction cannot wrap. Once failed is set every later read
    // fails as well, which lets callers make several reads and test failed once afterwards.
    bool has(std::uint64_t n) const { return !failed && n <= size - at; }
    // An unsigned little-endian number of up to 8 bytes: 34 12 (hex) gives 0x1234. When too few
    // bytes are left nothing is consumed.
    std::uint64_t fixed(unsigned bytes) {
        if (!has(bytes)) {
            failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t{data[at + i]} << (8 * i);
        at += bytes;
        return value;
    }
    // Seven bits per byte, lowest group first, with the top bit set on all but the last byte: E5
    // 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) = 624485.
    std::uint64_t uleb() {
        std::uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            if (!has(1)) {
                failed = true;
                return 0;
            }
            const unsigned char byte = data[at++];
            // Groups beyond bit 63 are dropped, since such a shift would be undefined, but their
            // bytes are still consumed so that the reader stays in step.
            if (shift < 64) value |= std::uint64_t{byte & 0x7fu} << shift;
            if ((byte & 0x80) == 0) return value;
        }
    }
    std::int64_t sleb() {
        std::int64_t value = 0;
        unsigned shift = 0;
        unsigned char byte = 0;
        do {
            if (!has(1)) {
                failed = true;
                return 0;
            }
            byte = data[at++];
            if (shift < 64)
                value |= static_cast<std::int64_t>(std::uint64_t{byte & 0x7fu} << shift);
            shift += 7;
        } while (byte & 0x80);
        // Bit 6 of the last byte is the sign and is spread over the higher bits: the single byte
        // 7F gives 127, then 127 | -128 = -1.
        if (shift < 64 && (byte & 0x40)) value |= -(std::int64_t{1} << shift);
        return value;
    }
    std::string text() {
        if (failed || at >= size) {
            failed = true;
            return {};
        }
        const auto* begin = reinterpret_cast<const char*>(data + at);
        const std::size_t length = strnlen(begin, size - at);
        // No terminator before the end of the data: the text is not returned in part, and the
        // reader fails.
        if (length == size - at) {
            failed = true;
            return {};
        }
        at += length + 1;
        return std::string(begin, length);
    }
    void skip(std::uint64_t n) {
        if (!has(n)) {
            failed = true;
            return;
        }
        at += n;
    }
};

// Copies of the section bytes. line backs the raw pointer in byte_reader, so this object must
// outlive the readers. line_str and str may be empty, and names that refer to them then come out
// as "".
struct line_sections {
    std::vector<unsigned char> line, line_str, str;
};

}  // namespace

// The DWARF form codes that may describe a file or directory entry of a version-5 header.
enum : std::uint64_t {
    FORM_block = 0x09,
    FORM_data1 = 0x0b,
    FORM_data2 = 0x05,
    FORM_data4 = 0x06,
    FORM_data8 = 0x07,
    FORM_data16 = 0x1e,
    FORM_string = 0x08,
    FORM_strp = 0x0e,
    FORM_line_strp = 0x1f,
    FORM_udata = 0x0f,
    FORM_strx = 0x1a,
    FORM_strx1 = 0x25,
    FORM_strx2 = 0x26,
    FORM_strx4 = 0x28
};

// Reads one attribute value of a version-5 entry: a text for the path forms, a number else.
static void entry_value(byte_reader& r, std::uint64_t form, bool offset64,
                        const line_sections& sections, std::string* text, std::uint64_t* number) {
    // Each form must consume exactly its own bytes, even where the value is of no use, because the
    // next value starts right behind it. offset64 tells whether offsets into the string sections
    // take 8 bytes or 4.
    switch (form) {
        case FORM_string:
            *text = r.text();
            return;
        case FORM_line_strp:
            *text = table_text(sections.line_str, r.fixed(offset64 ? 8 : 4));
            return;
        case FORM_strp:
            *text = table_text(sections.str, r.fixed(offset64 ? 8 : 4));
            return;
        case FORM_udata:
            *number = r.uleb();
            return;
        case FORM_data1:
            *number = r.fixed(1);
            return;
        case FORM_data2:
            *number = r.fixed(2);
            return;
        case FORM_data4:
            *number = r.fixed(4);
            return;
        case FORM_data8:
            *number = r.fixed(8);
            return;
        case FORM_data16:
            r.skip(16);
            return;
        case FORM_block:
            r.skip(r.uleb());
            return;
        case FORM_strx1:
            r.skip(1);
            return;  // string offsets table not read: no name
        case FORM_strx2:
            r.skip(2);
            return;
        case FORM_strx4:
            r.skip(4);
            return;
        case FORM_strx:
            r.uleb();
            return;
        default:
            // The length of an unknown form is unknown too, so nothing after it could be read
            // correctly.
            r.failed = true;
            return;
    }
}

// Reads the entry list of a version-5 header: the names of its entries (path content type 1).
static std::vector<std::string> entry_list(byte_reader& r, bool offset64,
                                           const line_sections& sections) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> formats(r.fixed(1));
    // The braces guarantee evaluation from left to right: the content type comes first in the
    // data, then the form.
    for (auto& format : formats) format = {r.uleb(), r.uleb()};
    const std::uint64_t count = r.uleb();
    std::vector<std::string> names;
    // Every entry takes at least one byte per format: a count beyond the bytes left is broken.
    if (count > 0 && (formats.empty() || count > r.size - r.at)) {
        r.failed = true;
        return names;
    }
    for (std::uint64_t i = 0; i < count && !r.failed; ++i) {
        std::string name;
        for (const auto& [content, form] : formats) {
            std::string text;
            std::uint64_t number = 0;
            entry_value(r, form, offset64, sections, &text, &number);
            if (content == 1) name = text;  // the path
        }
        // Added even when empty, because file numbers are positions in this list; leaving one out
        // would shift the names behind it.
        names.push_back(name);
    }
    return names;
}

// Runs one line-number program of a unit and appends its rows.
static void line_unit(byte_reader& r, const line_sections& sections,
                      std::unordered_map<std::string, std::int32_t>* source_index,
                      elf_symbols* out) {
    // A unit starts with its length in 4 bytes; the value 0xffffffff announces that the real
    // length follows in 8 bytes and that offsets in the unit are 8 bytes wide.
    std::uint64_t unit_length = r.fixed(4);
    bool offset64 = false;
    if (unit_length == 0xffffffffu) {
        unit_length = r.fixed(8);
        offset64 = true;
    }
    if (r.failed || !r.has(unit_length)) {
        // Without a usable length the start of the next unit is unknown, so the outer reader is
        // failed and the caller's loop ends. Rows from earlier units stay.
        r.failed = true;
        return;
    }
    const std::uint64_t unit_end = r.at + unit_length;
    // The unit gets a reader of its own that ends with the unit, and the outer one moves on at
    // once. The returns below therefore drop just this unit, and reading goes on with the next.
    byte_reader unit{r.data, unit_end, r.at};
    r.at = unit_end;

    const std::uint64_t version = unit.fixed(2);
    if (version < 2 || version > 5) return;
    // Headers before version 5 do not state an address size; 8 fits the 64-bit images accepted by
    // image_open.
    unsigned address_size = 8;
    if (version >= 5) {
        address_size = static_cast<unsigned>(unit.fixed(1));
        unit.fixed(1);  // segment selector size
    }
    const std::uint64_t header_length = unit.fixed(offset64 ? 8 : 4);
    if (!unit.has(header_length)) return;
    // Taken from the stated header length and not from where the parsing below stops, so that
    // header fields unknown to this code are stepped over.
    const std::uint64_t program_start = unit.at + header_length;
    const std::uint64_t min_length = unit.fixed(1);
    if (version >= 4) unit.fixed(1);  // operations per instruction
    unit.fixed(1);                    // default is_stmt
    // Signed, because a special opcode may also move the line backwards.
    const auto line_base = static_cast<std::int8_t>(unit.fixed(1));
    const std::uint64_t line_range = unit.fixed(1);
    const std::uint64_t opcode_base = unit.fixed(1);
    // line_range is a divisor below, and an opcode_base of 0 would leave no room for the extended
    // opcode 0.
    if (line_range == 0 || opcode_base == 0 || (address_size != 4 && address_size != 8)) return;
    // Operand counts of the standard opcodes, indexed by opcode; element 0 is unused because
    // extended opcodes carry their own length.
    std::vector<std::uint64_t> opcode_lengths(opcode_base);
    for (std::uint64_t i = 1; i < opcode_base; ++i) opcode_lengths[i] = unit.fixed(1);

    std::vector<std::string> files;  // in the numbering of the program's file register
    if (version >= 5) {
        // The result is dropped, but the call is needed to move the reader to the file list behind
        // it.
        entry_list(unit, offset64, sections);  // directories: the traceback shows base names
        files = entry_list(unit, offset64, sections);
    } else {
        while (!unit.failed && unit.has(1) && unit.data[unit.at] != 0) unit.text();
        // Steps over the zero byte that ends the directory list.
        unit.fixed(1);
        files.emplace_back();  // file numbers count from 1 before version 5
        while (!unit.failed && unit.has(1) && unit.data[unit.at] != 0) {
            files.push_back(unit.text());
            // Directory index, modification time and length: not used, but they stand between this
            // name and the next.
            unit.uleb();
            unit.uleb();
            unit.uleb();
        }
    }
    if (unit.failed) return;
    unit.at = program_start;

    std::vector<std::int32_t> file_source(files.size(), -2);  // -2: not looked up yet
    // Turns a file number into an index in out->sources, adding the name at its first use, so that
    // files without rows are not added from here. Gives -1 for a number outside the list or an
    // empty name. file_source remembers the answer, which saves hashing the name for each row.
    auto source_of = [&](std::uint64_t file) -> std::int32_t {
        if (file >= files.size() || files[file].empty()) return -1;
        if (file_source[file] != -2) return file_source[file];
        auto found = source_index->find(files[file]);
        if (found == source_index->end()) {
            found =
                source_index->emplace(files[file], static_cast<std::int32_t>(out->sources.size()))
                    .first;
            out->sources.push_back(files[file]);
        }
        return file_source[file] = found->second;
    };

    // The state of the line program at the start of a sequence. The end-of-sequence opcode sets
    // the same values again, and the two places must agree.
    std::uint64_t address = 0, file = 1;
    std::int64_t line = 1;
    auto emit = [&](bool end) {
        elf_line_row row;
        row.address = address;
        row.source = end ? -1 : source_of(file);
        row.line =
            end ? 0 : static_cast<std::int32_t>(std::clamp<std::int64_t>(line, 1, INT32_MAX));
        out->lines.push_back(row);
    };
    while (!unit.failed && unit.at < unit.size) {
        const std::uint64_t opcode = unit.fixed(1);
        if (opcode >= opcode_base) {
            // A special opcode moves address and line together and emits a row. With opcode_base
            // 13, line_base -5, line_range 14 and min_length 1, opcode 75 gives 62: the address
            // grows by 62 / 14 = 4 and the line by -5 + 62 % 14 = 1.
            const std::uint64_t adjusted = opcode - opcode_base;
            address += (adjusted / line_range) * min_length;
            line += line_base + static_cast<std::int64_t>(adjusted % line_range);
            emit(false);
            continue;
        }
        switch (opcode) {
            case 0: {  // extended opcode
                const std::uint64_t length = unit.uleb();
                if (length == 0 || !unit.has(length)) {
                    unit.failed = true;
                    break;
                }
                const std::uint64_t next = unit.at + length;
                const std::uint64_t sub = unit.fixed(1);
                // Its row carries the first address behind the sequence's code.
                if (sub == 1) {  // end of sequence
                    emit(true);
                    address = 0;
                    file = 1;
                    line = 1;
                } else if (sub == 2) {
                    address = unit.fixed(address_size);
                }
                // Jumps by the stated length, which also skips extended opcodes not handled here
                // and operand bytes left unread.
                unit.at = next;
                break;
            }
            case 1:
                emit(false);
                break;
            case 2:
                address += unit.uleb() * min_length;
                break;
            case 3:
                line += unit.sleb();
                break;
            case 4:
                file = unit.uleb();
                break;
            case 8:
                // The address step of special opcode 255 without its line step or row: (255 - 13)
                // / 14 = 17 for the values above.
                address += ((255 - opcode_base) / line_range) * min_length;
                break;
            case 9:
                // The operand is a plain 2-byte number, and unlike the other advances it is not
                // multiplied by min_length.
                address += unit.fixed(2);
                break;
            default:
                // The remaining standard opcodes change nothing kept here, such as the column.
                // Their operands are skipped by the count from the header, which also covers
                // opcodes this code does not know.
                for (std::uint64_t i = 0; i < opcode_lengths[opcode]; ++i) unit.uleb();
                break;
        }
    }
}

// A program's tables run to millions of rows in thousands of sequences, each already in address
// order: the sequences are ordered by their lowest address and only those whose address ranges
// meet are sorted row by row, which gives the order a sort of all rows would give.
bool elf_line_row_before(const elf_line_row& a, const elf_line_row& b) {
    if (a.address != b.address) return a.address < b.address;
    // At the same address an end row goes before a real one. When one sequence ends where another
    // begins, the search in elf_line_for then lands on the beginning and not on the end.
    return a.line == 0 && b.line != 0;
}

void elf_line_rows_order(elf_line_rows* rows) {
    using line_rows = elf_line_rows;
    constexpr auto line_row_before = elf_line_row_before;
    // One run of rows up to and including its end row, with its lowest and highest address.
    // ordered is false when a row should stand before the one ahead of it.
    struct sequence {
        std::size_t first = 0, end = 0;  // its rows [first, end)
        std::uint64_t low = 0, high = 0;
        bool ordered = true;
    };
    std::vector<sequence> sequences;
    for (std::size_t at = 0; at < rows->size();) {
        sequence s;
        s.first = at;
        s.low = s.high = (*rows)[at].address;
        for (;;) {
            const elf_line_row& row = (*rows)[at];
            if (at > s.first && line_row_before(row, (*rows)[at - 1])) s.ordered = false;
            s.low = std::min(s.low, row.address);
            s.high = std::max(s.high, row.address);
            ++at;
            // The last sequence may lack its end row; it then ends with the rows.
            if (row.line == 0 || at == rows->size()) break;
        }
        s.end = at;
        sequences.push_back(s);
    }
    // Positions are sorted in place of the sequences. The stable sort keeps sequences with the
    // same lowest address in the order read.
    std::vector<std::size_t> by_low(sequences.size());
    for (std::size_t k = 0; k < by_low.size(); ++k) by_low[k] = k;
    std::stable_sort(by_low.begin(), by_low.end(), [&](std::size_t a, std::size_t b) {
        return sequences[a].low < sequences[b].low;
    });
    line_rows ordered;
    ordered.reserve(rows->size());
    std::vector<std::size_t> group;
    for (std::size_t k = 0; k < by_low.size();) {
        // The sequences whose address ranges meet, closed ranges, one group.
        group.assign(1, by_low[k]);
        // The highest address of the group so far, not of its last member: a long sequence may
        // reach over several short ones. For 0x10-0x20, 0x20-0x30 and 0x40-0x50 the first two form
        // a group, since the end row and the first row at 0x20 need ordering against each other,
        // and the third stands alone.
        std::uint64_t high = sequences[by_low[k]].high;
        for (++k; k < by_low.size() && sequences[by_low[k]].low <= high; ++k) {
            group.push_back(by_low[k]);
            high = std::max(high, sequences[by_low[k]].high);
        }
        // The usual case: the rows are copied as they are, without a sort.
        if (group.size() == 1 && sequences[group[0]].ordered) {
            const sequence& s = sequences[group[0]];
            ordered.insert(ordered.end(), rows->begin() + static_cast<std::ptrdiff_t>(s.first),
                           rows->begin() + static_cast<std::ptrdiff_t>(s.end));
            continue;
        }
        std::sort(group.begin(), group.end());  // the order read
        const auto start = static_cast<std::ptrdiff_t>(ordered.size());
        for (const std::size_t g : group)
            ordered.insert(ordered.end(),
                           rows->begin() + static_cast<std::ptrdiff_t>(sequences[g].first),
                           rows->begin() + static_cast<std::ptrdiff_t>(sequences[g].end));
        // Sorts just the rows appended for this group; earlier groups lie wholly below it. Being
        // stable, it keeps rows that compare equal in the order read, which is why the group was
        // put back into that order first.
        std::stable_sort(ordered.begin() + start, ordered.end(), line_row_before);
    }
    rows->swap(ordered);
}

static void lines_from_sections(const image_file& file, elf_symbols* out) {
    const section_view* line = section_named(file, ".debug_line");
    // The line table is optional: without it, or when it is compressed, out->lines stays empty and
    // the symbols are still usable.
    if (line == nullptr || (line->flags & SHF_COMPRESSED) != 0) return;
    line_sections sections;
    if (!section_bytes(file, *line, &sections.line)) return;
    if (const section_view* s = section_named(file, ".debug_line_str"))
        if ((s->flags & SHF_COMPRESSED) == 0) section_bytes(file, *s, &sections.line_str);
    if (const section_view* s = section_named(file, ".debug_str"))
        if ((s->flags & SHF_COMPRESSED) == 0) section_bytes(file, *s, &sections.str);

    // Starts with the sources found by the symbol table, so that a file named the same way in both
    // gets one index. This is why the functions must be read before the lines.
    std::unordered_map<std::string, std::int32_t> source_index;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(out->sources.size()); ++i)
        source_index.emplace(out->sources[i], i);
    byte_reader reader{sections.line.data(), sections.line.size()};
    // Each unit moves the reader on by at least its length field or fails it, so the loop ends.
    while (!reader.failed && reader.at < reader.size)
        line_unit(reader, sections, &source_index, out);
    // elf_line_for searches by halving and needs the rows in this order.
    elf_line_rows_order(&out->lines);
}

// ---- Image files --------------------------------------------------------------------------------

bool elf_symbols_read(int fd, elf_symbols* out) {
    *out = {};
    image_file file;
    if (!image_open(fd, &file)) return false;
    // From here on the result is true, even when the image has no symbols, lines or needed
    // libraries.
    out->is_elf = true;
    const section_view* table = section_named(file, ".symtab");
    if (table == nullptr || table->type != SHT_SYMTAB) {
        // A stripped image still has its dynamic symbols, but these cover just the functions it
        // exports or imports.
        table = section_named(file, ".dynsym");
        out->dynamic_only = true;
    }
    if (table != nullptr) functions_from_table(file, *table, out);
    std::sort(out->functions.begin(), out->functions.end(),
              [](const elf_function& a, const elf_function& b) {
                  if (a.address != b.address) return a.address < b.address;
                  // At one address the larger function comes first. elf_function_for walks
                  // backwards and so meets the smaller, more closely fitting one before it.
                  return a.size > b.size;
              });
    out->has_symbols = !out->functions.empty();
    lines_from_sections(file, out);
    needed_from_sections(file, &out->needed);
    if (const section_view* link = section_named(file, ".gnu_debuglink")) {
        std::vector<unsigned char> bytes;
        if (section_bytes(file, *link, &bytes)) {
            out->debug_link = table_text(bytes, 0);
            // The CRC follows the name, its terminator and padding to a multiple of four.
            const std::size_t crc_at = (out->debug_link.size() + 1 + 3) / 4 * 4;
            if (out->debug_link.empty() || crc_at + 4 > bytes.size())
                out->debug_link.clear();
            else
                std::memcpy(&out->debug_crc, bytes.data() + crc_at, 4);
        }
    }
    return true;
}

// The checksum of the whole file, read from offset 0 wherever the descriptor's own position
// stands. On a read error *crc is left as it was.
bool elf_file_crc(int fd, std::uint32_t* crc) {
    std::uint32_t value = 0;
    // A block on the stack: a heap block taken and cleared for every file cost more than the
    // checksum of a small one.
    unsigned char block[8192];
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t got = pread(fd, block, sizeof block, static_cast<off_t>(offset));
        if (got < 0) return false;
        if (got == 0) break;
        value = crc32_update(value, block, static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    *crc = value;
    return true;
}

bool elf_data_objects_read(int fd,
                           std::vector<std::pair<std::uint64_t, std::uint64_t>>* ranges) {
    // Collects the address ranges [start, end) of the image's variables, sorted by start and then
    // by end. Ranges that overlap or repeat are not merged. There is no fallback to the dynamic
    // symbols: an image without a full symbol table gives false.
    ranges->clear();
    image_file file;
    if (!image_open(fd, &file)) return false;
    const section_view* table = section_named(file, ".symtab");
    if (table == nullptr || table->type != SHT_SYMTAB || table->entsize != sizeof(Elf64_Sym))
        return false;
    std::vector<unsigned char> symbols;
    if (!section_bytes(file, *table, &symbols)) return false;
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.size(); at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        std::memcpy(&symbol, symbols.data() + at, sizeof symbol);
        if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_shndx == SHN_UNDEF ||
            symbol.st_shndx >= SHN_LORESERVE || symbol.st_size == 0 ||
            symbol.st_value > UINT64_MAX - symbol.st_size)
            continue;
        ranges->emplace_back(symbol.st_value, symbol.st_value + symbol.st_size);
    }
    std::sort(ranges->begin(), ranges->end());
    return true;
}

bool elf_needed_read(int fd, std::vector<std::string>* needed) {
    // An empty list with true means an image that names no libraries; false means that the file is
    // not a readable ELF image.
    needed->clear();
    image_file file;
    if (!image_open(fd, &file)) return false;
    needed_from_sections(file, needed);
    return true;
}

// The function that contains the address, which must be in the image's own numbering as the
// symbols are, or null. Needs the functions in the order elf_symbols_read leaves them in. The
// pointer leads into symbols.
const elf_function* elf_function_for(const elf_symbols& symbols, std::uint64_t address) {
    const auto& functions = symbols.functions;
    auto after =
        std::upper_bound(functions.begin(), functions.end(), address,
                         [](std::uint64_t a, const elf_function& f) { return a < f.address; });
    // Look back over a few neighbours: symbols may nest or share an address.
    const elf_function* unsized = nullptr;
    // With an outer function at 0x100 of size 0x80 and an inner one at 0x120 of size 0x10, address
    // 0x140 misses the inner one (0x20 is not below 0x10) and the next step back finds the outer
    // one. The limit of 16 bounds the walk when nothing matches.
    for (int looked = 0; after != functions.begin() && looked < 16; ++looked) {
        --after;
        if (after->size == 0) {
            // A symbol without a size, common in assembly code, is kept as a last resort, and only
            // when it is the nearest one below the address.
            if (unsized == nullptr && looked == 0) unsized = &*after;
            continue;
        }
        // The search leaves only functions that start at or below the address, so the subtraction
        // cannot wrap.
        if (address - after->address < after->size) return &*after;
    }
    return unsized;
}

const elf_line_row* elf_line_for(const elf_symbols& symbols, std::uint64_t address) {
    const auto& lines = symbols.lines;
    auto after =
        std::upper_bound(lines.begin(), lines.end(), address,
                         [](std::uint64_t a, const elf_line_row& r) { return a < r.address; });
    if (after == lines.begin()) return nullptr;
    --after;
    return after->line == 0 ? nullptr : &*after;
}

// ---- Loaded images ------------------------------------------------------------------------------

static std::string own_program_path() {
    char path[PATH_MAX];
    return plat_module_file_name(path, sizeof path) ? std::string(path) : std::string();
}

// Called by dl_iterate_phdr once for each loaded image; returning 0 asks for the next one.
static int collect_image(dl_phdr_info* info, std::size_t, void* data) {
    auto* images = static_cast<std::vector<elf_loaded_image>*>(data);
    elf_loaded_image image;
    image.bias = info->dlpi_addr;
    image.file_name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // The loader reports the program itself first and with an empty name, so its path is looked up
    // here.
    if (images->empty() && image.file_name.empty()) image.file_name = own_program_path();
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    bool have_code = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_EH_FRAME) {
            image.unwind_table = info->dlpi_addr + segment.p_vaddr;
            continue;
        }
        if (segment.p_type != PT_LOAD) continue;
        // Addresses in the program headers are relative to the load bias, which turns them into
        // addresses in memory.
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        low = std::min(low, start);
        high = std::max(high, start + segment.p_memsz);
        // The segment that maps the start of the file, and with it the ELF header.
        if (segment.p_offset == 0) image.header = start;
        // The first executable segment alone counts as the code. code_rva holds an absolute
        // address until the loop is done, because the lowest address is not known before then.
        if ((segment.p_flags & PF_X) != 0 && !have_code) {
            have_code = true;
            image.code_rva = start;
            image.code_size = segment.p_filesz;
        }
    }
    // No loadable segment was seen, so there is no range to report.
    if (low == UINTPTR_MAX) return 0;
    image.low = low;
    image.high = high;
    image.code_rva = have_code ? image.code_rva - low : 0;
    if (image.unwind_table != 0) {
        // The index header: version, three encodings, the encoded frame pointer, then the count;
        // only the usual 4-byte frame pointer and 4-byte count are understood.
        const auto* header = reinterpret_cast<const unsigned char*>(image.unwind_table);
        const unsigned pointer_format = header[1] & 0x0fu;
        if (header[0] == 1 && (pointer_format == 0x03 || pointer_format == 0x0b) &&
            header[2] == 0x03) {
            std::uint32_t count = 0;
            // The count stands at byte 8: four bytes of version and encodings, then the 4-byte
            // frame pointer. For other encodings unwind_entries is not set here.
            std::memcpy(&count, header + 8, sizeof count);
            image.unwind_entries = count;
        }
    }
    images->push_back(std::move(image));
    return 0;
}

// A snapshot: libraries loaded or unloaded later do not change the returned list.
std::vector<elf_loaded_image> elf_loaded_images() {
    std::vector<elf_loaded_image> images;
    dl_iterate_phdr(collect_image, &images);
    return images;
}

// Finds the image whose ELF header lies at exactly this address; an address elsewhere inside an
// image does not match. *image is left alone when nothing is found.
bool elf_loaded_image_at(std::uintptr_t header, elf_loaded_image* image) {
    for (elf_loaded_image& candidate : elf_loaded_images()) {
        if (candidate.header != header) continue;
        *image = std::move(candidate);
        return true;
    }
    return false;
}

// ---- Call stack ---------------------------------------------------------------------------------

namespace {
// What capture_frame carries from frame to frame: the caller's array and its room, the frames
// still to pass over, and the addresses stored so far.
struct capture_state {
    std::uintptr_t* addresses;
    std::int32_t capacity;
    std::int32_t skip;
    std::int32_t count;
};
}  // namespace

static _Unwind_Reason_Code capture_frame(_Unwind_Context* context, void* data) {
    auto* state = static_cast<capture_state*>(data);
    const std::uintptr_t address = _Unwind_GetIP(context);
    // Codes other than _URC_NO_REASON stop the walk. The unwinder's final result is not looked at,
    // so stopping early is no error.
    if (address == 0) return _URC_END_OF_STACK;
    if (state->skip > 0) {
        --state->skip;
        return _URC_NO_REASON;
    }
    // Tested before the store, so a deep stack fills the array and no more.
    if (state->count >= state->capacity) return _URC_END_OF_STACK;
    state->addresses[state->count++] = address;
    return _URC_NO_REASON;
}

__attribute__((noinline)) std::int32_t elf_stack_capture(std::uintptr_t* addresses,
                                                         std::int32_t capacity, std::int32_t skip) {
    // Not inlined, because the skip below counts on this routine having a frame of its own. With
    // skip 0 the first address stored lies in the caller, with skip 1 in the caller's caller.
    if (capacity <= 0) return 0;
    // The unwinder's first frame is this routine's own.
    capture_state state{addresses, capacity, skip + 1, 0};
    _Unwind_Backtrace(capture_frame, &state);
    return state.count;
}

// ELF images: the program's own symbols and lines, broken image files read as nothing, the file
// checksum, the loaded images and the call stack.
#include "platform/elfsym.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/files.h"

namespace {

// No test calls it; its address is what they look up. It has internal linkage, so a dynamic symbol
// table would not name it and finding it takes the full one.
__attribute__((noinline)) int symbol_target(int x) {
    asm volatile("");
    return x + 1;
}

// The broken cases are patched copies of this real image, so each differs from a readable one only
// in the damage done to it.
std::vector<char> own_image() {
    const std::string bytes = testsupport::read_file("/proc/self/exe");
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Reads bytes written to a temporary file.
bool read_bytes(const std::vector<char>& bytes, elf_symbols* symbols) {
    const testsupport::TempDir dir("elfsym.");
    const std::string path = dir.file("image");
    testsupport::write_file(path, std::string_view(bytes.data(), bytes.size()));
    const int fd = open(path.c_str(), O_RDONLY);
    const bool read = elf_symbols_read(fd, symbols);
    close(fd);
    return read;
}

// Copies the header out because a char buffer promises no alignment for it. The image must hold at
// least a whole header; the caller checks the size first.
Elf64_Ehdr header_of(const std::vector<char>& image) {
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    return header;
}

}  // namespace

TEST(ElfSymbols, OwnImageNamesItsFunctionsAndLines) {
    elf_symbols symbols;
    const int fd = open("/proc/self/exe", O_RDONLY);
    ASSERT_TRUE(elf_symbols_read(fd, &symbols));
    close(fd);
    ASSERT_TRUE(symbols.has_symbols);
    EXPECT_FALSE(symbols.dynamic_only);
    std::vector<elf_loaded_image> images = elf_loaded_images();
    ASSERT_FALSE(images.empty());
    const auto address = reinterpret_cast<std::uintptr_t>(&symbol_target);
    // Symbols and lines carry the file's addresses, so the load bias comes off first: loaded at
    // bias 0x5000, a function running at 0x6139 is looked up as 0x1139.
    const std::uint64_t file_address = address - images.front().bias;
    const elf_function* function = elf_function_for(symbols, file_address);
    ASSERT_NE(function, nullptr);
    // The symbol table holds the mangled name, which contains the plain one, hence a substring
    // search.
    EXPECT_NE(std::strstr(symbols.names.c_str() + function->name, "symbol_target"), nullptr);
    // The lookup accepts an address anywhere inside a function; equality shows that the entry
    // found begins here.
    EXPECT_EQ(function->address, file_address);
    const elf_line_row* row = elf_line_for(symbols, file_address);
    ASSERT_NE(row, nullptr);
    // Stops the test at -1, the unknown source, which would index outside the list below.
    ASSERT_GE(row->source, 0);
    EXPECT_NE(symbols.sources[row->source].find("elfsym_test"), std::string::npos);
    EXPECT_GT(row->line, 0);
    EXPECT_FALSE(symbols.needed.empty());  // at least the C library
}

// The line table's order by sequences is the order a stable sort of all rows gives: sequences out
// of order, sequences discarded by the linker that all start at address 0 and overlap, one that
// starts where another ends, one whose rows are out of order, one cut off without its end row.
TEST(ElfSymbols, LineRowsOrderAsAWholeSortWould) {
    const auto row = [](std::uint64_t address, std::int32_t line, std::int32_t source = 1) {
        return elf_line_row{address, line == 0 ? -1 : source, line};
    };
    const std::vector<std::vector<elf_line_row>> cases = {
        {},
        {row(0x40, 7), row(0x48, 8), row(0x50, 0), row(0x10, 1), row(0x18, 2), row(0x20, 0)},
        {row(0, 3), row(4, 4), row(9, 0), row(0, 30), row(2, 31), row(6, 0), row(0x90, 1),
         row(0x98, 0), row(0, 50), row(0, 0)},
        {row(0x20, 5), row(0x30, 0), row(0x30, 9), row(0x38, 0), row(0x10, 1), row(0x20, 0)},
        {row(0x60, 4), row(0x58, 3), row(0x68, 0), row(0x50, 1), row(0x5c, 2), row(0x70, 0)},
        {row(0x80, 4), row(0x80, 0), row(0x80, 5), row(0x84, 0)},
        {row(0x30, 1), row(0x38, 0), row(0x34, 6, 2), row(0x36, 7, 2)},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        elf_line_rows rows(cases[k].begin(), cases[k].end());
        std::vector<elf_line_row> expected = cases[k];
        // Both sides use the same comparison, so this checks the rearranging and not the
        // comparison itself. The sort must be stable, since rows of equal rank keep the order
        // read.
        std::stable_sort(expected.begin(), expected.end(), elf_line_row_before);
        elf_line_rows_order(&rows);
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t at = 0; at < rows.size(); ++at) {
            EXPECT_EQ(rows[at].address, expected[at].address) << at;
            EXPECT_EQ(rows[at].line, expected[at].line) << at;
            EXPECT_EQ(rows[at].source, expected[at].source) << at;
        }
    }
}

TEST(ElfSymbols, BrokenImagesReadAsNothing) {
    const std::vector<char> image = own_image();
    // The cuts below take up to 4096 bytes from the start, and the header is copied out unchecked.
    ASSERT_GT(image.size(), 4096u);
    const Elf64_Ehdr header = header_of(image);
    struct broken_case {
        const char* what;
        std::vector<char> bytes;
        // The result expected from the reader. It is true where the header is intact and only what
        // it points to is damaged; even then no symbols or lines may come out.
        bool is_elf;
    };
    std::vector<broken_case> cases;
    cases.push_back({"not an image", std::vector<char>(100, 'x'), false});
    cases.push_back(
        {"shorter than a header", std::vector<char>(image.begin(), image.begin() + 20), false});
    cases.push_back(
        {"cut after 4096 bytes", std::vector<char>(image.begin(), image.begin() + 4096), true});
    {
        std::vector<char> bytes = image;
        Elf64_Ehdr moved = header;
        // A section header takes 64 bytes, so with 10 left not even the first one fits.
        moved.e_shoff = image.size() - 10;  // the section table runs past the end
        std::memcpy(bytes.data(), &moved, sizeof moved);
        cases.push_back({"section table past the end", bytes, true});
    }
    {
        std::vector<char> bytes = image;
        // Every section's offset far past the end of the file.
        for (int i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            const std::size_t at = header.e_shoff + i * sizeof section;
            std::memcpy(&section, bytes.data() + at, sizeof section);
            // Close to the signed 64-bit limit: adding a size of 0x10000 gives 0x8000000000000000,
            // negative when signed, so a careless end-of-section sum would pass a bounds check.
            section.sh_offset = 0x7FFFFFFFFFFF0000ull;
            std::memcpy(bytes.data() + at, &section, sizeof section);
        }
        cases.push_back({"sections past the end", bytes, true});
    }
    {
        std::vector<char> bytes = image;
        Elf64_Ehdr other = header;
        // Only the class byte changes; the magic number stays valid, so the refusal must come from
        // the class.
        other.e_ident[EI_CLASS] = ELFCLASS32;
        std::memcpy(bytes.data(), &other, sizeof other);
        cases.push_back({"32-bit image", bytes, false});
    }
    for (const broken_case& c : cases) {
        elf_symbols symbols;
        EXPECT_EQ(read_bytes(c.bytes, &symbols), c.is_elf) << c.what;
        EXPECT_FALSE(symbols.has_symbols) << c.what;
        EXPECT_TRUE(symbols.lines.empty()) << c.what;
    }
}

TEST(ElfSymbols, FileChecksumIsTheStandardCrc32) {
    const testsupport::TempDir dir("elfsym.");
    testsupport::write_file(dir.file("crc"), "123456789");
    const int fd = open(dir.file("crc").c_str(), O_RDONLY);
    std::uint32_t crc = 0;
    ASSERT_TRUE(elf_file_crc(fd, &crc));
    close(fd);
    // The well-known check value of this CRC for the nine digits, written without a line end.
    EXPECT_EQ(crc, 0xCBF43926u);
}

namespace {
// Kept out of line so that it has a frame of its own to be found and skipped. Both captures run in
// the same call and so share every frame above this one.
__attribute__((noinline)) void capture_in_here(std::uintptr_t* first, std::uintptr_t* skipped) {
    EXPECT_EQ(elf_stack_capture(first, 4, 0), 4);
    EXPECT_EQ(elf_stack_capture(skipped, 4, 1), 4);
    asm volatile("");
}
}  // namespace

TEST(ElfStack, CaptureStartsInTheCallerAndSkips) {
    std::uintptr_t first[4] = {}, skipped[4] = {};
    capture_in_here(first, skipped);
    const auto start = reinterpret_cast<std::uintptr_t>(&capture_in_here);
    EXPECT_GT(first[0], start);
    // The subtraction is unsigned, so an address before the function would wrap to a huge value
    // and fail here too. The bound assumes that the function's code stays under 4096 bytes.
    EXPECT_LT(first[0] - start, 4096u);  // a return address inside capture_in_here
    // Skipping one frame starts at the caller: the same frames from there on.
    EXPECT_EQ(skipped[0], first[1]);
    // Comparison starts at first[1] because the two captures return to different places inside
    // capture_in_here, while their callers' addresses agree.
    EXPECT_EQ(skipped[1], first[2]);
}

TEST(ElfStack, LoadedImagesStartWithTheProgram) {
    const std::vector<elf_loaded_image> images = elf_loaded_images();
    ASSERT_FALSE(images.empty());
    // The link is resolved to the real path, since the loader's name for the image is absolute.
    EXPECT_EQ(std::filesystem::path(images.front().file_name),
              std::filesystem::canonical("/proc/self/exe"));
    const auto own = reinterpret_cast<std::uintptr_t>(&symbol_target);
    EXPECT_LE(images.front().low, own);
    // Strict, because the end of an image is exclusive, while its lowest address belongs to it.
    EXPECT_LT(own, images.front().high);
    elf_loaded_image again;
    ASSERT_TRUE(elf_loaded_image_at(images.front().header, &again));
    EXPECT_EQ(again.file_name, images.front().file_name);
    // Images are mapped at page boundaries, so no header can lie at address 1.
    EXPECT_FALSE(elf_loaded_image_at(1, &again));
}

// The ELF image reader of the stack traceback: an input is written to a file and read as an
// image file for its function symbols, source names, line table, needed libraries and debug link,
// then as the needed-library list alone. A file that is not a 64-bit little-endian image reads as
// nothing; what an image gives is consistent: functions sorted by address with names inside the
// name area, sources and line rows that name sources read, lookups that answer one of the rows.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/elfsym.h"

std::vector<std::string> fuzz_seeds() {
    // A small shared library built beside the targets, with symbols, line tables and a needed
    // library.
    return {fuzz::file_bytes(MDDXF_ELF_SEED)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch_write("image.so", data, size);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "the scratch file opens");
    elf_symbols symbols;
    const bool read = elf_symbols_read(fd, &symbols);
    std::vector<std::string> needed;
    const bool needed_read = elf_needed_read(fd, &needed);
    std::uint32_t crc = 0;
    FUZZ_CHECK(elf_file_crc(fd, &crc), "a regular file has a checksum");
    close(fd);

    FUZZ_CHECK(read == needed_read, "both readers agree on what is an image");
    if (!read) {
        FUZZ_CHECK(!symbols.is_elf && symbols.functions.empty() && symbols.lines.empty(),
                   "a file that is no image reads as nothing");
        return 0;
    }
    FUZZ_CHECK(needed == symbols.needed, "the needed list is the same either way");
    FUZZ_CHECK(symbols.has_symbols == !symbols.functions.empty(), "has_symbols says so");
    for (std::size_t k = 0; k < symbols.functions.size(); ++k) {
        const elf_function& function = symbols.functions[k];
        FUZZ_CHECK(function.name < symbols.names.size(), "a name inside the name area");
        FUZZ_CHECK(function.source >= -1 &&
                       function.source < static_cast<std::int32_t>(symbols.sources.size()),
                   "a function's source is one of the sources");
        if (k > 0)
            FUZZ_CHECK(symbols.functions[k - 1].address <= function.address,
                       "functions sorted by address");
        const elf_function* found = elf_function_for(symbols, function.address);
        FUZZ_CHECK(
            found == nullptr || (found >= symbols.functions.data() &&
                                 found < symbols.functions.data() + symbols.functions.size()),
            "a lookup answers one of the functions");
    }
    FUZZ_CHECK(symbols.names.empty() || symbols.names.back() == '\0', "names end with a zero");
    for (std::size_t k = 0; k < symbols.lines.size(); ++k) {
        const elf_line_row& row = symbols.lines[k];
        FUZZ_CHECK(
            row.source >= -1 && row.source < static_cast<std::int32_t>(symbols.sources.size()),
            "a line row's source is one of the sources");
        if (k > 0)
            FUZZ_CHECK(symbols.lines[k - 1].address <= row.address, "line rows sorted by address");
        const elf_line_row* found = elf_line_for(symbols, row.address);
        FUZZ_CHECK(found == nullptr || found->line != 0, "a lookup never answers an end row");
    }
    return 0;
}

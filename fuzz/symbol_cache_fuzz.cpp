// The symbol cache reader of the stack traceback: an input is written to a cache file and looked
// up at the offsets its header and index blocks name, and at the ends of the covered range. A
// lookup answers -1, 0 or 1, never reads past the file, never allocates for sizes the file cannot
// hold, and gives zero-terminated names that fit their buffers.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "runtime/traceback.h"

namespace {

constexpr std::uint32_t STAMP = 0x5F000001;

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k));
}
void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

std::uint32_t word_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    if (at + 4 > size) return 0;
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
           std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    // A cache covering offsets 0x1000 to 0x3000: one index block, one data record of the source
    // "walker.c" with the procedure "walker" at 0x1100 (0x80 bytes) and three lines.
    std::string bytes(3 * SYMBOL_CACHE_BLOCK, '\0');
    put32(bytes, 0, SYMBOL_CACHE_MAGIC);
    put32(bytes, 4, SYMBOL_CACHE_VERSION);
    put32(bytes, 8, STAMP);
    put32(bytes, 16, 0x1000);
    put32(bytes, 20, 0x3000);
    put32(bytes, 32, 0x1000);
    put32(bytes, 36, SYMBOL_CACHE_BLOCK);
    put32(bytes, 40, 0x3000);
    std::string symbols;
    const char procedure[] = "walker";
    put16(symbols, 0, static_cast<std::uint16_t>(36 + std::strlen(procedure)));
    put16(symbols, 2, 0x205);
    put32(symbols, 16, 0x80);
    put32(symbols, 28, 0x1100);
    put16(symbols, 32, 1);
    symbols.resize(38);
    symbols[37] = static_cast<char>(std::strlen(procedure));
    symbols += procedure;
    std::string lines;
    put16(lines, 0, 1);
    put16(lines, 2, 1);
    put32(lines, 4, 16);
    put16(lines, 16, 1);
    put32(lines, 20, 32);
    put16(lines, 32, 1);
    put16(lines, 34, 4);
    const std::uint32_t offsets[] = {0x1100, 0x1110, 0x1140, 0x1180};
    const std::uint16_t numbers[] = {10, 11, 12, 0};
    for (int k = 0; k < 4; ++k) put32(lines, 36 + 4 * k, offsets[k]);
    for (int k = 0; k < 4; ++k) put16(lines, 52 + 2 * k, numbers[k]);
    const std::string source("src/walker.c", sizeof "src/walker.c");
    const std::size_t index = SYMBOL_CACHE_BLOCK;
    for (std::size_t at = index; at < index + SYMBOL_CACHE_BLOCK; at += 16)
        put32(bytes, at, 0xFFFFFFFFu);
    put32(bytes, index, 0x1000);
    put32(bytes, index + 4, 2 * SYMBOL_CACHE_BLOCK);
    put32(bytes, index + 8, static_cast<std::uint32_t>(symbols.size()));
    put32(
        bytes, index + 12,
        static_cast<std::uint32_t>(source.size()) << 24 | static_cast<std::uint32_t>(lines.size()));
    bytes.resize(2 * SYMBOL_CACHE_BLOCK);
    return {bytes + source + symbols + lines};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch_write("image.tbsym", data, size);
    const std::uint32_t stamp = word_at(data, size, 8);
    // The offsets the file itself points at: its covered range and the first offsets of its
    // index pairs, each and one past it.
    std::vector<std::uint32_t> offsets = {word_at(data, size, 16), word_at(data, size, 20) - 1};
    for (std::size_t at = 32; at < 32 + 8 * 4; at += 8) offsets.push_back(word_at(data, size, at));
    offsets.push_back(0x1100);
    for (const std::uint32_t offset : offsets) {
        for (const std::uint32_t asked : {offset, offset + 1}) {
            char source[TRACEBACK_NAME_SIZE], procedure[TRACEBACK_NAME_SIZE];
            std::memset(source, 'x', sizeof source);
            std::memset(procedure, 'x', sizeof procedure);
            std::int32_t line = -7, line_offset = -7;
            const std::int32_t answer = symbol_cache_describe(path.c_str(), stamp, asked, source,
                                                              procedure, &line, &line_offset);
            FUZZ_CHECK(answer >= -1 && answer <= 1, "a lookup answers -1, 0 or 1");
            FUZZ_CHECK(std::memchr(source, '\0', sizeof source) != nullptr,
                       "the source name ends inside its buffer");
            FUZZ_CHECK(std::memchr(procedure, '\0', sizeof procedure) != nullptr,
                       "the procedure name ends inside its buffer");
            FUZZ_CHECK(answer == 1 || (source[0] == '\0' && procedure[0] == '\0' && line == 0),
                       "a lookup that finds nothing names nothing");
        }
    }
    return 0;
}

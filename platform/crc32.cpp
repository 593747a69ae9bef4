// CRC-32, eight bytes at a time through eight tables: a model's object stream is checked whole on
// every read, and it runs to hundreds of megabytes.
#include "platform/crc32.h"

namespace {

// Plain arrays rather than nested std::array: the checked build tests every subscript of those,
// nine tests for every eight bytes.
struct crc_table_set {
    std::uint32_t rows[8][256];
};

constexpr crc_table_set crc_table_rows = [] {
    crc_table_set set{};
    auto& tables = set.rows;
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (int t = 1; t < 8; ++t)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return set;
}();
constexpr const auto& crc_tables = crc_table_rows.rows;

// Four bytes as a little-endian word, whatever the machine.
std::uint32_t word_at(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    crc ^= 0xFFFFFFFFu;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        const std::uint32_t low = crc ^ word_at(bytes + at);
        const std::uint32_t high = word_at(bytes + at + 4);
        crc = crc_tables[7][low & 0xFF] ^ crc_tables[6][(low >> 8) & 0xFF] ^
              crc_tables[5][(low >> 16) & 0xFF] ^ crc_tables[4][low >> 24] ^
              crc_tables[3][high & 0xFF] ^ crc_tables[2][(high >> 8) & 0xFF] ^
              crc_tables[1][(high >> 16) & 0xFF] ^ crc_tables[0][high >> 24];
    }
    for (; at < size; ++at) crc = crc_tables[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// CRC-32, four bytes at a time through four tables.
#include "platform/crc32.h"

#include <array>

namespace {

constexpr auto crc_tables = [] {
    std::array<std::array<std::uint32_t, 256>, 4> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (int t = 1; t < 4; ++t)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}();

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    crc ^= 0xFFFFFFFFu;
    std::size_t at = 0;
    for (; at + 4 <= size; at += 4) {
        crc ^= std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
        crc = crc_tables[3][crc & 0xFF] ^ crc_tables[2][(crc >> 8) & 0xFF] ^
              crc_tables[1][(crc >> 16) & 0xFF] ^ crc_tables[0][crc >> 24];
    }
    for (; at < size; ++at) crc = crc_tables[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

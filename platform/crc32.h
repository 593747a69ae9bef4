// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320), as zlib and the ELF debug link
// compute it: the check word of the object store's streams, the kernel's stored bodies and the
// debug files that the traceback reads.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC over more bytes: start with 0, pass each result on with the next bytes.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size);

inline std::uint32_t crc32_of(const void* data, std::size_t size) {
    return crc32_update(0, data, size);
}

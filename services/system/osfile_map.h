// A file's bytes mapped in place: a reader of a large stretch of a file takes its bytes where the
// system keeps them instead of a copy into memory of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct os_file_mapping {
    const void* data = nullptr;  // the first byte asked for
    void* base = nullptr;        // what os_file_unmap takes: the mapping starts on a page
    std::size_t extent = 0;
};
// Maps length bytes from offset of the file of a byte-stream handle, private and read only, its
// pages entered at once; the mapping outlives the handle. False, and nothing mapped, when the
// handle is not a byte stream or the system refuses: the caller reads the bytes instead.
[[nodiscard]] bool os_file_map(std::int32_t handle, std::uint32_t offset, std::size_t length,
                               os_file_mapping* mapping);
void os_file_unmap(void* base, std::size_t extent);

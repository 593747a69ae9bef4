// Helpers of the file layer's tests: counted names, file labels laid out byte by byte, and the
// layer started on a fresh heap; the temporary directory and whole-file reads and writes of
// testsupport/files.h.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "testsupport/files.h"

namespace fileunit_testing {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

inline counted_string name(std::string_view text) {
    counted_string result{};
    const std::size_t length = std::min<std::size_t>(text.size(), sizeof result.text);
    std::memcpy(result.text, text.data(), length);
    result.length = static_cast<std::int32_t>(text.size());  // unclamped: tests give long names
    return result;
}

inline std::string text(const counted_string& value) {
    return std::string(counted_view(value));
}

inline bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

inline long size_on_disk(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

// A byte pattern that tells every position apart.
inline std::string pattern(std::size_t length, unsigned seed = 7) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return bytes;
}

// A file label as filelabel.h lays it out, every 16-bit field in the label's own byte order.
struct LabelFields {
    bool big_endian = false;
    std::uint16_t length = 304;
    std::string magic = "LABL01";
    std::uint16_t version = 12;
    std::uint16_t code = 0;  // machine-format code
    std::uint16_t value = 0;
    std::string text1;
    std::string text2;
    std::int32_t text1_length = -1;  // stored length of text 1 when not its size
    std::uint16_t stamp_high = 0;
    std::uint16_t stamp_low = 0;
};

// A label with every field set: in this machine's byte order with both texts (the second full),
// or as a machine of the other byte order writes one.
inline LabelFields sample_label(bool other_order) {
    LabelFields label;
    if (!other_order) {
        label.value = 300;
        label.text1 = "first text";
        label.text2 = std::string(132, 't');
        label.stamp_high = 5;
        label.stamp_low = 6;
    } else {
        label.big_endian = true;
        label.version = 0x0C00;
        label.code = 66;
        label.text1 = "x";
        label.stamp_high = 1;
    }
    return label;
}

inline std::string label_bytes(const LabelFields& fields) {
    std::string bytes(304, '\0');
    const auto put16 = [&](std::size_t at, std::uint32_t value) {
        const auto high = static_cast<char>((value >> 8) & 0xff);
        const auto low = static_cast<char>(value & 0xff);
        bytes[at] = fields.big_endian ? high : low;
        bytes[at + 1] = fields.big_endian ? low : high;
    };
    put16(0, fields.length);
    bytes.replace(2, 6, fields.magic.substr(0, 6));
    put16(8, fields.version);
    put16(28, fields.code);
    put16(30, fields.value);
    put16(32, fields.text1_length >= 0 ? static_cast<std::uint32_t>(fields.text1_length)
                                       : static_cast<std::uint32_t>(fields.text1.size()));
    bytes.replace(34, fields.text1.size(), fields.text1);
    put16(166, static_cast<std::uint32_t>(fields.text2.size()));
    bytes.replace(168, fields.text2.size(), fields.text2);
    put16(300, fields.stamp_high);
    put16(302, fields.stamp_low);
    return bytes;
}

// The heap and the file layer started, forward-slash names.
inline void layer_start() {
    mem_messages_register();
    path_separator_mode_set(2);
    std::int32_t status = -1;
    file_layer_start(&status);
    ASSERT_EQ(status, 0);
}

// Opens a kind-1 unit; the unit number or the failure.
inline std::int32_t open_stream(const std::string& path, std::int32_t access,
                                std::int32_t mode = 0) {
    const counted_string file = name(path);
    std::int32_t status = 0;
    file_unit_open(&file, &access, &mode, &status);
    return status;
}

inline std::int32_t close_unit(std::int32_t unit, std::int32_t dispose = 0) {
    std::int32_t status = 0;
    (void)file_unit_close(&unit, &dispose, &status);
    return status;
}

}  // namespace fileunit_testing

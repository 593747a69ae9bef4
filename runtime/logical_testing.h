// Helpers of the logical-name tests: table files built byte by byte as logical.h lays them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/logical.h"

namespace logical_testing {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A table file: header block, index from block 1, strings after the index. A translation equal
// to its name shares the name's text in the strings.
inline std::string table_bytes(const Entries& entries, const std::string& title = "test names") {
    std::string strings, index;
    for (const auto& [entry_name, translation] : entries) {
        const auto name_at = static_cast<std::uint32_t>(strings.size());
        strings += entry_name + '\0';
        std::uint32_t translation_at = name_at;
        if (translation != entry_name) {
            translation_at = static_cast<std::uint32_t>(strings.size());
            strings += translation + '\0';
        }
        std::string pair(8, '\0');
        put32(pair, 0, name_at);
        put32(pair, 4, translation_at);
        index += pair;
    }
    const std::size_t index_blocks = (index.size() + 511) / 512;
    std::string header(512, '\0');
    put32(header, 0, 84);
    put32(header, 4, 1);
    put32(header, 16, static_cast<std::uint32_t>(entries.size()));
    header[20] = 1;
    put32(header, 24, static_cast<std::uint32_t>(index.size()));
    put32(header, 28, static_cast<std::uint32_t>(1 + index_blocks));
    put32(header, 32, static_cast<std::uint32_t>(strings.size()));
    header.replace(36, std::min<std::size_t>(title.size(), 20), title.substr(0, 20));
    index.resize(index_blocks * 512, '\0');
    return header + index + strings;
}

// `count` entries numbered from 0: the name and the translation are the formats with the number.
inline Entries numbered_entries(int count, const char* name_format,
                                const char* translation_format) {
    Entries entries;
    for (int i = 0; i < count; ++i) {
        char entry_name[64], translation[64];
        std::snprintf(entry_name, sizeof entry_name, name_format, i);
        std::snprintf(translation, sizeof translation, translation_format, i);
        entries.emplace_back(entry_name, translation);
    }
    return entries;
}

// The table in use: where its entries lie, what they hold and their use counts (what a refused
// read must leave as it found it).
inline std::string table_in_use() {
    std::int32_t count = 0;
    const logical_name_entry* entries = logical_names_entries(&count);
    std::string summary = std::to_string(reinterpret_cast<std::uintptr_t>(entries));
    for (std::int32_t i = 0; i < count; ++i)
        summary += std::string(" ") + entries[i].name + "=" + entries[i].translation + "#" +
                   std::to_string(entries[i].use_count);
    return summary;
}

}  // namespace logical_testing

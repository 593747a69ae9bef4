// Test fixtures of the parameter layer: defaults files built byte by byte (the layout of
// defaults_file.h), the path of the defaults file that the build generates from data/, and a
// console that reads scripted keys and keeps what is routed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/params/params.h"

namespace fixture {

// Little-endian words, doubles and texts (length with the stored zero; null: length 0).
struct Bytes {
    std::vector<unsigned char> data;

    Bytes& word(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        return *this;
    }
    Bytes& real(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) data.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        return *this;
    }
    Bytes& text(const char* value) {
        if (!value) return word(0);
        const std::size_t length = std::strlen(value) + 1;
        word(static_cast<std::int32_t>(length));
        data.insert(data.end(), value, value + length);
        return *this;
    }
    Bytes& texts(const std::vector<const char*>& values) {
        word(static_cast<std::int32_t>(values.size()));
        for (const char* value : values) text(value);
        return *this;
    }
    Bytes& append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    // A table record's head: item count, locked flag, title, subtitle, no help.
    Bytes& table(std::int32_t items, std::int32_t locked = 0, const char* title = "T") {
        return word(items).word(locked).text(title).text(nullptr).word(0);
    }
    // An item record's head: kind, label, no help, name, no operation.
    Bytes& item(std::int32_t kind, const char* name, const char* label = "L") {
        return word(kind).text(label).word(0).text(name).text(nullptr);
    }
};

// A small file with an item of every kind, nested and row tables, an ignored pair and a
// catalogue, so that most changed bytes land in a field with a rule of its own.
inline Bytes every_kind_file() {
    Bytes bytes;
    bytes.word(2).word(7).word(8);
    bytes.word(0).table(10, 1, "root");
    bytes.item(PARAM_KIND_TEXT, "text").word(40).text("initial");
    bytes.item(PARAM_KIND_TEXT_LIST, "list").word(20).word(5);
    bytes.item(PARAM_KIND_INT, "int").word(-5).word(500).text("12");
    bytes.item(PARAM_KIND_REAL, "real").real(0).real(10).real(0.5).text("2.5");
    bytes.item(PARAM_KIND_CHOICE, "choice").texts({"one", "two", "three"});
    bytes.item(PARAM_KIND_MULTI, "multi").word(2).word(2).word(1).text("a").word(0).text("b");
    bytes.item(PARAM_KIND_SUBTABLE, "sub").table(1).item(PARAM_KIND_INT, "deep");
    bytes.word(0).word(9).text("3");
    bytes.item(PARAM_KIND_ACTION, "action").text(nullptr);
    bytes.item(PARAM_KIND_LINE, nullptr);
    bytes.item(PARAM_KIND_RECORDS, "rows").table(1).item(PARAM_KIND_TEXT, "cell");
    bytes.word(8).text("c").text("first").text("second").text(nullptr);
    bytes.texts({"row a", "row b"}).texts({"value a", "value b"});
    bytes.word(1).word(2).word(32620).word(0x4).texts({"file %s cannot be opened"});
    bytes.word(42).word(0).texts({"line one", "line two"});
    bytes.word(-1);
    return bytes;
}

// The settings of a tree as a parameter file holds them, one "name=value" line each.
inline std::string settings_text(param_table* table) {
    setting_pair_list collected = nullptr;
    settings_from_table(&collected, table);
    std::string text;
    for (setting_pair** at = collected; at && *at; ++at)
        text += std::string((*at)->name) + "=" + (*at)->value + "\n";
    setting_pair_list_free(&collected);
    return text;
}

// The defaults file generated from data/ at build time.
inline std::string generated_defaults_file() {
    return std::string(MDDXF_BINARY_DIR) + "/home/mddxf.def";
}
inline std::string generated_char_table() {
    return std::string(MDDXF_BINARY_DIR) + "/home/mddxf.chr";
}

// One routed line with its display bits.
struct Routed {
    std::int32_t bits;
    std::string line;
};

inline std::vector<Routed>& routed() {
    static std::vector<Routed> lines;
    return lines;
}
inline void route_keep(std::int32_t bits, const char* line) {
    routed().push_back({bits, line});
}

// Scripted keys for the console: bytes handed out one by one; running out ends the test's input.
inline std::string& script() {
    static std::string bytes;
    return bytes;
}
inline std::int32_t script_read() {
    std::string& bytes = script();
    if (bytes.empty()) return -1;
    const auto byte = static_cast<unsigned char>(bytes.front());
    bytes.erase(bytes.begin());
    return byte;
}
inline void keys(const std::string& bytes) {
    script() = bytes;
    console_key_reader_set(script_read);
}

}  // namespace fixture

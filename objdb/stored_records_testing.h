// A writer of stored-record streams in the layout of older releases, for the tests and the fuzz
// target: sections, records of each kind, and a sample model whose two parts hold nodes, a link,
// expressions, lists, texts, a matrix, a relation record, a list-owning item and a parameter node.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "objdb/stored_records.h"

namespace stored_testing {

class StreamWriter {
public:
    explicit StreamWriter(std::int32_t version)
        : wide_(version > STORED_SHORT_INTEGERS_LAST_VERSION) {}

    StreamWriter& tag(char section) {
        bytes.push_back(section);
        return *this;
    }
    StreamWriter& integer(std::int32_t value) {
        if (wide_) return word(value);
        const auto narrow = static_cast<std::int16_t>(value);
        bytes.append(reinterpret_cast<const char*>(&narrow), 2);
        return *this;
    }
    StreamWriter& word(std::int32_t value) {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
        return *this;
    }
    StreamWriter& globals(const std::vector<std::int32_t>& values) {
        tag('G').integer(static_cast<std::int32_t>(values.size()));
        for (const std::int32_t value : values) word(value);
        return *this;
    }
    StreamWriter& record(std::int32_t id, std::int32_t kind, const std::string& data) {
        integer(id).integer(kind).integer(static_cast<std::int32_t>(data.size()));
        bytes += data;
        return *this;
    }
    StreamWriter& records_end() { return integer(-1); }

    std::string bytes;

private:
    bool wide_;
};

// A record of `size` bytes with the words given at their places (the rest zero).
struct Word {
    std::int32_t at;
    std::int32_t value;
};
inline std::string words_record(std::int32_t size, std::initializer_list<Word> words) {
    std::string data(static_cast<std::size_t>(size), '\0');
    for (const Word& each : words)
        std::memcpy(&data[static_cast<std::size_t>(each.at) * 4], &each.value, 4);
    return data;
}
inline std::int32_t float_word(float value) {
    std::int32_t word = 0;
    std::memcpy(&word, &value, 4);
    return word;
}
inline std::string text_record(const char* text) {
    return std::string(text, std::strlen(text) + 1);
}

// Ids of the sample and the values a converted sample shows.
constexpr std::int32_t SAMPLE_NODE = 100, SAMPLE_SECOND_NODE = 101, SAMPLE_LINK = 200,
                       SAMPLE_NODE_LIST = 300, SAMPLE_LEAF = 400, SAMPLE_SUM = 401,
                       SAMPLE_NAMED = 402, SAMPLE_ARGUMENTS = 600, SAMPLE_LIST_ITEM = 700,
                       SAMPLE_RELATION = 710, SAMPLE_PARAMETER = 720, SAMPLE_MATRIX = 500;
constexpr std::int32_t SAMPLE_LEAF_VALUE = 42, SAMPLE_NEXT_KEY = 7, SAMPLE_SLOT = 3;
constexpr std::int32_t SAMPLE_TEXT_KIND = 10, SAMPLE_TEXT_EMPTY_KIND = 12,
                       SAMPLE_TEXT_PARAMETER = 13, SAMPLE_TEXT_NAME = 20;

// What a test changes of the sample to damage or vary it.
struct SampleOptions {
    std::int32_t model_globals = STORED_MODEL_GLOBALS;
    const char* node_kind_name = "protrude";
    std::int32_t node_record_bytes = 312;
    std::int32_t extra_model_kind = 0;  // a further record of this kind in the model part (0: none)
    std::int32_t operator_code = 5;     // of the sum
    std::int32_t relation_kind = 2;
    bool circular_list = false;  // the last cell of the node list names the first again
};

// The model part, then the node part, as the stream of one file.
inline std::string sample_stream(std::int32_t version, const SampleOptions& options = {}) {
    StreamWriter out(version);
    // ---- Model part
    out.tag('T').integer(0).tag('U').integer(0);
    std::vector<std::int32_t> globals(static_cast<std::size_t>(options.model_globals), 0);
    if (globals.size() > 32) {
        globals[2] = SAMPLE_NEXT_KEY;
        globals[32] = SAMPLE_NODE_LIST;
    }
    out.globals(globals);
    out.tag('F').integer(1).integer(2).integer(-1);
    out.tag('X')
        .record(SAMPLE_TEXT_KIND, 1, text_record(options.node_kind_name))
        .record(SAMPLE_TEXT_EMPTY_KIND, 1, text_record("void"))
        .record(SAMPLE_TEXT_PARAMETER, 1, text_record("scalar_expr"))
        .record(SAMPLE_NODE, 8,
                words_record(options.node_record_bytes, {{5, SAMPLE_TEXT_KIND},
                                                         {6, 11},
                                                         {14, SAMPLE_SECOND_NODE},
                                                         {23, SAMPLE_LEAF},
                                                         {48, 1}}))
        .record(SAMPLE_SECOND_NODE, 8, words_record(312, {{5, SAMPLE_TEXT_EMPTY_KIND}}))
        .record(SAMPLE_NODE_LIST, 3, words_record(8, {{1, 301}}))
        .record(301, 2, words_record(8, {{0, SAMPLE_NODE}, {1, 302}}))
        .record(302, 2,
                words_record(8, {{0, SAMPLE_SECOND_NODE}, {1, options.circular_list ? 301 : 0}}))
        .record(SAMPLE_LINK, 9,
                words_record(24, {{0, SAMPLE_NODE}, {1, SAMPLE_SLOT}, {4, SAMPLE_NODE}}))
        .record(55, 5, "ignored");
    if (options.extra_model_kind != 0)
        out.record(56, options.extra_model_kind, words_record(8, {}));
    std::string matrix(128, '\0');
    for (std::int32_t k = 0; k < 16; ++k) {
        const double value = k % 5 == 0 ? 1.0 : 0.0;
        std::memcpy(&matrix[static_cast<std::size_t>(k) * 8], &value, 8);
    }
    out.record(SAMPLE_MATRIX, 15, matrix).records_end().tag('E');
    // ---- Node part
    std::vector<std::int32_t> node_globals(
        static_cast<std::size_t>(version > STORED_NODE_GLOBALS_OLD_VERSION
                                     ? STORED_NODE_GLOBALS
                                     : STORED_NODE_GLOBALS - 1),
        0);
    node_globals[1] = SAMPLE_ARGUMENTS;
    out.globals(node_globals);
    out.tag('X')
        .record(SAMPLE_TEXT_NAME, 1, text_record("width"))
        .record(SAMPLE_LEAF, 4, words_record(40, {{0, 0}, {4, SAMPLE_LEAF_VALUE}}))
        .record(SAMPLE_SUM, 4,
                words_record(40, {{0, options.operator_code}, {6, SAMPLE_LEAF}, {7, SAMPLE_LEAF}}))
        .record(SAMPLE_NAMED, 4, words_record(40, {{0, 1}, {6, SAMPLE_SUM}, {7, SAMPLE_TEXT_NAME}}))
        .record(SAMPLE_ARGUMENTS, 3, words_record(8, {{1, 601}}))
        .record(601, 2, words_record(8, {{0, SAMPLE_NAMED}, {1, 0}}));
    std::string list_item = words_record(48, {{8, SAMPLE_NODE}});
    std::memcpy(list_item.data(), "holder", 7);
    out.record(SAMPLE_LIST_ITEM, 13, list_item);
    out.record(SAMPLE_RELATION, 12,
               words_record(164, {{0, float_word(1.0F)},
                                  {5, float_word(1.0F)},
                                  {10, float_word(1.0F)},
                                  {15, float_word(1.0F)},
                                  {3, float_word(2.5F)},
                                  {32, float_word(4.0F)},
                                  {33, float_word(5.0F)},
                                  {34, float_word(6.0F)},
                                  {39, options.relation_kind}}));
    out.record(SAMPLE_PARAMETER, 14,
               words_record(80, {{0, SAMPLE_TEXT_PARAMETER}, {1, 9}, {12, SAMPLE_NAMED}}));
    out.records_end().tag('E');
    return out.bytes;
}

}  // namespace stored_testing

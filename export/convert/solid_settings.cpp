// The solid output settings file: one row per setting (keyword, how its value is read, what it
// accepts and the bounds its refusal message names), read word by word.
#include "export/convert/solid_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>

#include "export/convert/options.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/param_names.h"

namespace {

// How a value is written in the file.
enum class Read {
    REAL,            // a real, taken in single precision and widened
    INTEGER,         // a whole number
    REAL_TRUNCATED,  // a real whose integer part is taken
};

// What a setting accepts.
enum class Accept {
    UNIT,          // 0 to 1, both ends included
    NOT_NEGATIVE,  // 0 and above (-0 included)
    SWITCH,        // 0 or 1
    AT_MOST_5,     // any value up to 5; a negative one switches the strip check off
    STEPS,         // 1 to 100
    ABOVE_0_TO_10  // above 0 and at most 10
};

struct Row {
    const char* keyword;
    std::variant<double solid_settings::*, std::int32_t solid_settings::*> field;
    Read read;
    Accept accept;
    double low, high;  // the bounds the refusal names
};

constexpr Row ROWS[] = {
    {"face_tolerance_floor", &solid_settings::face_tolerance_floor, Read::REAL, Accept::UNIT, 0, 1},
    {"face_spare_limit", &solid_settings::face_spare_limit, Read::REAL, Accept::NOT_NEGATIVE, 0,
     10000},
    {"face_tolerance_b_floor", &solid_settings::face_tolerance_b_floor, Read::REAL, Accept::UNIT, 0,
     1},
    {"facet_opt29_v1", &solid_settings::facet_opt29_v1, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt29_v2", &solid_settings::facet_opt29_v2, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt30_v1", &solid_settings::facet_opt30_v1, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt30_v2", &solid_settings::facet_opt30_v2, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt24_v1", &solid_settings::facet_opt24_v1, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt24_v3", &solid_settings::facet_opt24_v3, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt24_v2", &solid_settings::facet_opt24_v2, Read::REAL, Accept::UNIT, 0, 1},
    {"facet_opt25_switch", &solid_settings::facet_opt25_switch, Read::INTEGER, Accept::SWITCH, 0,
     1},
    {"facet_opt26_value", &solid_settings::facet_opt26_value, Read::INTEGER, Accept::AT_MOST_5, 0,
     5},
    {"face_linear_steps", &solid_settings::face_linear_steps, Read::INTEGER, Accept::STEPS, 0, 100},
    {"face_log_factor", &solid_settings::face_log_factor, Read::REAL, Accept::ABOVE_0_TO_10, 0, 10},
    {"face_rounds", &solid_settings::face_rounds, Read::REAL_TRUNCATED, Accept::STEPS, 0, 100},
    {"face_cap_4001", &solid_settings::face_cap_4001, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_4002", &solid_settings::face_cap_4002, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_4003", &solid_settings::face_cap_4003, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_4004", &solid_settings::face_cap_4004, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_other", &solid_settings::face_cap_other, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_4005", &solid_settings::face_cap_4005, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_4007", &solid_settings::face_cap_4007, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
    {"face_cap_4006", &solid_settings::face_cap_4006, Read::REAL, Accept::NOT_NEGATIVE, 0, 10000},
};

constinit solid_settings settings_in_force;

bool accepted(Accept accept, double value) {
    switch (accept) {
        case Accept::UNIT:
            return value >= 0.0 && value <= 1.0;
        case Accept::NOT_NEGATIVE:
            return value >= 0.0;
        case Accept::SWITCH:
            return value == 0.0 || value == 1.0;
        case Accept::AT_MOST_5:
            return value <= 5.0;
        case Accept::STEPS:
            return value >= 1.0 && value <= 100.0;
        case Accept::ABOVE_0_TO_10:
            return value > 0.0 && value <= 10.0;
    }
    return false;
}

// The value of the word as the row reads it; NaN when the word is no such number.
double value_of(const char* word, Read read) {
    constexpr double unreadable = std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    errno = 0;
    if (read == Read::INTEGER) {
        const long whole = std::strtol(word, &end, 10);
        if (end == word || *end != '\0' || errno != 0) return unreadable;
        return static_cast<double>(whole);
    }
    const float real = std::strtof(word, &end);
    if (end == word || *end != '\0' || errno != 0 || !std::isfinite(real)) return unreadable;
    if (read == Read::REAL_TRUNCATED) return std::trunc(static_cast<double>(real));
    return static_cast<double>(real);
}

double default_of(const Row& row) {
    const solid_settings defaults;
    return std::visit([&](auto field) { return static_cast<double>(defaults.*field); }, row.field);
}

void take(const Row& row, double value) {
    std::visit(
        [&](auto field) {
            using Value = std::remove_reference_t<decltype(settings_in_force.*field)>;
            settings_in_force.*field = static_cast<Value>(value);
        },
        row.field);
}

// One value word for the row: taken when accepted, else reported and the default kept.
void value_read(const Row& row, const char* word, const char* file_name) {
    const double value = value_of(word, row.read);
    if (!std::isnan(value) && accepted(row.accept, value)) {
        take(row, value);
        return;
    }
    const double fallback = default_of(row);
    exporter_message(MESSAGE_VALUE_OUTSIDE_RANGE, 0, value, row.keyword, file_name, row.low,
                     row.high, fallback);
    take(row, fallback);
}

const Row* row_of(const std::string& word) {
    for (const Row& row : ROWS)
        if (word == row.keyword) return &row;
    return nullptr;
}

// The next blank-separated word of the file; false at its end.
bool next_word(std::FILE* file, std::string* word) {
    word->clear();
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c)) c = std::fgetc(file);
    while (c != EOF && !std::isspace(c)) {
        word->push_back(static_cast<char>(c));
        c = std::fgetc(file);
    }
    return !word->empty();
}

}  // namespace

const solid_settings& solid_settings_current() {
    return settings_in_force;
}

void solid_settings_read_file(const char* file_name) {
    settings_in_force = {};
    if (file_name == nullptr || *file_name == '\0') return;
    std::FILE* file = std::fopen(file_name, "r");
    if (file == nullptr) return;
    std::string word;
    while (next_word(file, &word)) {
        const Row* row = row_of(word);
        if (row == nullptr) continue;
        if (!next_word(file, &word)) break;
        value_read(*row, word.c_str(), file_name);
    }
    std::fclose(file);
}

void solid_settings_read() {
    solid_settings_read_file(param_text_get(PARAM_SOLID_SETTINGS));
}

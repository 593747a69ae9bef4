// The label a move leaves on the device at the current position: the name of the modal state
// whose movements were just drawn, the number of the tool line, the value the program set (the
// feed) and the program's own text, each shown once after the statement that asked for it.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "graphics/display/gcontext.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/steering.h"
#include "runtime/helpers.h"
#include "services/shared/label_output.h"
#include "services/shared/label_values.h"

namespace {

constexpr std::int32_t LABEL_LINE_STYLE = 1;
constexpr const char* LABEL_SEPARATOR = " ";
constexpr const char* LABEL_NUMBER_PREFIX = "N";
constexpr const char* LABEL_VALUE_PREFIX = "F";
// The names of the modal states 4 to 16 (the cycles a modal statement selects).
constexpr std::int32_t NAMED_STATE_FIRST = 4;
constexpr const char* modal_state_names[] = {"DRILL", "CSINK", "DEEP", "BRKCHP", "TAP",
                                             "BORE",  "REAM",  "FACE", "MILL",   "THRU",
                                             "BACK",  "SHIFT", "CBORE"};
constexpr std::int32_t NAMED_STATE_LAST =
    NAMED_STATE_FIRST + static_cast<std::int32_t>(std::size(modal_state_names)) - 1;
// int_to_decimal_text writes at most this many digits; a longer number goes through the fixed
// text with no decimals, which writes every digit.
constexpr double DECIMAL_TEXT_LIMIT = 99999.0;
constexpr std::int32_t NUMBER_FIELD = 48;

// The text of a whole number, or of the value with the decimals.
std::string number_text(double value, std::int32_t decimals) {
    char field[NUMBER_FIELD + 1] = {};
    const std::int32_t start = 1, width = NUMBER_FIELD;
    if (decimals == 0 && std::fabs(value) <= DECIMAL_TEXT_LIMIT) {
        const std::int32_t whole = static_cast<std::int32_t>(value);
        std::int32_t length = 0, overflow = 0;
        int_to_decimal_text(&whole, &width, &start, field, &length, &overflow);
        return std::string(field, static_cast<std::size_t>(length));
    }
    std::int32_t end = start, point = start, status = 0;
    real_to_fixed_text(&value, &decimals, &width, &start, field, &end, &point, &status);
    return std::string(field, static_cast<std::size_t>(end - start));
}

// A prefix and the text after it. Appended rather than joined with +, whose inlined copy the
// optimiser misreads as overlapping (a warning of the Release build).
std::string prefixed(const char* prefix, const std::string& rest) {
    std::string text = prefix;
    text.append(rest);
    return text;
}

void part_add(std::string& text, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += LABEL_SEPARATOR;
    text += part;
}

}  // namespace

void move_label_draw(motion_options* options, motion_geometry* geometry) {
    if (options->at(OPTION_POSITION_KNOWN) == 0) return;
    motion_switches* switches = motion_switches_get();
    motion_pen_keep(&switches->cached_colour, options->at(OPTION_PATH_COLOUR), pen_set_colour);
    motion_pen_keep(&switches->cached_line_style, LABEL_LINE_STYLE, pen_set_line_style);
    double point[3];
    point_to_world(geometry->point(GEOMETRY_FRAME_ORIGIN), geometry->point(GEOMETRY_FRAME_MATRIX),
                   geometry->point(GEOMETRY_POSITION), point);

    std::string text;
    const std::int32_t state = options->at(OPTION_LAST_MODAL_STATE);
    if (options->at(OPTION_LABEL_DUE) != 0 && state >= NAMED_STATE_FIRST &&
        state <= NAMED_STATE_LAST)
        part_add(text, modal_state_names[state - NAMED_STATE_FIRST]);
    if (options->at(OPTION_LABEL_SEQUENCE) != 0) {
        part_add(text,
                 prefixed(LABEL_NUMBER_PREFIX,
                          number_text(std::trunc(geometry->at(GEOMETRY_TOOL_LINE_NUMBER)), 0)));
        options->at(OPTION_LABEL_SEQUENCE) = 0;
    }
    const double value = geometry->at(GEOMETRY_LABEL_VALUE);
    if (options->at(OPTION_LABEL_VALUE) != 0 && value != 0.0) {
        std::int32_t decimals = 0, done = 0;
        label_value_format(&value, &decimals, &done);
        const double tolerance = std::pow(10.0, -decimals);
        const double whole = std::trunc(value);
        part_add(text, prefixed(LABEL_VALUE_PREFIX, std::fabs(value - whole) < tolerance
                                                        ? number_text(whole, 0)
                                                        : number_text(value, decimals)));
        options->at(OPTION_LABEL_VALUE) = 0;
    }
    if (options->at(OPTION_LABEL_TEXT) != 0) {
        part_add(text, motion_interpreter_get()->label_text);
        options->at(OPTION_LABEL_TEXT) = 0;
    }
    if (text.empty()) return;
    motion_pen_keep(&switches->cached_colour, motion_session_colour(), pen_set_colour);
    label_text_output(text.c_str(), static_cast<std::int32_t>(text.size()), 0, point,
                      LABEL_STYLE_AT_POSITION);
}

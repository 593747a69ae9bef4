// Name checks and small routines of the application modules that other subsystems call by
// address: the character check of names, the stop on a negative file status, the flag the archive
// writer sets, the exponent-form writer of reals, the two size settings, the motion interpreter's
// output state with its working frame, and the selection of every level.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "access/access.h"
#include "app/app.h"
#include "archive/unit_system.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_wrappers.h"
#include "motion/motion.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

namespace {

// The stop of a negative file status prints its messages and lets the run go on: a batch run
// reports the failed file and carries on with the next (mode 2 would end the run).
constexpr std::int32_t FILE_STATUS_STOP_MODE = 1;
constexpr std::int32_t FILE_STATUS_NO_TEXT = -999;  // a status with no text of the file layer's
constexpr char FILE_STATUS_STOP_TEXT[] = "File operation failed";

struct NameCheckState {
    bool message_display = false;     // show file-status stops through the host's message hook
    std::uint8_t archive_flag = 0;    // set by the archive writer while it writes
    motion_output_state motion = {};  // the motion interpreter's output state
};
constinit NameCheckState name_checks;

// The classes the motion-output state reads from the current model: its motion list (the
// values) and its motion run.
constexpr model_class MOTION_OUTPUT_SOURCE = CLASS_MOTION_LIST;
constexpr model_class MOTION_OUTPUT_SECOND = CLASS_MOTION_RUN;
// The level selection of levels_all_select: every view, the levels shown.
constexpr std::int32_t LEVELS_ALL_VIEW = 0;
constexpr std::int32_t LEVELS_ALL_MODE = 1;

// The fields of real_to_e_field: a blank sign, one digit, the point, then the decimals (w - 7 of
// them) and the exponent part. Each is longer than any field needs.
constexpr char E_FIELD_TEMPLATE[] = " 0.";
constexpr char E_MANTISSA_TEMPLATE[] = "00000000000000";  // up to 21 - 7 decimals
constexpr char E_EXPONENT_TEMPLATE[] = "E+00";
constexpr std::int32_t E_FIELD_MIN = 7;
constexpr std::int32_t E_FIELD_MAX = 21;
// Half a unit of the last decimal written, by the number of decimals (width - 7): adding it before
// the digits are cut off rounds the mantissa to the nearest.
constexpr double E_ROUNDING[E_FIELD_MAX - E_FIELD_MIN + 1] = {
    0.5, 0.05, 5e-3, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10, 5e-11, 5e-12, 5e-13, 5e-14, 5e-15};
// The largest mantissa below 10 that the digits show, for exponents the two digits cannot hold.
constexpr double E_MANTISSA_LARGEST = 9.999999999999998;
constexpr std::int32_t E_EXPONENT_LIMIT = 100;

void e_field_template(char* field, std::int32_t width) {
    std::memcpy(field, E_FIELD_TEMPLATE, 3);
    std::memcpy(field + 3, E_MANTISSA_TEMPLATE, static_cast<std::size_t>(width - 7));
    std::memcpy(field + width - 4, E_EXPONENT_TEMPLATE, 4);
}

void e_field_exponent(char* field, std::int32_t width, std::int32_t exponent) {
    field[width - 3] = exponent < 0 ? '-' : '+';
    const std::int32_t magnitude = exponent < 0 ? -exponent : exponent;
    field[width - 2] = static_cast<char>('0' + magnitude / 10);
    field[width - 1] = static_cast<char>('0' + magnitude % 10);
}

}  // namespace

void name_char_check(char* name, const std::int32_t* mode, const std::int32_t* position,
                     std::int32_t* character, std::int32_t* status) {
    *status = 0;
    char_get(name, position, character);
    const std::int32_t c = *character;
    const bool plain = *mode >= 0;
    if (c >= '0' && c <= '9') return;
    if (plain && c >= 'A' && c <= 'Z') return;
    if (plain && c >= 'a' && c <= 'z') {
        const std::int32_t upper = c - 'a' + 'A';
        char_put(name, position, &upper);
        *status = 1;
        return;
    }
    if (plain && std::strchr("-./#_", c) != nullptr) return;
    if (*mode == 1 && (c == '*' || c == '+')) return;
    if (*mode == 2 && c == '@') return;
    if (*mode == 3 && (c == '*' || c == '?')) return;
    *status = NAME_CHAR_REFUSED;
}

std::int32_t name_chars_check(const std::int32_t* length, char* name, const std::int32_t* mode,
                              std::int32_t* bad) {
    *bad = 1;
    for (std::int32_t position = 0; position < *length; ++position) {
        std::int32_t character = 0, status = 0;
        name_char_check(name, mode, &position, &character, &status);
        if (status < 0) return 0;
    }
    *bad = 0;
    return 0;
}

std::int32_t file_status_stop(const counted_string* message, const std::int32_t* status) {
    if (*status >= 0) return 0;
    if (!name_checks.message_display) {
        file_status_stop_message(message, status);
        return 0;
    }
    const std::int32_t fixed = static_cast<std::int32_t>(sizeof FILE_STATUS_STOP_TEXT - 1);
    message_show_hook(FILE_STATUS_STOP_TEXT, &fixed);
    if (*status != FILE_STATUS_NO_TEXT) {
        char number[16];
        const int written = std::snprintf(number, sizeof number, "%d", *status);
        const std::int32_t length = std::clamp(written, 0, static_cast<int>(sizeof number - 1));
        message_show_hook(number, &length);
    } else if (message->length > 0) {
        message_show_hook(message->text, &message->length);
    }
    return 0;
}

void file_status_stop_message(const counted_string* message, const std::int32_t* status) {
    if (*status >= 0) return;
    const std::int32_t mode = FILE_STATUS_STOP_MODE;
    if (message->length > 0) {
        const std::int32_t length = std::min(message->length, COUNTED_STRING_CAPACITY);
        stop_with_message(&mode, &length, message->text, nullptr);
    }
    if (*status == FILE_STATUS_NO_TEXT) return;
    counted_string text{};
    file_status_text(status, &text);
    if (text.length <= 0) return;
    const std::int32_t length = std::min(text.length, COUNTED_STRING_CAPACITY);
    stop_with_message(&mode, &length, text.text, nullptr);
}

void file_status_message_display_set(bool on) {
    name_checks.message_display = on;
}

void archive_flag_set(const std::int32_t* value) {
    name_checks.archive_flag = *value != 0 ? 1 : 0;
}
std::uint8_t archive_flag() {
    return name_checks.archive_flag;
}

void real_to_e_field(const double* value, std::int32_t* width, char* field) {
    const std::int32_t w = std::clamp(*width, E_FIELD_MIN, E_FIELD_MAX);
    *width = w;
    e_field_template(field, w);
    const double x = *value;
    if (real_value_special(x) != 0) return;
    if (x < 0.0) field[0] = '-';
    double mantissa = x < 0.0 ? -x : x;
    if (mantissa == 0.0) return;  // exact: zero keeps the template's digits
    std::int32_t exponent = 0;
    while (mantissa >= 10.0) {
        mantissa /= 10.0;
        ++exponent;
    }
    while (mantissa < 1.0) {
        mantissa *= 10.0;
        --exponent;
    }
    mantissa += E_ROUNDING[w - E_FIELD_MIN];
    if (mantissa >= 10.0) {
        mantissa /= 10.0;
        ++exponent;
    }
    if (exponent <= -E_EXPONENT_LIMIT) return;  // below the field: written as a signed zero
    if (exponent >= E_EXPONENT_LIMIT) {
        exponent = E_EXPONENT_LIMIT - 1;
        mantissa = E_MANTISSA_LARGEST;
    }
    for (std::int32_t i = 1; i <= w - 6; ++i) {
        // The difference of a double and its integer part is exact; the product with 10 may
        // round up to 10.0 at the last bit, which is still the digit 9.
        const auto digit = std::min(static_cast<std::int32_t>(mantissa), 9);
        field[i == 1 ? 1 : i + 1] = static_cast<char>('0' + digit);
        mantissa = (mantissa - digit) * 10.0;
    }
    e_field_exponent(field, w, exponent);
}

// ---- Size settings ----------------------------------------------------------------------------

void size_settings_get(double* length, double* factor) {
    const drawing_session_settings* session = drawing_session();
    const double unit = session->unit_factor > 0.0 ? session->unit_factor : UNIT_FACTOR_MILLIMETRES;
    const double default_length = unit * SIZE_DEFAULT_LENGTH_UNITS;
    double setting = 0.0;
    if (setting_lookup(SIZE_SETTING_LENGTH, SETTING_DOUBLE, model_unit_system(), &setting) == 0) {
        *length = default_length;
    } else {
        // The kernel tells no two points apart closer than its resolution (in millimetres): a
        // shorter length would be no length at all.
        double resolution = 0.0;
        const double unused = 0.0;
        kernel_wrapper_181(1, &unused, &resolution);
        const double least = resolution / unit;
        if (setting < least - SIZE_MARGIN) setting = default_length;
        *length = std::max(setting, least);
    }
    double given = 0.0;
    const bool found = setting_lookup(SIZE_SETTING_FACTOR, SETTING_DOUBLE, 0, &given) != 0;
    *factor = found && given >= SIZE_MARGIN ? given : SIZE_DEFAULT_FACTOR;
}

// ---- The motion-output state ------------------------------------------------------------------

motion_output_state* motion_output_state_current() {
    return &name_checks.motion;
}

void working_frame_copy() {
    motion_output_state& state = name_checks.motion;
    double rotation[9];
    working_frame_get(state.origin, rotation);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            state.rotation[row * 3 + column] = rotation[column * 3 + row];
}

// The model's motion list and motion run, with the list's start values and the normal of its two
// directions (left 0 when they are parallel or missing).
static void motion_output_read_model(motion_output_state& state) {
    const std::int32_t source_class = MOTION_OUTPUT_SOURCE.value;
    entity_tag source = 0;
    class_iter_next_current_model(&source_class, &source);
    state.source = source;
    if (source != 0) {
        motion_list_start_values(&source, state.values, &state.value_count);
        std::int32_t ok = 0;
        if (state.value_count == 3)
            vec3_unit_cross(state.values[1], state.values[2], &ok, state.normal);
    }
    const std::int32_t second_class = MOTION_OUTPUT_SECOND.value;
    entity_tag second = 0;
    class_iter_next_current_model(&second_class, &second);
    state.second = second;
}

static void motion_output_defaults(motion_output_state& state) {
    constexpr std::int32_t words[MOTION_OUTPUT_WORDS] = {2, 2, 2, 1, 0, 0, 1, 0, 1, 1};
    std::copy(std::begin(words), std::end(words), state.words);
    state.reals[0] = 100.0;
    state.reals[1] = 1.0;
    std::fill(std::begin(state.entries), std::end(state.entries), 3);
    const std::int32_t field_chars = MOTION_OUTPUT_FIELD_CHARS;
    fill_blanks(&field_chars, state.title);
    for (char* field : state.fields) fill_blanks(&field_chars, field);
    state.last_word = 0;
    state.flag = 1;
}

void motion_output_state_reset(const std::int32_t* mode) {
    motion_output_state& state = name_checks.motion;
    working_frame_copy();
    state.entity = 0;
    if (*mode == 2) {
        motion_output_read_model(state);
    } else if (*mode == 1) {
        state.source = 0;
        state.second = 0;
        state.value_count = 0;
    }
    motion_output_defaults(state);
}

// ---- Levels -----------------------------------------------------------------------------------

void levels_all_select() {
    std::int32_t bits[LEVEL_SELECTION_WORDS] = {};
    for (std::int32_t level = 1; level <= LEVEL_SELECTION_COUNT; ++level) {
        const std::int32_t bit = level - 1;
        bit_set(bits, &bit);
    }
    level_selection_set(bits, LEVELS_ALL_VIEW, LEVELS_ALL_MODE);
}

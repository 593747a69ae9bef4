// The session state of the motion interpreter: the working frame, the pair of unit values, the
// directory name, the modes, numbers and flags, and the option word. Each value is kept here once;
// the interpreter and the statement reader read it here. Its first values come from the named
// settings (named_settings.cpp); the item frame it starts from is in item_frame.cpp.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "kernel_if/model_path.h"
#include "motion/interp/interp.h"
#include "motion/lists/lists.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/motion_services.h"

namespace {

constexpr std::int32_t SESSION_WORDS = static_cast<std::int32_t>(motion_word::flag_4);
// The option field: 8 bits at bit 0 of the option word; its values 1 to 4.
constexpr std::int32_t OPTION_FIELD_OFFSET = 0;
constexpr std::int32_t OPTION_FIELD_WIDTH = 8;
constexpr std::int32_t OPTION_FIELD_BOTH = 4;
// The file layer's by-name check as the directory name takes it.
constexpr std::int32_t DIRECTORY_CHECK_MODE = 100;
constexpr char PATH_SEPARATOR = '/';

struct SessionState {
    std::int32_t words[SESSION_WORDS] = {};  // by motion_word, from 1
    double origin[3] = {};                   // the working frame
    double matrix[9] = {};                   // its axes, one a row
    double unit_values[2] = {};
    char directory[COUNTED_STRING_CAPACITY + 1] = {};  // terminated
    std::int32_t option_word = 0;  // shared with the hit test and the interpreter
    std::int32_t option_flags[2] = {};
    bool initialised = false;  // the first full initialisation has run
};
constinit SessionState session;

std::int32_t& word_of(motion_word word) {
    const auto at = static_cast<std::int32_t>(word);
    assert(at >= 1 && at <= SESSION_WORDS && "a session word of the enumeration");
    return session.words[at - 1];
}

// A number given by a by-address caller as a session word; outside the enumeration is a fault
// of the caller.
motion_word word_from(std::int32_t value) {
    if (value < 1 || value > SESSION_WORDS)
        report_error(__FILE__, __LINE__, "%d names no word of the motion session", value);
    return static_cast<motion_word>(value);
}

void unit_values_read() {
    session.unit_values[0] = setting_session_scale_a();
    session.unit_values[1] = setting_session_scale_b();
}

// The working frame from the item frame: origin, then the three axes as the matrix's rows.
void frame_from_item_frame() {
    const double* values = item_frame_values();
    session_doubles_copy(session.origin, values, 3);
    session_doubles_copy(session.matrix, values + 3, 9);
}

}  // namespace

// ---- Words
// ---------------------------------------------------------------------------------------

std::int32_t motion_word_get(motion_word word) {
    return word_of(word);
}

std::int32_t motion_word_get_a(const std::int32_t* word, std::int32_t* out) {
    return *out = motion_word_get(word_from(*word));
}

void motion_word_set(motion_word word, std::int32_t value) {
    word_of(word) = value;
    if (word == motion_word::third_number && value >= 1) {
        session_value_notify(&value);
    } else if (word == motion_word::fourth_number && value != 0) {
        // The working frame becomes the frame of the current item, which the display is told of.
        double values[ITEM_FRAME_VALUES];
        session_doubles_copy(values, session.origin, 3);
        session_doubles_copy(values + 3, session.matrix, 9);
        item_frame_set(values);
        const std::int32_t published = 1;
        session_value_notify(&published);
    }
}

std::int32_t motion_mode_is_1(motion_word mode) {
    return word_of(mode) == 1 ? 1 : 0;
}
std::int32_t motion_mode_is_2(motion_word mode) {
    return word_of(mode) == 2 ? 1 : 0;
}
std::int32_t motion_mode_is_1_a(const std::int32_t* mode, std::int32_t* out) {
    return *out = motion_mode_is_1(word_from(*mode));
}
std::int32_t motion_mode_is_2_a(const std::int32_t* mode, std::int32_t* out) {
    return *out = motion_mode_is_2(word_from(*mode));
}

// ---- Frame and unit values
// -----------------------------------------------------------------------

void session_frame_get(double origin_out[3], double matrix_out[9]) {
    session_doubles_copy(origin_out, session.origin, 3);
    session_doubles_copy(matrix_out, session.matrix, 9);
}

void session_frame_set(const double origin[3], const double matrix[9]) {
    session_doubles_copy(session.origin, origin, 3);
    session_doubles_copy(session.matrix, matrix, 9);
}

double session_unit_value_get(std::int32_t which) {
    assert((which == 1 || which == 2) && "the first or the second unit value");
    return session.unit_values[which - 1];
}

void session_unit_value_set(std::int32_t which, double value) {
    assert((which == 1 || which == 2) && "the first or the second unit value");
    session.unit_values[which - 1] = value;
}

// ---- Option word
// ---------------------------------------------------------------------------------

std::int32_t* session_option_word() {
    return &session.option_word;
}

void session_option_flags_set(const std::int32_t* first, const std::int32_t* second) {
    session.option_flags[0] = *first;
    session.option_flags[1] = *second;
    const std::int32_t field = 1 + (*first != 0 ? 1 : 0) + (*second != 0 ? 2 : 0);
    (void)bit_range_set(&session.option_word, &OPTION_FIELD_OFFSET, &OPTION_FIELD_WIDTH, &field);
}

void session_option_flags_get() {
    std::int32_t field =
        bit_range_get(&session.option_word, &OPTION_FIELD_OFFSET, &OPTION_FIELD_WIDTH);
    if (field < 1 || field > OPTION_FIELD_BOTH) {
        field = OPTION_FIELD_BOTH;
        (void)bit_range_set(&session.option_word, &OPTION_FIELD_OFFSET, &OPTION_FIELD_WIDTH,
                            &field);
    }
    session.option_flags[0] = field == 2 || field == 4 ? 1 : 0;
    session.option_flags[1] = field == 3 || field == 4 ? 1 : 0;
}

std::int32_t session_option_flag_get(std::int32_t which) {
    assert((which == 1 || which == 2) && "the first or the second option flag");
    return session.option_flags[which - 1];
}

// ---- Directory name
// ------------------------------------------------------------------------------

std::int32_t session_directory_get(char* buffer) {
    const std::size_t length = std::strlen(session.directory);
    std::memcpy(buffer, session.directory, length + 1);
    return static_cast<std::int32_t>(length) + 1;
}

void session_directory_get_a(counted_string* out) {
    counted_set(*out, session.directory);
}

std::int32_t session_directory_set(const char* name) {
    // The counted form keeps the full length, so that the check refuses a name it cannot hold.
    const std::size_t length = std::strlen(name);
    counted_string counted{};
    counted.length = static_cast<std::int32_t>(std::min<std::size_t>(length, 0x7fffffff));
    std::memcpy(counted.text, name, std::min<std::size_t>(length, COUNTED_STRING_CAPACITY));
    std::int32_t status = 0;
    (void)file_op_1500(&counted, &DIRECTORY_CHECK_MODE, &status);
    if (status < 0) return status;
    assert(length <= COUNTED_STRING_CAPACITY && "a longer name is refused by the check");
    std::memcpy(session.directory, name, length + 1);
    return status;
}

void session_directory_default(char* buffer) {
    std::string directory = session.directory;
    if (directory.empty()) {
        // The directory of the current model's file: every part of its path but the last, each
        // followed by the separator; an absolute path keeps its leading separator.
        const std::string path = current_model_path();
        const std::size_t last = path.rfind(PATH_SEPARATOR);
        if (last != std::string::npos) directory = path.substr(0, last + 1);
    }
    const std::size_t length = std::min<std::size_t>(directory.size(), COUNTED_STRING_CAPACITY);
    std::memcpy(buffer, directory.data(), length);
    buffer[length] = '\0';
}

// ---- Start and small services
// --------------------------------------------------------------------

std::int32_t session_state_init() {
    unit_values_read();
    if (session.initialised) return 1;
    item_frame_reset();
    item_frame_from_model();
    word_of(motion_word::third_mode) = setting_session_int();
    word_of(motion_word::first_mode) = 2;
    word_of(motion_word::second_mode) = setting_session_choice() == 1 ? 1 : 2;
    word_of(motion_word::first_number) = setting_session_flag_a();
    word_of(motion_word::second_number) = setting_session_flag_b();
    word_of(motion_word::fifth_number) = setting_session_word();
    word_of(motion_word::sixth_number) = 0;
    session.initialised = true;
    frame_from_item_frame();
    char directory[COUNTED_STRING_CAPACITY + 1];
    session_directory_default(directory);
    std::memcpy(session.directory, directory, sizeof directory);
    session_option_flags_get();
    word_of(motion_word::flag_1) = 0;
    word_of(motion_word::flag_2) = 1;
    word_of(motion_word::flag_3) = 1;
    word_of(motion_word::flag_4) = 0;
    return 1;
}

void session_state_init_a() {
    (void)session_state_init();
}

void session_interrupt_check() {
    if (interrupt_pending() == 0) return;
    display_update_hook();
    operation_end_hook();
    motion_messages_register();
    report_error_code(__FILE__, __LINE__, MOTION_INTERRUPTED, "while the motion program ran");
}

void session_trace_print(const std::int32_t* a, const std::int32_t* b, const std::int32_t* c) {
    if (*a == 0) return;
    msg_printf("motion trace: %d %d %d\n", *c, *b, *a);
}

void session_doubles_copy(double* destination, const double* source, std::int32_t count) {
    for (std::int32_t at = 0; at < count; ++at) destination[at] = source[at];
}

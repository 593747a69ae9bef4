// The display's mode words, batch flags, host callbacks, display check, view title and code
// tables (display_modes.h).
#include "graphics/display/display_modes.h"

#include <cstring>

#include "app/drawing_session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/later_services.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/view_title.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {

// Stored graphics display modes.
constexpr std::int32_t MODE_NONE = 0, MODE_PLAIN = 2, MODE_SHEET = 4;
// A mode as callers ask for it, not as it is stored: asked 2 is stored as MODE_SHEET (4), while a
// stored 2 means MODE_PLAIN.
constexpr std::int32_t MODE_ASKED_SHEET = 2;
// What graphics_display_mode_get answers for an open device with nothing stored.
constexpr std::int32_t MODE_DEVICE = 3, MODE_SECOND_DEVICE = 5;
// Reasons of display_allowed_check.
constexpr std::int32_t REFUSED_SWITCH = 1, REFUSED_DEVICE = 2, REFUSED_VERSION = 3;
constexpr std::int32_t DISPLAY_SWITCH_ON = 1;
// The first stored version whose models are displayed in mode 1.
constexpr std::int32_t FIRST_DISPLAYED_VERSION = 27;
constexpr std::int32_t MODE_FIRST_DISPLAY = 1, MODE_LATER_DISPLAY = 2;
// Answers while no callback is installed.
constexpr std::int32_t CONFIRM_WITHOUT = 1, SECOND_WITHOUT = 1, THIRD_WITHOUT = 0;
// Two decimal digits hold codes 0 to 99, so these constants must change together.
constexpr std::int32_t CODE_CHARS = 2, CODE_LARGEST = 99, DECIMAL = 10;

// The state behind the functions below, with no callbacks installed at the start. Callers may
// therefore use the calling functions at any time; each tests its pointer and falls back to a
// fixed answer or does nothing.
struct DisplayModes {
    std::int32_t graphics_mode = MODE_NONE;
    std::int32_t second_device = 0;
    std::uint8_t batch_active = 0, batch_deferred = 0;
    display_query_fn query = nullptr;
    std::int32_t query_answer = 0;
    void (*active)() = nullptr;
    display_user_callbacks user = {nullptr, nullptr, nullptr};
    // One entry more than there are kinds, so that a kind from 1 up indexes the table directly.
    display_update_fn update[DISPLAY_UPDATE_KINDS + 1] = {};  // by kind, [0] unused
};
constinit DisplayModes modes;

}  // namespace

// Translates an asked mode into a stored one: 0 and below give 0, 2 gives 4, and other positive
// values such as 1 or 3 give 2. The answer is the argument, not the mode stored.
std::int32_t graphics_display_mode_set(std::int32_t a) {
    modes.graphics_mode = a <= 0 ? MODE_NONE : a == MODE_ASKED_SHEET ? MODE_SHEET : MODE_PLAIN;
    return a;
}
std::int32_t graphics_display_mode_set_ref(const std::int32_t* a) {
    return graphics_display_mode_set(*a);
}
// Stores the mode untranslated, so a value read with graphics_display_mode_stored can be put back.
// Passing a stored 4 through graphics_display_mode_set would turn it into 2.
void graphics_display_mode_store(std::int32_t a) {
    modes.graphics_mode = a;
}
std::int32_t graphics_display_mode_stored() {
    return modes.graphics_mode;
}
// A stored mode wins over the device. With nothing stored the answer is 0 while the device is
// closed, and 3 or, with the second device on, 5 while it is open.
std::int32_t graphics_display_mode_get() {
    if (modes.graphics_mode != MODE_NONE || device_is_open() == 0) return modes.graphics_mode;
    return modes.second_device != 0 ? MODE_SECOND_DEVICE : MODE_DEVICE;
}
std::int32_t graphics_display_mode_get_b() {
    return graphics_display_mode_get();
}
void graphics_second_device_set(std::int32_t on) {
    modes.second_device = on;
}
std::int32_t device_option_b_get() {
    return device_option_word_b_get();
}

std::uint8_t batch_display_active() {
    return modes.batch_active;
}
std::uint8_t batch_display_deferred() {
    return modes.batch_deferred;
}
bool batch_display_deferred_bool() {
    return modes.batch_deferred != 0;
}
void batch_display_flags_set(std::uint8_t active, std::uint8_t deferred) {
    modes.batch_active = active;
    modes.batch_deferred = deferred;
}

void display_query_callback_set(display_query_fn routine) {
    modes.query = routine;
}
display_query_fn display_query_callback_get() {
    return modes.query;
}
void display_query_answer_set(std::int32_t answer) {
    modes.query_answer = answer;
}
std::int32_t display_query_answer_get() {
    return modes.query_answer;
}
void display_active_callback_set(void (*routine)()) {
    modes.active = routine;
}
// Runs the callback only while a view object is active; the 0 that object starts with counts as
// none.
void display_active_callback_call() {
    entity_tag object = 0;
    active_view_object_get(&object);
    if (modes.active != nullptr && object != 0) modes.active();
}
// Replaces all three callbacks at once; a null member brings back the fixed answer for that one.
void display_user_callbacks_set(const display_user_callbacks& callbacks) {
    modes.user = callbacks;
}
std::int32_t display_confirm() {
    return modes.user.confirm != nullptr ? modes.user.confirm() : CONFIRM_WITHOUT;
}
std::int32_t display_confirm_b() {
    return display_confirm();
}
// Without a confirm callback the answer is 1, so the step hook still runs; only an answer of 0
// holds it back.
void display_confirm_step() {
    if (display_confirm() != 0) step_done_hook();
}
void display_confirm_step_b() {
    display_confirm_step();
}
std::int32_t display_user_callback_b(const void* record) {
    return modes.user.second != nullptr ? modes.user.second(record) : SECOND_WITHOUT;
}
std::int32_t display_user_callback_b2(const void* record) {
    return display_user_callback_b(record);
}
std::int32_t display_user_callback_c(std::int32_t value) {
    return modes.user.third != nullptr ? modes.user.third(value) : THIRD_WITHOUT;
}
// A kind outside the table is ignored without a report. A null routine removes the one installed.
void display_update_callback_set(std::int32_t kind, display_update_fn routine) {
    if (kind >= 1 && kind <= DISPLAY_UPDATE_KINDS) modes.update[kind] = routine;
}
// A 0 can mean a bad kind, no routine, or a routine that answered 0; the caller cannot tell these
// apart.
std::int32_t display_update_callback_call(std::int32_t kind, std::int32_t value) {
    if (kind < 1 || kind > DISPLAY_UPDATE_KINDS || modes.update[kind] == nullptr) return 0;
    return modes.update[kind](value);
}

// Answers 0 when display is allowed, else the first reason that applies: with the switch off and
// the device option 0 it is 1, not 2. The mode is recorded even on refusal, the status only on
// success.
std::int32_t display_allowed_check(display_allowed_record* record, std::int32_t mode) {
    record->mode = mode;
    if (display_switch_get() != DISPLAY_SWITCH_ON) return REFUSED_SWITCH;
    if (device_option_b_get() == 0) return REFUSED_DEVICE;
    // Only mode 1 looks at the stored version: 26 is refused and 27 passes.
    if (mode == MODE_FIRST_DISPLAY && drawing_session()->restored_version < FIRST_DISPLAYED_VERSION)
        return REFUSED_VERSION;
    record->status = DISPLAY_ALLOWED_STATUS;
    return 0;
}
bool display_allowed(std::int32_t mode, const std::int32_t* context) {
    display_allowed_record record{};
    if (display_allowed_check(&record, mode) != 0) return false;
    // Mode 2 skips the context test, so context is not looked at there; in another mode the test
    // must answer 0.
    return mode == MODE_LATER_DISPLAY || display_context_test(context) == 0;
}
bool display_allowed_ref(const std::int32_t* mode, const std::int32_t* context) {
    // Any value but 1 becomes mode 2, so a 0 or a 7 skips both the version and the context test.
    return display_allowed(*mode == MODE_FIRST_DISPLAY ? MODE_FIRST_DISPLAY : MODE_LATER_DISPLAY,
                           context);
}

void view_title_set(const view_title_record* title) {
    display_refresh_choice();
    char text[VIEW_TITLE_CHARS];
    // Clamped to the local buffer: -1 becomes 0, and a longer title is cut at VIEW_TITLE_CHARS. No
    // terminator is added, so the length has to travel with the text.
    const std::int32_t length = title->length < 0                  ? 0
                                : title->length > VIEW_TITLE_CHARS ? VIEW_TITLE_CHARS
                                                                   : title->length;
    for (std::int32_t k = 0; k < length; ++k) {
        const char c = title->text[k];
        // Only the letters a to z change; digits, signs and other characters pass through as they
        // are.
        text[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    double scales[2];
    // A scale of zero or below, or one that is not a number, becomes 1.0: {0.0, 2.5} is passed on
    // as {1.0, 2.5}.
    for (int k = 0; k < 2; ++k) scales[k] = title->scales[k] > 0.0 ? title->scales[k] : 1.0;
    view_side_title_set(text, length, scales);
}
void view_title_refresh(const entity_tag* entity) {
    // Tested before anything else, so a locked view also skips the refresh choice.
    if (view_lock_get() != 0) {
        // A batch of models goes on: the title is left as it is.
        report_warning(__FILE__, __LINE__,
                       "The current view is locked; its title is not refreshed.");
        return;
    }
    display_refresh_choice();
    view_side_title_refresh(*entity);
}

// Looks for an entry made of the two-digit code followed by the text. The answer is the entry's
// place counted from 1, or 0 with a null entry_out; the entry handed out is the table's own
// string, not a copy.
std::int32_t code_table_find(const char* const* table, std::int32_t count, std::int32_t code,
                             const char* text, const char** entry_out) {
    *entry_out = nullptr;
    if (code < 0 || code > CODE_LARGEST) return 0;  // no two-digit form
    // The leading zero is kept, so 7 becomes the characters 0 and 7. There is no terminator, hence
    // the comparison character by character.
    const char form[CODE_CHARS] = {static_cast<char>('0' + code / DECIMAL),
                                   static_cast<char>('0' + code % DECIMAL)};
    for (std::int32_t k = 0; k < count; ++k) {
        const char* entry = table[k];
        // Null entries are passed over but still count in the position. The length test keeps the
        // later step past the code inside the string.
        if (entry == nullptr || std::strlen(entry) < CODE_CHARS) continue;
        if (entry[0] != form[0] || entry[1] != form[1]) continue;
        // The whole remainder must match: code 7 with text AB finds 07AB but not 07ABC.
        if (std::strcmp(entry + CODE_CHARS, text) != 0) continue;
        *entry_out = entry;
        // The first match wins, so a later duplicate is never reported.
        return k + 1;
    }
    return 0;
}

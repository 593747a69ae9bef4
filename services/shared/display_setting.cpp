// The display setting, mode and context of the shared model services (see the header).
#include "services/shared/display_setting.h"

namespace {

// Process-wide state with no reset: an answer or mode that one caller sets stays in force for
// later callers until it is set again.
struct DisplaySetting {
    std::int32_t answer = 0, type_word = 0, services_mode = 0;
};
DisplaySetting display_setting;

}  // namespace

void display_setting_query(std::int32_t* answer, std::int32_t* type_word) {
    *answer = display_setting.answer;
    *type_word = display_setting.type_word;
}
void display_setting_answer_set(std::int32_t answer, std::int32_t type_word) {
    display_setting.answer = answer;
    display_setting.type_word = type_word;
}
void display_services_mode_set(std::int32_t mode) {
    display_setting.services_mode = mode;
}
std::int32_t display_services_mode_get() {
    return display_setting.services_mode;
}
// The argument is unnamed and never read, so the result is 0 for every pointer, null included.
std::int32_t display_context_test(const std::int32_t*) {
    return 0;
}
void display_context_notify(std::int32_t) {}

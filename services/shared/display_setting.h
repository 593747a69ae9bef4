// The shared model services' side of the display start-up: their display setting (an answer and
// a type word), their mode, the test of a display context and the notice that the displayed slot
// changed. A batch run keeps no display setting and holds no context: the setting answers 0 and 0
// (nothing to bring up) unless a test set another answer, the mode is only kept, a context's test
// fails and the notice goes nowhere.
#pragma once

#include <cstdint>

void display_setting_query(std::int32_t* answer, std::int32_t* type_word);
void display_setting_answer_set(std::int32_t answer, std::int32_t type_word);  // test hook
void display_services_mode_set(std::int32_t mode);
std::int32_t display_services_mode_get();
// 0: the context fails the test.
std::int32_t display_context_test(const std::int32_t* context);
void display_context_notify(std::int32_t slot);

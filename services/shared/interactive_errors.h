// The interactive error service of the shared model services: a numbered error shown to the user
// of an interactive session. The batch program has no dialogue of its own: the text goes to the
// message stream through the run time's message hook.
#pragma once

#include <cstdint>

// The interactive error number of a motion query that could not be answered.
constexpr std::int32_t INTERACTIVE_ERROR_MOTION_QUERY = 798;

void interactive_error_show(const std::int32_t* number, const char* text,
                            const std::int32_t* length);

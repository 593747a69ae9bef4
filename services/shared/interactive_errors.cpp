// The interactive error service over the run time's message hook.
#include "services/shared/interactive_errors.h"

#include <cstdio>
#include <string>

#include "runtime/hooks.h"

// Builds a message such as "error 798: text" from the number and exactly length bytes of the text,
// which needs no terminator; a length of zero or less adds no text.
void interactive_error_show(const std::int32_t* number, const char* text,
                            const std::int32_t* length) {
    const std::string shown =
        "error " + std::to_string(*number) + ": " +
        std::string(text, static_cast<std::size_t>(*length > 0 ? *length : 0));
    const auto shown_length = static_cast<std::int32_t>(shown.size());
    message_show_hook(shown.c_str(), &shown_length);
}

// The status line of the shared model services in the batch program: the message stream.
#include <cstdarg>
#include <cstdio>

#include "runtime/log.h"
#include "services/shared/model_services.h"

void status_text_output(const char* text, const std::int32_t* length, std::int32_t* out) {
    *out = 0;
    std::int32_t start = 0;
    for (std::int32_t at = 0; at <= *length; ++at) {
        if (at < *length && text[at] != '*') continue;
        msg_printf("%.*s\n", static_cast<int>(at - start), text + start);
        start = at + 1;
    }
}

void status_display_update() {}

void status_line_begin() {}

void status_text_print(const char* format, ...) {
    char line[512];
    va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    msg_printf("%s\n", line);
}

/*
 * Fetches a negative status's text and prints it by its length, not up to a terminator.
 */
#include "app/file_status.h"

#include "runtime/fileunit.h"
#include "runtime/log.h"

void file_status_report(const char* context, std::int32_t status) {
    if (status >= 0) return;
    counted_string text{};
    file_status_text(&status, &text);
    msg_printf("%s: %.*s\n", context != nullptr ? context : "", text.length, text.text);
}

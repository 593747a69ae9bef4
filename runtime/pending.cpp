// Least behaviour of routines that the frame calls before their own modules exist. Each routine
// leaves this file when its module is built.
#include <cstdint>

#include "export/front/catalogue.h"
#include "export/front/params.h"
#include "export/front/process.h"
#include "runtime/child.h"

// ---- runtime/child.h ----
// No device conversion yet: every device file opens and closes as an ordinary unit.
bool device_file_open(const counted_string*, std::int32_t, std::int32_t, std::int32_t*) {
    return false;
}
bool device_file_close(std::int32_t*, std::int32_t, std::int32_t*) {
    return false;
}

// ---- export/front/process.h (the per-input loop) ---------------------------------------------------
// Converts nothing yet: an empty input list gives message 32644, as the loop does.
std::int32_t exporter_process_inputs() {
    char** inputs = param_get_list(param_root_table(), "input_select");
    const bool empty = text_list_count(inputs) == 0;
    text_list_free(&inputs);
    if (empty) exporter_message(32644, 1);
    return 0;
}

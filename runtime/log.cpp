// The message stream and the diagnostics set-up. (First cut: set-up only.)
#include "runtime/log.h"

static constinit std::int32_t diag_state_value = 0;

void diag_setup() {
    if (diag_state_value != 0) return;
    report_state_reset();
    diag_state_value = 1;
}
void diag_init() { diag_setup(); }
std::int32_t diag_state() { return diag_state_value; }

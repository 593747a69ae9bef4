// The program entry and its step driver. (First cut: diagnostics only.)
#include "runtime/driver.h"

#include "runtime/log.h"

std::int32_t program_main(int, char**) {
    diag_setup();
    return 0;
}

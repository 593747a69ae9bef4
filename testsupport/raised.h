// The code an operation reports: the operation runs under a jump guard, as a caller that turns
// errors into statuses runs it.
#pragma once

#include "runtime/report.h"

namespace testsupport {

// 0 when the operation finished, else the code of the error that unwound to the guard.
template <typename Body>
message_code raised(Body&& body) {
    if (guard_jump(body)) return 0;
    return last_error_code();
}

// The same for operations that end with an abort as well: a cleanup guard takes every unwind.
template <typename Body>
message_code raised_or_aborted(Body&& body) {
    if (guard_cleanup(body)) return 0;
    return last_error_code();
}

}  // namespace testsupport

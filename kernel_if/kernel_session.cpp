// The kernel's session around a restore: the set-up before it, the reset once a restored model's
// kernel data are in, the end of it; and the session settings reset of a newly current model.
#include "archive/archive.h"
#include "kernel_if/kernel_if.h"

namespace {
struct KernelSessionState {
    std::int32_t pending_work = 0;  // work the restore left for the end of the session
    std::uint8_t open = 0;          // a restore's session is open
};
constinit KernelSessionState kernel_session;
}  // namespace

void kernel_session_prepare(const char*, std::int32_t, std::int32_t, std::int32_t) {
    std::uint8_t stream_open = 0;
    kernel_stream_state_get(&stream_open);
    if (stream_open != 0) kernel_stream_reset();
    kernel_session.pending_work = 0;
    kernel_session.open = 1;
}

std::int32_t kernel_session_reset(std::int32_t mode) {
    if (mode == 0) {
        kernel_session.pending_work = 0;
        return 0;
    }
    return kernel_session.pending_work;
}

void kernel_session_finish() {
    kernel_session.open = 0;
}

void session_settings_reset(std::int32_t kind) {
    drawing_session_settings* settings = drawing_session();
    session_settings_clear(settings);
    const std::int32_t flag = kind == 2 ? 1 : 0;
    session_settings_defaults(&flag);
}

// The shared model services that the motion interpreter calls, as a batch run needs them: no
// screen shows the interpreter's session values, and a fatal stop is kept for the interpreter to
// end its run.
#include "services/shared/motion_services.h"

namespace {
struct MotionServicesState {
    std::int32_t fatal_stops = 0;  // asked since the interpreter last looked
};
constinit MotionServicesState motion_services;
}  // namespace

void session_value_notify(const std::int32_t*) {}

void reader_fatal_stop(const std::int32_t*) {
    ++motion_services.fatal_stops;
}

std::int32_t reader_fatal_stops_take() {
    const std::int32_t stops = motion_services.fatal_stops;
    motion_services.fatal_stops = 0;
    return stops;
}

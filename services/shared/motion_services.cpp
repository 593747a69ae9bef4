// The shared model services that the motion interpreter calls, as a batch run needs them: no
// screen shows the interpreter's session values.
#include "services/shared/motion_services.h"

void session_value_notify(const std::int32_t*) {}

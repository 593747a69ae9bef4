// The status scope of the message stream.
#include "services/shared/status_scope.h"

#include "services/shared/model_services.h"

void status_scope_begin(std::int32_t* status) {
    status_line_begin();
    *status = 1;
}

void status_scope_end() {}

// The run's record of the bodies that failed the kernel's check.
#include "services/shared/failed_bodies.h"

#include <algorithm>
#include <vector>

#include "runtime/log.h"

namespace {
std::vector<entity_tag> failed_bodies;
}  // namespace

void failed_body_note(entity_tag body) {
    if (failed_body_noted(body)) return;
    failed_bodies.push_back(body);
    msg_printf("body entity %u failed the kernel's check\n", body);
}

bool failed_body_noted(entity_tag body) {
    return std::find(failed_bodies.begin(), failed_bodies.end(), body) != failed_bodies.end();
}

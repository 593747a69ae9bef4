// The status-change hook of entity data access until the access modules are built: compound
// entities have no side state yet, so a change of hold needs nothing further.
#include "access/entity_services.h"

void class70_status_hook(std::uint32_t, std::uint8_t) {}

// The run-time's notification that an entity a view slot shows through another item changed, so
// that a host can redraw the slot (the entity and the slot). A batch run installs no host routine
// and the notice does nothing; a host (or a test) installs one with view_entity_notify_hook_set.
#pragma once

#include <cstdint>

using view_entity_notify_fn = void (*)(const std::uint32_t* entity, const std::int32_t* slot);

void view_entity_notify_hook(const std::uint32_t* entity, const std::int32_t* slot);
// Installs the host routine; nullptr goes back to doing nothing.
void view_entity_notify_hook_set(view_entity_notify_fn hook);

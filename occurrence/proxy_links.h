// The follow-up of a full proxy that the object store places under an owner again.
#pragma once

#include <cstdint>

// The full proxy takes its target's current type and subtype (moving between its instance's slot
// sets when the type changed); a target missing or only a stub leaves it as it stands.
void proxy_link_update(std::uint32_t proxy, std::uint32_t owner);

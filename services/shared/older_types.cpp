// Upgrades of entity types stored by older versions (older_types.h).
#include "services/shared/older_types.h"

void entity_type6_upgrade(std::uint32_t) {}
void entity_type15_upgrade(std::uint32_t) {}
void entity_type26_upgrade(std::uint32_t, std::int32_t) {}
void entity_type62_upgrade(std::uint32_t) {}
void entity_properties_upgrade(std::uint32_t) {}

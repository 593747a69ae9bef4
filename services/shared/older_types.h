// The upgrades of entity types whose stored layout changed between format versions, run on each
// entity of such a type that a model stored by an older version brings in. The layouts this
// system writes at versions 16 to 27 keep these types as the current one does, so each upgrade
// has nothing to convert: the entry points are kept for the restore to call in its order.
#pragma once

#include <cstdint>

void entity_type6_upgrade(std::uint32_t entity);
void entity_type15_upgrade(std::uint32_t entity);
void entity_type26_upgrade(std::uint32_t entity, std::int32_t version);
void entity_type62_upgrade(std::uint32_t entity);
// The property refresh of an entity stored by version 20 or below: the property word of those
// versions is the current one, so nothing changes.
void entity_properties_upgrade(std::uint32_t entity);

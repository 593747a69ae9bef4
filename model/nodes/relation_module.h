// The relation module's handle kind (entitydb/handle_kinds.h): the handles of items and of
// references to other containers' items answer its module tag, and a handle that answers another
// tag is not an item of this module. The kind is registered by the module's start-up
// (relation_registry_init, model/nodes/item_registry.h).
#pragma once

#include <cstdint>

// The module tag; starts the module when it has not started yet.
std::uint8_t relation_module_tag();

// Highlighting of entities: an entity that a model node owns is highlighted through its node (the
// feature services' node display), any other through the display's entity hooks, which a batch
// run leaves empty.
#pragma once

#include <cstdint>

constexpr std::int32_t HIGHLIGHT_ON = 1;  // any other mode switches the highlight off
void entity_highlight(std::int32_t mode, std::uint32_t entity);
// entity_highlight for every item of the kernel list, between the batch hooks.
void entity_list_highlight(std::int32_t mode, std::int32_t list);

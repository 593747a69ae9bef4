// Notices of the shared model services about the elements of a placed motion item: the views that
// show an element's curve or face follow it. A batch run keeps no such views: nothing listens.
#pragma once

#include <cstdint>

// Told of an element entity (a kernel entity of class 70 or 73) of the current placed item.
void placed_item_element_notify(const std::uint32_t* entity);

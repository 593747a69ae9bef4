// Filling the neutral store for the benchmarks that write drawings: the store's calls answer a
// negative status on failure, and a drawing of a half-filled store would measure nothing, so the
// first failure ends the fill.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "export/neutral/neutral.h"

// Gives the entity's attribute exactly these elements; false when the store refused one.
template <typename Element>
bool put(neutral_entity* e, const attribute_descriptor& d, std::initializer_list<Element> values) {
    if (neutral_attr_resize(e, &d, static_cast<std::int32_t>(values.size())) < 0) return false;
    std::int32_t i = 0;
    for (const Element& value : values) {
        Element* element = nullptr;
        if (neutral_attr_element(e, &d, ++i, &element) < 0) return false;
        *element = value;
    }
    return true;
}

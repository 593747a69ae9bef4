// The one stable sort of the node layer for orders that are not strict weak orders (the node
// order and the link-record order built on it): a bottom-up merge sort with a three-way
// comparator, in which an element of a later run goes first only when the comparator puts it
// strictly before the earlier one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

template <typename Item, typename Compare>
void stable_merge_sort(Item* items, std::int32_t count, Compare compare) {
    if (count < 2) return;
    std::vector<Item> scratch(static_cast<std::size_t>(count));
    for (std::int32_t width = 1; width < count; width *= 2) {
        for (std::int32_t low = 0; low < count; low += 2 * width) {
            const std::int32_t middle = std::min(low + width, count);
            const std::int32_t high = std::min(low + 2 * width, count);
            std::int32_t left = low;
            std::int32_t right = middle;
            std::int32_t at = low;
            while (left < middle && right < high)
                scratch[static_cast<std::size_t>(at++)] =
                    compare(items[left], items[right]) > 0 ? items[right++] : items[left++];
            while (left < middle) scratch[static_cast<std::size_t>(at++)] = items[left++];
            while (right < high) scratch[static_cast<std::size_t>(at++)] = items[right++];
        }
        std::copy(scratch.begin(), scratch.end(), items);
    }
}

// What the tests of item definitions compare before and after a refused change: the store's live
// object count and the listing of a container's items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"

namespace item_testing {

inline std::int64_t objects_held() {
    std::int64_t created = 0;
    std::int64_t deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted;
}

// The names, values and texts of the container's items, in the set's order.
inline std::vector<std::string> item_listing(std::uint32_t container_id) {
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items(container_id, &count, &items);
    std::vector<std::string> listing;
    for (std::int32_t at = 0; at < count; ++at) {
        const char* text = item_get_string2(items[at]);
        listing.push_back(std::string(item_get_name(items[at])) + "=" +
                          std::to_string(object_double(items[at], ITEM_VALUE)) + ":" +
                          (text != nullptr ? text : ""));
    }
    mem_free(items);
    return listing;
}

}  // namespace item_testing

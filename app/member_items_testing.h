// What the cut and projection tests read back from a drawn member: its items as a vector.
#pragma once

#include <vector>

#include "app/cut_annotations.h"
#include "entitydb/entity_tag.h"
#include "runtime/heap.h"

namespace app_testing {

// The items drawn for the member, in their order.
inline std::vector<entity_tag> items_of(entity_tag member) {
    entity_tag* array = nullptr;
    std::int32_t count = 0;
    member_items_get({member, &array, &count});
    std::vector<entity_tag> out(array, array + count);
    mem_free(array);
    return out;
}

}  // namespace app_testing

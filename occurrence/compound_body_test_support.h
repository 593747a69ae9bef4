// A kernel body made a compound group for the tests of kernel relations, with its members apart.
#pragma once

#include <cstdint>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_tag.h"
#include "runtime/heap.h"

namespace occurrence_test {

// A kernel body made a compound group, with its face and edge members apart.
struct CompoundBody {
    entity_tag group = 0;
    std::vector<entity_tag> faces, edges;
};
inline CompoundBody compound_body_make(std::int32_t body) {
    CompoundBody made;
    class70_group_from_body(body, &made.group);
    std::int32_t count = 0;
    entity_tag* members = nullptr;
    class70_group_members_get(made.group, 0, &count, &members);
    for (std::int32_t k = 0; k < count; ++k)
        (class70_is_kind_member(members[k]) ? made.edges : made.faces).push_back(members[k]);
    mem_free(members);
    return made;
}

}  // namespace occurrence_test

// What the tests of the model builder's archives read back of a restored model.
#pragma once

#include <cstdint>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_tag.h"

namespace builder_testing {

// The complete entities of a class in the model.
inline std::vector<entity_tag> of_class(std::uint32_t model, std::int32_t class_code) {
    std::vector<entity_tag> tags;
    entity_tag cursor = 0;
    for (class_iter_next(&model, &class_code, &cursor); cursor != 0;
         class_iter_next(&model, &class_code, &cursor))
        tags.push_back(cursor);
    return tags;
}

}  // namespace builder_testing

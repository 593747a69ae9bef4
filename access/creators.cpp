// Entities made by entity access for the other subsystems.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"

namespace {
constexpr std::int32_t LINE_CLASS = 3;
}  // namespace

entity_tag entity_creation_context() {
    persistent_object* container = container_object_of_id(current_container());
    return container != nullptr ? container_record_tag(container) : current_store_container();
}

void line_entity_create(const double* start, const double* end, entity_tag* out) {
    const std::int32_t line_class = LINE_CLASS, no_subtype = 0;
    entity_create_in_context(&line_class, &no_subtype, out);
    double ends[6];
    std::copy(start, start + 3, ends);
    std::copy(end, end + 3, ends + 3);
    const attribute_key key = access_keys::REALS6;
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(out, &key, &one, ends, &first);
}

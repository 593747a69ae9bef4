// What the node attributes and definition texts ask of the object-database services until the
// fixed reference-list attribute and the containers' items are built: no entity has a fixed row and
// no text names a container's item.
#include "objdb/objdb.h"

#include "runtime/report.h"

void entity_fixed_attr_rows(std::uint32_t, std::uint32_t* row_out) {
    *row_out = 0;
}
std::int32_t container_item_by_text(std::uint32_t, const char*, persistent_object** item_out) {
    *item_out = nullptr;
    return 0;
}

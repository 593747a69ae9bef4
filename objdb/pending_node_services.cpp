// What the definition texts ask of the object-database services until the containers' items are
// built: no text names a container's item.
#include "objdb/objdb.h"

#include "runtime/report.h"

std::int32_t container_item_by_text(std::uint32_t, const char*, persistent_object** item_out) {
    *item_out = nullptr;
    return 0;
}

// The kernel items of an entity as the keyed primitive records look them up.
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"

void get_entity_items_list_c(std::uint32_t entity, std::int32_t* count_out,
                             std::uint32_t** array_out) {
    entity_kernel_items(entity, kernel_entity_items_c, count_out,
                        reinterpret_cast<std::int32_t**>(array_out));
}

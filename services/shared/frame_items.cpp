// The release of a kernel entity that a node's second evaluation made for its own use.
#include "services/shared/frame_items.h"

#include "runtime/report.h"

void frame_item_release(kernel_tag item, persistent_object*, const double*) {
    std::int32_t live = 0;
    if (item == 0 || kernel_entity_is_valid(item, &live) != 0 || live == 0) return;
    if (const std::int32_t error = kernel_entities_delete(1, &item); error != 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the evaluation's kernel entity %d cannot be released (kernel error %d)",
                          item, error);
}

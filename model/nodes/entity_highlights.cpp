// Highlighting of entities through their nodes or the display's hooks.
#include "model/nodes/entity_highlights.h"

#include <vector>

#include "model/rebuild/rebuild.h"
#include "runtime/hooks.h"
#include "services/features/node_display.h"
#include "services/kernel/kernel.h"

// Switches the highlight of one entity or of each item in a kernel list. An entity whose node
// chain yields a node is shown through that node; for the rest the display hooks do the work. The
// list forms first copy the items out, then call a single-entity form for each between the batch
// begin and end hooks, so those two stay paired around the whole loop.
void entity_highlight(std::int32_t mode, std::uint32_t entity) {
    if (persistent_object* node = node_from_entity_chain(entity)) {
        node_highlight_switch(node, mode == HIGHLIGHT_ON);
        return;
    }
    if (mode == HIGHLIGHT_ON)
        entity_highlight_hook(&entity);
    else
        highlight_clear_hook();
}

namespace {

// The items of a kernel list of integers from position 1; none when the list cannot be read.
std::vector<std::int32_t> highlight_list_items(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_list_length(&list, &count, &error);
    // A failed length call counts as an empty list, so the callers' loops run zero times while
    // their batch hooks still fire as a pair.
    if (error != 0) count = 0;
    std::vector<std::int32_t> items(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_list_ints_get(&list, &first, &count, items.data(), &error);
    return items;
}

}  // namespace

void entity_list_highlight(std::int32_t mode, std::int32_t list) {
    const std::vector<std::int32_t> items = highlight_list_items(list);
    const auto count = static_cast<std::int32_t>(items.size());
    batch_begin_hook(&count);
    for (const std::int32_t item : items) entity_highlight(mode, static_cast<std::uint32_t>(item));
    batch_end_hook();
}

std::int32_t node_list_highlight(std::int32_t mode, std::int32_t flag, persistent_object* node,
                                 std::int32_t list) {
    const std::vector<std::int32_t> items = highlight_list_items(list);
    const auto count = static_cast<std::int32_t>(items.size());
    batch_begin_hook(&count);
    for (const std::int32_t item : items)
        node_highlight(mode, flag, node, static_cast<std::uint32_t>(item));
    batch_end_hook();
    return count;
}

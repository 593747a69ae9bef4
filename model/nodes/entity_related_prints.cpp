// Listings of a kernel entity's related items on the standard output while a display is active.
#include <cstdio>

#include "export/convert/converter_support.h"
#include "model/nodes/entity_listings.h"
#include "model/nodes/links.h"
#include "runtime/heap.h"

namespace {

using items_query = std::int32_t (*)(kernel_tag, std::int32_t*, kernel_tag**);

// The zero test on the entity comes before the kernel call, so a missing entity ends the chain
// early. A zero status alone is not enough: the kernel must also have set the live flag.
bool listing_active(kernel_tag entity) {
    std::int32_t display = 0, live = 0;
    (void)session_mode_not_1(&display);
    return display != 0 && entity != 0 && kernel_entity_is_valid(entity, &live) == 0 && live != 0;
}

void related_items_print(const char* header, kernel_tag entity, items_query query,
                         const kernel_tag* pair) {
    if (!listing_active(entity)) return;
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    // A failed query is listed with a count of 0, so the header line still appears and the loop
    // never walks an array from a failed call.
    if (query(entity, &count, &items) != 0) count = 0;
    std::printf("%s %d: %d\n", header, entity, count);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* link = nullptr;
        node_owner_get2(items[k], &link);
        const std::uint32_t end = link == nullptr ? 0 : object_word(link, LINK_END_NODE);
        // The pair is optional. When given, both of its tags are read and an item equal to either
        // one gets the mark.
        const bool marked = pair != nullptr && (items[k] == pair[0] || items[k] == pair[1]);
        std::printf("%s %d link %u end %u\n", marked ? LISTING_PAIR_MARK : " ", items[k],
                    link == nullptr ? 0 : object_id(link), end);
        kernel_item_label_show(items[k]);
    }
    std::fflush(stdout);
    // The array handed out by the query is released here, after the last item is read.
    mem_free(items);
}

}  // namespace

void entity_related_print(std::int32_t, kernel_tag entity, const kernel_tag pair[2]) {
    related_items_print("faces of", entity, kernel_entity_items_b, pair);
}

void entity_print_single(std::int32_t, kernel_tag entity) {
    related_items_print("edges of", entity, kernel_entity_items_a, nullptr);
}

void entity_items_print(const kernel_tag* record) {
    // The first word of the record is the entity's tag, so the null test has to come before it is
    // read.
    if (record != nullptr)
        related_items_print("faces at", record[0], kernel_entity_items_d, nullptr);
}

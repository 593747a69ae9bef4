// Listings of kernel lists and of entities with their nodes on the standard output.
#include "model/nodes/entity_listings.h"

#include <cstdio>
#include <vector>

#include "entitydb/resolve.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// The list's items, read through the kernel's direct entries (their error word comes back, no
// report): false when the list cannot be read.
bool list_items(std::int32_t list, std::vector<std::int32_t>* items, std::vector<bool>* read) {
    std::int32_t length = 0, error = 0;
    kernel_list_length(&list, &length, &error);
    if (error != 0) return false;
    // Items are read one per call, so an unreadable one spoils just its own place and the rest are
    // still listed.
    for (std::int32_t position = 1; position <= length; ++position) {
        const std::int32_t one = 1;
        std::int32_t item = 0;
        kernel_list_ints_get(&list, &position, &one, &item, &error);
        // Both vectors grow together, so items[k] is valid when read[k] is true: with the second
        // of 7, 8, 9 unreadable, the flags are true, false, true and the line ends in " 7 ? 9".
        items->push_back(item);
        read->push_back(error == 0);
    }
    return true;
}

// Finishes the line that the caller began with the count: each item brings its own leading space,
// so an empty list leaves no trailing blank.
void print_items(const std::vector<std::int32_t>& items, const std::vector<bool>& read) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (read[k])
            std::printf(" %d", items[k]);
        else
            std::printf(" ?");
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

void kernel_list_print(const char* label, std::int32_t list) {
    if (list == 0) return;
    std::vector<std::int32_t> items;
    std::vector<bool> read;
    if (!list_items(list, &items, &read)) {
        std::printf("%s %s\n", label, LISTING_NOT_A_LIST);
        std::fflush(stdout);
        return;
    }
    std::printf("%s %zu", label, items.size());
    print_items(items, read);
}

// Unlike kernel_list_print, this has no early return for list 0; the kernel call decides whether
// it is readable.
void kernel_list_values_print(std::int32_t list) {
    std::vector<std::int32_t> items;
    std::vector<bool> read;
    if (!list_items(list, &items, &read)) {
        std::printf("%s\n", LISTING_NO_VALUES);
        std::fflush(stdout);
        return;
    }
    std::printf("%zu", items.size());
    print_items(items, read);
}

void entity_list_print(std::int32_t list, persistent_object* node) {
    std::vector<std::int32_t> items;
    std::vector<bool> read;
    if (!list_items(list, &items, &read)) return;
    for (std::size_t k = 0; k < items.size(); ++k)
        entity_print_line(static_cast<std::uint32_t>(items[k]), node, static_cast<std::int32_t>(k));
}

void entity_print_line(std::uint32_t entity, persistent_object* node, std::int32_t index) {
    persistent_object* owner = node_from_entity_chain(entity);
    if (owner != nullptr) {
        // An owner unrelated to the given node prints no line; entity_label_show makes the same
        // test and sends no label either.
        if (link_cache_has_key(owner, node) != 0) {
            const std::uint32_t body = node_related_body(entity, node);
            // The report does not stop the listing: the line below still prints, with body 0.
            if (body == 0)
                report_error(__FILE__, __LINE__, "entity %u of node %u has no related body", entity,
                             object_id(owner));
            std::printf("%d: entity %u node %u definition %u body %u\n", index, entity,
                        object_id(owner), object_word(owner, NODE_DEFINITION), body);
        }
    } else {
        std::int32_t type = 0, subtype = 0;
        entity_type_subtype_by_value(entity, &type, &subtype);
        std::printf("%d: entity %u type %d subtype %d\n", index, entity, type, subtype);
    }
    std::fflush(stdout);
    // Mode 2 puts the listed entity, not its body, in the label text: entity 12 at index 1 reads
    // "(12) / 1".
    entity_label_show(2, entity, node, index);
}

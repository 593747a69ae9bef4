// Extents of entities that stand for items of the modelling kernel: the points of their item
// lists, their own point, the points of the items their reference rows name, and the walks over
// the items of a kernel object that the modelling side prepares. An item is a kernel object
// (vertex, edge, face, shell or body); its point is the kernel's point of it, which only vertices
// and point objects have.
#include <cstdint>
#include <vector>

#include "access/accessors.h"
#include "graphics/display/display.h"
#include "graphics/display/extents.h"
#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"

namespace {

// The walk the modelling side prepared, and its second set of words for the alternative walk.
struct item_walks {
    kernel_item_walk walk;
    kernel_item_walk alternative;
    // The objects the walk steps through: of this kind, held by this object.
    std::vector<std::int32_t> listed;
    std::int32_t listed_object = 0, listed_kind = 0;
};
constinit item_walks walks = {};

bool no_item(std::int32_t item) {
    return item == 0 || item == -1;
}

// The objects of the kind that the object holds (itself for its own kind), in the kernel's order;
// none when the kernel cannot list them.
std::vector<std::int32_t> items_of_kind(std::int32_t object, std::int32_t kind) {
    if (no_item(object)) return {};
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entity_list_of_kind(&object, &kind, &list, &count, &error);
    if (error != 0) return {};
    std::vector<std::int32_t> items(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0) {
        const std::int32_t first = 1;
        kernel_list_tags_get(&list, &first, &count, items.data(), &error);
    }
    std::int32_t ignored = 0;
    kernel_entry_088(&list, &ignored);  // the list is the caller's to delete
    if (error != 0) return {};
    return items;
}

// Adds the item's point when the kernel has one; answers whether it did.
bool add_item_point(std::int32_t item, const double* m, double* box) {
    double point[3];
    if (item_point_get(item, point) != 0) return false;
    extent_box_add_point(point, m, box);
    return true;
}

void add_item_points(const std::vector<std::int32_t>& items, const double* m, double* box) {
    for (const std::int32_t item : items) (void)add_item_point(item, m, box);
}

// Walk A: every list the walk yields, and the points of the items of each.
bool walk_lists(kernel_item_walk* walk, const double* m, double* box) {
    bool added = false;
    for (std::int32_t list = item_iterate(walk, 1); list != 0; list = item_iterate(walk, 1))
        for (const std::int32_t item : item_list_get_b(list))
            added = add_item_point(item, m, box) || added;
    return added;
}

// Walk B: the points of the items the walk yields.
bool walk_items(kernel_item_walk* walk, const double* m, double* box) {
    bool added = false;
    for (std::int32_t item = item_iterate(walk, 0); item != 0; item = item_iterate(walk, 0))
        added = add_item_point(item, m, box) || added;
    return added;
}

}  // namespace

// ---- Items of the kernel ------------------------------------------------------------------------

std::int32_t item_point_get(std::int32_t item, double* point_out) {
    if (no_item(item)) return 1;
    kernel_point_record record{};
    std::int32_t status = 1;
    kernel_point_query(item, &status, &record);
    if (status != 1) kernel_point_copy(&record, point_out);
    return status == 1 ? 1 : 0;
}

std::vector<std::int32_t> item_list_get_a(std::int32_t item) {
    return items_of_kind(item, KERNEL_VERTEX);
}

std::vector<std::int32_t> item_list_get_b(std::int32_t item) {
    std::vector<std::int32_t> ends;
    for (const std::int32_t edge : items_of_kind(item, KERNEL_EDGE))
        for (const std::int32_t vertex : items_of_kind(edge, KERNEL_VERTEX))
            ends.push_back(vertex);
    return ends;
}

void kernel_item_walk_prepare(const kernel_item_walk* walk, const kernel_item_walk* alternative) {
    walks.walk = *walk;
    walks.walk.position = 0;
    walks.alternative = *alternative;
    walks.alternative.position = 0;
}

std::int32_t item_iterate(kernel_item_walk* walk, std::int32_t lists) {
    // The objects of the kind are listed once for the walk's object, not again at every step.
    const std::int32_t kind = lists != 0 ? walk->list_kind : walk->item_kind;
    if (walk->position == 0 || walks.listed_object != walk->object || walks.listed_kind != kind) {
        walks.listed = items_of_kind(walk->object, kind);
        walks.listed_object = walk->object;
        walks.listed_kind = kind;
    }
    const std::vector<std::int32_t>& items = walks.listed;
    if (walk->position < 0 || walk->position >= static_cast<std::int32_t>(items.size())) {
        walk->position = static_cast<std::int32_t>(items.size());
        return 0;
    }
    return items[static_cast<std::size_t>(walk->position++)];
}

// ---- The handlers -------------------------------------------------------------------------------

void extent_add_item_list(const double* matrix, const entity_tag* tag, double* box) {
    add_item_points(item_list_get_a(entity_kernel_tag(*tag)), matrix, box);
}

void extent_add_item_list_b(const double* matrix, const entity_tag* tag, double* box) {
    add_item_points(item_list_get_b(entity_kernel_tag(*tag)), matrix, box);
}

void extent_add_item_point(const double* matrix, const entity_tag* tag, double* box) {
    (void)add_item_point(entity_kernel_tag(*tag), matrix, box);
}

void extent_add_point_pairs(const double* matrix, const entity_tag* tag, double* box) {
    std::int32_t rows = 0;
    (void)entity_members_count(tag, &rows);
    for (std::int32_t row = 1; row + 1 <= rows; row += 2) {
        for (const std::int32_t at : {row, row + 1}) {
            entity_tag item = 0;
            (void)entity_member_ref_at(tag, &at, &item);
            if (item != 0) (void)add_item_point(entity_kernel_tag(item), matrix, box);
        }
    }
}

std::int32_t extent_add_kernel_points(const double* matrix, const std::int32_t* subtype,
                                      double* box) {
    switch (*subtype) {
        case KERNEL_WALK_LISTS:
        case KERNEL_WALK_LISTS_B:
            return walk_lists(&walks.walk, matrix, box) ? 1 : 0;
        case KERNEL_WALK_NONE:
            return 0;
        case KERNEL_WALK_ALTERNATIVE: {
            // The alternative settings serve this walk only; the prepared ones come back after it.
            const kernel_item_walk kept = walks.walk;
            walks.walk = walks.alternative;
            const bool added = walk_lists(&walks.walk, matrix, box);
            walks.alternative = walks.walk;
            walks.walk = kept;
            return added ? 1 : 0;
        }
        default:
            return walk_items(&walks.walk, matrix, box) ? 1 : 0;
    }
}

void extent_handler_kind21(const double* matrix, const entity_tag* tag, double* box) {
    const std::int32_t edge = entity_kernel_tag(*tag);
    if (no_item(edge)) return;
    std::int32_t kind = 0;
    if (kernel_entity_class(edge, &kind) != 0 || kind != KERNEL_EDGE) return;
    double ends[6];
    get_entity_end_points(*tag, ends, ends + 3);
    extent_box_add_point(ends, matrix, box);
    extent_box_add_point(ends + 3, matrix, box);
}

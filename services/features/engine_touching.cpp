// The solid-feature engine's touching test over the kernel's boxes.
#include "services/features/engine_touching.h"

#include <array>
#include <vector>

#include "runtime/heap.h"

namespace {

// The edges of a face, or the entity itself when it has none of its own (an edge).
std::vector<kernel_tag> touching_items(kernel_tag entity) {
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    // A failed query and an empty one are treated alike: the entity stands for itself, and a tag
    // that names nothing is sorted out later by its missing box.
    if (kernel_entity_items_c(entity, &count, &edges) != 0 || count == 0) {
        mem_free(edges);
        return {entity};
    }
    // Copied so that the kernel's array can be freed here.
    std::vector<kernel_tag> items(edges, edges + count);
    mem_free(edges);
    return items;
}

bool box_of(kernel_tag item, std::array<double, 6>* box) {
    std::int32_t error = 0;
    kernel_entry_094(&item, box->data(), &error);
    return error == 0;
}

bool boxes_overlap(const std::array<double, 6>& a, const std::array<double, 6>& b,
                   double tolerance) {
    // Elements 0 to 2 are the low corner, 3 to 5 the high one. The tolerance is allowed once per
    // gap, not once per box: a box ending at 1.0 and one starting at 1.05 overlap at 0.1 but not
    // at 0.01.
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (a[axis] > b[axis + 3] + tolerance || b[axis] > a[axis + 3] + tolerance) return false;
    return true;
}

}  // namespace

std::int32_t engine_touching_items(kernel_tag a, kernel_tag b, double tolerance, kernel_tag* item_a,
                                   kernel_tag* item_b) {
    *item_a = 0;
    *item_b = 0;
    for (const kernel_tag first : touching_items(a)) {
        std::array<double, 6> first_box{};
        // An item without a box cannot touch and is passed over.
        if (!box_of(first, &first_box)) continue;
        for (const kernel_tag second : touching_items(b)) {
            std::array<double, 6> second_box{};
            if (!box_of(second, &second_box) || !boxes_overlap(first_box, second_box, tolerance))
                continue;
            *item_a = first;
            *item_b = second;
            // The first pair found wins, which need not be the closest one.
            return 1;
        }
    }
    return 0;
}

// The walk along the boundary loop of a face, coedge by coedge.
#include "services/shared/loop_walk.h"

#include <algorithm>

#include "services/kernel/kernel_arrays.h"

namespace {

// The edges of a loop in its coedges' order.
std::int32_t loop_edges(kernel_tag loop, std::vector<kernel_tag>* edges) {
    std::int32_t list = 0, count = 0, error = 0;
    const std::int32_t coedge_kind = KERNEL_COEDGE, edge_kind = KERNEL_EDGE;
    // The kernel answers with a list of its own, which has to be deleted once its coedges are
    // copied out.
    kernel_entry_131(&loop, &coedge_kind, &list, &count, &error);
    if (error != 0) return error;
    std::vector<kernel_tag> coedges(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    // List positions count from 1. An empty loop skips the fetch, as there is nothing to copy.
    if (count > 0) kernel_entry_125(&list, &first, &count, coedges.data(), &error);
    std::int32_t deleted = 0;
    // The list is deleted before the fetch's error is looked at, so a failed fetch does not leave
    // it behind.
    kernel_entry_086(&list, &deleted);
    for (const kernel_tag coedge : coedges) {
        // Stops on an error of the fetch or of the coedge before. The edges gathered so far are
        // then incomplete, so a caller must drop them on a nonzero answer.
        if (error != 0) break;
        kernel_tag edge = 0;
        kernel_entry_139(&coedge, &edge_kind, &edge, &error);
        edges->push_back(edge);
    }
    return error;
}

}  // namespace

std::int32_t loop_walk_edges(kernel_tag edge, std::vector<kernel_tag>* edges) {
    // Cleared first, so that each early return leaves the caller without edges; the result is
    // moved in only on success.
    edges->clear();
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    std::int32_t error = kernel_entity_items_d(edge, &count, &array);
    const std::vector<kernel_tag> faces = kernel_tags_taken(count, array);
    if (error != 0) return error;
    if (faces.empty()) return KERNEL_NOT_APPLICABLE;
    array = nullptr;
    error = kernel_entity_pair_get(faces.front(), &count, &array);
    const std::vector<kernel_tag> loops = kernel_tags_taken(count, array);
    if (error != 0) return error;
    for (const kernel_tag loop : loops) {
        std::vector<kernel_tag> walked;
        error = loop_edges(loop, &walked);
        if (error != 0) return error;
        const auto at = std::find(walked.begin(), walked.end(), edge);
        if (at == walked.end()) continue;
        // Turns the cyclic order without changing it: edges 5, 8, 3, 9 walked from edge 3 become
        // 3, 9, 5, 8.
        std::rotate(walked.begin(), at, walked.end());
        *edges = std::move(walked);
        return 0;
    }
    return KERNEL_NOT_APPLICABLE;
}

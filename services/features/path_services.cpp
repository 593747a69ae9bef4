// The curves of a path: handles taken as their pieces, and pieces chained end to end.
#include "services/features/path_services.h"

#include <cmath>
#include <deque>

#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// Reduces each path handle to the two end points of its curve and joins handles whose end points
// lie within a gap. The curve made for reading the ends is deleted again at once, so only the
// points are kept. Chaining reads all ends once up front, then grows one chain at a time; a handle
// without known ends enters no chain.
struct Ends {
    double start[3] = {};
    double end[3] = {};
    bool known = false;
};

Ends piece_ends_of(std::int32_t handle) {
    Ends ends;
    std::int32_t curve = 0, error = 0;
    geometry_pair_query(static_cast<std::uint32_t>(handle), &curve, ends.start, ends.end, &error);
    // Settled before the deletion below, which writes to the same error word.
    ends.known = error == 0 && curve != 0;
    std::int32_t live = 0;
    if (curve != 0 && kernel_entity_is_valid(curve, &live) == 0 && live != 0)
        kernel_entry_086(&curve, &error);
    return ends;
}

bool meet(const double a[3], const double b[3], double gap) {
    double squared = 0;
    for (std::int32_t k = 0; k < 3; ++k) squared += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(squared) <= gap;
}

}  // namespace

void path_handle_expand(const void*, const std::int32_t* handle, const double*, std::int32_t* count,
                        std::vector<std::int32_t>* out) {
    *count = 0;
    if (!piece_ends_of(*handle).known) return;
    out->push_back(*handle);
    *count = 1;
}

void path_chains_order(std::int32_t count, const std::int32_t* handles, double gap,
                       std::vector<std::vector<std::int32_t>>* chains) {
    chains->clear();
    std::vector<Ends> ends;
    for (std::int32_t k = 0; k < count; ++k) ends.push_back(piece_ends_of(handles[k]));
    std::vector<bool> used(ends.size(), false);
    for (std::size_t seed = 0; seed < ends.size(); ++seed) {
        if (used[seed] || !ends[seed].known) continue;
        used[seed] = true;
        std::deque<std::int32_t> chain = {handles[seed]};
        double head[3], tail[3];
        std::copy(ends[seed].start, ends[seed].start + 3, head);
        std::copy(ends[seed].end, ends[seed].end + 3, tail);
        // Passes repeat until one adds nothing, since a piece skipped earlier may fit an end that
        // has moved. For pieces 0-1, 2-3 and 1-2 along a line, the first pass skips 2-3 and takes
        // 1-2, and the second takes 2-3.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < ends.size(); ++k) {
                if (used[k] || !ends[k].known) continue;
                const Ends& next = ends[k];
                // The tail is tried before the head, so a piece that closes a loop goes to the
                // back.
                if (meet(tail, next.start, gap) || meet(tail, next.end, gap)) {
                    // The piece's far end becomes the new tail. Both arguments are evaluated
                    // before the copy writes, so both tests see the old tail.
                    std::copy(meet(tail, next.start, gap) ? next.end : next.start,
                              (meet(tail, next.start, gap) ? next.end : next.start) + 3, tail);
                    chain.push_back(handles[k]);
                } else if (meet(head, next.end, gap) || meet(head, next.start, gap)) {
                    std::copy(meet(head, next.end, gap) ? next.start : next.end,
                              (meet(head, next.end, gap) ? next.start : next.end) + 3, head);
                    chain.push_front(handles[k]);
                } else {
                    continue;
                }
                used[k] = true;
                grew = true;
            }
        }
        chains->emplace_back(chain.begin(), chain.end());
    }
}

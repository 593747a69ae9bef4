// The update queue of the display: the entities that changed and wait to be drawn again. Each
// entity waits once, in the order it was first queued; the flush that ends an update run draws
// them, and a batch run, which has no display, only lets them go.
#include <algorithm>
#include <vector>

#include "services/shared/model_services.h"

namespace {
struct UpdateQueue {
    std::vector<std::uint32_t> waiting;  // handles in queueing order, no repeats
};
constinit UpdateQueue update_queue;
}  // namespace

void update_queue_init() {
    update_queue.waiting.clear();
}

void update_queue_add(const std::uint32_t* entity) {
    if (*entity == 0 || update_queue_holds(*entity)) return;
    update_queue.waiting.push_back(*entity);
}

void update_queue_flush() {
    update_queue.waiting.clear();
}

std::int32_t update_queue_count() {
    return static_cast<std::int32_t>(update_queue.waiting.size());
}

bool update_queue_holds(std::uint32_t entity) {
    return std::find(update_queue.waiting.begin(), update_queue.waiting.end(), entity) !=
           update_queue.waiting.end();
}

void entity_mark_draw(const std::uint32_t* entity) {
    update_queue_add(entity);
}
void entity_unmark_draw(const std::uint32_t* entity) {
    update_queue_add(entity);
}

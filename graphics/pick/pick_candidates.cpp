// The pick collector (pick_candidates.h; pick_candidate_add is declared in pick.h).
#include "graphics/pick/pick_candidates.h"

#include <utility>

#include "graphics/pick/pick.h"

namespace {
struct Candidates {
    std::int32_t single_hit = 0;      // 1: candidates are not recorded
    std::vector<std::uint32_t> tags;  // recorded, in the order offered
};
Candidates& candidates() {
    static Candidates state;
    return state;
}
}  // namespace

void pick_single_hit_set(std::int32_t on) {
    candidates().single_hit = on != 0 ? 1 : 0;
}
std::int32_t pick_single_hit_get() {
    return candidates().single_hit;
}

void pick_candidate_add(std::uint32_t tag) {
    if (candidates().single_hit != 0) return;
    candidates().tags.push_back(tag);
}

std::vector<std::uint32_t> pick_candidates_take() {
    return std::exchange(candidates().tags, {});
}

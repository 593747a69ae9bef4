// The working sets of a batch of group regenerations: the keys of the groups under rebuild, so
// that the steps the batch runs keep what the batch itself replaces (a group's combined result,
// the entity of a numbered item being deleted, the links of a group being rebuilt); the kept set
// of the nodes whose links the batch moves and of the new one-ended links it makes (their mirrors
// go to the working set at the end of the batch, and a kept node is not given up by a removal);
// and the links of the batch's groups that are bound again afterwards, one-ended and two-ended
// apart. The sets live for one batch: the batch frees them at its end, and the next batch frees
// what a failed one left.
#include <algorithm>
#include <vector>

#include "model/nodes/nodes.h"

namespace {

struct RebuildSets {
    std::vector<std::int32_t> numbers;      // group keys under rebuild, in marking order
    std::vector<std::uint32_t> kept;        // store ids of kept nodes and new one-ended links
    std::vector<std::uint32_t> relink_one;  // store ids of one-ended links to bind again
    std::vector<std::uint32_t> relink_two;  // store ids of two-ended links to bind again
};
constinit RebuildSets rebuild_sets;

template <typename T>
bool rebuild_set_holds(const std::vector<T>& set, T value) {
    return std::ranges::find(set, value) != set.end();
}
void id_mark(std::vector<std::uint32_t>* set, const persistent_object* object) {
    if (object == nullptr || rebuild_set_holds(*set, object_id(object))) return;
    set->push_back(object_id(object));
}
std::uint8_t id_held(const std::vector<std::uint32_t>& set, const persistent_object* object) {
    return object != nullptr && rebuild_set_holds(set, object_id(object)) ? 1 : 0;
}
void rebuild_set_release(std::vector<std::uint32_t>* set) {
    set->clear();
    set->shrink_to_fit();
}

}  // namespace

std::uint8_t node_in_global_set(std::int32_t tag) {
    if (tag == 0) return 0;
    return rebuild_set_holds(rebuild_sets.numbers, tag) ? 1 : 0;
}

void rebuild_number_mark(std::int32_t tag) {
    if (tag == 0 || node_in_global_set(tag) != 0) return;
    rebuild_sets.numbers.push_back(tag);
}

void rebuild_numbers_free() {
    rebuild_sets.numbers.clear();
    rebuild_sets.numbers.shrink_to_fit();
}

void new_link_mark(const persistent_object* object) {
    id_mark(&rebuild_sets.kept, object);
}
std::uint8_t node_in_kept_set(const persistent_object* object) {
    return id_held(rebuild_sets.kept, object);
}
std::vector<persistent_object*> new_links_marked() {
    std::vector<persistent_object*> marked;
    for (const std::uint32_t id : rebuild_sets.kept)
        if (persistent_object* object = object_at_checked(id)) marked.push_back(object);
    return marked;
}

void relink_one_mark(const persistent_object* link) {
    id_mark(&rebuild_sets.relink_one, link);
}
std::uint8_t relink_one_is_marked(const persistent_object* link) {
    return id_held(rebuild_sets.relink_one, link);
}
void relink_two_mark(const persistent_object* link) {
    id_mark(&rebuild_sets.relink_two, link);
}
std::uint8_t relink_two_is_marked(const persistent_object* link) {
    return id_held(rebuild_sets.relink_two, link);
}

void rebuild_sets_free() {
    rebuild_numbers_free();
    rebuild_set_release(&rebuild_sets.kept);
    rebuild_set_release(&rebuild_sets.relink_one);
    rebuild_set_release(&rebuild_sets.relink_two);
}

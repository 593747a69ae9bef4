// Member groups of containers: per container the handles of its group in joining order, and the
// list of changes that group_change_undo takes back, newest first.
#include "services/objstore/objstore_group.h"

#include <algorithm>
#include <vector>

namespace {
struct Group {
    std::uint32_t container;
    std::vector<std::uint32_t> members;  // in joining order
};
struct Change {
    std::uint32_t container;
    std::uint32_t handle;
    bool was_member;      // before the change
    std::int64_t number;  // the changes are numbered from 0 in the order they were made
};
struct GroupState {
    std::vector<Group> groups;
    std::vector<Change> changes;  // oldest first
    std::int64_t changes_made = 0;
};
}  // namespace
static constinit GroupState group_state;

static Group* group_of(std::uint32_t container_id, bool make) {
    for (Group& group : group_state.groups)
        if (group.container == container_id) return &group;
    if (!make) return nullptr;
    group_state.groups.push_back({container_id, {}});
    return &group_state.groups.back();
}

static void membership_set(Group& group, std::uint32_t handle, bool member) {
    const auto at = std::find(group.members.begin(), group.members.end(), handle);
    if (member && at == group.members.end()) group.members.push_back(handle);
    if (!member && at != group.members.end()) group.members.erase(at);
}

std::uint8_t group_holds(std::uint32_t container_id, std::uint32_t handle) {
    const Group* group = group_of(container_id, false);
    return group != nullptr &&
           std::find(group->members.begin(), group->members.end(), handle) != group->members.end();
}

std::int32_t group_member_count(std::uint32_t container_id) {
    const Group* group = group_of(container_id, false);
    return group == nullptr ? 0 : static_cast<std::int32_t>(group->members.size());
}

void group_change(std::uint32_t container_id, std::uint32_t handle, std::int32_t mode) {
    if (mode != GROUP_CHANGE_ADD && mode != GROUP_CHANGE_REMOVE) return;
    const bool was_member = group_holds(container_id, handle) != 0;
    group_state.changes.push_back({container_id, handle, was_member, group_state.changes_made++});
    membership_set(*group_of(container_id, true), handle, mode == GROUP_CHANGE_ADD);
}

// The newest change of the handle still remembered, taken back when it was made at or after the
// change numbered `since`.
static void change_take_back(std::uint32_t handle, std::int64_t since) {
    auto& changes = group_state.changes;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (change->handle != handle) continue;
        if (change->number < since) return;
        if (Group* group = group_of(change->container, false))
            membership_set(*group, handle, change->was_member);
        changes.erase(std::next(change).base());
        return;
    }
}

void group_change_undo(std::uint32_t handle) {
    change_take_back(handle, 0);
}

std::int64_t group_change_mark() {
    return group_state.changes_made;
}

void group_change_undo_since(std::uint32_t handle, std::int64_t mark) {
    change_take_back(handle, mark);
}

void group_walk(std::uint32_t container_id, std::int32_t flag, group_test_fn test, void* user,
                std::int32_t* result) {
    *result = 0;
    const Group* group = group_of(container_id, false);
    if (group == nullptr) return;
    const std::vector<std::uint32_t> members = group->members;  // a test may change the group
    for (std::uint32_t member : members)
        if (test(member, flag, user) == 1) ++*result;
}

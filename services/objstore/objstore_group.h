// Member groups of containers as the store keeps them: the handles a container's group holds,
// the changes made to it (each can be taken back as long as nothing newer of the same handle
// stands), and a walk of its members.
#pragma once

#include <cstdint>

// Modes of a group change: the handle leaves the group, or joins it.
constexpr std::int32_t GROUP_CHANGE_REMOVE = 1;
constexpr std::int32_t GROUP_CHANGE_ADD = 2;

// Whether the container's group holds the handle.
std::uint8_t group_holds(std::uint32_t container_id, std::uint32_t handle);
// The number of handles the container's group holds.
std::int32_t group_member_count(std::uint32_t container_id);
// Adds the handle to the container's group or removes it (mode above; another mode changes
// nothing) and remembers the change.
void group_change(std::uint32_t container_id, std::uint32_t handle, std::int32_t mode);
// Takes back the newest change of the handle's membership still remembered; none: nothing.
void group_change_undo(std::uint32_t handle);
// A mark of the changes made so far, and the undo of the handle's newest change only when it was
// made after the mark: a step that failed takes back its own change and no older one.
std::int64_t group_change_mark();
void group_change_undo_since(std::uint32_t handle, std::int64_t mark);
// Visits the container's members in the order they joined, each with the flag; the test
// answers 1 to count the member. The count goes to *result.
using group_test_fn = std::int32_t (*)(std::uint32_t member, std::int32_t flag, void* user);
void group_walk(std::uint32_t container_id, std::int32_t flag, group_test_fn test, void* user,
                std::int32_t* result);

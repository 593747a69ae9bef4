// What the export layout needs of the command handlers: the walk of a stacked construct tells a
// watcher where it stands before and after each character or tag, so that the export can take
// the start and end of each of its segments from the same walk that draws it.
#pragma once

#include <cstdint>

namespace text_commands {

// Called with the line position of a character or tag before it is handled (after = false) and
// after it (after = true); the layout state then holds the pen and the scaled metrics.
using construct_watcher = void (*)(std::int32_t position, bool after, void* user);
void construct_watcher_set(construct_watcher watcher, void* user);

}  // namespace text_commands

// The definitions that an upgrade makes of a container's old parameters, applied as one batch
// and repaired round by round: a definition that divides by zero takes a fixed value, a second
// definition of a name is dropped, and a text that cannot be read is rebuilt from the old
// parameter's own relation text. A round that does not reduce the failures ends the upgrade with
// its report, so nothing is half converted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct persistent_object;

// One old parameter's definition: its text, the old parameter (an expression node, or null),
// whether the item made for it is marked, and the item made.
struct old_parameter_entry {
    std::string text;
    persistent_object* parameter = nullptr;
    std::uint8_t mark = 0;
    persistent_object* item = nullptr;
};

// The fixed value a definition that divides by zero is given instead.
constexpr const char* OLD_PARAMETER_FIXED_VALUE = "1";

// Defines the entries in the container as batches until one succeeds: the entries dropped on the
// way are taken out of the list, the others get their items (marked ones the mark flag). A round
// that cannot be repaired, or does not reduce the number of failures, is the generic error (with
// the number of failures, the code and the text), after the batch has left the container as it was.
void old_parameter_batch(std::uint32_t container_id, std::vector<old_parameter_entry>* entries);

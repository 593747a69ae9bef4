// Named groups of a model (named_groups.cpp) beyond what model_services.h declares: the handles a
// group lists.
#pragma once

#include <cstdint>
#include <vector>

// The handles a named group lists, in the order they were recorded.
std::vector<std::uint32_t> named_group_members(std::uint32_t group);

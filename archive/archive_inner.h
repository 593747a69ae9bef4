// Helpers shared by the sources of the model files: names as the file layer takes them, the
// report of a failure of the file layer, and a name in the form messages show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/counted.h"

namespace archive_inner {

// A name as the file layer takes it: 0, or the file layer's -172 for a name over 132 characters
// (null counts as empty).
std::int32_t counted_name(const char* name, counted_string* counted);
// Reports 640000 minus the status, with what failed and on what, and unwinds.
[[noreturn]] void status_report(const char* file, std::int32_t line, std::int32_t status,
                                const char* what, const char* on);
// The name as messages show it (translated by the host when it takes part).
std::string shown_name(const char* name);

// Every entity of a type in a container record (a tag), in ring order.
std::vector<std::uint32_t> entities_of_type(std::uint32_t container_tag, std::int32_t type);

}  // namespace archive_inner

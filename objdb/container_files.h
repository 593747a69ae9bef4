// The files of loaded containers: the event told when a container's file takes a new name, and
// what the references to the container's file do about it.
#pragma once

#include <cstdint>

// The channel on which a renamed container file is told, with its record.
constexpr const char* CONTAINER_FILE_RENAMED_CHANNEL = "container file renamed";
struct container_file_renamed_record {
    std::uint32_t container;  // the container's handle
    const char* old_name;     // the file names before and after
    const char* new_name;
};

// Redirects the references to the container's file to its new name (nothing when the two names
// are the same file).
void container_file_name_changed(std::uint32_t container, const char* old_name,
                                 const char* new_name);

// The references between containers until they are kept: no container refers to another's file,
// so a renamed file has no reference to redirect.
#include "objdb/container_files.h"

void container_file_name_changed(std::uint32_t, const char*, const char*) {}

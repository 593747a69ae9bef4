// The names of kernel attributes: an attribute is named by its definition, whose name is given
// when it is found or made (kernel_attrib_def_find).
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The name of an attribute's definition, cut to size - 1 characters, with a NUL into text (size
// at least 1). Answers an error word as the other kernel-library functions do.
[[nodiscard]] std::int32_t kernel_attrib_name_get(kernel_tag attribute, char* text,
                                                  std::int32_t size);

// Stored bodies as a restore joins the entities of a model to them: the kernel reads its bodies
// back under new tags, and finds each entity again by the tag it had when it was written. The
// rest of the kernel's interface is in services/kernel/kernel.h.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The entity of the bodies of kernel data (a body or a tag list of bodies, read from a stored
// form) that had the tag `stored` when those bodies were written: the body itself or an entity
// of its topology; 0 in *now when none had it (nor for stored 0, or bodies written in the older
// form that kept no tags).
[[nodiscard]] std::int32_t kernel_stored_tag_find(kernel_tag data, std::int32_t stored,
                                                  kernel_tag* now);

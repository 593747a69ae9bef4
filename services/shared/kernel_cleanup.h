// What the kernel side leaves to tidy after a model's repair dropped the attachments of its
// compound entities.
#pragma once

#include <cstdint>

// The consistency checks' repair driver calls it with (1, 1), the whole cleanup. This kernel
// keeps nothing on the side of the model's entities that such a repair must drop: its tags are
// never reused (so no stale tag can name a new object), and what the model hangs on kernel
// entities lives in the entity database's attachments, which the driver has already cleaned.
void kernel_side_cleanup(std::int32_t first, std::int32_t second);

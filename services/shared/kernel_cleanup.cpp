// The kernel side's cleanup after a repair of a model's compound entities.
#include "services/shared/kernel_cleanup.h"

void kernel_side_cleanup(std::int32_t, std::int32_t) {}

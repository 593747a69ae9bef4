// The solid-feature handler's pair operation until the handler is built: nothing is paired and no
// item goes to the output hook.
#include "model/features/solid_body_pairs.h"

void kernel_body_pair_op(std::int32_t, std::int32_t, const double*, const double*) {}

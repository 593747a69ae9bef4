// The context the model services work in: the id of the current context item, which is the
// current container (0 while none is current). Callers that walk the context's items read it
// again before each step, because a step may change the context.
#pragma once

#include <cstdint>

std::uint32_t context_id_current();

// A node's hold on its result body: the body in its word 31 and the identity a rebuild made for
// it, and the flag of the nodes whose rebuild keeps a copy of their body.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The byte of a node's flags word (from the low end) that is set when the node keeps a copy of
// its body across its rebuilds, the original going to the node's numbered item. Nothing in this
// system makes such a node yet: stored models carry no copy-keeping nodes and no command makes
// one.
constexpr std::int32_t NODE_COPY_KEEPING_BYTE = 3;

// Every node of the current model whose result body the tag is lets go of it: its word 31 is
// cleared and the identity its last rebuild made is deleted and forgotten (write barriers
// first). A zero tag releases nothing.
void node_result_release(kernel_tag tag);

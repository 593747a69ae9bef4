// The pair operation of kernel items: an item that replaced another after a kernel operation
// takes over the records that tie the first to the features that made it.
#pragma once

#include "services/kernel/kernel.h"

// b takes the link records of a (the node and slot of each) when both are live and b carries
// none of its own; otherwise nothing changes.
void body_pair_operation(kernel_tag a, kernel_tag b);

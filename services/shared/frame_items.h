// The release of a kernel entity that a node's second evaluation made for its own use.
#pragma once

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Deletes the item when it still names a live kernel entity; an item already gone is left alone.
// The object and the frame the item was made under are not needed for that.
void frame_item_release(kernel_tag item, persistent_object* object, const double* frame);

// The feature services' display state of model nodes: which nodes are shown highlighted. A batch
// run draws no display, but the state is kept so that what a display would show can be asked.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"
#include "services/objstore/objstore_object.h"

// Switches the node's highlight on or off (switching it twice gives one state).
void node_highlight_switch(const persistent_object* node, bool on);
bool node_highlight_is_on(const persistent_object* node);
// Switches every node's highlight off.
void node_highlights_clear();

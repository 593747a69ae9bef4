// The bookkeeping of the nodes matched to links, as the node utilities use it: a link keeps the
// list of the nodes matched to it (its match list), and a node's definition keeps match items
// naming links. The routines here belong to the link matching of the model nodes.
#pragma once

#include "services/objstore/objstore.h"

// Removes the node from the link's match list when it is there; the list attribute is cleared
// when the list becomes empty. Nothing for a null link or node.
void link_match_list_remove(persistent_object* link, persistent_object* node);

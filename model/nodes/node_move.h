// The move of a rebuilt node behind the others of its group: a node that follows nothing comes to
// follow every live member of the current object's group ordered before it.
#pragma once

#include "services/objstore/objstore.h"

// Within the group of the current model's current object: nothing when the node is the group's
// first node in order or already follows some node (word 11); otherwise every live member whose
// order key lies below the node's and whose list of followers (word 24) does not yet hold the
// node gets it there, and the node gets the member in its word-11 list.
void node_move_to_end(persistent_object* node);

// What the feature services do for a regeneration of the feature nodes, in the forms of a batch
// run: they keep no records of their own, so a notice changes nothing and a query finds nothing
// beyond what the nodes themselves hold.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// A node is about to be updated as part of a batch.
void feature_batch_notice(persistent_object* node);

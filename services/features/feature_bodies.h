// What the feature services do for a solid feature made in several models: the features that
// refer to one another are entered in each other's referrer lists, and the solid bodies the
// feature covers are united into the first feature's body.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Enters the node in the referrer list of each of the referred nodes (once each; a null entry
// is passed over), so that a change to a referred node reaches the node. *status 0; the generic
// error for a null node.
void feature_node_refer(persistent_object* node, std::int32_t count,
                        persistent_object* const* referred, message_code* status);
// Unites the kernel bodies of the list into the node's result body: a node without a body takes
// the first body of the list as its own. The other bodies are left as they were (their nodes
// keep them). *status 0; the generic error for a null node or when the kernel cannot unite a
// body, which then stays out of the result (the node keeps what was united before it).
void feature_bodies_combine(persistent_object* node, std::int32_t count,
                            const std::int32_t* bodies, message_code* status);
// The store handle of the loaded model one of whose nodes has the kernel body as its result, 0
// when none does (the session's models from the newest).
std::int32_t feature_body_model_identity(std::int32_t body);

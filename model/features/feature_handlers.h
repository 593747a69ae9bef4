// The per-kind routines of the feature system as the nodes' dispatch tables name them: the
// creation handler and the evaluator of a node's kind. Until a kind's feature module is built its
// entries name the least routine of the role, which makes nothing and answers status 0.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Creates a node of the kind from a source object: *node_out the node made (null when none),
// *out a value of the kind, *error_out 0 or a message code.
using node_create_fn = void (*)(std::int32_t kind, persistent_object* source,
                                persistent_object** node_out, std::int32_t* out,
                                std::int32_t* error_out);
// Declares the node's inputs into the slots and evaluates it; *error_out 0 or a message code.
using node_evaluate_fn = void (*)(persistent_object* node, persistent_object* definition,
                                  std::int32_t* slots, std::int32_t* error_out);

void feature_create_nothing(std::int32_t kind, persistent_object* source,
                            persistent_object** node_out, std::int32_t* out,
                            std::int32_t* error_out);
void feature_evaluate_nothing(persistent_object* node, persistent_object* definition,
                              std::int32_t* slots, std::int32_t* error_out);

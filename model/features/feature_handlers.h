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
// The view an evaluation shows its inputs in: three axes (the first two in the view plane, the
// normal), the eye point, the projection (0 for a parallel view) and the scale that turns fixed
// screen lengths into model lengths.
struct evaluator_context {
    double first_axis[3];
    double second_axis[3];
    double normal[3];
    double eye[3];
    double projection;
    double scale;
};
// Declares the node's evaluator input items into the slots (their object ids, from slot 0; the
// caller gives room for EVALUATOR_INPUTS_CAPACITY) and evaluates them in the context; *error_out
// 0 or a message code. It answers the number of items it declared.
using node_evaluate_fn = std::int32_t (*)(persistent_object* node, const evaluator_context* context,
                                          std::int32_t* slots, std::int32_t* error_out);
constexpr std::int32_t EVALUATOR_INPUTS_CAPACITY = 32;

// Brings a node up to date after a change (the same routine for every kind); *error_out 0 or a
// message code.
using node_refresh_fn = void (*)(persistent_object** node, std::int32_t* error_out);
// The second evaluation of a node: fills the caller's work record under the node's placement;
// *status 0 or a message code (the two integers are not read).
using node_evaluate2_fn = void (*)(persistent_object* node, std::int32_t first, std::int32_t second,
                                   void* work_record, std::int32_t* status);
// Collects the node's children, or the nodes it refers to, into the object set.
using node_collect_fn = void (*)(persistent_object* node, persistent_object* set);
// The handlers of parameter definitions and nodes and of relation records: a value of the kind
// from the object.
using node_value_fn = void (*)(persistent_object* object, std::int32_t* out);

void feature_create_nothing(std::int32_t kind, persistent_object* source,
                            persistent_object** node_out, std::int32_t* out,
                            std::int32_t* error_out);
std::int32_t feature_evaluate_nothing(persistent_object* node, const evaluator_context* context,
                                      std::int32_t* slots, std::int32_t* error_out);
void feature_collect_nothing(persistent_object* node, persistent_object* set);
void feature_value_nothing(persistent_object* object, std::int32_t* out);

// ---- Services of the feature modules to the model nodes
// Adds the links of the node's relation records and their end nodes into the set; mode set adds
// the links of its single references too (model/features/node_collectors.cpp).
void relation_refs_collect(persistent_object* node, std::int32_t mode, persistent_object* set);
// Maps the words of a copied object at the count positions through the copy map (object to
// object). A word that names an object list keeps only what was copied: a list that was not
// copied itself is replaced by a new list of the copies of its payloads, in the source's order;
// a copied list loses the elements whose source payload has no copy. With pairs (null for none),
// pairs[k] is the position of the list paired with slot k (negative: none): it is rebuilt first
// when slot k's list was not copied, and loses the element at the same place as slot k's list when
// it was. Any other word names the copy of its object, or nothing when the map holds none.
void definition_slots_remap(persistent_object* source, persistent_object* copy, std::int32_t count,
                            const std::int32_t* positions, const std::int32_t* pairs,
                            persistent_object* copy_map);

#include "model/features/placements.h"
#include "model/features/kernel_results.h"
#include "model/features/reference_handlers.h"
#include "model/features/second_evaluator.h"
#include "model/features/evaluator_protocol.h"
#include "model/features/evaluator_members.h"

// The placement group of a node after its rebuild in mode 1: a new one with c = 1, otherwise the
// current object's (a new one when c = 2 or the current one is placed), the node added to it
// (model/features/part_transforms.cpp). The callers read only the status, which starts at 0.
persistent_object* part_node_new_or_find(std::int32_t c, persistent_object* node,
                                         std::int32_t* status);

// Feature rebuild and solid operations: the creation of model nodes of a named kind and the
// common set-up of a new node, with the kind tables.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ==== Node creation and set-up
// ==================================================================== Kinds of nodes, numbered
// from 1 in the order of the kind table; a node's kind is the position of its type name there.
constexpr std::int32_t NODE_KIND_SLOT_COUNT = 82;
// The kind's type name, its code and its display text (index = kind - 1); null or 0 outside the
// table.
const char* node_kind_name(std::int32_t index);
std::int32_t node_kind_code(std::int32_t index);
const char* node_kind_text(std::int32_t index);
// The kind of the node: the position of its type name in the table, the number of names plus 1
// for a name that is not there.
std::int32_t node_kind_index(const persistent_object* node);

// A node of the kind (from 1) in the current model: its type name, the mode, side code 0; added to
// the group owner's group (when given) unless its type is one that groups never hold.
void node_create_named(std::int32_t kind_index, std::int16_t mode, persistent_object* group_owner,
                       persistent_object** node_out, std::int32_t* status);
// The common set-up of a new node: its kernel body and side code, its definition (a null source
// leaves it unset), the node related to each of its inputs in order (parameter nodes and nulls
// skipped), and a link record (node, position from 1) on each face of the body, except for the
// kinds that keep no links and for solid and entity-list features. *status 0, or the status of
// the node's list of inputs (the fields set before it stay set).
void node_init_created(kernel_tag body, std::int16_t side, persistent_object* source,
                       persistent_object* node, std::int32_t* status);

// The creation handler and the input declaration of kinds that make or declare nothing.
void creation_handler_none(std::int32_t kind, persistent_object* source,
                           persistent_object** node_out, std::int32_t* out, std::int32_t* status);
std::int32_t evaluator_declare_none(persistent_object* node, persistent_object* record,
                                    std::int32_t* slots, std::int32_t* status);
void callback_status_clear(void* a, void* b, void* c, std::int32_t* status);

// ---- Feature tests of nodes (from their definition classes).
std::uint8_t node_is_solid_feature(const persistent_object* node);
std::uint8_t node_is_entity_list_feature(const persistent_object* node);

// Operations on one node: the replacement of one of its inputs, and its regeneration alone. The
// inputs are the entity handles of the integer array in word 0 of the node's definition. A
// replacement is refused, with nothing changed, when the old input is not among them, the new one
// already is, or the new one does not come before the node.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

constexpr std::int32_t DEFINITION_INPUTS = 0;           // the definition's array of inputs

// 0, or one of the three codes above.
message_code node_input_replace(persistent_object* node, std::uint32_t old_input,
                                std::uint32_t new_input);
// 1 when the input's node, or a node related to the input, does not sort before the node by
// order key.
std::int32_t node_input_follows(persistent_object* node, std::uint32_t input);

// Regenerates the node alone: the session's regeneration list is set aside for a list of the node
// and put back afterwards, also when the regeneration fails, which is then reported with its code.
void node_regenerate_alone(persistent_object* node);
// Resets the value of each link record the entity carries to 1 (the value is kept on the record
// under NODE_ATTRIBUTE_LINK_VALUE).
void entity_link_values_reset(kernel_tag entity);


// Links whose targets touch: the pruning of a node list by the contacts between the targets of
// the one-ended links that own a list's entities, the notice a link gets when a node relates to
// it, and whether a list of entities reaches a node.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The first child object of a kernel item: the link that refers to it or that its first link
// record names (none is made); null when none.
persistent_object* entity_first_child_get(std::int32_t item);

// For a live kernel integer list of entity handles (at least two without the bodies flag): the
// targets of the one-ended links owning its entities (with the bodies flag, every item of each
// target's body, which must be a sheet: else *status LINK_TARGET_NOT_SHEET and nothing more) are
// paired in both orders; the items that a pair shares (or, sharing none, the two items that touch
// within tolerance, in model units) name by their first child objects the handles to take out of
// the kernel integer list *nodes, each taken one told of the node. *nodes is then replaced by a
// new list of its remaining handles, each once.
void link_target_contacts_prune(double tolerance, std::int32_t bodies, persistent_object* node,
                                std::int32_t list, std::int32_t* nodes, std::int32_t* status);

// Whether one entity of the kernel integer list reaches the node: an entity list through the
// model services' check with the context, another entity attached to the node's handle when it,
// or an entity attached to it, has a node in the main node table. *result 1 or 0.
void entities_reach_node(std::int32_t context, persistent_object* node, std::int32_t list,
                         std::int32_t* result);
bool entity_or_attachment_has_node(std::uint32_t entity);

// The model services: nonzero when the entity list (class 134) reaches the context.
std::int32_t class134_entity_check(std::int32_t context, std::uint32_t entity);

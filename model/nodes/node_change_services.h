// What the entity database's change handler and the link updates ask of the model layer for a
// changed entity: the clean-up of an entity held open by an edit, the refresh after a change of
// every kind, the class-134 update, and a model node's owner link and release test.
#pragma once

#include <cstdint>

// A blocked entity changed in every respect: nothing of the model layer is held for it.
void model_node_cleanup(std::uint32_t entity);
// Whether the model layer has work for an entity changed in every respect: 0, nothing to do (its
// nodes are regenerated on their own path).
std::int32_t model_node_refresh(std::uint32_t entity);
// The model layer's update of a changed class-134 entity: nothing is kept of it.
void model_node_class134_update(std::uint32_t entity);
// A model node placed under an owner: the node keeps no owner word, so the link is the owner's
// attachment alone.
void model_node_owner_link(std::uint32_t node, std::uint32_t owner);
// Whether a model node's attachment to an address may go: not while the node's entity is that
// address (1: released).
std::uint8_t model_node_release_test(std::uint32_t node, std::uint32_t address);

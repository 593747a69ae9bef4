// The entity-node tables' visit of an entity's nodes: with 0 they forget the nodes of the handle
// (before it goes), with 1 they mark them for the next update.
#pragma once

#include <cstdint>

void entity_nodes_visit(std::uint32_t handle, std::int32_t mark);

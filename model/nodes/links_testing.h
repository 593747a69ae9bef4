// Test hooks of the links and node creation: the relations to inputs that node creation made, in
// order, until the node layer's relations are built.
#pragma once

#include <utility>
#include <vector>

#include "services/objstore/objstore.h"

std::vector<std::pair<persistent_object*, persistent_object*>>& node_relations_recorded();

// Kind tests of feature nodes that the object-database services ask of the feature layer: the
// sub-kinds of a solid feature that are cut by references, and the geometric check of a node.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Whether the node is a solid feature of sub-kind 105, 106, 202 or 203.
std::uint8_t feature_kind_is_105_106_202_203(const persistent_object* node);
// Whether the node is of a kind whose geometry is checked after it is combined.
std::uint8_t node_check_geometry(const persistent_object* node);
// Whether the node passes the feature test that clears a row or table pattern's flag.
std::uint8_t node_feature_test(const persistent_object* node);

// The per-item preparation of a copied body for the instances of a group node: which of its two
// variants applies depends on whether the reference node's group has a single member.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The only member of a group node's group when it is a single-member node (its definition of
// the single-member class); null for any other node or group.
persistent_object* group_single_member(const persistent_object* node);
// 1 when the node is a group node whose group's only member is of the single-member class.
std::uint8_t group_has_single_member(const persistent_object* node);
// Prepares each item of the copy for the node's instances; single is the answer of the test
// above on the reference node.
void group_items_prepare(persistent_object* node, kernel_tag copy, std::uint8_t single);

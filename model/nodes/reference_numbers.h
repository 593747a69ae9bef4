// The numbers of the links by which a node refers to a target's entities: some definitions keep
// two lists of equal length, the one-ended links and their indices (element k of one belongs to
// element k of the other), so that a link met again keeps its index and a new one takes the last
// index plus 1. Numbering an entity's items relates each item's link to the target under its
// index; the re-relating of a solid feature's references falls back on it.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Words of a definition that keeps the parallel lists: the object list of links and the integer
// list of their indices. The word of a target's definition that names the node whose definition
// keeps them.
constexpr std::int32_t PARALLEL_LINKS_WORD = 7;
constexpr std::int32_t PARALLEL_INDICES_WORD = 8;
constexpr std::int32_t REFERENCE_LISTS_OWNER_WORD = 3;

// The element of the object's definition's link list whose payload is the link and the element at
// the same position of its index list; both null when the link is not there (or the object keeps
// no lists).
void parallel_lists_find(persistent_object* link, persistent_object* object,
                         persistent_object** element_a, persistent_object** element_b);

// The node's reference resolved is the target the links are numbered for, and the node its
// definition names in REFERENCE_LISTS_OWNER_WORD the owner of the lists; every item of the
// entity (a kernel body or face) then has its link numbered.
void reference_links_number(persistent_object* node, kernel_tag entity);
// Numbers the item's link (the link its first link record names) in the owner's lists: the index
// kept there, or the last index plus 1 (1 for empty lists) with the link and its index appended;
// the item's link attribute then becomes (target, index). Answers 0, or 1 when nothing was
// numbered: the item has no link, or no target with an owner of lists is chosen.
std::int32_t reference_link_number(kernel_tag item);
// Chooses the target and the owner of the lists for the node, as reference_links_number does
// before it numbers (both null for a target whose definition names no node as owner).
void reference_lists_select(persistent_object* node);

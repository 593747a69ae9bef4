// The objects a relation record names through its reference, and the questions the class modules
// ask about a node and a set of changed objects: whether a parameter input of the node holds a
// member of the set, and whether a part reference of the node names one.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The objects the record's reference names, by the reference's exact class (a derived class
// names nothing), appended to a new object list in the cell; the cell is cleared first, and a
// record without a reference, or a word that is empty or that the reference does not have, adds
// nothing. The caller deletes the list (object_list_delete_all).
void node_refs_by_reference_class(persistent_object* record, std::uint32_t* list_cell);
// 1 when an input of the node that is exactly a parameter node holds a member of the set in its
// first or its second link list; else 0.
std::int32_t node_parameters_touch_set(persistent_object* node, persistent_object* set);
// 1 when a relation record of the node keeps a part reference (exactly) whose placing link, own
// link or one of its two direction links is a member of the set; else 0.
std::int32_t node_relations_reference_set(persistent_object* node, persistent_object* set);

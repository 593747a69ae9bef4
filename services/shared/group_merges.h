// The merge step of copy groups: when a member of a group of copied features is absorbed into the
// group's leader, each of its objects (a pair of the correspondence lists, its definition) is
// merged into the leader's object at the same place before it is deleted.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The receiver keeps every word it has set; a word it has not set (0) takes the other's value,
// so nothing the member knew and the leader did not is lost. What the other owns in such a word
// (a text, an array, a sub-object) the receiver takes as a copy of its own, so that deleting the
// other afterwards leaves it whole. Words beyond the receiver's room are left out. The argument
// is the absorbing call's own and changes nothing here.
void group_objects_merge(persistent_object* into, const persistent_object* from,
                         std::int32_t argument);

// Small services of links and nodes: the identity of a node (its resolved identity tag), and the
// member set with back-pointers that an owner keeps of its members.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// *out = 0, then the node's resolved identity (node_identity_resolve); the two middle arguments
// are not read.
void node_identity_get(persistent_object* node, const void*, const void*, std::int32_t* out);

// The names under which the member set's three routines are kept with the store, so that a set
// saved and read back is bound to them again. Registered by member_set_callbacks_register.
constexpr const char* MEMBER_SET_KEY_COMPARE_NAME = "features_member_key_compare";
constexpr const char* MEMBER_SET_MEMBER_COMPARE_NAME = "features_member_compare";
constexpr const char* MEMBER_SET_HASH_NAME = "features_member_hash";
void member_set_callbacks_register();
// A new member set owned by the owner; its key is the member itself.
persistent_object* member_set_create(persistent_object* owner);
// Puts the member into the owner's member set (made on first use) and points the member's owner
// word at the owner.
void member_set_add(persistent_object* owner, persistent_object* member);
// The owner that member_set_add gave the member (null for none). Named apart from the
// annotations' member_owner_get (app/cut_body.h), which reads an annotation member's entity.
void member_set_owner_get(persistent_object* member, persistent_object** out);

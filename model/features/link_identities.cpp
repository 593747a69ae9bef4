// The identity of a node and the member sets of owners (link_identities.h).
#include "model/features/link_identities.h"

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "runtime/report.h"
#include "services/objstore/objstore_set.h"

namespace {

// Answers equality only: 0 for the same object, 1 otherwise, with no ordering between different
// members.
std::int32_t member_key_compare(const void* key, persistent_object* member) {
    return static_cast<const persistent_object*>(key) == member ? 0 : 1;
}
std::int32_t member_compare(persistent_object* a, persistent_object* b) {
    return a == b ? 0 : 1;
}
// Serves both hash slots: a key is the member itself.
std::uint32_t member_hash(const void* key) {
    return hash_int(object_id(static_cast<const persistent_object*>(key)));
}

// Looks the routine up by name and reports an error that includes the name when nothing is
// registered under it.
store_routine member_set_routine(const char* name) {
    const store_routine routine = named_callback_lookup(name);
    if (routine == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_NO_CALLBACK, "%s is not registered", name);
    return routine;
}

}  // namespace

// A null node has identity 0, set before the node is looked at.
void node_identity_get(persistent_object* node, const void*, const void*, std::int32_t* out) {
    *out = 0;
    if (node != nullptr) node_identity_resolve(node, out);
}

// Has to run before member_set_create, which finds the three routines by these names.
void member_set_callbacks_register() {
    named_callback_register(MEMBER_SET_KEY_COMPARE_NAME, member_key_compare);
    named_callback_register(MEMBER_SET_MEMBER_COMPARE_NAME, member_compare);
    named_callback_register(MEMBER_SET_HASH_NAME, member_hash);
}

// One hash routine fills both slots, so a key and the equal member get the same hash.
persistent_object* member_set_create(persistent_object* owner) {
    const store_routine hash = member_set_routine(MEMBER_SET_HASH_NAME);
    return objset_create_custom(
        owner,
        reinterpret_cast<objset_key_compare_fn>(member_set_routine(MEMBER_SET_KEY_COMPARE_NAME)),
        reinterpret_cast<objset_member_compare_fn>(
            member_set_routine(MEMBER_SET_MEMBER_COMPARE_NAME)),
        reinterpret_cast<objset_key_hash_fn>(hash), reinterpret_cast<objset_member_hash_fn>(hash),
        /*initial_size=*/0);
}

// The set is created on the owner's first add and stored in the owner, so later adds reuse it.
void member_set_add(persistent_object* owner, persistent_object* member) {
    persistent_object* set = object_ref(owner, NUMBERED_MEMBER_SET);
    if (set == nullptr) {
        set = member_set_create(owner);
        object_ref_set(owner, NUMBERED_MEMBER_SET, set);
    }
    (void)objset_insert(set, member);
    // The member keeps a single back reference, so member_set_owner_get answers the owner of the
    // latest add.
    object_ref_set(member, NODE_GROUP_OWNER, owner);
}

void member_set_owner_get(persistent_object* member, persistent_object** out) {
    *out = object_ref(member, NODE_GROUP_OWNER);
}

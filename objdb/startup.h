// The start of the object-database services and the checked access to stored objects that the
// services and the model layer above them rely on: the one start-up routine, the class-check
// switch with its assertion, checked conversions between stored objects and handles, creation
// and copying in the two default store contexts, and the walk over an object's reference
// attributes that drops references and attachment records.
// Included through objdb/objdb.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// ---- Start-up -----------------------------------------------------------------------------------
// The first call brings the store, the handle tables, the services' partition segment, the
// session record, the default store contexts and the class machinery into being; every call
// (the first included) then clears the session's derived words and runs the ready hook.
void startup_object_services();
// The place where later start-up work attaches; empty.
void object_services_ready_hook();

// The session record made at start-up; null before it.
persistent_object* session_record_get();
// The handle segment of the services' own objects ('@' names, 'B' storage); 0 before start-up.
std::int32_t object_partition();

// ---- Class checks -------------------------------------------------------------------------------
// The switch of the class assertions: 0 (the state after start-up) makes them do nothing.
// class_checks_set records the old word in the undo journal, so that a rollback restores it, and
// answers it.
extern std::int32_t class_checks_enabled;
std::int32_t class_checks_set(std::int32_t value);
void object_assert_class_checked(const persistent_object* object, class_id wanted);
// Nothing while checks are off or for null; otherwise OBJECT_NOT_VALID for an object that is no
// valid stored object (the class test is not run), OBJECT_WRONG_CLASS with the object, its class
// name and the wanted class name when its class does not derive from the wanted one.
inline void object_assert_class(const persistent_object* object, class_id wanted) {
    if (class_checks_enabled == 0 || object == nullptr) return;
    object_assert_class_checked(object, wanted);
}

// ---- Classes of the services
// --------------------------------------------------------------------- Defined once a process (the
// store keeps a class through its restarts); every one derives from the root definition class.
class_id session_record_class();
class_id model_item_class();
class_id numbered_item_class();
class_id value_item_class();
// Objects of classes derived from it hold attachment records of their references.
class_id owned_base_class();
class_id old_parameter_record_class();

// ---- Checked handles
// ------------------------------------------------------------------------------ These check even
// while class checks are off. 0 for null (and null for 0); OBJECT_WRONG_CLASS with the object (or
// handle) and its class name for a class that derives neither from the model-item class nor from
// the model-node class.
std::uint32_t model_object_handle_checked(persistent_object* object);
persistent_object* handle_to_model_object_checked(std::uint32_t handle);
// The same for the old parameter records, raising OLD_PARAMETER_WRONG_CLASS.
std::uint32_t old_parameter_handle_checked(persistent_object* object);

// 0 for null, else object_to_handle; null for 0, else the object behind the handle.
std::uint32_t object_handle_or_null(persistent_object* object);
std::uint32_t object_handle_or_null_wrap(persistent_object* object);
persistent_object* handle_lookup_or_null(std::uint32_t handle);
persistent_object* handle_lookup_or_null_wrap(std::uint32_t handle);
// Whether the handle (not 0) lies in the services' partition, or in the container layer's.
bool handle_is_local(std::uint32_t handle);
bool handle_is_container_local(std::uint32_t handle);
// The container layer's partition: the module tag of the handle kind its registry makes at
// start-up (entitydb/handle_kinds.h); 0 before the start-up.
std::int32_t container_partition();

// ---- Creation, copy and deletion
// ----------------------------------------------------------------- The first default context holds
// model items and general objects, the second the old-format parameter records; both are the
// context current at start-up.
std::uint32_t default_store_context(std::int32_t which);  // which: 0 or 1
persistent_object* object_create_current(class_id cls);
persistent_object* object_create_second_context(class_id cls);
persistent_object* object_copy_current(persistent_object* object);
persistent_object* object_copy_second_context(persistent_object* object);
// Deletes the object when it is not null; answers the null pointer given.
persistent_object* object_delete_if_set(persistent_object* object);
void object_delete_if_set_void(persistent_object* object);
persistent_object* object_refresh_forward(persistent_object* object);
persistent_object* object_refresh_forward_b(persistent_object* object);

// ---- References and attachments
// ------------------------------------------------------------------ Stores a new handle (or 0) in
// a handle attribute, moving the attachment tagged with the object's handle from the old target to
// the new one.
void object_handle_attr_set_attached(persistent_object* object, attr_key key,
                                     std::uint32_t new_handle);
// Removes the attachment of the tag at the target when it has one.
void reference_attachment_drop(std::uint32_t target, std::uint32_t tag);
// Walks the object's reference attributes in key order: the handle callback for every nonzero
// handle of a handle attribute (scalar or array), the object callback for every valid object of
// an object attribute. A callback answering nonzero (low byte) ends the walk. Answers 0.
using reference_object_fn = std::int32_t (*)(persistent_object* object,
                                             persistent_object* referenced, attr_key key,
                                             void* user);
using reference_handle_fn = std::int32_t (*)(persistent_object* object, std::uint32_t handle,
                                             attr_key key, void* user);
std::int32_t object_references_walk(persistent_object* object, reference_object_fn on_object,
                                    reference_handle_fn on_handle, void* user);
// Drops every reference of the object (and of the objects it owns through owning attributes) to
// the target handle, with the attachment record the object holds at the target. Answers 0.
std::int32_t object_references_drop(persistent_object* object, std::uint32_t target);
// Drops the attachment records tagged with the target object's handle at everything the object
// (and what it owns through owning attributes) refers to. Answers 0.
std::int32_t object_references_detach(persistent_object* target, persistent_object* object);

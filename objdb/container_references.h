// Items of one container used in another: the external container record that a container keeps
// for each other container whose items it uses, the reference items in it (a copy of the target's
// value and, while the target's container is loaded, the target's handle), the lookups of items by
// a container's name, and the values that reference texts give.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/msgcode.h"
#include "services/objstore/objstore.h"

// Whether a container name may name a container: it is found only among the loaded containers
// and the model files beside them, so a name with a path separator, a drive prefix or ".." is
// refused (CONTAINER_UNKNOWN) before any lookup.
bool container_name_is_plain(const char* name);

// ---- Lookup
// The item of that name in the container of that name; null with the code (CONTAINER_UNKNOWN,
// CONTAINER_NOT_LOADED, CONTAINER_NO_SUCH_ITEM) otherwise, the container's name kept as error text.
persistent_object* item_find_in_named_container(const char* container_name, const char* item_name,
                                                message_code* code_out);
// The loaded container record whose container has the owner handle (null for 0 or none).
persistent_object* container_record_of_owner(std::uint32_t owner_handle);
// The record of the referenced container: by the record's owner handle while it is linked, else
// by name; null when that container is not loaded.
persistent_object* external_container_resolve(const persistent_object* external);
// The record's reference item of that name, else the item of that name of the referenced
// container; null when neither exists.
persistent_object* external_item_find(const persistent_object* external, const char* item_name);
// The target of a qualified name as seen from the container record: through its external record
// of that name when it has one (status 2 when nothing is found), else in the loaded container of
// that name (status 2 when it is not loaded, 1 for other failures, 0 when found).
persistent_object* reference_target_find(persistent_object* record, const char* container_name,
                                         const char* item_name, std::int32_t* status);
// The external record of the container's name in the record (null when none).
persistent_object* external_container_find(const persistent_object* record,
                                           const char* container_name);
// 1 with the reference when the record has an external record of the name holding a reference
// item of the item's name; else 0 (the reference cell cleared).
std::int32_t reference_exists(persistent_object* record, const char* container_name,
                              const char* item_name, persistent_object** reference_out);

// ---- Creation and binding
// A new external record of the record for the container of that name, linked to that container
// when it is loaded, with an empty reference set. Unless the relation registry is set up, or for a
// name that may not name a container, the code is raised.
persistent_object* external_container_create(persistent_object* record, const char* container_name);
// The external record follows the loaded container's owner handle (attached to it).
void external_container_link(persistent_object* external, persistent_object* referenced);
// A new reference item of the external record for the target: its value and name, the target's
// handle, attached to it.
persistent_object* reference_item_create(persistent_object* record, persistent_object* external,
                                         persistent_object* target);
persistent_object* reference_item_get_or_create(persistent_object* record,
                                                const char* container_name,
                                                persistent_object* target);

// The external record of the record that holds the reference; the generic error when none does.
persistent_object* reference_item_external(persistent_object* reference);
// The reference of the record's external record of that container name; an unknown container or
// item name is the generic error.
persistent_object* reference_item_find(persistent_object* record, const char* container_name,
                                       const char* item_name);
// The reference through which the object's container uses the item of the other container: 0 with
// it (made as needed); CONTAINER_OWN_REFERENCE for an item of the object's own container (unless
// it is a reference item already), RELATION_NO_SUCH_ITEM when there is no such item.
[[nodiscard]] message_code reference_bind(persistent_object* object, const char* container_name,
                                          const char* item_name, persistent_object** reference_out);
// The object's container stops using the reference: a plain reference that nothing uses any more
// is deleted.
void reference_release(persistent_object* object, const char* container_name,
                       const char* item_name);
// The reference detached from its target and deleted; its external record goes with its last
// reference. An unknown container name is the generic error.
void reference_item_delete(persistent_object* record, const char* container_name,
                           persistent_object* reference);
// The reference that drives the item: of the reference class itself, aimed at the item, with the
// drive flag and without a conflict; null when none.
persistent_object* item_driver_find(persistent_object* item);
// Whether the record (through the reference, or a new one when null) may drive the target: 0, or
// CONTAINER_TARGET_LOCKED, CONTAINER_ITEM_DRIVEN, ITEM_NAME_TAKEN (the first failure ends
// the checks), CONTAINER_OTHER_OWNER, CONTAINER_OTHER_UNITS (which overrides the owner's).
[[nodiscard]] message_code reference_drive_check(persistent_object* record,
                                                 persistent_object* reference,
                                                 persistent_object* target);

// A new drive of the item of the named container by the record with the value: the target is
// set to the value, gets the drive reference (made as needed) and is driven. A target of the
// record's own container (CONTAINER_OWN_REFERENCE), a refused check or a refused value is raised
// with its code. When the value changed, the target's container is marked for an update unless
// its model file is flagged.
persistent_object* reference_drive_create(persistent_object* record, const char* container_name,
                                          const char* item_name, double value);
// The drive reference takes the value and drives its target with it: 0; a target's container that
// is not loaded or not known is marked for an update instead (0); another failure of the lookup
// is raised; the drive's own code is answered.
[[nodiscard]] message_code reference_drive_update(persistent_object* record,
                                                  const char* container_name, const char* item_name,
                                                  double value);

// ---- Drives ending and the store's callbacks
// The drive flag cleared; a live target stops being driven when it is locked or the reference is
// not in conflict; the reference is deleted when nothing is attached to it any more.
void reference_drive_clear(persistent_object* record, const char* container_name,
                           const char* item_name);
// Every object attached to a drive reference's live target, but the reference itself and
// references in conflict, is told of the change.
void reference_dependants_notify(persistent_object* reference);
// The reference detached from its target; a target a drive reference drove is driven no more.
void reference_item_detach(persistent_object* reference);
// Each reference of the external record detached, then the record from its container's owner.
void external_container_detach(persistent_object* external);
// The object (a reference item or an external record) lost what it was attached to (null: not
// known): the attachment goes, the target or owner word is cleared, and the object is queued for
// a refresh. Another class is the generic error.
void reference_target_lost(persistent_object* object, persistent_object* attached);
// A reference item gets its refresh state; the object enters the refresh set once.
void reference_refresh_queue(persistent_object* object);
// The handles of the refresh set, in the order they entered it.
const std::vector<std::uint32_t>& reference_refresh_set();
// The refresh set's handles, taken out of it (the set then empty).
std::vector<std::uint32_t> reference_refresh_take();
// The reference that the qualified name names in the record is told of the change.
void reference_notify_by_text(persistent_object* record, const char* qualified_name);

// ---- Renaming
// Every text that names the reference (in either spelling of its qualified name) renamed, by the
// mode: 1 the text is the target's new item name, 0 the container's new name, 2 a value text that
// replaces the reference (whose users then let it go). A drive reference's local definition item
// follows (mode 2 removes it). Another mode is the generic error.
void reference_texts_rewrite(persistent_object* external, persistent_object* reference,
                             const char* text, std::int32_t mode);
// The reference follows its target's new name: the texts that name it, then its own name.
void reference_item_rename(persistent_object* reference, const char* new_name);
// A drive's own item (named by the qualified name of its target) follows its target's name: when
// the target was renamed, the drive reference is renamed with every text that names it.
void reference_text_refresh(persistent_object* item);
// The objects attached to the reference and the items of its container whose texts name it (in
// either spelling), as a new array (mem_free); the count.
std::int32_t reference_users_get(persistent_object* reference, persistent_object*** users_out);
// The objects that use the reference, as a new array (mem_free); a drive reference adds the item
// of its container that defines the drive. The count.
std::int32_t reference_users_expand(persistent_object* reference, persistent_object*** users_out);

// ---- Refresh and resolution
// The reference brought in step with its target: resolved by name when it has no live plain
// target; a plain reference takes the target's value, a drive reference is checked and, when it
// may drive, pushes its value into the target (the target then driven). A missing target or a
// refused drive is a note on the reference, not an error; a cycle through the drive is answered
// as its code with a note. 0, or the code.
[[nodiscard]] message_code reference_item_refresh(persistent_object* reference);
// The reference aimed at the item of its name in the referenced container, then refreshed; 1
// when that worked or when a note was attached for a missing target, else 0.
std::uint8_t reference_item_resolve(std::uint32_t reference_handle);
// A target changed: the reference follows it (plain) or drives it again (drive), unless it is in
// conflict or reported unresolved.
void reference_item_update(persistent_object* reference);
// The drive of the target by the reference with the value: checked, then the target redefined to
// the value's text. 0, or the code that refused it.
[[nodiscard]] message_code reference_drive_apply(persistent_object* record,
                                                 persistent_object* reference,
                                                 persistent_object* target, double value);

// ---- Values through texts
// Sets what the item stands for from the text in the container: a value item takes the text's
// value; a reference item, or an item of another container, gets a definition of its qualified
// name in the container; an item of the container is redefined unless another container drives
// it (CONTAINER_DRIVEN_ELSEWHERE, the driving container kept as error text). 0, or the code.
[[nodiscard]] message_code item_set_reference(std::uint32_t container_id, persistent_object* item,
                                              const char* text);
// Defines, in the container, the reference's qualified name by the text: 0, or the code.
[[nodiscard]] message_code reference_set_text(std::uint32_t container_id,
                                              persistent_object* reference, const char* text);
// Defines a new item in the container by a definition text ("name = text"): 0 with the item, or
// the code that refused it.
[[nodiscard]] message_code item_define(std::uint32_t container_id, const char* text,
                                       persistent_object** item_out);
// Redefines the item by the text (notify: its users are told): 0, or the code that refused it.
[[nodiscard]] message_code item_redefine(persistent_object* item, const char* text,
                                         std::int32_t notify);
// The code of the error that unwound to a guard: a code of the container facility is marked
// handled and answered; any other error goes on unwinding.
message_code container_code_taken();
// The value of a relation text evaluated in the container record's items; an error of the text
// is raised with its code.
void container_text_evaluate(persistent_object* record, const char* text, double* value_out);
// The same under a guard: 0 with the value, or the code of the container facility that stopped
// it (any other error goes on).
[[nodiscard]] message_code item_open_reference(std::uint32_t container_id, const char* text,
                                               double* value_out);
// A value item of the record made from the text's value: 0 with it, or the code with the cell
// cleared and nothing made.
[[nodiscard]] message_code container_reference_create(persistent_object* record, const char* text,
                                                      persistent_object** item_out);
// A value item becomes an ordinary item of its record: a generated name, its value as its text,
// out of the value items into the item set, numbered from the record's counter.
void value_item_localize(persistent_object* item);

// ---- Notes
// A note on a reference for the user: its message text, a second text and its payload, the
// payload's arguments in the argument format.
struct reference_note {
    std::string message;
    std::string second;
    std::vector<std::string> payload;
};
// An argument of a note's payload as notes show it (quoted).
std::string message_arg_format(const char* text);
// The texts of a payload, in their order.
std::vector<std::string> text_list_make(std::initializer_list<std::string> texts);
// The note attached to the object (a reference item or an external record) for the user, and the
// object marked.
void reference_note_attach(persistent_object* object, const reference_note& note);
// The note of a reference that cannot drive its target: the target's qualified name in the
// message, text1 as the second text, a payload of six texts (the reference's container, the
// target's qualified name and text2 as its arguments); the reference in conflict. The note made.
reference_note reference_conflict_note(persistent_object* reference, persistent_object* target,
                                       const char* text1, const char* text2);

// ---- The model-file layer's side
// The file of the container that the container's external record of that name refers to, as a new
// text (mem_free): the loaded container's own file, else the base name of the name looked up where
// referenced models are (beside the referring model's file, or along the search path; regular
// files only). Null when nothing is found; a name without an external record is reported with
// CONTAINER_UNKNOWN (and null).
char* external_file_path(std::uint32_t container_id, const char* container_name);
// A remapping of handles: the new handle of an old one (0: keep the old one).
struct handle_relocation {
    std::uint32_t (*relocate)(std::uint32_t old_handle, void* user);
    void* user;
};
// The external record of the handle follows a remapping of handles: its owner handle and the
// target of each of its references, with their attachments.
void external_container_relocate(std::uint32_t handle, std::int32_t unused,
                                 const handle_relocation* relocation);
// A container record read back from a model file: the handles its external records and their
// references kept name objects of the session that wrote them, so they are cleared and each
// record and reference waits in the refresh set to be found again by name.
void container_references_read(persistent_object* record);
// The hook of reference items: nothing to do.
void reference_item_hook(persistent_object* reference);
// The store's callbacks of the reference classes, registered by name (at start-up) and bound to
// each class when it is made: an external record's detach before it is deleted, and a reference
// item or external record read back cleared of its handles and queued for its refresh.
void reference_callbacks_register();
void reference_class_hooks_bind(class_id reference);
void external_record_class_hooks_bind(class_id external);
// The references of the refresh set brought in step (each refreshed once; a queued external
// record is checked first: linked to its container when that is loaded, else noted, and renamed
// when that container's file has another name); the set is emptied. The number of references
// refreshed.
std::int32_t reference_refresh_run();

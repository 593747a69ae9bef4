// Freezing and renaming references between containers (reference_freeze.h, and the renamed file
// of container_files.h).
#include "objdb/reference_freeze.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "archive/archive.h"
#include "entitydb/attachments.h"
#include "model/nodes/item_registry.h"
#include "objdb/container_files.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using objdb_inner::set_member_handles;

// Works through reference_texts_rewrite, called with a value text and 2, where
// external_container_rename passes a container name and 0. The external record is looked up first
// because the rewrite needs it beside the reference.
std::int32_t reference_item_freeze(persistent_object* reference) {
    persistent_object* external = reference_item_external(reference);
    persistent_object** users = nullptr;
    // Only the count of users is wanted, so the array is released at once. The count has to be
    // taken before the rewrite: a reference goes with its last use, so afterwards there may be
    // nothing left to ask.
    const std::int32_t count = reference_users_get(reference, &users);
    mem_free(users);
    // The value spans two consecutive words, ITEM_VALUE and the one after it, and both are
    // formatted into this one buffer.
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(object_word(reference, ITEM_VALUE),
                            object_word(reference, ITEM_VALUE + 1), text);
    reference_texts_rewrite(external, reference, text, 2);
    // The answer rests on the count taken earlier and does not touch the reference again: 3 users
    // give 1, no users give 0.
    return count > 0 ? 1 : 0;
}

// Walks two levels, external records and then their references, by handle rather than by pointer.
// Freezing can remove a reference and, with its last one, the external record, so each handle is
// turned into an object only when its turn comes and is skipped when that gives null.
std::int32_t container_references_freeze(std::uint32_t container_id, const char* container_name) {
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return 0;
    std::int32_t replaced = 0;
    for (const std::uint32_t external_handle :
         set_member_handles(objdb_inner::word_object(record, CONTAINER_RECORD_EXTERNALS))) {
        persistent_object* external = store_handle_object(external_handle);
        if (external == nullptr) continue;
        const char* name = external_container_name(external);
        // A null container_name selects every record; otherwise a record without a name never
        // matches.
        if (container_name != nullptr &&
            (name == nullptr || std::strcmp(name, container_name) != 0))
            continue;
        // The handles are gathered once, before the first freeze. The external record must not be
        // used after this loop, since freezing its last reference may have removed it.
        for (const std::uint32_t reference_handle :
             set_member_handles(objdb_inner::word_object(external, EXTERNAL_RECORD_REFERENCES))) {
            persistent_object* reference = store_handle_object(reference_handle);
            if (reference != nullptr && object_is_valid(reference) != 0)
                replaced |= reference_item_freeze(reference);
        }
    }
    // Results are joined with a bitwise or, so freezes returning 1, 0 and 1 leave 1, and the
    // container record is touched once however many references were replaced.
    if (replaced != 0) item_touch(record);
    return replaced;
}

// Rewrites the texts first, while the record still carries its old name, then changes the name.
// new_name must not be null, because a std::string is built from it.
void external_container_rename(persistent_object* external, const char* new_name) {
    const std::string name = new_name;  // the caller's text may be the record's own
    for (const std::uint32_t handle :
         set_member_handles(objdb_inner::word_object(external, EXTERNAL_RECORD_REFERENCES)))
        if (persistent_object* reference = store_handle_object(handle))
            reference_texts_rewrite(external, reference, name.c_str(), 0);
    persistent_object* record = object_owner(external);
    persistent_object* externals =
        record != nullptr ? objdb_inner::word_object(record, CONTAINER_RECORD_EXTERNALS) : nullptr;
    // The set files its members by name, so the record is taken out before the name changes and
    // put back after; renamed in place, it would stay filed under the old name. A record that was
    // not in the set is not added to it.
    const bool keyed = externals != nullptr && objset_remove(externals, external) != 0;
    external_container_name_set(external, name.c_str());
    if (keyed) (void)objset_insert(externals, external);
    item_touch(external);
}

void external_container_rename_by_id(std::uint32_t container_id, const char* container_name,
                                     const char* new_name) {
    persistent_object* record = container_by_id(container_id);
    persistent_object* external =
        record != nullptr ? external_container_find(record, container_name) : nullptr;
    // A missing container record and a missing external record end in the same error. The rename
    // below depends on the raise leaving this function, as external is null here.
    if (external == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_UNKNOWN,
                          "no external container record of %s", container_name);
    external_container_rename(external, new_name);
}

// Takes the handle of the container record, not a container id. The records to rename are found
// through what is attached to the container's owner handle; old_name serves only to tell whether
// the base name changed and is not compared with the records' names.
void container_file_name_changed(std::uint32_t container, const char* old_name,
                                 const char* new_name) {
    const persistent_object* record = store_handle_object(container);
    if (record == nullptr || old_name == nullptr || new_name == nullptr) return;
    // External records name a container by the base name of its file.
    char* old_base = file_name_translate(2, old_name);
    char* new_base = file_name_translate(2, new_name);
    // A file moved to another directory under the same base name counts as unchanged. A base name
    // that could not be formed counts as unchanged too, so the empty fallback below never reaches
    // a record.
    const bool same =
        old_base == nullptr || new_base == nullptr || std::strcmp(old_base, new_base) == 0;
    const std::string name = new_base != nullptr ? new_base : "";
    mem_free(old_base);
    mem_free(new_base);
    const std::uint32_t owner = container_owner_handle(container_id_of_record(record));
    if (same || owner == 0) return;
    // Other kinds of object can be attached to the same owner, hence the class test before the
    // rename.
    for (const std::uint32_t handle : objdb_inner::attached_tag_words(owner)) {
        persistent_object* object = store_handle_object(handle);
        if (object != nullptr &&
            class_is_a(object->class_id, external_container_record_class()) != 0)
            external_container_rename(object, name.c_str());
    }
}

// The owner handle word decides the path: 0 means not linked, and only a linked record has its
// name compared with that of its container.
void external_container_verify(persistent_object* external) {
    if (object_word(external, EXTERNAL_RECORD_OWNER_HANDLE) == 0) {
        // Not linked yet: the container of the record's name, once it is loaded.
        if (persistent_object* referenced = external_container_resolve(external))
            external_container_link(external, referenced);
        else
            (void)entity_node_attach_plain(object_to_handle(external), 0);
        // The container was looked up by the record's own name, so there is no rename to detect on
        // this path.
        return;
    }
    persistent_object* referenced = external_container_resolve(external);
    if (referenced == nullptr) return;
    // current is a text of its own and is freed below, while name belongs to the record and is
    // not.
    char* current = container_name_of(container_id_of_record(referenced));
    const char* name = external_container_name(external);
    if (current != nullptr && name != nullptr && std::strcmp(current, name) != 0) {
        // The file was renamed while this model was away: its pending update goes with the old
        // name.
        pending_update_drop(name);
        // This must come after the drop: the rename replaces the record's name, and name points at
        // the old one.
        external_container_rename(external, current);
    }
    mem_free(current);
}

// Each note is both attached to the record and returned, so a caller such as reference_refresh_run
// can ignore the result without losing it.
std::vector<reference_note> external_container_check(persistent_object* external) {
    std::vector<reference_note> notes;
    // Copied, with an empty text for a missing name, so that the note does not depend on the
    // record's own text.
    const std::string name =
        external_container_name(external) != nullptr ? external_container_name(external) : "";
    if (object_word(external, EXTERNAL_RECORD_OWNER_HANDLE) == 0) {
        if (persistent_object* referenced = external_container_resolve(external)) {
            external_container_link(external, referenced);
            (void)entity_node_attach_plain(object_to_handle(external), 0);
        } else {
            reference_note note;
            note.message = "a referenced model is not found: " + name;
            note.payload = text_list_make({"the model", message_arg_format(name.c_str()),
                                           "is not loaded; its references keep their values"});
            reference_note_attach(external, note);
            notes.push_back(note);
        }
    }
    external_container_verify(external);
    // Read only now, because the linking and the verification above may have changed it.
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    const persistent_object* record = object_owner(external);
    // Self-reference is judged by owner handles, not by names. The test against 0 matters: an
    // unlinked record holds 0 and a container may have no owner either, so two zeros would compare
    // equal without meaning the same container.
    if (owner != 0 && store_handle_is_live(owner) != 0 && record != nullptr &&
        owner == container_owner_handle(container_id_of_record(record))) {
        // The name is fetched again because the verification may have renamed the record since the
        // first copy.
        const std::string current =
            external_container_name(external) != nullptr ? external_container_name(external) : "";
        reference_note note;
        note.message = "a model refers to its own file: " + current;
        note.payload = text_list_make({"the model", message_arg_format(current.c_str()),
                                       "refers to", message_arg_format(current.c_str()),
                                       "itself; its references are not followed"});
        reference_note_attach(external, note);
        notes.push_back(note);
    }
    return notes;
}

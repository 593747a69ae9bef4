// Definition stamps: the file stamps instances keep of their placed models, the list of placed
// models whose files changed since, and their restoring; and the used-definition tables of
// container definitions.
#include "occurrence/stamps.h"

#include <algorithm>

#include "access/access.h"
#include "app/nodes.h"
#include "archive/binfile.h"
#include "archive/restore.h"
#include "entitydb/settings.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/connections.h"
#include "occurrence/engine_inner.h"
#include "occurrence/patterns.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using namespace occurrence_assembly;

namespace {

constexpr std::int32_t USED_TABLE_SIZE = 100;
// The restore mode of a placed model brought up to date.
constexpr std::int32_t RESTORE_MODE = 500;
// The module that is active while placed models are checked and restored.
constexpr std::int32_t CHECK_MODULE = 850000;

using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::is_loaded;

// Word USED_WORD_KEY identifies a record. The table callbacks below go through this function, so a
// record's key must not change while the record is in a table, or lookups would miss it.
std::uint32_t used_key(persistent_object* record) {
    return object_word(record, USED_WORD_KEY);
}
// The set's comparison convention is 0 for equal and 1 for different, the reverse of a bool.
std::int32_t used_key_differs(const void* key, persistent_object* record) {
    return used_key(record) == *static_cast<const std::uint32_t*>(key) ? 0 : 1;
}
std::int32_t used_records_differ(persistent_object* a, persistent_object* b) {
    return used_key(a) == used_key(b) ? 0 : 1;
}
// Must hash exactly as used_record_hash does: a search by bare key and the insertion of a record
// have to arrive at the same place in the table.
std::uint32_t used_key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
std::uint32_t used_record_hash(persistent_object* record) {
    return hash_int(used_key(record));
}

// Null means that no record was ever added or that used_records_delete took the table away;
// callers treat both as an empty table.
persistent_object* used_table(const persistent_object* definition) {
    const attr_key key = key_of(definition, DEFINITION_USED_TABLE);
    return key == ATTR_KEY_NONE ? nullptr : attr_object_get(definition, key);
}

persistent_object* used_find(const persistent_object* definition, std::uint32_t key) {
    persistent_object* table = used_table(definition);
    return table == nullptr ? nullptr : objset_find(table, &key);
}

persistent_object* target_of(const persistent_object* instance) {
    return occurrence_object(proxy_target_of_object(instance));
}

// An instance without a parent is the root of a definition's tree. It is placed nowhere, so it
// gets no stamp and is never restored itself.
bool has_parent(const persistent_object* instance) {
    return instance_parent_handle(handle_of(const_cast<persistent_object*>(instance))) != 0;
}

void stamp_store(persistent_object* instance, std::int32_t stamp) {
    attr_int_set(instance, key_of(instance, INSTANCE_STAMP), stamp);
}

// The file name of a definition's model (a new text, mem_free), null when it has none.
char* definition_file_name(const persistent_object* definition) {
    // A stub takes its container from stub_container, while a loaded definition reads it from its
    // own word. A null definition is handled like a stub without a container.
    if (definition == nullptr || object_is_stub(definition) != 0) {
        const std::uint32_t container = definition == nullptr ? 0 : stub_container(definition);
        return container == 0 ? nullptr : container_name(container);
    }
    return container_name(object_word(definition, DEFINITION_WORD_CONTAINER));
}

// The file of the model that an instance places while that model is not loaded.
char* target_file(const persistent_object* instance, const persistent_object* target) {
    // The stored name is only a hint: placed_model_file resolves it against the container of the
    // placing instance. The intermediate name is freed here, and the result belongs to the caller,
    // who frees it with mem_free.
    char* name = definition_file_name(target);
    char* found = placed_model_file(object_container(instance), name);
    mem_free(name);
    return found;
}

// Checks and restores run with the check module active, switched off again on every path.
template <typename Body>
void with_check_module(Body&& body) {
    // guard_jump returns false when the body raised an error. The flag is cleared first and the
    // error passed on afterwards; otherwise the module would stay active after a failed check.
    module850_active_set(1);
    const bool finished = guard_jump(body);
    module850_active_set(0);
    if (!finished) error_reraise();
}

// Walks the tree depth first, children before the instance itself. Every target met goes into
// visited, loaded or not, while checked holds just those whose file could be opened, so two
// instances placing one model cause a single opening and at most one entry in the list.
void stale_visit(persistent_object* instance, persistent_object* visited,
                 persistent_object* checked, stale_models* out) {
    for (persistent_object* child : occurrence_engine::children_of(instance))
        stale_visit(child, visited, checked, out);
    persistent_object* target = target_of(instance);
    if (target == nullptr) return;
    (void)idset_insert(visited, object_id(target));
    // A loaded model is never stale, whatever happened to its file. For the others, the first
    // instance whose file opens decides for the target.
    if (is_loaded(target) || idset_contains(checked, object_id(target)) != 0) return;
    char* name = target_file(instance, target);
    if (name == nullptr) return;
    std::int32_t stamp = 0;
    const std::int32_t status = open_archive_read(name, &stamp);
    // The stamp read from the file is compared with the one kept by this instance: kept 5 and read
    // 7 lists the target, kept 7 and read 7 does not.
    if (status == 0 && stamp != instance_stamp(handle_of(instance)))
        out->stale.push_back(handle_of(target));
    // A target whose file did not open stays unchecked, so another instance placing it, perhaps
    // from a different container, gets its own try.
    if (status == 0) (void)idset_insert(checked, object_id(target));
    mem_free(name);
}

// Takes the current file stamp only while the target is loaded. For an unloaded target the old
// stamp must survive, because the later comparison with the file depends on it. The contents are
// updated in both cases.
void instance_stamp_record(persistent_object* instance) {
    if (!has_parent(instance)) return;
    persistent_object* target = target_of(instance);
    if (is_loaded(target)) {
        char* name = definition_file_name(target);
        stamp_store(instance, name == nullptr ? 0 : file_stamp(name));
        mem_free(name);
    }
    instance_contents_update(handle_of(instance));
}

// Stamps the children before the instance, so contents are updated from the leaves upwards. A null
// instance ends the walk, which lets callers pass a missing root.
void tree_stamp(persistent_object* instance) {
    if (instance == nullptr) return;
    for (persistent_object* child : occurrence_engine::children_of(instance)) tree_stamp(child);
    instance_stamp_record(instance);
}

// State shared by the whole recursion of one refresh. The visited set holds target ids and is
// created and deleted by definition_models_refresh.
struct Restore {
    persistent_object* visited;
    std::vector<std::uint32_t> restored;
};

// Brings the instance's own target up to date first, then its children, since a restore may bring
// in new children. Returns true when anything in this subtree was restored, which makes the
// caller's loop over its own children start again.
bool stale_restore(persistent_object* instance, Restore* restore) {
    bool restored = false;
    persistent_object* target = target_of(instance);
    // The target is marked before its file is opened, so each one is tried once per refresh, even
    // when the opening fails. This also bounds the repeated passes below: every restore uses up
    // one target.
    if (has_parent(instance) && target != nullptr && !is_loaded(target) &&
        idset_contains(restore->visited, object_id(target)) == 0) {
        (void)idset_insert(restore->visited, object_id(target));
        char* name = target_file(instance, target);
        std::int32_t stamp = 0;
        if (name != nullptr && open_archive_read(name, &stamp) == 0 &&
            stamp != instance_stamp(handle_of(instance))) {
            archive_result_list list{};
            const std::uint32_t model = archive_run_guarded(name, RESTORE_MODE, &list);
            // The first code is copied out before the list is cleared. It stays 0 when the archive
            // reported no failure, and the general save code then stands in for it.
            const message_code code = list.failed != 0 && list.count > 0 ? list.codes[0] : 0;
            archive_result_clear(&list);
            // Freed before the error report, which can leave this function by a jump. Setting it
            // to null keeps the common mem_free further down from freeing it twice.
            mem_free(name);
            name = nullptr;
            if (model == 0)
                report_error_code(__FILE__, __LINE__, code != 0 ? code : OCCURRENCE_SAVE_FAILED,
                                  "the placed model of instance %u could not be restored",
                                  handle_of(instance));
            // The restore affects every instance of the model, not just the one that led here, so
            // all attached instances with a parent have their contents updated.
            if (persistent_object* definition = definition_of_container(model)) {
                for (const std::uint32_t tag :
                     occurrence_engine::attached_handles(handle_of(definition))) {
                    persistent_object* member = occurrence_object(tag);
                    if (occurrence_engine::of_class(member, instance_class()) && has_parent(member))
                        instance_contents_update(tag);
                }
                restore->restored.push_back(model);
            }
            restored = true;
        }
        mem_free(name);
    } else if (is_loaded(target)) {
        // Reached, for example, by the second instance of a model that its sibling has just had
        // restored: the target is loaded by now and only the contents need updating.
        instance_contents_update(handle_of(instance));
    }
    // A restored child may change the children before it: the pass begins again.
    for (bool again = true; again;) {
        // With children c1, c2 and c3 and a restore under c2, the pass stops there, children_of is
        // asked again and c1 is looked at anew. c2 is not restored a second time, because its
        // target is in visited. A pass without any restore ends the loop.
        again = false;
        for (persistent_object* child : occurrence_engine::children_of(instance))
            if (stale_restore(child, restore)) {
                again = true;
                restored = true;
                break;
            }
    }
    return restored;
}

// A handle of another kind is reported and gives null, which the callers take as nothing to do.
persistent_object* definition_reported(std::uint32_t definition) {
    persistent_object* object = occurrence_object(definition);
    if (!occurrence_engine::is_definition(object)) {
        object_class_report(object, owner_id_root_class());
        return nullptr;
    }
    return object;
}

}  // namespace

std::int32_t file_stamp(const char* file_name) {
    std::int32_t stamp = 0;
    // A negative result means that the lookup failed. It becomes 0, the value that stands for no
    // stamp throughout.
    return file_stamp_lookup(file_name, 2, &stamp) < 0 ? 0 : stamp;
}

std::int32_t instance_stamp(std::uint32_t instance) {
    const persistent_object* object = occurrence_object(instance);
    if (!is_instance(object)) return 0;
    return attr_int_get(object, key_of(object, INSTANCE_STAMP));
}

std::int32_t instance_stamp_differs(std::uint32_t instance, const char* file_name) {
    persistent_object* object = occurrence_object(instance);
    if (!occurrence_engine::of_class(object, instance_class()) || object_is_valid(object) == 0) {
        object_class_report(object, instance_class());
        return 2;
    }
    const std::int32_t stamp = file_stamp(file_name);
    // Must come before the comparison: a never stamped instance also yields 0, and a missing file
    // would otherwise count as equal to it. Instance 0 with file 0 gives 2; instance 0 with file 7
    // gives 1.
    if (stamp == 0) return 2;
    return stamp != instance_stamp(instance) ? 1 : 0;
}

stale_models definition_stale_models(std::uint32_t definition) {
    stale_models out;
    persistent_object* object = definition_reported(definition);
    persistent_object* root =
        object == nullptr ? nullptr : object_at(object_word(object, DEFINITION_WORD_ROOT));
    if (root == nullptr) return out;
    persistent_object* visited = idset_create(nullptr);
    persistent_object* checked = idset_create(nullptr);
    // The outer guard catches what with_check_module passes on, so that both sets are deleted
    // before the error travels further.
    const bool finished =
        guard_jump([&] { with_check_module([&] { stale_visit(root, visited, checked, &out); }); });
    std::int32_t count = 0;
    // The callback counts through the comma operator and returns 0 for each id, which lets the
    // walk go on to the end.
    idset_for_each(
        visited, [](std::uint32_t, void* user) { return ++*static_cast<std::int32_t*>(user), 0; },
        &count);
    out.visited = count;
    object_delete(visited);
    object_delete(checked);
    if (!finished) error_reraise();
    return out;
}

// Covers both directions: the instances attached to this definition, which place it elsewhere, and
// then the tree below its own root.
void definition_stamps_record(persistent_object* definition) {
    with_check_module([&] {
        for (const std::uint32_t tag : occurrence_engine::attached_handles(handle_of(definition))) {
            persistent_object* member = occurrence_object(tag);
            // Objects of these three classes are passed over even if is_instance accepts them.
            if (member == nullptr || occurrence_engine::of_class(member, instance_class_b()) ||
                occurrence_engine::of_class(member, light_copy_proxy_class()) ||
                occurrence_engine::of_class(member, full_copy_proxy_class()) ||
                !is_instance(member))
                continue;
            instance_stamp_record(member);
        }
        tree_stamp(object_at(object_word(definition, DEFINITION_WORD_ROOT)));
    });
}

// Looks the file up once and gives all placing instances the same stamp, 0 when the container has
// no name. Unlike instance_stamp_record it neither asks whether the model is loaded nor updates
// contents.
void definition_instances_stamp(std::uint32_t definition) {
    persistent_object* object = occurrence_engine::definition_checked(definition);
    char* name = container_name(object_word(object, DEFINITION_WORD_CONTAINER));
    const std::int32_t stamp = name == nullptr ? 0 : file_stamp(name);
    mem_free(name);
    for (const std::uint32_t tag : occurrence_engine::attached_handles(definition)) {
        persistent_object* member = occurrence_object(tag);
        if (occurrence_engine::of_class(member, instance_class()) && has_parent(member))
            stamp_store(member, stamp);
    }
}

void definition_models_refresh(std::uint32_t definition) {
    persistent_object* object = definition_reported(definition);
    persistent_object* root =
        object == nullptr ? nullptr : object_at(object_word(object, DEFINITION_WORD_ROOT));
    if (root == nullptr) return;
    // The setting is 0 during the restores and gets its former value back whether or not they
    // succeed, which is why the error is held back until the end.
    const std::int32_t option = setting_720032_get();
    (void)setting_720032_set(0);
    Restore restore{idset_create(nullptr), {}};
    const bool finished =
        guard_jump([&] { with_check_module([&] { (void)stale_restore(root, &restore); }); });
    (void)setting_720032_set(option);
    // Runs after a failed refresh too, before the error is passed on.
    restored_model_finish(1, 0);
    object_delete(restore.visited);
    if (!finished) error_reraise();
}

// ---- Used-definition records ------------------------------------------------------------------

void used_record_add(std::uint32_t definition, std::uint32_t key, const used_words& words) {
    // The table is created and attached with the first record, so a definition without records
    // carries none.
    persistent_object* object = occurrence_engine::definition_checked(definition);
    persistent_object* table = used_table(object);
    if (table == nullptr) {
        table = objset_create_custom(nullptr, used_key_differs, used_records_differ, used_key_hash,
                                     used_record_hash, USED_TABLE_SIZE);
        attr_object_set(object, key_of(object, DEFINITION_USED_TABLE), table);
    }
    // The first record for a key wins: adding key 9 again with other words leaves the old words in
    // place. To replace them, the record has to be removed first.
    if (objset_find(table, &key) != nullptr) return;
    persistent_object* record = object_create(used_definition_class());
    object_word_set(record, USED_WORD_KEY, key);
    for (std::int32_t k = 0; k < 4; ++k)
        object_word_set(record, USED_WORD_VALUES + k, words.word[k]);
    (void)objset_insert(table, record);
}

bool used_record_exists(std::uint32_t definition, std::uint32_t key) {
    return used_find(occurrence_engine::definition_checked(definition), key) != nullptr;
}

used_words used_record_get(std::uint32_t definition, std::uint32_t key) {
    // A missing record gives four zeros, which look the same as stored zeros; used_record_exists
    // tells the two apart.
    used_words words{};
    if (const persistent_object* record =
            used_find(occurrence_engine::definition_checked(definition), key))
        for (std::int32_t k = 0; k < 4; ++k)
            words.word[k] = object_word(record, USED_WORD_VALUES + k);
    return words;
}

used_values used_record_values(std::uint32_t handle, std::uint32_t a, std::uint32_t b) {
    persistent_object* object = occurrence_object(handle);
    std::int32_t version = 0, version_max = 0;
    // The call fills in both versions, but only the maximum goes into the result.
    entity_version_max(handle, &version, &version_max);
    return {static_cast<std::uint32_t>(version_max), object_pair_value(a, b),
            object_value_of(object, static_cast<std::int32_t>(a))};
}

void used_record_remove(persistent_object* definition, persistent_object* other) {
    persistent_object* table = used_table(definition);
    if (table == nullptr) return;
    // Records are keyed by the handle of the other definition. The record leaves the table before
    // it is deleted, so the table never holds a dead object. A table emptied this way stays
    // attached.
    const std::uint32_t key = handle_of(other);
    if (persistent_object* record = objset_find(table, &key)) {
        (void)objset_remove(table, record);
        object_delete(record);
    }
}

void used_records_for_each(std::uint32_t definition, used_record_visit_fn visit, void* user) {
    if (persistent_object* table = used_table(occurrence_engine::definition_checked(definition)))
        objset_for_each(table, visit, user);
}

void used_records_delete(std::uint32_t definition) {
    persistent_object* object = occurrence_engine::definition_checked(definition);
    persistent_object* table = used_table(object);
    if (table == nullptr) return;
    std::int32_t count = 0;
    persistent_object** records = nullptr;
    // The records are copied to an array first, so removing them does not disturb a walk over the
    // table. mem_free later releases only the array.
    objset_to_array(table, &count, &records);
    for (std::int32_t k = 0; k < count; ++k) {
        (void)objset_remove(table, records[k]);
        object_delete(records[k]);
    }
    mem_free(records);
    // The attribute is cleared before the table is deleted, so the definition never refers to a
    // deleted table.
    attr_object_set(object, key_of(object, DEFINITION_USED_TABLE), nullptr);
    object_delete(table);
}

// Clears both sides: the records other definitions keep under this one's handle, then its own
// table. The second step goes through the handle, so the definition must still exist when this is
// called.
void used_records_forget(persistent_object* definition) {
    for (persistent_object* other : occurrence_engine::definitions_in_order())
        if (other != definition) used_record_remove(other, definition);
    used_records_delete(handle_of(definition));
}

void instance_target_stub_record(persistent_object* instance, std::int32_t, std::int32_t) {
    stub_reference_record_at(instance, ENTITY_WORD_TAG);
}

void definition_clean_ups(persistent_object* definition) {
    definition_patterns_delete(definition);
    connection_sets_delete_all(definition);
    used_records_forget(definition);
}

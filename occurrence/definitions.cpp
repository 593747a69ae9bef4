// Container definitions: every model that takes part in placements has one definition record,
// reached from its container through the container's owner handle. It holds the model's own
// instance tree, its placement records and its definition uses. The module record keeps every
// definition in one list and, in the pending set, those loaded since the last update. Here also
// are the keyed proxy sets that remember, per target, the full proxies of a definition's
// instances while the definition is replaced.
#include <cstring>

#include "app/nodes.h"
#include "archive/filenames.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/records.h"
#include "kernel_if/kernel_if.h"
#include "objdb/command_output.h"
#include "objdb/objdb.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// Words of the module record.
constexpr std::int32_t MODULE_WORD_FIRST_DEFINITION = 0;
// The word stays empty until the first definition is waiting and is emptied again by
// pending_definitions_clear, so an empty word means no work.
constexpr std::int32_t MODULE_WORD_PENDING = 1;
// The keyed proxy sets start with this many buckets.
constexpr std::int32_t KEYED_SET_SIZE = 32;
// The handle segment whose name objects name the definitions, made on first use.
constexpr const char* DEFINITION_SEGMENT_NAME = "DF";
}  // namespace

// The scan compares names only, so an existing segment is returned whatever its naming kind;
// naming_kind matters only when no segment has the name and one is created. The name buffer has
// room for seven characters and the terminator.
std::int32_t occurrence_engine::object_segment(const char* name, char naming_kind) {
    for (std::int32_t k = 0; k < segment_count_get(); ++k) {
        char held[8] = {};
        segment_name_get(k, held);
        if (std::strcmp(held, name) == 0) return k;
    }
    return segment_create(name, naming_kind, STORAGE_OBJECT);
}
// The segment index is looked up by name at each call instead of being kept in a static variable.
static std::int32_t definition_segment() {
    return occurrence_engine::object_segment(DEFINITION_SEGMENT_NAME, NAMING_OWN_NAME);
}

// The callers use the result without a null test, so they depend on report_error not returning
// here. Routines that accept a model that was never started read occurrence_module_record
// themselves.
static persistent_object* module_record_checked() {
    persistent_object* record = occurrence_module_record();
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "the occurrence model has not been started");
    return record;
}

// The order is newest first, because list_push adds at the head. The result is a separate vector,
// so a caller may unlink definitions while it loops over it; a model that was not started gives an
// empty vector, not an error.
std::vector<persistent_object*> occurrence_engine::definitions_in_order() {
    std::vector<persistent_object*> definitions;
    const persistent_object* module = occurrence_module_record();
    if (module == nullptr) return definitions;
    for (persistent_object* definition =
             object_at(object_word(module, MODULE_WORD_FIRST_DEFINITION));
         definition != nullptr;
         definition = object_at(object_word(definition, DEFINITION_WORD_NEXT)))
        definitions.push_back(definition);
    return definitions;
}

using occurrence_engine::handle_of;

// Pushing B onto a list that starts with A gives B.next = A, A.previous = B and head = B. The
// definition must not be in the list yet: pushing the head again would make it its own next, and a
// walk over the list would not end.
static void list_push(persistent_object* definition) {
    persistent_object* module = module_record_checked();
    persistent_object* head = object_at(object_word(module, MODULE_WORD_FIRST_DEFINITION));
    object_ref_set(definition, DEFINITION_WORD_NEXT, head);
    object_ref_set(definition, DEFINITION_WORD_PREVIOUS, nullptr);
    if (head != nullptr) object_ref_set(head, DEFINITION_WORD_PREVIOUS, definition);
    object_ref_set(module, MODULE_WORD_FIRST_DEFINITION, definition);
}

// With create false the result may be null, which lets a deletion look for a pending entry without
// making a set just for that.
static persistent_object* pending_set(bool create) {
    persistent_object* module = module_record_checked();
    persistent_object* set = object_at(object_word(module, MODULE_WORD_PENDING));
    if (set == nullptr && create) {
        set = idset_create(module);
        object_ref_set(module, MODULE_WORD_PENDING, set);
    }
    return set;
}

// The root is first named after the container id, so it has a name even when the file's base name
// is already taken. The name refresh comes last because it needs the definition's handle, its
// container and its root name.
persistent_object* container_definition_create(std::uint32_t container_id) {
    char* text = name_text_make(container_id, 6);
    persistent_object* definition = object_create(owner_id_root_class());
    object_make_root(definition, name_object_create(definition_segment(), text));
    mem_free(text);
    // The definition is its own owner. The name refresh therefore reaches the root name through
    // the owner, and the deletion compares owner and definition before it updates the owner.
    object_owner_set(definition, definition);
    object_word_set(definition, DEFINITION_WORD_CONTAINER, container_id);
    list_push(definition);
    container_definition_name_refresh(object_to_handle(definition));
    return definition;
}
std::uint32_t container_definition_create_handle(std::uint32_t container_id) {
    return object_to_handle(container_definition_create(container_id));
}

// Renames the definition's root to the base name of its container's file, but only while no name
// object in the segment has that base name. A second call with the same name finds the name taken
// and changes nothing.
void container_definition_name_refresh(std::uint32_t definition) {
    persistent_object* object = occurrence_object(definition);
    char* name = container_name(owner_id_of(definition));
    char* base = nullptr;
    std::int32_t status = 0;
    if (name == nullptr || file_name_split(name, nullptr, &base, &status) != 0) {
        // The message needs the name after its buffer is freed, so a copy is taken first. A
        // missing name is shown as an empty one.
        const std::string shown = name == nullptr ? "" : name;
        mem_free(name);
        report_error(__FILE__, __LINE__, "the name \"%s\" of a placed model cannot be split (%d)",
                     shown.c_str(), status);
    }
    // Two placed models of one file name in different folders: the second keeps its made name.
    auto* root_name = static_cast<name_object*>(object_root_name(object_owner(object)));
    const std::int32_t segment = definition_segment();
    if (root_name != nullptr && name_object_lookup(segment, base) == nullptr)
        name_object_rename(segment, root_name, base);
    mem_free(base);
    mem_free(name);
}

// Brings a loaded definition into the module list and the pending set. One with no root, or with a
// stub as root, stops there: it is still pending, but its tree is not touched.
void container_definition_attach(persistent_object* definition) {
    list_push(definition);
    const std::uint32_t handle = object_to_handle(definition);
    (void)idset_insert(pending_set(true), handle);
    persistent_object* root = object_at(object_word(definition, DEFINITION_WORD_ROOT));
    if (root == nullptr || object_is_stub(root) != 0) return;
    // The walk below follows this chain, so the chain has to be rebuilt before the first
    // instance_chain_next.
    instance_chain_rebuild(root);
    // The chain also runs through deeper levels, so the owner test picks out the direct children
    // of the root; for a root R with child A and grandchild A1, only A has its placement record
    // attached.
    for (persistent_object* child = instance_chain_next(root, root); child != nullptr;
         child = instance_chain_next(root, child))
        if (object_owner(child) == root) placement_record_attach(child);
    attachment_add(object_to_handle(root), handle);
    (void)idset_insert(pending_set(true), handle);
}

// Only the module list is changed. A handle in the pending set stays there, which is why
// container_definition_delete removes it separately.
void container_definition_detach(persistent_object* definition) {
    occurrence_engine::list_unlink(
        definition, module_record_checked(),
        {MODULE_WORD_FIRST_DEFINITION, DEFINITION_WORD_NEXT, DEFINITION_WORD_PREVIOUS});
}

// Takes the definition apart from the inside out: instance tree, uses, placement records, set and
// list entries, and last the object. The handle and the container id are read first because later
// steps still need them.
void container_definition_delete(persistent_object* definition) {
    const std::uint32_t handle = object_to_handle(definition);
    const std::uint32_t container = object_word(definition, DEFINITION_WORD_CONTAINER);
    drop_entity_node(handle, 0);
    definition_clean_ups(definition);
    definition_deleted_notice(container);
    instance_tree_delete(object_at(object_word(definition, DEFINITION_WORD_ROOT)), 1);
    // The word is cleared as soon as the tree is gone, so the steps that follow cannot reach a
    // deleted root through the definition.
    object_ref_set(definition, DEFINITION_WORD_ROOT, nullptr);
    for (persistent_object* use = definition_use_next_object(definition, nullptr);
         use != nullptr;) {
        // The next use is fetched while the current one still exists, because
        // definition_use_next_object starts from it.
        persistent_object* next = definition_use_next_object(definition, use);
        instance_tree_delete(object_at(definition_use_copy_root(use)), 1);
        drop_entity_node(object_to_handle(use), 0);
        definition_use_delete(use);
        use = next;
    }
    // Each pass reads the first record again instead of following a next link, so the loop ends
    // only because placement_record_unlink takes that record off the definition.
    while (persistent_object* record =
               object_at(object_word(definition, DEFINITION_WORD_FIRST_PLACEMENT)))
        placement_record_unlink(record, 1);
    if (persistent_object* pending = pending_set(false)) (void)idset_remove(pending, handle);
    // The neighbours in the module list must be joined before the object goes, or they would keep
    // references to a deleted definition.
    container_definition_detach(definition);
    persistent_object* owner = object_owner(definition);
    drop_entity_node(handle, 0);
    object_delete(definition);
    // The owner was read before the deletion. A definition that owns itself is left out, since its
    // owner has just been deleted.
    if (owner != nullptr && owner != definition) owner_update_after_removal(owner);
}
void container_definition_delete_handle(std::uint32_t definition) {
    container_definition_delete(occurrence_object(definition));
}

// ---- Pending definitions ------------------------------------------------------------------------

void pending_definitions_clear() {
    persistent_object* module = occurrence_module_record();
    if (module == nullptr) return;
    if (persistent_object* set = object_at(object_word(module, MODULE_WORD_PENDING))) {
        // The module lets go of the set before it is deleted, so the word does not refer to a
        // deleted object at any moment.
        object_ref_set(module, MODULE_WORD_PENDING, nullptr);
        object_delete(set);
    }
}

namespace {
struct AttachedInstances {
    std::vector<persistent_object*> instances;
};
}  // namespace

// Handles of other kinds can be attached to a definition too; they are passed over here.
static void attached_instance(std::uint32_t tag, std::int32_t, void* user) {
    if (is_instance_handle(tag) != 0)
        static_cast<AttachedInstances*>(user)->instances.push_back(occurrence_object(tag));
}

// The instances are gathered into a vector before a caller changes any of them, so rebuilding
// children does not run inside the attachment walk.
static std::vector<persistent_object*> instances_attached(std::uint32_t definition) {
    AttachedInstances attached;
    attachment_each(definition, attached_instance, &attached);
    return attached.instances;
}

// Brings a newly loaded definition in line with the models that place it: its placement records
// are converted to the unit kind of its container first, then the children of each attached
// instance are rebuilt.
std::int32_t pending_definition_process(std::uint32_t definition, void*) {
    const std::int32_t kind = entity_unit_kind(owner_id_of(definition));
    placement_records_units_convert(definition, kind);
    for (persistent_object* instance : instances_attached(definition)) {
        const std::uint32_t container = object_container(instance);
        // A nonzero answer is taken to mean that the container was held before this call; only a
        // hold gained here is given back after the rebuild.
        const bool held = container_acquire(container) != 0;
        if (instance->class_id == instance_class_b())
            copy_instance_units_convert(
                instance, is_instance_handle(owner_handle(object_to_handle(instance))) == 0);
        instance_children_rebuild(object_to_handle(instance), 0);
        if (!held) container_release(container);
    }
    return 0;
}

void pending_definitions_process() {
    persistent_object* module = occurrence_module_record();
    persistent_object* set =
        module == nullptr ? nullptr : object_at(object_word(module, MODULE_WORD_PENDING));
    // The set is dropped after the walk that runs over it. The output flush below happens even
    // when nothing was pending.
    if (set != nullptr) {
        idset_for_each(set, pending_definition_process, nullptr);
        pending_definitions_clear();
    }
    command_output_flush(0, 1);
}

// Looks up the stored object under each instance's path key and stops at the first stub. An
// instance whose key finds no object does not count.
bool definition_has_stub_placements(std::uint32_t definition) {
    for (persistent_object* instance : instances_attached(definition)) {
        const persistent_object* record =
            store_handle_object(path_key_of(object_to_handle(instance)));
        if (record != nullptr && object_is_stub(record) != 0) return true;
    }
    return false;
}

// ---- Keyed proxy sets ---------------------------------------------------------------------------

static attr_key keyed_handles_key() {
    return attr_key_by_name(keyed_proxy_entry_class(), "proxy handles");
}
// Word 0 of an entry holds the target handle, which is the key of the set.
static std::uint32_t entry_key(const persistent_object* entry) {
    return object_word(entry, 0);
}
// The answer follows the comparison convention of strcmp: 0 means equal, 1 means different.
static std::int32_t keyed_key_differs(const void* key, persistent_object* entry) {
    return entry_key(entry) == *static_cast<const std::uint32_t*>(key) ? 0 : 1;
}
// Entries are equal only when they are the same object, so the set would take two entries with one
// key. keyed_proxy_sets_fill therefore searches by key before it inserts.
static std::int32_t keyed_entries_differ(persistent_object* a, persistent_object* b) {
    return a == b ? 0 : 1;
}
// This must give the same number as keyed_entry_hash for the same target, or a search by key would
// look in another bucket than the one the entry was put in.
static std::uint32_t keyed_key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
static std::uint32_t keyed_entry_hash(persistent_object* entry) {
    return hash_int(entry_key(entry));
}

void keyed_proxy_set_create(persistent_object** set_out) {
    *set_out = objset_create_custom(nullptr, keyed_key_differs, keyed_entries_differ,
                                    keyed_key_hash, keyed_entry_hash, KEYED_SET_SIZE);
}

// Clears two state bits of one instance and writes the word only when a bit was set, so an
// instance without them is not changed.
std::int32_t instance_state_reset(std::uint32_t instance, void*) {
    persistent_object* object = occurrence_object(instance);
    const std::uint32_t state = object_word(object, INSTANCE_WORD_STATE);
    const std::uint32_t cleared = state & ~(INSTANCE_STATE_2 | INSTANCE_STATE_REFRESHED);
    if (cleared != state) object_word_set(object, INSTANCE_WORD_STATE, cleared);
    return 1;
}

// Adds to the set already in *set, so one set can gather several definitions. If proxies P1 and P2
// show target T and P3 shows U, the result is two entries, T with P1 and P2, and U with P3.
void keyed_proxy_sets_fill(std::uint32_t definition, persistent_object** set) {
    for (persistent_object* instance : instances_attached(definition)) {
        // The whole subtree under the attached instance is reset, starting with the instance
        // itself.
        for (persistent_object* at = instance; at != nullptr;
             at = instance_chain_next(instance, at))
            (void)instance_state_reset(object_to_handle(at), nullptr);
        persistent_object* parent = object_owner(instance);
        if (is_instance_handle(handle_of(parent)) != 0) {
            const std::uint32_t state = object_word(parent, INSTANCE_WORD_STATE);
            // The parent loses only this one bit and keeps INSTANCE_STATE_REFRESHED, unlike the
            // instances below it.
            if ((state & INSTANCE_STATE_2) != 0)
                object_word_set(parent, INSTANCE_WORD_STATE, state & ~INSTANCE_STATE_2);
        }
        for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
             proxy != nullptr; proxy = object_at(object_word(proxy, PROXY_WORD_NEXT))) {
            const std::uint32_t target = proxy_target_of_object(proxy);
            persistent_object* entry = objset_find(*set, &target);
            if (entry == nullptr) {
                entry = object_create(keyed_proxy_entry_class());
                object_word_set(entry, 0, target);
                (void)objset_insert(*set, entry);
            }
            const attr_key key = keyed_handles_key();
            // The old count is also the index of the new element: with two handles held, the array
            // grows to three and the handle goes to index 2.
            const std::int32_t count = attr_array_count(entry, key);
            (void)attr_array_resize(entry, key, count + 1);
            const auto handle = static_cast<std::int32_t>(object_to_handle(proxy));
            attr_array_set(entry, key, count, 1, &handle);
        }
    }
}

// The pointer is overwritten with a new set, so a set still held there must be deleted first.
void keyed_proxy_sets_build(std::uint32_t definition, persistent_object** set) {
    keyed_proxy_set_create(set);
    keyed_proxy_sets_fill(definition, set);
}

// The caller owns the returned array and frees it with mem_free. A missing set, an unknown key and
// an empty entry all give count 0 and a null array, so nothing is to be freed then.
std::int32_t keyed_proxy_handles_get(keyed_proxy_request request) {
    *request.handles_out = nullptr;
    persistent_object* entry =
        *request.set == nullptr ? nullptr : objset_find(*request.set, &request.key);
    if (entry == nullptr) return 0;
    const attr_key key = keyed_handles_key();
    const std::int32_t count = attr_array_count(entry, key);
    if (count == 0) return 0;
    auto* handles = static_cast<std::uint32_t*>(
        mem_calloc(count, static_cast<std::int32_t>(sizeof(std::uint32_t))));
    attr_array_get(entry, key, 0, count, reinterpret_cast<std::int32_t*>(handles));
    *request.handles_out = handles;
    return count;
}

// A set that was never built, or was already deleted, contains nothing.
bool keyed_proxy_set_contains(std::uint32_t key, persistent_object** set) {
    return *set != nullptr && objset_find(*set, &key) != nullptr;
}

static std::int32_t keyed_entry_delete(persistent_object* entry, void*) {
    object_delete(entry);
    return 0;
}

void keyed_proxy_sets_delete(persistent_object** set) {
    if (*set == nullptr) return;
    msg_printf("Releasing the proxies kept for %d replaced targets\n", objset_count(*set));
    std::int32_t count = 0;
    persistent_object** entries = nullptr;
    // The entries are copied out first because, once the set is deleted, there is no other way to
    // reach them. They are deleted one by one afterwards, and the array itself is freed last.
    objset_to_array(*set, &count, &entries);
    object_delete(*set);
    for (std::int32_t k = 0; k < count; ++k) (void)keyed_entry_delete(entries[k], nullptr);
    mem_free(entries);
    *set = nullptr;
}

// The item registry: the edges between items and the users of an item, propagation of changed
// values, the cycle check, the consistency check of items, pending updates, and the merge and
// deletion of the items of container records.
#include "model/nodes/item_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/handle_kinds.h"
#include "entitydb/handles.h"
#include "model/nodes/expressions.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/relation_module.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_files.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "objdb/old_parameter_upgrade.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// The suffix a merge gives the plain names of the incoming items: the target's name counter.
constexpr const char* MERGE_SUFFIX_FORMAT = "_m%d";
constexpr std::size_t MERGE_SUFFIX_SPACE = 16;
// The longest item name a merge rename may give.
constexpr std::size_t ITEM_NAME_LIMIT = 256;
constexpr const char* QUALIFIED_SEPARATOR = "::";
constexpr std::int32_t PENDING_SET_SIZE = 8;
// The module's handle kind and the classes of the container layer it claims: the items, and the
// references of other containers' items (an item class of their own).
constexpr const char* HANDLE_KIND_NAME = "RL";
constexpr const char* ITEM_CLASS_NAME = "item_record";
constexpr const char* REFERENCE_CLASS_NAME = "reference_item";

struct RegistryState {
    bool started = false;
    std::uint8_t module_tag = MODULE_TAG_PLAIN;  // the tag of the module's handles
    persistent_object* pending = nullptr;  // name objects of containers marked for an update
    class_id name_class = CLASS_NONE;
    attr_key name_text = ATTR_KEY_NONE;
};
constinit RegistryState registry;

attr_key item_key(const char* name) {
    return attr_key_by_name(item_record_class(), name);
}

bool is_item(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           class_is_a(object->class_id, item_record_class()) != 0;
}

persistent_object* record_of(const persistent_object* item) {
    return object_owner(item);
}

persistent_object* word_object_of(const persistent_object* record, std::int32_t word) {
    return record != nullptr ? object_at(object_word(record, word)) : nullptr;
}

std::uint8_t flags_of(const persistent_object* item) {
    return static_cast<std::uint8_t>(object_word(item, ITEM_FLAGS) & 0xFF);
}
void flags_set(persistent_object* item, std::uint8_t flags) {
    object_word_set(item, ITEM_FLAGS, (object_word(item, ITEM_FLAGS) & ~0xFFu) | flags);
}

double value_of(const persistent_object* item) {
    double value = 0.0;
    std::memcpy(&value, object_words(item) + ITEM_VALUE, sizeof value);
    return value;
}

bool name_is_qualified(const char* name) {
    return name != nullptr && std::strstr(name, QUALIFIED_SEPARATOR) != nullptr;
}

// A qualified name's two parts.
struct QualifiedName {
    std::string container;
    std::string item;
};

// The reference of the item's container to the other container's item that the qualified name
// names, with the name's parts; null when the container has none.
persistent_object* qualified_reference(persistent_object* item, const char* name,
                                       QualifiedName* split) {
    qualified_name_split(name, &split->container, &split->item);
    persistent_object* reference = nullptr;
    persistent_object* record = container_by_id(item_container_id(item));
    if (record == nullptr ||
        reference_exists(record, split->container.c_str(), split->item.c_str(), &reference) == 0)
        return nullptr;
    return reference;
}

std::string used_name_text(const relation_name* name) {
    return name->qualified != 0 ? std::string(name->first) + QUALIFIED_SEPARATOR + name->last
                                : std::string(name->last);
}

// ---- Reading an item's text -----------------------------------------------------------------
struct NameScan {
    persistent_object* record;
    std::vector<item_used_name> used;
};

void name_scanned(const relation_name* name, double*, void* user) {
    auto* scan = static_cast<NameScan*>(user);
    item_used_name entry;
    entry.name = used_name_text(name);
    entry.qualified = name->qualified != 0;
    entry.item = item_find(scan->record, entry.name.c_str());
    scan->used.push_back(std::move(entry));
}

struct Evaluation {
    persistent_object* record;
    double value = 0.0;
};

void name_evaluated(const relation_name* name, double* value, void* user) {
    auto* evaluation = static_cast<Evaluation*>(user);
    const std::string text = used_name_text(name);
    const persistent_object* used = item_find(evaluation->record, text.c_str());
    if (used == nullptr)
        report_abort_code(__FILE__, __LINE__, RELATION_NO_SUCH_ITEM, "%s", text.c_str());
    *value = value_of(used);
}

void statement_evaluated(std::uint8_t, const relation_name*, std::int32_t, double value,
                         void* user) {
    static_cast<Evaluation*>(user)->value = value;
}

// ---- Users ----------------------------------------------------------------------------------
void user_collected(std::uint32_t tag, std::int32_t, void* user) {
    persistent_object* object = store_handle_object(tag);
    if (is_item(object)) static_cast<std::vector<persistent_object*>*>(user)->push_back(object);
}

std::vector<persistent_object*> users_of(persistent_object* item) {
    std::vector<persistent_object*> users;
    if (attachment_table() != nullptr)
        attachment_each(object_to_handle(item), user_collected, &users);
    return users;
}

// The users whose handles are the module's own; any other handle is passed over.
void module_user_collected(std::uint32_t tag, std::int32_t, void* user) {
    if (handle_module_tag(tag) != registry.module_tag) return;
    if (persistent_object* object = store_handle_object(tag))
        static_cast<std::vector<persistent_object*>*>(user)->push_back(object);
}

std::vector<persistent_object*> module_users_of(persistent_object* item) {
    std::vector<persistent_object*> users;
    if (attachment_table() != nullptr)
        attachment_each(object_to_handle(item), module_user_collected, &users);
    return users;
}

// The item a qualified item's name stands for, in the container it names.
// The item's own container holds it under that very name, so the other container is asked.
persistent_object* qualified_target(persistent_object* item) {
    const char* name = item_get_name(item);
    if (!name_is_qualified(name)) return nullptr;
    const char* separator = std::strstr(name, QUALIFIED_SEPARATOR);
    const std::string container(name, static_cast<std::size_t>(separator - name));
    const std::uint32_t id = container_id_by_name(container.c_str());
    persistent_object* other = id != 0 ? container_by_id(id) : nullptr;
    if (other == nullptr || other == record_of(item)) return nullptr;
    return item_find(other, separator + std::strlen(QUALIFIED_SEPARATOR));
}

// ---- Pending updates ------------------------------------------------------------------------
std::int32_t pending_key_compare(const void* key, persistent_object* member) {
    return std::strcmp(static_cast<const char*>(key), attr_string_get(member, registry.name_text));
}
std::int32_t pending_member_compare(persistent_object* first, persistent_object* second) {
    return first == second ? 0 : 1;
}
std::uint32_t pending_key_hash(const void* key) {
    return name_hash(static_cast<const char*>(key));
}
std::uint32_t pending_member_hash(persistent_object* member) {
    return name_hash(attr_string_get(member, registry.name_text));
}

// The set and its class are made when the first container is marked.
persistent_object* pending_set_or_null() {
    return registry.pending != nullptr && object_is_valid(registry.pending) != 0 ? registry.pending
                                                                                 : nullptr;
}

persistent_object* pending_set() {
    relation_registry_init();
    if (registry.name_class == CLASS_NONE) {
        registry.name_class = class_by_name("relation_name_object");
        if (registry.name_class == CLASS_NONE) {
            registry.name_class = class_define("relation_name_object", CLASS_NONE, 0);
            (void)attr_define(registry.name_class, "relation_name_text", ATTR_TEXT, ATTR_SCALAR,
                              CLASS_NONE, 0);
        }
        registry.name_text = attr_key_by_name(registry.name_class, "relation_name_text");
    }
    if (registry.pending == nullptr || object_is_valid(registry.pending) == 0)
        registry.pending =
            objset_create_custom(nullptr, pending_key_compare, pending_member_compare,
                                 pending_key_hash, pending_member_hash, PENDING_SET_SIZE);
    return registry.pending;
}

// An item deleted takes the edges of its users with it, so that no later object of its handle
// finds users it never had.
constexpr const char* ITEM_DELETE_HOOK = "relation_item_deleted";
void item_deleted(persistent_object* item) {
    const std::uint32_t handle = object_handle_peek(item);
    if (handle == 0 || attachment_table() == nullptr) return;
    const std::int32_t count = attachment_count(handle);
    if (count == 0) return;
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    attachment_list(handle, count, 0, attachment_kind_1, tags.data(), nullptr, &total);
    for (const std::uint32_t tag : tags) attachment_remove(tag, handle);
}

// The item class is bound to the delete hook and given its consistency check once the first
// item's uses are registered: the class is the containers' own, made when they first need it.
void item_class_hooks_bind() {
    const class_id item = item_record_class();
    if (class_named_callback(item, CLASS_HOOK_DELETE) == nullptr)
        class_bind_named_callback(item, CLASS_HOOK_DELETE, ITEM_DELETE_HOOK);
    if (class_check_of(item) != item_class_check) class_check_register(item, item_class_check, 0);
}

// A renamed container file: the references to it follow the new name.
void container_file_renamed(const void* record, void*) {
    const auto* renamed = static_cast<const container_file_renamed_record*>(record);
    container_file_name_changed(renamed->container, renamed->old_name, renamed->new_name);
}

// ---- The module's entity-node callbacks ------------------------------------------------------
struct RefreshCall {
    registry_refresh_fn function = nullptr;
    std::int32_t value = 0;
};
constinit RefreshCall refresh_call;

bool module_owns(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           class_module_tag(object->class_id) == registry.module_tag;
}

void module_refresh() {
    if (refresh_call.function != nullptr) refresh_call.function(refresh_call.value);
}

// The item of the handle, a reference of another container's item or an item of its own.
template <typename Reference, typename Own>
void module_item_visit(std::uint32_t handle, Reference&& reference, Own&& own) {
    if (handle_module_tag(handle) != registry.module_tag) return;
    persistent_object* item = store_handle_object(handle);
    if (item == nullptr) return;
    if (class_is_a(item->class_id, reference_item_class()) != 0)
        reference(item);
    else
        own(item);
}

// Before a change of the item is propagated: a reference is announced to the items that use its
// target, a drive's own item to the reference it drives through.
void module_pre_change(std::uint32_t handle) {
    module_item_visit(handle, reference_dependants_notify, [](persistent_object* item) {
        const char* name = item_get_name(item);
        if (name_is_qualified(name)) reference_notify_by_text(record_of(item), name);
    });
}

// The item brought up to date: a reference follows its target; another item takes the value of
// its text in its container (a text that fails leaves a note with the code on the item), and a
// drive's own item drives its target with it.
void module_change(std::uint32_t handle) {
    module_item_visit(handle, reference_item_update, [](persistent_object* item) {
        const char* text = item_get_string2(item);
        if ((flags_of(item) & ITEM_FLAG_VALUE_ITEM) == 0 && text != nullptr) {
            const std::uint32_t container = item_container_id(item);
            double value = 0.0;
            if (const message_code code = item_open_reference(container, text, &value)) {
                // The whole definition, so that the kept error text is the definition's.
                double ignored = 0.0;
                (void)item_open_reference(container, item_full_name(item).c_str(), &ignored);
                item_error_notice(item, code);
                return;
            }
            item_value_set(item, value);
            const char* name = item_get_name(item);
            QualifiedName drives;
            if (name_is_qualified(name) && qualified_reference(item, name, &drives) != nullptr)
                if (const message_code code =
                        reference_drive_update(record_of(item), drives.container.c_str(),
                                               drives.item.c_str(), value))
                    item_error_notice(item, code);
        }
        item_touch(item);
    });
}

// A loaded container whose model is in place needs no update any more.
bool container_settled(const char* name) {
    return container_id_by_name(name) != 0;
}
}  // namespace

// ---- Start-up -----------------------------------------------------------------------------------

void relation_registry_init() {
    if (registry.started) return;
    registry.started = true;
    (void)attachment_table_create();
    // The handles of the module's objects are kept and tested live as the store's own are.
    registry.module_tag = handle_kind_register(HANDLE_KIND_NAME, NAMING_KEYED, STORAGE_OBJECT,
                                               store_handle_is_live, store_handle_is_kept);
    handle_kind_claim(registry.module_tag, ITEM_CLASS_NAME);
    handle_kind_claim(registry.module_tag, REFERENCE_CLASS_NAME);
    relation_messages_register();
    named_callback_register("relation_pending_key_compare", pending_key_compare);
    named_callback_register("relation_pending_member_compare", pending_member_compare);
    named_callback_register("relation_pending_key_hash", pending_key_hash);
    named_callback_register("relation_pending_member_hash", pending_member_hash);
    named_callback_register(ITEM_DELETE_HOOK, item_deleted);
    relation_state_read();
    entity_node_callbacks_register(module_owns, module_refresh, module_pre_change, module_change);
    event_channel* renamed = event_channel_by_name(CONTAINER_FILE_RENAMED_CHANNEL);
    if (renamed == nullptr) renamed = event_channel_create(CONTAINER_FILE_RENAMED_CHANNEL);
    event_channel_subscribe(renamed, container_file_renamed, nullptr);
}

std::uint8_t relation_module_tag() {
    relation_registry_init();
    return registry.module_tag;
}

void registry_callback_set(registry_refresh_fn function, std::int32_t value) {
    refresh_call = {function, value};
}

// ---- Texts of items -----------------------------------------------------------------------------

std::string item_full_name(const persistent_object* item) {
    const char* text = item_get_string2(item);
    // A drive's item is named by the qualified name it drives, which reads back as it is stored.
    const char* name = item_get_name(item);
    const std::string spelled =
        std::strstr(name, "::") == nullptr ? name_quote_if_needed(name) : std::string(name);
    return spelled + " = " + (text != nullptr ? text : "");
}

std::vector<item_used_name> item_text_names(persistent_object* item) {
    NameScan scan{record_of(item), {}};
    const std::string full = item_full_name(item);
    relation_parse(full.c_str(), item_container_id(item), 0, name_scanned, nullptr, &scan);
    return scan.used;
}

double item_text_evaluate(persistent_object* item) {
    Evaluation evaluation{record_of(item)};
    const std::string full = item_full_name(item);
    relation_parse(full.c_str(), item_container_id(item), 1, name_evaluated, statement_evaluated,
                   &evaluation);
    return evaluation.value;
}

// ---- Dependency edges ---------------------------------------------------------------------------

namespace {
// The reference through which the item's container uses the other container's item of the
// qualified name, when the container has one; else the item the name was found as.
persistent_object* qualified_used_object(persistent_object* item, const item_used_name& name) {
    QualifiedName split;
    persistent_object* reference = qualified_reference(item, name.name.c_str(), &split);
    return reference != nullptr ? reference : name.item;
}

void qualified_release(persistent_object* item, const item_used_name& name) {
    QualifiedName split;
    if (qualified_reference(item, name.name.c_str(), &split) != nullptr)
        reference_release(item, split.container.c_str(), split.item.c_str());
}
}  // namespace

message_code item_dependencies_attach(persistent_object* item,
                                      const std::vector<item_used_name>& used) {
    relation_registry_init();
    item_class_hooks_bind();
    // The simple names are checked before anything is made, and a refused qualified name lets go
    // of the references bound before it, so that a refusal leaves no edge and no reference.
    for (const item_used_name& name : used)
        if (!name.qualified && name.item == nullptr) return RELATION_NO_SUCH_ITEM;
    std::vector<persistent_object*> objects;
    for (std::size_t at = 0; at < used.size(); ++at) {
        const item_used_name& name = used[at];
        if (!name.qualified) {
            objects.push_back(name.item);
            continue;
        }
        // Another container's item is used through the container's reference to it.
        std::string container;
        std::string target;
        qualified_name_split(name.name.c_str(), &container, &target);
        persistent_object* reference = nullptr;
        if (const message_code code =
                reference_bind(item, container.c_str(), target.c_str(), &reference)) {
            for (std::size_t bound = 0; bound < at; ++bound)
                if (used[bound].qualified) qualified_release(item, used[bound]);
            return code;
        }
        objects.push_back(reference);
    }
    const std::uint32_t user = object_to_handle(item);
    for (persistent_object* object : objects) attachment_add(user, object_to_handle(object));
    return 0;
}

void item_dependencies_detach(persistent_object* item, const std::vector<item_used_name>& used,
                              bool keep, bool check) {
    if (attachment_table() == nullptr) return;
    const std::uint32_t user = object_to_handle(item);
    for (const item_used_name& name : used) {
        persistent_object* object = name.qualified ? qualified_used_object(item, name) : name.item;
        if (object == nullptr || object_is_valid(object) == 0) {
            if (check)
                report_warning(__FILE__, __LINE__, "item %s uses %s, which names no item",
                               item_get_name(item), name.name.c_str());
            continue;
        }
        const std::uint32_t address = object_to_handle(object);
        if (attachment_has(user, address) == 0) {
            if (check)
                report_warning(__FILE__, __LINE__, "item %s has no edge from %s",
                               item_get_name(item), name.name.c_str());
            continue;
        }
        attachment_remove(user, address);
        if (keep) continue;
        // The container lets go of a reference that nothing uses any more.
        if (name.qualified) {
            qualified_release(item, name);
            continue;
        }
        // A mark item made for this use alone goes with its last user, unless a batch holds it;
        // it lets go of what it uses in turn. One that other items still use stays.
        if ((flags_of(object) & ITEM_FLAG_MARK) != 0 &&
            (object_word(object, ITEM_STATE) & ITEM_STATE_BATCH) == 0 &&
            attachment_count(address) == 0)
            (void)item_remove(0, object);
    }
}

void item_dependencies_update(persistent_object* item, const std::vector<item_used_name>& old_used,
                              const std::vector<item_used_name>& new_used) {
    const bool same =
        old_used.size() == new_used.size() &&
        std::all_of(new_used.begin(), new_used.end(), [&](const item_used_name& entry) {
            return std::any_of(old_used.begin(), old_used.end(), [&](const item_used_name& known) {
                return known.item == entry.item && known.name == entry.name;
            });
        });
    if (same) return;
    const message_code code = item_dependencies_attach(item, new_used);
    if (code != 0)
        report_abort_code(__FILE__, __LINE__, code, "the relation of item %s", item_get_name(item));
    item_dependencies_detach(item, old_used, false, false);
}

void item_dependencies_register(std::uint32_t item_handle) {
    persistent_object* item = store_handle_object(item_handle);
    if (!is_item(item)) return;
    const message_code code = item_dependencies_attach(item, item_text_names(item));
    if (code != 0)
        report_abort_code(__FILE__, __LINE__, code, "the relation of item %s", item_get_name(item));
}

void item_dependencies_release(persistent_object* item) {
    item_dependencies_detach(item, item_text_names(item), true, false);
}

std::int32_t item_users_get(persistent_object* item, persistent_object*** users_out) {
    const std::vector<persistent_object*> users = users_of(item);
    auto* array = static_cast<persistent_object**>(
        mem_alloc(std::max<std::size_t>(1, users.size()) * sizeof(persistent_object*)));
    std::copy(users.begin(), users.end(), array);
    *users_out = array;
    return static_cast<std::int32_t>(users.size());
}

// ---- Propagation --------------------------------------------------------------------------------

namespace {
struct Propagation {
    std::vector<persistent_object*> failed;  // users whose text did not evaluate, in order
    std::vector<persistent_object*> chain;   // the items on the way down
    bool drive_pending = false;              // a user drives the item it names
};

// The walk under way. A user named by another container's item drives that item, and the
// redefinition of the driven item propagates its new value in turn: that propagation joins this
// walk, on this walk's chain, so that a circle through the drive meets the chain and stops. Any
// other propagation started meanwhile (a reference that sets its target back to the value it
// drives) is a walk of its own.
constinit Propagation* walk_running = nullptr;

// Prints the chain of items that use each other in a circle, its last one used by its first, and
// refuses the circle.
[[noreturn]] void circle_refuse(const std::vector<persistent_object*>& chain) {
    status_line_begin();
    status_text_print("Circular use of items:");
    for (persistent_object* member : chain) {
        char* container = container_name(item_container_id(member));
        status_text_print("  %s: %s", container != nullptr ? container : "",
                          item_full_name(member).c_str());
        mem_free(container);
    }
    report_abort_code(__FILE__, __LINE__, RELATION_CIRCULAR_USE, "item %s",
                      chain.empty() ? "" : item_get_name(chain.front()));
}

void failure_drop(Propagation* walk, persistent_object* item) {
    walk->failed.erase(std::remove(walk->failed.begin(), walk->failed.end(), item),
                       walk->failed.end());
}

// The user, named by the qualified name of another container's item, drives that item with its
// new value. The walk's chain and failures are as they were once the drive is done.
void user_drive(persistent_object* user, double value, Propagation* walk) {
    const char* name = item_get_name(user);
    std::string container;
    std::string driven;
    qualified_name_split(name, &container, &driven);
    const std::size_t depth = walk->chain.size();
    const std::vector<persistent_object*> failed = walk->failed;
    walk->drive_pending = true;
    const message_code code =
        reference_drive_update(record_of(user), container.c_str(), driven.c_str(), value);
    walk->drive_pending = false;
    walk->chain.resize(depth);
    if (code == 0) return;
    walk->failed = failed;
    report_error_code(__FILE__, __LINE__, code, "item %s drives %s", name, driven.c_str());
}

// The item enters the chain (reaching it again is a circle); a changed user named by another
// container's item drives it (drive); then its users are visited.
void users_propagate(persistent_object* item, Propagation* walk, bool drive) {
    if (std::find(walk->chain.begin(), walk->chain.end(), item) != walk->chain.end()) {
        std::vector<persistent_object*> circle(
            std::find(walk->chain.begin(), walk->chain.end(), item), walk->chain.end());
        circle.push_back(item);
        circle_refuse(circle);
    }
    walk->chain.push_back(item);
    if (drive) user_drive(item, value_of(item), walk);
    for (persistent_object* user : module_users_of(item)) {
        if (object_is_valid(user) == 0) continue;
        // A reference of another container copies its target's value when it is refreshed; its
        // text is that copy, not a use of the item. Its own users then take the new value.
        if (class_is_a(user->class_id, reference_item_class()) != 0) {
            reference_item_update(user);
            users_propagate(user, walk, false);
            continue;
        }
        double value = 0.0;
        if (!guard_cleanup([&] { value = item_text_evaluate(user); })) {
            if (std::find(walk->failed.begin(), walk->failed.end(), user) == walk->failed.end())
                walk->failed.push_back(user);
            continue;
        }
        failure_drop(walk, user);
        if (value == value_of(user)) continue;
        item_value_set(user, value);
        item_touch(user);
        (void)entity_node_attach_plain(object_to_handle(user), 0);
        users_propagate(user, walk, name_is_qualified(item_get_name(user)));
    }
    walk->chain.pop_back();
}
}  // namespace

void item_values_propagate(std::uint32_t item_handle) {
    persistent_object* item = store_handle_object(item_handle);
    if (!is_item(item)) return;
    // The item a user of the running walk drives goes on in that walk.
    Propagation* outer = walk_running;
    if (outer != nullptr && outer->drive_pending) {
        outer->drive_pending = false;
        const std::size_t depth = outer->chain.size();
        if (!guard_cleanup([&] { users_propagate(item, outer, false); })) {
            outer->chain.resize(depth);
            error_reraise();
        }
        return;
    }
    Propagation walk;
    walk_running = &walk;
    const bool done = guard_cleanup([&] { users_propagate(item, &walk, false); });
    walk_running = outer;
    if (!done) error_reraise();
    if (walk.failed.empty()) return;
    // The first failure is evaluated once more so that its own error is reported.
    persistent_object* first = walk.failed.front();
    (void)item_text_evaluate(first);
    report_error(__FILE__, __LINE__, "item %s did not take the new value of %s",
                 item_get_name(first), item_get_name(item));
}

// ---- The cycle check ----------------------------------------------------------------------------

namespace {
struct CycleWalk {
    std::vector<persistent_object*> chain;
    std::vector<std::pair<persistent_object*, std::uint8_t>> marked;  // with the flags they had
    bool found = false;
};

void cycle_users_walk(persistent_object* item, CycleWalk* walk);

void cycle_visit(persistent_object* user, CycleWalk* walk) {
    if (walk->found) return;
    walk->chain.push_back(user);
    if ((flags_of(user) & ITEM_FLAG_VISITING) != 0) {
        walk->found = true;
        return;
    }
    cycle_users_walk(user, walk);
    if (!walk->found) walk->chain.pop_back();
}

// The item's users, and for a qualified item those of the item it names, each visited with the
// item marked; the mark goes when the item's users are done.
void cycle_users_walk(persistent_object* item, CycleWalk* walk) {
    const std::uint8_t flags = flags_of(item);
    walk->marked.emplace_back(item, flags);
    flags_set(item, static_cast<std::uint8_t>(flags | ITEM_FLAG_VISITING));
    for (persistent_object* user : users_of(item)) cycle_visit(user, walk);
    if (persistent_object* target = qualified_target(item))
        for (persistent_object* user : users_of(target)) cycle_visit(user, walk);
    if (walk->found) return;
    flags_set(item, flags);
    walk->marked.pop_back();
}

void marks_restore(CycleWalk* walk) {
    for (auto at = walk->marked.rbegin(); at != walk->marked.rend(); ++at)
        if (object_is_valid(at->first) != 0) flags_set(at->first, at->second);
    walk->marked.clear();
}
}  // namespace

void item_use_cycle_check(std::uint32_t item_handle) {
    persistent_object* item = store_handle_object(item_handle);
    if (!is_item(item)) return;
    CycleWalk walk;
    walk.chain.push_back(item);
    // The marks are taken away on every path: a refused cycle and an error of the walk itself.
    if (!guard_cleanup([&] { cycle_users_walk(item, &walk); })) {
        marks_restore(&walk);
        error_reraise();
    }
    marks_restore(&walk);
    if (walk.found) circle_refuse(walk.chain);
}

// ---- The consistency check ----------------------------------------------------------------------

namespace {

// The findings of an item's check, each handed to the sink with what was found and its detail:
// 0 sound, 2 a marked item that nothing uses, 3 a finding of its text or edges.
template <typename Sink>
std::int32_t item_check_into(persistent_object* item, Sink&& sink) {
    const std::uint8_t flags = flags_of(item);
    if ((flags & ITEM_FLAG_VALUE_ITEM) != 0 || name_is_qualified(item_get_name(item))) return 0;
    std::int32_t answer = 0;
    const auto finding = [&](const char* what, const std::string& detail) {
        sink(what, detail.c_str());
        answer = 3;
    };
    if (!guard_cleanup([&] { (void)item_text_evaluate(item); })) {
        const message_code code = last_error_code();
        const char* text = message_text_for_code(code);
        finding("its relation does not evaluate:", text != nullptr ? text : "");
    }
    std::vector<item_used_name> used;
    if (!guard_cleanup([&] { used = item_text_names(item); })) {
        const char* text = message_text_for_code(last_error_code());
        finding("the names of its relation cannot be listed:", text != nullptr ? text : "");
    }
    const std::uint32_t handle = object_to_handle(item);
    for (const item_used_name& name : used) {
        if (name.item == nullptr)
            finding("uses a name that names no item:", name.name);
        else if (!name.qualified && attachment_has(handle, object_to_handle(name.item)) == 0)
            finding("has no edge from the item it uses:", name.name);
    }
    if (answer != 0) return answer;
    persistent_object* record = record_of(item);
    if ((flags & ITEM_FLAG_MARK) != 0 && record != nullptr &&
        container_upgrade_stage(record) == CONTAINER_UPGRADE_DONE && users_of(item).empty() &&
        container_id_of_record(record) != 0) {
        sink("a mark item that nothing uses", "");
        return 2;
    }
    return 0;
}

}  // namespace

std::int32_t item_check(persistent_object* item, bool report) {
    return item_check_into(item, [&](const char* what, const char* detail) {
        if (report)
            report_warning(__FILE__, __LINE__, "item %s: %s %s", item_get_name(item), what, detail);
    });
}

std::int32_t item_class_check(persistent_object* item, check_report* report) {
    return item_check_into(item, [&](const char* what, const char* detail) {
        check_report_finding(report, "item %s: %s %s", item_get_name(item), what, detail);
    });
}

// ---- Error notes --------------------------------------------------------------------------------

std::string item_error_notice_text(persistent_object* item, message_code code,
                                   std::int32_t* kind_out) {
    const char* kept = nullptr;
    std::uint32_t owner = 0;
    error_text_get(&kept, &owner);
    const char* message = message_text_for_code(code);
    std::string text = "The relation of item " + item_full_name(item) +
                       " cannot be evaluated: " + (message != nullptr ? message : "") + "\n" +
                       (kept != nullptr ? kept : "");
    *kind_out = ITEM_NOTE_ERROR;
    char* owner_name = owner != 0 ? container_name_of(owner) : nullptr;
    if (owner_name != nullptr) {
        text += std::string("\nin container ") + owner_name;
        *kind_out = ITEM_NOTE_ERROR_IN_CONTAINER;
    }
    mem_free(owner_name);
    return text;
}

void item_error_notice(persistent_object* item, message_code code) {
    std::int32_t kind = 0;
    const std::string text = item_error_notice_text(item, code, &kind);
    change_listener_add(object_to_handle(item), kind, ITEM_NOTE_FLAGS, text.c_str());
}

// ---- Pending updates ----------------------------------------------------------------------------

persistent_object* name_object_get_or_create(const char* container_name) {
    persistent_object* set = pending_set();
    if (persistent_object* known = objset_find(set, container_name)) return known;
    persistent_object* entry = object_create(registry.name_class);
    object_owner_set(entry, set);
    attr_string_set(entry, registry.name_text, container_name);
    (void)objset_insert(set, entry);
    return entry;
}

std::int32_t pending_update_names(std::vector<std::string>* names_out) {
    persistent_object* set = pending_set_or_null();
    if (set == nullptr) return 0;
    std::int32_t count = 0;
    persistent_object** entries = nullptr;
    objset_to_array(set, &count, &entries);
    std::int32_t kept = 0;
    for (std::int32_t at = 0; at < count; ++at) {
        const char* name = attr_string_get(entries[at], registry.name_text);
        if (container_settled(name)) {
            (void)objset_remove(set, entries[at]);
            object_delete(entries[at]);
            continue;
        }
        if (names_out != nullptr) names_out->emplace_back(name);
        ++kept;
    }
    mem_free(entries);
    return kept;
}

std::uint8_t pending_update_test(const char* container_name) {
    persistent_object* set = pending_set_or_null();
    if (set == nullptr) return 0;
    persistent_object* entry = objset_find(set, container_name);
    if (entry == nullptr) return 0;
    if (container_settled(container_name)) {
        (void)objset_remove(set, entry);
        object_delete(entry);
        return 0;
    }
    return 1;
}

void pending_update_drop(const char* container_name) {
    persistent_object* set = pending_set_or_null();
    if (set == nullptr) return;
    if (persistent_object* entry = objset_find(set, container_name)) {
        (void)objset_remove(set, entry);
        object_delete(entry);
    }
}

// ---- Items of container records -----------------------------------------------------------------

namespace {
std::vector<persistent_object*> record_items(persistent_object* record) {
    return nodes_inner::objset_members(word_object_of(record, CONTAINER_RECORD_ITEMS));
}

std::string record_name(persistent_object* record) {
    char* name = container_name(container_id_of_record(record));
    std::string text = name != nullptr ? name : "";
    mem_free(name);
    return text;
}

// Renames one incoming item within its own record: its name, and every text of the record that
// uses it. 1050017 when another item still holds the new name, 1050036 when a name or a text
// would grow too long.
message_code merge_rename(persistent_object* source, persistent_object* item,
                          const std::string& new_name) {
    persistent_object* set = word_object_of(source, CONTAINER_RECORD_ITEMS);
    if (new_name.size() > ITEM_NAME_LIMIT) return RELATION_STATEMENT_TOO_LONG;
    if (objset_find(set, new_name.c_str()) != nullptr) return ITEM_NAME_TAKEN;
    const std::string old_name = item_get_name(item);
    const attr_key text_key = item_key("item_text");
    std::vector<std::pair<persistent_object*, std::string>> texts;
    for (persistent_object* other : record_items(source)) {
        const char* text = item_get_string2(other);
        if (text == nullptr) continue;
        std::string renamed;
        if (!guard_cleanup([&] {
                renamed = relation_text_substitute(text, container_id_of_record(source),
                                                   old_name.c_str(), new_name.c_str());
            }))
            return last_error_code();
        if (renamed != text) texts.emplace_back(other, std::move(renamed));
    }
    for (const auto& [other, text] : texts) attr_string_set(other, text_key, text.c_str());
    (void)objset_remove(set, item);
    attr_string_set(item, item_key("item_name"), new_name.c_str());
    (void)objset_insert(set, item);
    return 0;
}
}  // namespace

void container_merge_items(persistent_object* target, persistent_object* source) {
    // 1. The suffix of the incoming names, from the target's name counter.
    const auto counter =
        static_cast<std::int32_t>(object_word(target, CONTAINER_RECORD_NAME_COUNTER));
    object_word_set(target, CONTAINER_RECORD_NAME_COUNTER, static_cast<std::uint32_t>(counter + 1));
    char suffix[MERGE_SUFFIX_SPACE];
    std::snprintf(suffix, sizeof suffix, MERGE_SUFFIX_FORMAT, counter);
    // 2. Incoming qualified items the target knows already are removed.
    std::vector<persistent_object*> items = record_items(source);
    persistent_object* source_set = word_object_of(source, CONTAINER_RECORD_ITEMS);
    std::vector<persistent_object*> kept;
    for (persistent_object* item : items) {
        const char* name = item_get_name(item);
        if (name_is_qualified(name) && item_find(target, name) != nullptr &&
            word_object_of(target, CONTAINER_RECORD_ITEMS) != nullptr) {
            item_dependencies_release(item);
            (void)objset_remove(source_set, item);
            object_delete(item);
            continue;
        }
        kept.push_back(item);
    }
    // 3. The plain names get the suffix, in passes until none waits for another.
    std::vector<bool> done(kept.size(), false);
    for (std::size_t left = kept.size(); left > 0;) {
        std::size_t progress = 0;
        for (std::size_t at = 0; at < kept.size(); ++at) {
            if (done[at]) continue;
            const char* name = item_get_name(kept[at]);
            message_code code = 0;
            if (!name_is_qualified(name))
                code = merge_rename(source, kept[at], std::string(name) + suffix);
            if (code == ITEM_NAME_TAKEN) continue;
            if (code == RELATION_STATEMENT_TOO_LONG) {
                status_line_begin();
                status_text_print("The merged item %s cannot be renamed", name);
                report_error_code(__FILE__, __LINE__, code, "item %s", name);
            }
            if (code != 0)
                report_error(__FILE__, __LINE__, "renaming the merged item %s gave %d", name, code);
            done[at] = true;
            ++progress;
        }
        if (progress == 0)
            report_error(__FILE__, __LINE__, "the merged items of %s wait for each other",
                         record_name(source).c_str());
        left -= progress;
    }
    // 4. The items move into the target, numbered after the target's own.
    const std::int32_t base = container_item_counter(target);
    persistent_object* target_set = word_object_of(target, CONTAINER_RECORD_ITEMS);
    const attr_key counter_key =
        attr_key_by_name(container_record_class(), "container_record_item_counter");
    for (persistent_object* item : kept) {
        (void)objset_remove(source_set, item);
        object_word_set(item, ITEM_NUMBER,
                        static_cast<std::uint32_t>(
                            base + static_cast<std::int32_t>(object_word(item, ITEM_NUMBER))));
        object_owner_set(item, target);
        (void)objset_insert(target_set, item);
    }
    attr_int_set(target, counter_key, base + container_item_counter(source));
    // 5. Value items and external containers follow.
    for (const std::int32_t word : {CONTAINER_RECORD_VALUE_ITEMS, CONTAINER_RECORD_EXTERNALS}) {
        persistent_object* from = word_object_of(source, word);
        persistent_object* to = word_object_of(target, word);
        if (from == nullptr || to == nullptr) continue;
        std::int32_t count = 0;
        persistent_object** members = nullptr;
        objset_to_array(from, &count, &members);
        for (std::int32_t at = 0; at < count; ++at) {
            (void)objset_remove(from, members[at]);
            object_owner_set(members[at], target);
            (void)objset_insert(to, members[at]);
        }
        mem_free(members);
    }
    // 6. The source leaves the registry and goes with its sets.
    container_record_unlink(object_to_handle(source));
}

void container_items_delete(persistent_object* record) {
    if (!guard_cleanup([&] {
            const std::string name = record_name(record);
            if (!name.empty()) pending_update_drop(name.c_str());
            container_upgrade_finish(record, /*remove=*/1);
            for (persistent_object* item : record_items(record))
                if (!guard_cleanup([&] { item_dependencies_release(item); }))
                    report_warning(__FILE__, __LINE__, "the uses of item %s are not released",
                                   item_get_name(item));
            // The references to other containers let their targets go before they are deleted.
            if (persistent_object* externals = word_object_of(record, CONTAINER_RECORD_EXTERNALS)) {
                std::int32_t count = 0;
                persistent_object** members = nullptr;
                objset_to_array(externals, &count, &members);
                for (std::int32_t at = 0; at < count; ++at) external_container_detach(members[at]);
                mem_free(members);
            }
            container_record_unlink(object_to_handle(record));
        }))
        report_warning(__FILE__, __LINE__, "the items of a container were not deleted (%d)",
                       last_error_code());
}

void container_items_unlink(persistent_object* record) {
    // A record kept before items existed has no item set: its old parameters become its items.
    if (object_word(record, CONTAINER_RECORD_ITEMS) == 0) container_items_upgrade(record);
    if (!guard_cleanup([&] {
            for (persistent_object* item : record_items(record))
                item_dependencies_register(object_to_handle(item));
            const std::string name = record_name(record);
            if (!name.empty()) pending_update_drop(name.c_str());
        }))
        report_warning(__FILE__, __LINE__,
                       "the uses of a container's items are not registered (%d)",
                       last_error_code());
}

// A restored model file's containers record: the container record of its model registers its
// items' uses again.
void containers_refresh(std::uint32_t containers_record) {
    const persistent_object* containers = object_at_checked(containers_record);
    if (containers == nullptr || class_is_a(containers->class_id, containers_record_class()) == 0)
        return;
    const persistent_object* model_file = object_owner(containers);
    if (model_file == nullptr) return;
    persistent_object* record = container_by_id(object_word(model_file, MODEL_FILE_CONTAINER));
    if (record != nullptr) container_items_unlink(record);
}

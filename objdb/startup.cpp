// The start of the object-database services and their checked access to stored objects: the
// once-guarded start-up sequence, the class-check switch and assertion, checked handles, creation
// in the default store contexts and the reference walk with its drop and detach. The session's
// words and the model records are in model_records.cpp, the message texts here.
#include "objdb/startup.h"

#include <cassert>
#include <cstdint>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/handle_kinds.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "model/classes/classes.h"
#include "model/nodes/definition_forms.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_module.h"
#include "objdb/class_ops.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/definition_upgrades.h"
#include "objdb/model_records.h"
#include "objdb/object_errors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/features/features.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

using objdb_inner::class_ensure;

namespace {
// The services' own handle segment: a fixed two-character name, keyed names, store objects.
constexpr const char* PARTITION_NAME = "OD";

struct StartupState {
    bool started = false;                  // the one-time steps have run
    persistent_object* session = nullptr;  // the session record
    std::int32_t partition = 0;            // segment index of the services' handles
    std::uint32_t contexts[2] = {0, 0};    // first and second default store context
    bool messages = false;                 // module 67 and 68 texts registered
};
constinit StartupState startup_state;

struct ServiceClasses {
    class_id session = CLASS_NONE;
    class_id model_item = CLASS_NONE;
    class_id numbered_item = CLASS_NONE;
    class_id value_item = CLASS_NONE;
    class_id owned_base = CLASS_NONE;
    class_id old_parameter = CLASS_NONE;
};
constinit ServiceClasses service_classes;

const message_table object_error_texts[] = {
    {OBJECT_NOT_VALID, "the object is not a valid stored object of this session"},
    {OBJECT_NOT_REGISTERED, "the item is not registered with a model"},
    {OBJECT_WRONG_CLASS, "the object is of the wrong class"},
    {OBJECT_LIST_WRONG_ELEMENT, "the object list holds elements of another class"},
    {OBJECT_CHAIN_BROKEN, "stored data do not fit their format (or a chain of them does not end)"},
    {OBJECT_READ_FAILED, "stored data could not be read"},
    {OBJECT_NODE_KIND_UNKNOWN, "the node is of no known kind"},
    {0, nullptr}};
const message_table old_parameter_error_texts[] = {
    {OLD_PARAMETER_NOT_VALID, "the parameter record is not valid or already registered"},
    {OLD_PARAMETER_NOT_REGISTERED, "the parameter record is not registered"},
    {OLD_PARAMETER_WRONG_CLASS, "the object is not an old-format parameter record"},
    {0, nullptr}};

// A class of the services: the one the store already knows by the name (a class outlives the
// store's restarts), or a new one under the parent whose words from first_ref on (count of them)
// are references to other objects; the kinds are set before any class derives from it.
void service_classes_ensure() {
    ServiceClasses& c = service_classes;
    if (c.session != CLASS_NONE) return;
    store_init_once();
    c.session =
        class_ensure("session_record", CLASS_NONE, SESSION_RECORD_WORDS, SESSION_NEWEST_MODEL, 2);
    c.model_item = class_ensure("model_item", CLASS_NONE, ITEM_NEXT + 1, ITEM_PREVIOUS, 2);
    c.numbered_item =
        class_ensure("numbered_item", c.model_item, NUMBERED_ITEM_WORDS - (ITEM_NEXT + 1),
                     NUMBERED_RELATED_SET, 2, WORD_OWNED);
    if (class_word_kind(c.numbered_item, NUMBERED_COMPANION) != WORD_REF)
        class_word_kinds_set(c.numbered_item, NUMBERED_COMPANION, 1, WORD_REF);
    c.value_item = class_ensure("value_item", c.model_item, VALUE_ITEM_WORDS - (ITEM_NEXT + 1));
    // Owned objects are model items whose word 2 names their holder.
    c.owned_base = class_ensure("owned_base", c.model_item, 0);
    c.old_parameter =
        class_ensure("old_parameter_record", CLASS_NONE, ITEM_NEXT + 1, ITEM_PREVIOUS, 2);
}

bool derives(const persistent_object* object, class_id base) {
    return base != CLASS_NONE && class_is_a(object->class_id, base) != 0;
}

bool is_model_object(const persistent_object* object) {
    return derives(object, model_item_class()) || derives(object, model_node_class());
}

// The store's set-up points that the start-up calls in its fixed order; each only makes sure the
// store is started.
void store_setup_steps_12_to_14() {
    store_startup_step1();
    store_startup_step2();
    runtime_module_init();
}

void store_and_feature_setup_step_20() {
    model_files_init_step();
    store_sets_init();
    class_module_30_prepare();
    session_class_init();
    working_sets_class_init();
    attachment_class_init();
    store_startup_step1();
    feature_services_init();
    store_startup_step2();
}

// The one-time steps in their fixed order: the diagnostics, the store, the attachment table and
// the handle tables, the application module, the set-up points of the shared services, the store,
// the feature services and the class-operation run time; the partition with its two callbacks;
// the session and the default contexts; the related-set callbacks; the class operations,
// properties and modules; the store's and feature services' remaining set-up points; the class
// callbacks and checks; checks off; the relation registry.
void one_time_steps() {
    diag_init();
    store_init_once();
    (void)attachment_table_create();
    handle_tables_init();
    init_module_600000_once();
    named_groups_init();
    store_sets_init();
    feature_services_init();
    store_startup_step1();
    object_error_messages_register();
    service_classes_ensure();
    startup_state.partition = segment_create(PARTITION_NAME, NAMING_KEYED, STORAGE_OBJECT);
    segment_live_test_set(startup_state.partition, store_handle_is_live);
    segment_keep_test_set(startup_state.partition, store_handle_is_kept);
    startup_state.session = object_create(session_record_class());
    object_make_root(startup_state.session, nullptr);
    startup_state.contexts[0] = store_context_current();
    startup_state.contexts[1] = store_context_current();
    store_setup_steps_12_to_14();
    related_set_callbacks_register();
    related_set_copy_hook_register();
    store_startup_step2();
    object_list_classes_define();
    class_operations_define();
    class_properties_define();
    class_modules_register();
    store_and_feature_setup_step_20();
    object_class_callbacks_register();
    class_check_callbacks_register();
    class_checks_enabled = 0;
    relation_registry_init();
    // Last, so that every class made before keeps its number.
    definition_forms_define();
    definition_forms_hooks_bind();
    reference_callbacks_register();
    link_registry_startup();
    startup_state.started = true;
}

// ---- The reference walk's callbacks ---------------------------------------------------------
struct DropWalk {
    std::uint32_t target;
};

std::int32_t drop_handle(persistent_object* object, std::uint32_t handle, attr_key key,
                         void* user) {
    const auto* walk = static_cast<const DropWalk*>(user);
    if (handle != walk->target) return 0;
    // Every reference goes, the further ones of an array and of other attributes too: one left
    // behind would name the target after it is deleted.
    if (attr_key_describe(key)->dimension != ATTR_ARRAY) {
        attr_handle_set(object, key, 0);
        return 0;
    }
    for (std::int32_t at = attr_array_count(object, key) - 1; at >= 0; --at)
        if (attr_list_get(object, key, at) == handle) attr_array_remove(object, key, at, 1);
    return 0;
}

// An owning attribute (its object is deleted and copied with the holder) is walked into.
bool key_is_owning(attr_key key) {
    const attr_key_info* info = attr_key_describe(key);
    return info != nullptr && (info->property_bits & ATTR_OWNING) != 0;
}

std::int32_t drop_owned(persistent_object*, persistent_object* referenced, attr_key key,
                        void* user) {
    if (key_is_owning(key))
        (void)object_references_drop(referenced, static_cast<DropWalk*>(user)->target);
    return 0;
}

struct DetachWalk {
    persistent_object* target;
};

std::int32_t detach_handle(persistent_object*, std::uint32_t handle, attr_key, void* user) {
    reference_attachment_drop(handle,
                              model_object_handle_checked(static_cast<DetachWalk*>(user)->target));
    return 0;
}

std::int32_t detach_object(persistent_object*, persistent_object* referenced, attr_key key,
                           void* user) {
    persistent_object* target = static_cast<DetachWalk*>(user)->target;
    if (key_is_owning(key)) (void)object_references_detach(target, referenced);
    if (derives(referenced, owned_base_class()))
        reference_attachment_drop(object_to_handle(referenced),
                                  model_object_handle_checked(target));
    return 0;
}
}  // namespace

std::int32_t class_checks_enabled = 0;

void object_error_messages_register() {
    if (startup_state.messages) return;
    startup_state.messages = true;
    message_range_register(OBJECT_ERROR_FACILITY, OBJECT_ERROR_RANGE, message_table_lookup,
                           object_error_texts);
    message_range_register(OLD_PARAMETER_ERROR_FACILITY, 10, message_table_lookup,
                           old_parameter_error_texts);
}

// ---- Start-up -----------------------------------------------------------------------------------

void startup_object_services() {
    if (!startup_state.started) one_time_steps();
    session_reset();
    object_services_ready_hook();
}

void object_services_ready_hook() {}

persistent_object* session_record_get() {
    return startup_state.session;
}

std::int32_t object_partition() {
    return startup_state.partition;
}

// ---- Class checks -------------------------------------------------------------------------------

std::int32_t class_checks_set(std::int32_t value) {
    const std::int32_t previous = class_checks_enabled;
    journal_save_block(&class_checks_enabled, sizeof class_checks_enabled);
    class_checks_enabled = value;
    return previous;
}

void object_assert_class_checked(const persistent_object* object, class_id wanted) {
    if (object_is_valid(object) == 0)
        report_error_code(__FILE__, __LINE__, OBJECT_NOT_VALID, "object %p",
                          static_cast<const void*>(object));
    if (class_is_a(object->class_id, wanted) == 0)
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS, "object %u of class %s, not %s",
                          object_id(object), class_name(object->class_id), class_name(wanted));
}

// ---- Classes ------------------------------------------------------------------------------------

class_id session_record_class() {
    service_classes_ensure();
    return service_classes.session;
}
class_id model_item_class() {
    service_classes_ensure();
    return service_classes.model_item;
}
class_id numbered_item_class() {
    service_classes_ensure();
    return service_classes.numbered_item;
}
class_id value_item_class() {
    service_classes_ensure();
    return service_classes.value_item;
}
class_id owned_base_class() {
    service_classes_ensure();
    return service_classes.owned_base;
}
class_id old_parameter_record_class() {
    service_classes_ensure();
    return service_classes.old_parameter;
}

// ---- Checked handles ----------------------------------------------------------------------------

std::uint32_t model_object_handle_checked(persistent_object* object) {
    if (object == nullptr) return 0;
    if (!is_model_object(object))
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS,
                          "object %u of class %s is no model item or node", object_id(object),
                          class_name(object->class_id));
    return object_to_handle(object);
}

persistent_object* handle_to_model_object_checked(std::uint32_t handle) {
    if (handle == 0) return nullptr;
    persistent_object* object = store_handle_object(handle);
    if (object == nullptr || !is_model_object(object))
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS,
                          "handle %u names an object of class %s, no model item or node", handle,
                          object != nullptr ? class_name(object->class_id) : "(none)");
    return object;
}

std::uint32_t old_parameter_handle_checked(persistent_object* object) {
    if (object == nullptr) return 0;
    if (!derives(object, old_parameter_record_class()))
        report_error_code(__FILE__, __LINE__, OLD_PARAMETER_WRONG_CLASS,
                          "object %u of class %s is no old parameter record", object_id(object),
                          class_name(object->class_id));
    return object_to_handle(object);
}

std::uint32_t object_handle_or_null(persistent_object* object) {
    return object == nullptr ? 0 : object_to_handle(object);
}
std::uint32_t object_handle_or_null_wrap(persistent_object* object) {
    return object_handle_or_null(object);
}
persistent_object* handle_lookup_or_null(std::uint32_t handle) {
    return handle == 0 ? nullptr : store_handle_object(handle);
}
persistent_object* handle_lookup_or_null_wrap(std::uint32_t handle) {
    return handle_lookup_or_null(handle);
}

// A handle lies in a partition when its name object belongs to the partition's segment.
static bool handle_in_segment(std::uint32_t handle, std::int32_t segment) {
    if (handle == 0 || segment == 0) return false;
    const name_object* name = handle_name_object(handle);
    return name != nullptr && name_object_segment(name) == segment;
}

bool handle_is_local(std::uint32_t handle) {
    return handle_in_segment(handle, startup_state.partition);
}
// The container layer's objects keep the store's handles; their partition is the relation
// module's handle kind, which claims the classes of items and of cross-container references.
bool handle_is_container_local(std::uint32_t handle) {
    const std::int32_t partition = container_partition();
    return handle != 0 && partition != 0 && handle_module_tag(handle) == partition;
}
std::int32_t container_partition() {
    return startup_state.started ? relation_module_tag() : 0;
}

// ---- Creation, copy and deletion ----------------------------------------------------------------

std::uint32_t default_store_context(std::int32_t which) {
    assert(which == 0 || which == 1);
    const std::uint32_t context = startup_state.contexts[which];
    // Before the start-up every object goes to the context current at the time.
    return context != 0 ? context : store_context_current();
}

persistent_object* object_create_current(class_id cls) {
    return object_create_in(cls, default_store_context(0));
}
persistent_object* object_create_second_context(class_id cls) {
    return object_create_in(cls, default_store_context(1));
}
persistent_object* object_copy_current(persistent_object* object) {
    return object_copy_in(object, default_store_context(0));
}
persistent_object* object_copy_second_context(persistent_object* object) {
    return object_copy_in(object, default_store_context(1));
}

persistent_object* object_delete_if_set(persistent_object* object) {
    if (object != nullptr) object_delete(object);
    return object;
}
void object_delete_if_set_void(persistent_object* object) {
    (void)object_delete_if_set(object);
}
persistent_object* object_refresh_forward(persistent_object* object) {
    return object_refresh(object);
}
persistent_object* object_refresh_forward_b(persistent_object* object) {
    return object_refresh(object);
}

// ---- References and attachments -----------------------------------------------------------------

void object_handle_attr_set_attached(persistent_object* object, attr_key key,
                                     std::uint32_t new_handle) {
    const std::uint32_t old_handle = attr_handle_get(object, key);
    const std::uint32_t own = model_object_handle_checked(object);
    if (old_handle != 0) attachment_remove(own, old_handle);
    if (new_handle != 0) attachment_add(own, new_handle);
    attr_handle_set(object, key, new_handle);
}

void reference_attachment_drop(std::uint32_t target, std::uint32_t tag) {
    if (attachment_has(tag, target) != 0) attachment_remove(tag, target);
}

namespace {
// One attribute of the walk; answers the callback's nonzero low byte, or 0 to go on.
std::int32_t walk_key(persistent_object* object, attr_key key, reference_object_fn on_object,
                      reference_handle_fn on_handle, void* user) {
    const attr_key_info* info = attr_key_describe(key);
    if (info->value_type == ATTR_HANDLE) {
        if (info->dimension == ATTR_ARRAY) {
            // The count is read again after each callback, which may have removed elements.
            for (std::int32_t at = 0; at < attr_array_count(object, key); ++at) {
                std::int32_t handle = 0;
                attr_array_get(object, key, at, 1, &handle);
                if (handle != 0 &&
                    (on_handle(object, static_cast<std::uint32_t>(handle), key, user) & 0xFF) != 0)
                    return 1;
            }
            return 0;
        }
        const std::uint32_t handle = attr_handle_get(object, key);
        return handle != 0 && (on_handle(object, handle, key, user) & 0xFF) != 0 ? 1 : 0;
    }
    if (info->value_type != ATTR_OBJECT) return 0;
    if (info->dimension == ATTR_ARRAY) {
        for (std::int32_t at = 0; at < attr_array_count(object, key); ++at) {
            persistent_object* referenced = nullptr;
            attr_objects_get(object, key, at, 1, &referenced);
            if (object_is_valid(referenced) != 0 &&
                (on_object(object, referenced, key, user) & 0xFF) != 0)
                return 1;
        }
        return 0;
    }
    persistent_object* referenced = attr_object_get(object, key);
    return object_is_valid(referenced) != 0 &&
                   (on_object(object, referenced, key, user) & 0xFF) != 0
               ? 1
               : 0;
}
}  // namespace

std::int32_t object_references_walk(persistent_object* object, reference_object_fn on_object,
                                    reference_handle_fn on_handle, void* user) {
    std::int32_t count = 0;
    attr_key* keys = attr_keys_of_class(object->class_id, &count);
    // The key array is freed on every way out, an error of a callback included.
    const bool finished = guard_cleanup([&] {
        for (std::int32_t at = 0; at < count; ++at)
            if (walk_key(object, keys[at], on_object, on_handle, user) != 0) return;
    });
    mem_free(keys);
    if (!finished) error_reraise();
    return 0;
}

std::int32_t object_references_drop(persistent_object* object, std::uint32_t target) {
    if (derives(object, owned_base_class()))
        reference_attachment_drop(target, model_object_handle_checked(object));
    DropWalk walk{target};
    return object_references_walk(object, drop_owned, drop_handle, &walk);
}

std::int32_t object_references_detach(persistent_object* target, persistent_object* object) {
    DetachWalk walk{target};
    return object_references_walk(object, detach_object, detach_handle, &walk);
}

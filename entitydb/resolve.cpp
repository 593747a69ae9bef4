// Handle resolution and entity status: the six resolvers with their stub loading and occurrence
// rules, the status word with its two holds, the type readers, and the touch chains of container
// records. Stubs are loaded through the model files, reached through the room links
// (entitydb/room_links.h), and the object store.
#include "entitydb/resolve.h"

#include <string>

#include "entitydb/handle_text.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/room_links.h"
#include "entitydb/record_tests_inner.h"
#include "runtime/heap.h"

using entitydb_inner::of_class;

namespace {
struct ResolveState {
    name_object* handle_owner = nullptr;  // owner of the store's handles in segment 0
    entity_tag handle_given = 0;          // the handle object_handle_give hands to the store
    class_id entity_stub_class = CLASS_NONE;
    class_id entity_stub_class_b = CLASS_NONE;
    // The resolvers' two class questions answered for the class asked last, until an occurrence
    // role is bound anew: a model's entities are mostly of one class, and a class keeps its
    // place in the class tree for good.
    class_id answered_class = CLASS_NONE;
    bool answered_loads = false;    // a stub that the resolvers load
    bool answered_proxy_a = false;  // light_proxy_class or light_copy_proxy_class
};
}  // namespace
static constinit ResolveState resolve_state;

class_id entity_stub_class() {
    return resolve_state.entity_stub_class;
}

class_id entity_stub_class_b() {
    return resolve_state.entity_stub_class_b;
}

namespace {
// How a resolver treats an occurrence proxy of light_proxy_class or light_copy_proxy_class.
enum class ProxyRule {
    read_only_allowed,  // read, never written
    unshared,           // given its own copy first
    plain,              // refused, unless it was just loaded from a stub
};
}  // namespace

void entity_stub_classes_init() {
    if (resolve_state.entity_stub_class != CLASS_NONE) return;
    entity_records_init();
    resolve_state.entity_stub_class = stub_class;
    resolve_state.entity_stub_class_b = class_define("entity_stub_b", stub_class, 0);
    resolve_state.answered_class = CLASS_NONE;
}

std::uint8_t entity_is_stub_object(const persistent_object* object) {
    return of_class(object, resolve_state.entity_stub_class) ||
                   of_class(object, resolve_state.entity_stub_class_b)
               ? 1
               : 0;
}

void resolve_class_answers_forget() {
    resolve_state.answered_class = CLASS_NONE;
}

// The answers for the object's class, worked out again only for another class or after a binding.
static const ResolveState& class_answers(const persistent_object* object) {
    ResolveState& s = resolve_state;
    if (object->class_id == s.answered_class) return s;
    s.answered_loads =
        of_class(object, s.entity_stub_class) && !of_class(object, s.entity_stub_class_b);
    s.answered_proxy_a =
        of_class(object, light_proxy_class()) || of_class(object, light_copy_proxy_class());
    s.answered_class = object->class_id;
    return s;
}

std::uint8_t entity_is_proxy_a_object(const persistent_object* object) {
    return object != nullptr && class_answers(object).answered_proxy_a ? 1 : 0;
}

static bool is_proxy_b_object(const persistent_object* object) {
    return of_class(object, full_proxy_class()) || of_class(object, full_copy_proxy_class());
}

// A stub that the resolvers load: of resolve_state.entity_stub_class, not of the second stub class.
static bool loads_on_resolution(const persistent_object* object) {
    return object != nullptr && class_answers(object).answered_loads;
}

// The fields of an entity record, or 0 for an object too small to be one.
static std::uint16_t own_status(const persistent_object* object) {
    if (object == nullptr || object->word_count <= static_cast<std::uint32_t>(ENTITY_WORD_STATUS))
        return 0;
    return entity_record_status(object);
}

// ---- Handles of the object store ----------------------------------------------------------------

static std::uint32_t store_handle_alloc(persistent_object* object) {
    return handle_alloc_object(0, resolve_state.handle_owner, object_id(object), 0, object);
}

static void store_handle_retarget(std::uint32_t handle, persistent_object* object) {
    if (handle != 0 && handle_valid(handle)) handle_object_set(handle, object);
}

// The store's object let its handle go for good: the entry goes back to its page when it still
// names that object or, cleared when the object went, none (a handle given to the object by its
// caller may have been set to another).
static void store_handle_release(std::uint32_t handle, persistent_object* object) {
    if (handle == 0 || !handle_valid(handle)) return;
    const persistent_object* named = handle_to_object(handle);
    if (named == object || named == nullptr) handle_free(handle);
}

void entity_handles_connect(name_object* owner) {
    resolve_state.handle_owner = owner;
    store_handle_callbacks_set(store_handle_alloc, store_handle_retarget);
    store_handle_release_set(store_handle_release);
}

static std::uint32_t given_handle_alloc(persistent_object*) {
    return resolve_state.handle_given;
}

void object_handle_give(persistent_object* object, entity_tag handle) {
    const std::uint32_t held = object_handle_peek(object);
    if (held != 0) {
        if (held == handle) return;
        report_error(__FILE__, __LINE__, "the object of handle %u cannot take handle %u", held,
                     handle);
    }
    // The store asks its allocator for the object's handle: for this one call the allocator
    // answers the given handle; afterwards the store's handles come from segment 0 again.
    struct Reconnect {
        ~Reconnect() {
            resolve_state.handle_given = 0;
            if (resolve_state.handle_owner != nullptr)
                store_handle_callbacks_set(store_handle_alloc, store_handle_retarget);
            else
                store_handle_callbacks_set(nullptr, nullptr);
        }
    } reconnect;
    resolve_state.handle_given = handle;
    store_handle_callbacks_set(given_handle_alloc, store_handle_retarget);
    (void)object_to_handle(object);
}

// ---- Resolvers ------------------------------------------------------------------------------

void handle_missing_report(entity_tag tag) {
    if (tag == 0)
        report_error_code(__FILE__, __LINE__, ENTITY_TAG_ZERO,
                          "tag 0 given where an entity is needed");
    report_error_code(__FILE__, __LINE__, ENTITY_TAG_WITHOUT_OBJECT, "handle %u names no object",
                      tag);
}

// The container of a written object is marked modified and the object touched.
static void prepare_for_writing(persistent_object* object) {
    const std::uint32_t container = object_container(object);
    if (container != 0) container_mark_modified(container);
    store_object_touch(object);
}

static persistent_object* resolve(entity_tag tag, std::uint8_t read_only, bool null_for_zero,
                                  ProxyRule rule) {
    if (rule == ProxyRule::unshared && read_only != 0)
        report_error_code(__FILE__, __LINE__, ENTITY_UNSHARED_READ_ONLY,
                          "handle %u: an unshared object is resolved for writing only", tag);
    if (tag == 0) {
        if (null_for_zero) return nullptr;
        handle_missing_report(tag);
    }
    persistent_object* object = handle_to_object(tag);
    if (object == nullptr) handle_missing_report(tag);
    bool just_loaded = false;
    if (loads_on_resolution(object)) {
        entity_stub_load(tag);
        object = handle_to_object(tag);
        just_loaded = true;
    }
    // A proxy read through a resolver that allows reading needs nothing more: the class test is
    // skipped for those calls, the most frequent ones.
    const bool proxy_matters = rule != ProxyRule::read_only_allowed || read_only == 0;
    if (proxy_matters && entity_is_proxy_a_object(object)) {
        switch (rule) {
            case ProxyRule::read_only_allowed:
                if (read_only == 0)
                    report_error_code(__FILE__, __LINE__, ENTITY_PROXY_WRITE,
                                      "handle %u names an occurrence proxy, which is not written",
                                      tag);
                break;
            case ProxyRule::unshared:
                object = copy_proxy_structure(object);
                break;
            case ProxyRule::plain:
                if (!just_loaded)
                    report_error_code(__FILE__, __LINE__, ENTITY_PROXY_WRITE,
                                      "handle %u names an occurrence proxy", tag);
                break;
        }
    }
    if (read_only == 0) prepare_for_writing(object);
    return object;
}

persistent_object* handle_object_checked(entity_tag tag, std::uint8_t read_only) {
    return resolve(tag, read_only, true, ProxyRule::read_only_allowed);
}
persistent_object* handle_object(entity_tag tag, std::uint8_t read_only) {
    return resolve(tag, read_only, false, ProxyRule::read_only_allowed);
}
persistent_object* handle_object_unshared_checked(entity_tag tag, std::uint8_t read_only) {
    return resolve(tag, read_only, true, ProxyRule::unshared);
}
persistent_object* handle_object_unshared(entity_tag tag, std::uint8_t read_only) {
    return resolve(tag, read_only, false, ProxyRule::unshared);
}
persistent_object* handle_object_plain_checked(entity_tag tag, std::uint8_t read_only) {
    return resolve(tag, read_only, true, ProxyRule::plain);
}
persistent_object* handle_object_plain(entity_tag tag, std::uint8_t read_only) {
    return resolve(tag, read_only, false, ProxyRule::plain);
}

// ---- Stubs ----------------------------------------------------------------------------------

// The container's own restore of the stub's class, when the stub's file is a loaded container
// whose record resolves and the class is one that containers restore themselves. Answers false
// when this road does not apply.
static bool load_through_container(entity_tag tag, const persistent_object* stub,
                                   const std::string& file) {
    if (!container_exists_by_name(file.c_str())) return false;
    const std::uint32_t container = container_by_name(file.c_str());
    const persistent_object* record = object_refresh(container_root(container));
    const class_id cls = stub_stored_class(stub);
    if (record == nullptr || !entitydb_links_now().class_restored_by_container(cls)) return false;
    entitydb_links_now().archive_class_restore_and_hook(container, cls);
    if (name_key_handle(handle_segment_index(tag), handle_name_object(tag),
                        handle_entry_word(tag)) == 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "%s holds no entity for handle %u", file.c_str(), tag);
    return true;
}

void entity_stub_load(entity_tag tag) {
    const persistent_object* stub = handle_to_object(tag);
    if (stub == nullptr) handle_missing_report(tag);
    char* name = entitydb_links_now().entity_file_name(tag);
    const std::string file = name != nullptr ? name : "";
    mem_free(name);
    if (!load_through_container(tag, stub, file))
        entitydb_links_now().archive_entity_and_hook(tag, 0);
    // A restore that leaves the stub (or nothing) behind would hand the stub to the caller as if
    // it were the entity.
    const persistent_object* loaded = handle_to_object(tag);
    if (loaded == nullptr || loads_on_resolution(loaded))
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "the entity of handle %u was not restored from %s", tag, file.c_str());
}

// ---- Status -----------------------------------------------------------------------------------

// A proxy of the first pair answers for its target.
static std::uint16_t proxy_a_status(entity_tag tag) {
    const persistent_object* target = handle_to_object(proxy_target(tag));
    if (target == nullptr) return ENTITY_STATE_OPEN;
    if (object_is_stub(target)) return ENTITY_STATE_COMPLETE;
    const std::uint16_t status = own_status(target);
    if (!(status & ENTITY_STATUS_SECOND_HOLD)) return status;
    if (status & ENTITY_STATUS_HELD)
        return static_cast<std::uint16_t>(status & ~ENTITY_STATUS_SECOND_HOLD);
    return ENTITY_STATE_COMPLETE;
}

// A proxy of the second pair keeps its own bits and takes the state of its target.
static std::uint16_t proxy_b_status(const persistent_object* proxy, entity_tag tag) {
    const entity_tag target_tag = proxy_target(tag);
    if (target_tag == 0) return ENTITY_STATE_OPEN;
    const std::uint16_t own = own_status(proxy);
    if ((own & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN) return own;
    const persistent_object* target = handle_to_object(target_tag);
    if (target == nullptr) return ENTITY_STATE_OPEN;
    if (object_is_stub(target)) return ENTITY_STATE_COMPLETE;
    const std::uint16_t status = own_status(target);
    if ((status & ENTITY_STATUS_SECOND_HOLD) && !(status & ENTITY_STATUS_HELD))
        return ENTITY_STATE_COMPLETE;
    return static_cast<std::uint16_t>((own & ~ENTITY_STATE_MASK) | (status & ENTITY_STATE_MASK));
}

std::uint16_t entity_status(entity_tag tag) {
    if (tag == 0) return 0;
    const persistent_object* object = handle_object_checked(tag, 1);
    if (entity_is_proxy_a_object(object)) return proxy_a_status(tag);
    if (is_proxy_b_object(object)) return proxy_b_status(object, tag);
    return own_status(object);
}

static std::uint8_t own_bit(entity_tag tag, std::uint16_t bit, bool zero_for_proxy) {
    const persistent_object* object = handle_object(tag, 1);
    if (zero_for_proxy && entity_is_proxy_a_object(object)) return 0;
    return (own_status(object) & bit) ? 1 : 0;
}

std::uint8_t entity_status_bit2(entity_tag tag) {
    return own_bit(tag, ENTITY_STATUS_HELD, false);
}
std::uint8_t entity_status_bit3(entity_tag tag) {
    return own_bit(tag, ENTITY_STATUS_HIDDEN, true);
}
std::uint8_t entity_status_bit6(entity_tag tag) {
    return own_bit(tag, ENTITY_STATUS_SECOND_HOLD, true);
}

std::uint8_t entity_is_state1(entity_tag tag) {
    return (entity_status(tag) & ENTITY_STATE_MASK) == ENTITY_STATE_ONE ? 1 : 0;
}
std::uint8_t entity_is_open(entity_tag tag) {
    return (entity_status(tag) & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN ? 1 : 0;
}
std::uint8_t entity_is_complete(entity_tag tag) {
    return (entity_status(tag) & ENTITY_STATE_MASK) == ENTITY_STATE_COMPLETE ? 1 : 0;
}

// The record whose status word a setter writes: resolved read-only, so that an occurrence proxy
// keeps its own bits; it must be large enough to be an entity record.
static persistent_object* status_record(entity_tag tag) {
    persistent_object* object = handle_object(tag, 1);
    if (object->word_count <= static_cast<std::uint32_t>(ENTITY_WORD_STATUS))
        report_error(__FILE__, __LINE__, "handle %u names a %s, which has no status", tag,
                     class_name(object->class_id));
    return object;
}

// A hold switched on: state 2 with the hold's bit. Switched off: the bit cleared and, unless the
// other hold is set, the entity complete.
static std::uint16_t hold_changed(std::uint16_t status, std::uint16_t hold, std::uint16_t other,
                                  bool on) {
    if (on)
        return static_cast<std::uint16_t>((status & ~ENTITY_STATE_MASK) | ENTITY_STATE_OPEN | hold);
    status = static_cast<std::uint16_t>(status & ~hold);
    if (status & other) return status;
    return static_cast<std::uint16_t>(status | ENTITY_STATE_COMPLETE);
}

void entity_set_status_bit2(entity_tag tag, std::uint8_t on) {
    persistent_object* record = status_record(tag);
    const std::uint16_t status = entity_record_status(record);
    if (((status & ENTITY_STATUS_HELD) != 0) != (on != 0)) {
        object_access(record);
        entitydb_links_now().held_status_changed(tag, on != 0 ? 1 : 0);
    }
    entity_record_status_set(
        record, hold_changed(status, ENTITY_STATUS_HELD, ENTITY_STATUS_SECOND_HOLD, on != 0));
}

void entity_put_status_bit2(entity_tag tag, std::uint8_t on) {
    persistent_object* record = status_record(tag);
    entity_record_status_set(
        record, hold_changed(entity_record_status(record), ENTITY_STATUS_HELD, 0, on != 0));
}

void entity_set_status_bit6(entity_tag tag, std::uint8_t on) {
    persistent_object* record = status_record(tag);
    const std::uint16_t status = entity_record_status(record);
    if (((status & ENTITY_STATUS_SECOND_HOLD) != 0) != (on != 0)) object_access(record);
    entity_record_status_set(
        record, hold_changed(status, ENTITY_STATUS_SECOND_HOLD, ENTITY_STATUS_HELD, on != 0));
}

void entity_set_status_bit3(entity_tag tag, std::uint8_t on) {
    persistent_object* record = status_record(tag);
    const std::uint16_t status = entity_record_status(record);
    if (((status & ENTITY_STATUS_HIDDEN) != 0) != (on != 0)) object_access(record);
    entity_record_status_set(record,
                             static_cast<std::uint16_t>(on != 0 ? status | ENTITY_STATUS_HIDDEN
                                                                : status & ~ENTITY_STATUS_HIDDEN));
}

std::int32_t entity_status_bit2_by_address(const entity_tag* tag) {
    return entity_status_bit2(*tag);
}
std::int32_t entity_status_bit3_by_address(const entity_tag* tag) {
    return entity_status_bit3(*tag);
}
void entity_set_status_bit2_by_address(const entity_tag* tag, const std::int32_t* on) {
    entity_set_status_bit2(*tag, *on != 0 ? 1 : 0);
}

// ---- Type and subtype -----------------------------------------------------------------------

// The record whose type fields answer for the tag: a proxy of the first pair answers for the
// object its target word names (null when there is none).
static const persistent_object* type_record(entity_tag tag) {
    const persistent_object* object = handle_object(tag, 1);
    if (entity_is_proxy_a_object(object)) {
        const entity_tag target = entity_record_tag(object);
        if (target == 0 || handle_to_object(target) == nullptr) return nullptr;
        object = handle_object_checked(target, 1);
    }
    if (object->word_count <= static_cast<std::uint32_t>(ENTITY_WORD_TYPE)) return nullptr;
    return object;
}

std::int32_t entity_type(entity_tag tag) {
    const persistent_object* record = type_record(tag);
    return record == nullptr ? 0 : entity_record_type(record);
}
std::int32_t entity_subtype(entity_tag tag) {
    const persistent_object* record = type_record(tag);
    return record == nullptr ? 0 : entity_record_subtype(record);
}
void entity_type_subtype_by_value(entity_tag tag, std::int32_t* type_out,
                                  std::int32_t* subtype_out) {
    const persistent_object* record = type_record(tag);
    *type_out = record == nullptr ? 0 : entity_record_type(record);
    *subtype_out = record == nullptr ? 0 : entity_record_subtype(record);
}
std::uint8_t entity_type_flag(entity_tag tag) {
    return (entity_type_flag_word(entity_type(tag)) & TYPE_FLAG_PROPERTY_CLASS) ? 1 : 0;
}

// ---- Other queries ----------------------------------------------------------------------------

static std::uint32_t container_of(const persistent_object* object) {
    return object_is_stub(object) ? stub_container(object) : object_container(object);
}

std::uint8_t object_in_container(const persistent_object* object, std::uint32_t container_id) {
    return object != nullptr && container_of(object) == container_id ? 1 : 0;
}

// The handle of an object: an entity record's own tag, else the store's handle of it.
static entity_tag handle_of(const persistent_object* object) {
    if (object == nullptr) return 0;
    if (of_class(object, entity_record_class())) return entity_record_tag(object);
    return object_handle_peek(object);
}

std::uint8_t objects_share_segment(const persistent_object* first,
                                   const persistent_object* second) {
    const entity_tag first_handle = handle_of(first);
    const entity_tag second_handle = handle_of(second);
    if (first_handle == 0 || second_handle == 0) return 0;
    return handle_name_object(first_handle) == handle_name_object(second_handle) ? 1 : 0;
}

// The object associated with the record's container, for the chains below; null when the record
// is of the owner-id root class or its container has none.
static persistent_object* associated_object(const persistent_object* record) {
    if (of_class(record, owner_id_root_class())) return nullptr;
    const std::uint32_t owner_handle = container_owner_handle(container_of(record));
    if (owner_handle == 0) return nullptr;
    persistent_object* object = handle_to_object(owner_handle);
    return object != nullptr ? object : store_handle_object(owner_handle);
}

void container_touch_chain(persistent_object* record, std::uint8_t flag) {
    if (record == nullptr) return;
    store_object_touch(record);
    if (flag == 0) return;
    if (persistent_object* associated = associated_object(record)) store_object_touch(associated);
}

void container_refresh_chain(persistent_object* record, std::uint8_t flag) {
    if (record == nullptr) return;
    object_refresh(record);
    if (flag == 0) return;
    if (persistent_object* associated = associated_object(record)) object_refresh(associated);
}

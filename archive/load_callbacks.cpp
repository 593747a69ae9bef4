// The load callbacks the object store calls while a section's objects stream in: an object placed
// under its owner, a reference of a read object resolved, an object attached to an owner outside
// the stream. They keep the entity database consistent with what was read: change nodes for
// entities whose references changed state, occurrence placements recomputed, attachments kept.
#include "app/app.h"
#include "archive/archive.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/records.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "services/objstore/objstore_setup.h"

namespace {
struct LoadCallbackState {
    std::uint8_t trace = 0;  // every call prints a line
};
constinit LoadCallbackState load_callbacks;

// The status bit that the reference checks compare between a holder and its target.
constexpr std::uint16_t STATUS_COMPARED = ENTITY_STATUS_HELD;

const char* class_text(const persistent_object* object) {
    return object != nullptr ? class_name(object->class_id) : "none";
}

bool of_class(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && class_is_a(object->class_id, cls);
}

bool is_entity_object(const persistent_object* object) {
    return of_class(object, entity_record_class());
}

bool is_object_list(const persistent_object* object) {
    return of_class(object, object_list_head_class()) ||
           of_class(object, object_list_element_base_class());
}

std::uint16_t status_of(std::uint32_t tag) {
    const persistent_object* record = store_handle_object(tag);
    return is_entity_object(record) ? entity_record_status(record) : 0;
}

void change_node(persistent_object* holder) {
    (void)entity_node_attach(object_to_handle(holder), nullptr);
}

// Whether a word of an entity record is a reference whose target's state the holder follows:
// a word past the record's own words that an inline attribute of the entity's kind holds, of
// reference kind 2, 6, 7 or 8 as the key's description numbers them (a plain reference's kind
// plus 1).
bool followed_reference_word(const persistent_object* holder, std::int32_t position) {
    const std::int32_t own_words = class_is_a(holder->class_id, property_entity_class())
                                       ? PROPERTY_ENTITY_WORDS
                                       : ENTITY_RECORD_WORDS;
    if (position < own_words) return false;
    const attribute_key key = attr_key_of_field(holder, position);
    if (key == 0) return false;
    std::int32_t list = 0, kind = 0, mode = 0, mark = 0, texts = 0, ints = 0;
    attr_key_decode(&key, &list, &kind, &mode, &mark, &texts, &ints);
    return kind == 2 || kind == 6 || kind == 7 || kind == 8;
}
}  // namespace

void archive_trace_set(std::uint8_t on) {
    load_callbacks.trace = on;
}

std::uint8_t archive_trace_get() {
    return load_callbacks.trace;
}

void file_callbacks_register() {
    store_load_callbacks_set(store_object_placed_callback, store_reference_callback,
                             store_object_attach_callback);
}

void store_object_placed_callback(persistent_object* object, persistent_object* holder,
                                  std::int32_t, std::int32_t, std::uint32_t owner_handle) {
    if (load_callbacks.trace != 0)
        msg_printf("Placed: %s under %s\n", class_text(object), class_text(holder));
    if (owner_handle == 0) {
        if (is_entity_object(object)) (void)entity_node_attach(object_to_handle(object), nullptr);
        return;
    }
    if (is_object_list(holder)) {
        object_list_placed(holder, owner_handle);
        return;
    }
    if (is_entity_object(object))
        entity_link_update(object_to_handle(object), owner_handle, 0);
    else
        entity_owner_link(holder, owner_handle);
}

std::int32_t store_reference_callback(persistent_object* holder, std::uint32_t* field,
                                      std::int32_t position, std::int32_t by_handle,
                                      std::int32_t kind, std::uint32_t value, std::int32_t extra) {
    static const char* const KIND_TEXTS[3] = {"in the stream", "of another container", "other"};
    if (load_callbacks.trace != 0)
        msg_printf("Reference: %s word %d, %s\n", class_text(holder), position,
                   KIND_TEXTS[kind >= 0 && kind <= 2 ? kind : 2]);
    std::uint32_t target = 0;
    if (by_handle != 0) {
        target = *field;
    } else if (const persistent_object* held = object_at_checked(*field); is_entity_object(held)) {
        target = object_handle_peek(held);
    }
    // Each class of the holder is tested once and only where the cheaper conditions beside it
    // hold: this callback runs for every reference of every object read.
    const bool target_field = occurrence_target_word(holder) == position;
    if (target_field && target != 0 &&
        (of_class(holder, instance_class()) || of_class(holder, instance_class_b()))) {
        if (!occurrence_placement_valid(holder, target)) {
            occurrence_placement_compute(holder, target, value, extra);
            occurrence_placement_store(holder);
        }
        if (kind == 1) occurrence_refresh(holder);
    }
    const bool holder_entity = is_entity_object(holder);
    if (!holder_entity && is_object_list(holder))
        return object_list_reference(holder, target, kind == 1 ? 1 : 0);
    // A holder that is no entity needs its handle only for the proxy test of the target word.
    if (!holder_entity && !target_field) return 0;
    const std::uint32_t holder_handle = object_handle_peek(holder);
    if (target_field && holder_handle != 0 && of_class(holder, full_proxy_class())) {
        if ((status_of(proxy_target(holder_handle)) & STATUS_COMPARED) !=
            (status_of(holder_handle) & STATUS_COMPARED)) {
            change_node(holder);
            return 0;
        }
    }
    if (holder_entity && target != 0 && !of_class(holder, model_node_class()) &&
        followed_reference_word(holder, position) &&
        (status_of(target) & STATUS_COMPARED) != (status_of(holder_handle) & STATUS_COMPARED)) {
        change_node(holder);
        return 0;
    }
    if (!holder_entity || holder_handle == 0) return 0;
    if (deferred_entity_contains(holder_handle)) {
        deferred_entity_remove(holder_handle);
        change_node(holder);
    } else if (kind == 1 && of_class(holder, definition_root_class())) {
        change_node(holder);
    }
    return 0;
}

void store_object_attach_callback(persistent_object* object, persistent_object* holder,
                                  std::int32_t, persistent_object* owner) {
    if (load_callbacks.trace != 0)
        msg_printf("Attached: %s to %s\n", class_text(object), class_text(owner));
    (void)holder;
    const std::uint32_t handle = object_handle_peek(object);
    if (of_class(object, working_set_class()) && handle != 0 && set_member_find(handle) != 0)
        return;
    if (!is_entity_object(object)) {
        report_warning(__FILE__, __LINE__, "a %s object cannot be attached to %s",
                       class_text(object), class_text(owner));
        return;
    }
    attachment_add(object_to_handle(object), object_to_handle(owner));
}

// The session record's words and the session's chain of model records: the reset of the derived
// words, the current model, model records made newest first and deleted with their nodes, items
// and lists, and the current object of a model. Items and groups are in model_items.cpp.
#include <cstdint>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/session_entities.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

using objdb_inner::word_object;
using objdb_inner::word_object_set;

namespace {
// The class of the geometry records that keep a kernel copy of a link's target.
constexpr const char* LINK_GEOMETRY_ENTITY_CLASS_NAME = "link_geometry_entity";

persistent_object* session_required(const char* file, std::int32_t line) {
    persistent_object* session = session_record_get();
    if (session == nullptr) report_error_code(file, line, 0, "the session is not started");
    return session;
}

persistent_object* model_checked(persistent_object* model) {
    (void)model_handle_checked(model);
    return model;
}

persistent_object* model_record_by_handle_checked(std::uint32_t record_handle) {
    persistent_object* record = store_handle_object(record_handle);
    if (record == nullptr || !class_is_a(record->class_id, model_record_class()))
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS, "handle %u is no model record",
                          record_handle);
    return record;
}
}  // namespace

// ---- The session --------------------------------------------------------------------------------

void session_reset() {
    persistent_object* session = session_record_get();
    if (session == nullptr) return;
    // The session's kernel lists go with the words that are cleared, so that a reset leaves
    // none of them behind.
    session_entity_lists_reset();
    // The order in which the derived words are cleared; each write takes the barrier first.
    static constexpr std::int32_t cleared[] = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                               29, 35, 36, 37, 38, 39, 42, 23, 24, 25, 26,
                                               27, 16, 30, 31, 32, 33, 34, 17, 18, 19, 20};
    for (const std::int32_t word : cleared) object_word_set(session, word, 0);
}

void session_current_model_set(persistent_object* model) {
    persistent_object* session = session_required(__FILE__, __LINE__);
    word_object_set(session, SESSION_CURRENT_MODEL, model);
}

persistent_object* session_current_model_get() {
    return word_object(session_required(__FILE__, __LINE__), SESSION_CURRENT_MODEL);
}

void model_current_set_by_handle(std::uint32_t handle) {
    session_current_model_set(model_record_of_handle(handle));
}

std::uint32_t model_current_handle() {
    return object_handle_or_null(session_current_model_get());
}

// ---- Model records ------------------------------------------------------------------------------

std::uint32_t model_record_create(std::uint32_t number, void* name_object) {
    persistent_object* model = object_create_current(model_record_class());
    model_record_enter(model, number, name_object);
    return object_to_handle(model);
}

void model_record_enter(persistent_object* model, std::uint32_t number, void* name_object) {
    if (name_object == nullptr && object_partition() != 0) {
        char* text = name_text_make(number, /*kind=*/3);
        name_object = ::name_object_create(object_partition(), text);
        mem_free(text);
    }
    object_make_root(model, name_object);
    object_owner_set(model, model);
    // Without the session (the services not started) the record stands outside any chain.
    if (persistent_object* session = session_record_get()) {
        persistent_object* newest = word_object(session, SESSION_NEWEST_MODEL);
        if (newest != nullptr) word_object_set(newest, MODEL_RECORD_PREVIOUS, model);
        word_object_set(model, MODEL_RECORD_NEXT, newest);
        word_object_set(session, SESSION_NEWEST_MODEL, model);
    } else
        object_word_set(model, MODEL_RECORD_NEXT, 0);
    object_word_set(model, MODEL_RECORD_PREVIOUS, 0);
    object_word_set(model, MODEL_RECORD_NUMBER, number);
}

persistent_object* model_record_of_handle(std::uint32_t handle) {
    return handle == 0 ? nullptr : store_handle_object(handle);
}

std::uint32_t model_handle_checked(persistent_object* model) {
    if (model == nullptr) return 0;
    if (!class_is_a(model->class_id, model_record_class()))
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS,
                          "object %u of class %s is no model record", object_id(model),
                          class_name(model->class_id));
    return object_to_handle(model);
}

std::uint32_t model_number_of_handle(std::uint32_t handle) {
    const persistent_object* record = store_handle_object(handle);
    if (record == nullptr || !class_is_a(record->class_id, model_record_class())) return 0;
    return object_words(record)[MODEL_RECORD_NUMBER];
}

void model_number_set(std::uint32_t handle, std::uint32_t number) {
    object_word_set(model_record_by_handle_checked(handle), MODEL_RECORD_NUMBER, number);
}

void handle_name_set(std::uint32_t handle, const char* text) {
    name_object* name = handle_name_object(handle);
    if (name == nullptr) report_error(__FILE__, __LINE__, "handle %u has no name object", handle);
    name_object_rename(object_partition(), name, text);
}

void model_record_link(std::uint32_t record_handle) {
    const persistent_object* record = model_record_by_handle_checked(record_handle);
    const std::uint32_t number = object_words(record)[MODEL_RECORD_NUMBER];
    persistent_object* model_file = model_file_record_of(number);
    if (model_file == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_UNKNOWN_CONTAINER, "model %u has no model file",
                          number);
    object_word_set(model_file, MODEL_FILE_MODEL_RECORD, record_handle);
}

void model_record_register(std::uint32_t record_handle) {
    persistent_object* record = model_record_by_handle_checked(record_handle);
    if (object_words(record)[MODEL_RECORD_REGISTERED] == 0)
        object_word_set(record, MODEL_RECORD_REGISTERED, 1);
}

void model_record_kernel_attach(std::uint32_t record_handle, std::int32_t kernel_data) {
    persistent_object* record = model_record_by_handle_checked(record_handle);
    object_word_set(record, MODEL_RECORD_KERNEL_DATA, static_cast<std::uint32_t>(kernel_data));
}

message_code model_record_check(std::uint32_t record_handle) {
    const persistent_object* record = store_handle_object(record_handle);
    if (record == nullptr || !class_is_a(record->class_id, model_record_class()))
        return STORE_WRONG_CLASS;
    return model_file_record_of(object_words(record)[MODEL_RECORD_NUMBER]) != nullptr
               ? 0
               : STORE_UNKNOWN_CONTAINER;
}

void model_for_each_of_class(persistent_object* model, class_id cls, model_item_visit_fn visit,
                             void* user) {
    const bool numbered = class_is_a(cls, numbered_item_class()) != 0;
    for (persistent_object* item =
             word_object(model, numbered ? MODEL_RECORD_NUMBERED : MODEL_RECORD_ITEMS);
         item != nullptr;) {
        persistent_object* next = word_object(item, ITEM_NEXT);
        if ((numbered || class_is_a(item->class_id, cls)) && (visit(item, user) & 0xFF) == 0)
            return;
        item = next;
    }
}

void model_delete_by_handle(std::uint32_t handle) {
    model_record_delete(store_handle_object(handle));
}

// The numbered items of a model, each deleted with its member and related sets (owned words),
// following the chain without unlinking.
static void model_item_chain_free(persistent_object* first) {
    for (persistent_object* item = first; item != nullptr;) {
        persistent_object* next = word_object(item, ITEM_NEXT);
        object_delete(item);
        item = next;
    }
}

// The objects of a chain through a next word, deleted with the lists that refer to them and the
// entity nodes of their handles; the next link is read before each deletion.
static void chain_delete(persistent_object* first, std::int32_t next_word) {
    for (persistent_object* object = first; object != nullptr;) {
        persistent_object* next = word_object(object, next_word);
        object_lists_delete_held(object);
        if (const std::uint32_t handle = object_handle_peek(object)) entity_nodes_remove(handle, 0);
        object_delete(object);
        object = next;
    }
}

// The relation records and parameter nodes among the model's items give up the attachments that
// tie the cross-container references they hold to them.
static void references_of_items_detach(persistent_object* model) {
    const class_id relation_class = relation_record_class();
    const class_id parameter_class = parameter_node_class();
    const class_id reference_class = reference_item_class();
    if (reference_class == CLASS_NONE) return;
    for (persistent_object* item = word_object(model, MODEL_RECORD_ITEMS); item != nullptr;
         item = word_object(item, ITEM_NEXT)) {
        persistent_object* held[NODE_HELD_OBJECTS] = {};
        std::int32_t count = 0;
        if (relation_class != CLASS_NONE && item->class_id == relation_class)
            count = node_subrecord_values(item, held);
        else if (parameter_class != CLASS_NONE && item->class_id == parameter_class)
            count = node_expr_children(item, held);
        else
            continue;
        const std::uint32_t item_handle = object_to_handle(item);
        for (std::int32_t at = 0; at < count; ++at)
            if (held[at] != nullptr && held[at]->class_id == reference_class)
                attachment_remove(item_handle, object_to_handle(held[at]));
    }
}

void model_record_delete(persistent_object* model) {
    (void)model_handle_checked(model);
    persistent_object* owner = object_owner(model);
    for (persistent_object* node = word_object(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = word_object(node, MODEL_NODE_NEXT)) {
        if (object_word(node, NODE_DEFINITION) == 0) continue;
        (void)object_references_detach(node, node);
        if (const std::int32_t code = class_op_call_22(node))
            report_error_code(__FILE__, __LINE__, code, "node %u refused its removal",
                              object_id(node));
    }
    references_of_items_detach(model);
    model_kernel_bodies_clear(model);
    model_links_unregister(object_to_handle(model));
    chain_delete(word_object(model, MODEL_RECORD_ITEMS), ITEM_NEXT);
    object_word_set(model, MODEL_RECORD_ITEMS, 0);
    chain_delete(word_object(model, MODEL_RECORD_FIRST_NODE), MODEL_NODE_NEXT);
    object_word_set(model, MODEL_RECORD_FIRST_NODE, 0);
    model_item_chain_free(word_object(model, MODEL_RECORD_NUMBERED));
    object_word_set(model, MODEL_RECORD_NUMBERED, 0);
    object_word_set(model, MODEL_RECORD_CURRENT_OBJECT, 0);
    object_lists_delete_held(model);
    model_record_unchain(model);
    if (owner != nullptr && owner != model && object_is_valid(owner) != 0)
        owner_update_after_removal(owner);
}

void model_record_unchain(persistent_object* model) {
    persistent_object* next = word_object(model, MODEL_RECORD_NEXT);
    persistent_object* previous = word_object(model, MODEL_RECORD_PREVIOUS);
    persistent_object* session = session_record_get();
    if (next != nullptr) word_object_set(next, MODEL_RECORD_PREVIOUS, previous);
    if (previous != nullptr)
        word_object_set(previous, MODEL_RECORD_NEXT, next);
    else if (session != nullptr && word_object(session, SESSION_NEWEST_MODEL) == model)
        word_object_set(session, SESSION_NEWEST_MODEL, next);
    if (session != nullptr && word_object(session, SESSION_CURRENT_MODEL) == model) {
        object_word_set(session, SESSION_CURRENT_MODEL, 0);
        session_reset();
    }
    // The name object the record was made with goes with it when it is the services' own and no
    // other record of the chain is named by it (a model restored twice keeps one name).
    auto* name = static_cast<name_object*>(object_root_name(model));
    object_delete(model);
    if (name == nullptr || object_partition() == 0 ||
        name_object_segment(name) != object_partition() || name_object_handle_count(name) != 0)
        return;
    for (persistent_object* other = session != nullptr ? word_object(session, SESSION_NEWEST_MODEL)
                                                       : nullptr;
         other != nullptr; other = word_object(other, MODEL_RECORD_NEXT))
        if (object_root_name(other) == name) return;
    name_object_delete(object_partition(), name);
}

void object_lists_delete_held(persistent_object* object) {
    // Before the list classes are defined no list can refer to the object.
    const class_id list_class = object_list_head_class();
    if (list_class == CLASS_NONE) return;
    // A head refers to nothing but its first and last elements, so only a list element can have
    // one; any other object is spared the search through the whole store, which made unloading a
    // model quadratic in its nodes and items.
    if (class_is_a(object->class_id, object_list_element_base_class()) == 0) return;
    persistent_object** heads = nullptr;
    const std::int32_t count = attr_referrers_get(object, &heads, list_class, 1);
    for (std::int32_t at = 0; at < count; ++at) {
        if (object_is_valid(heads[at]) == 0) continue;
        std::uint32_t cell = object_id(heads[at]);
        object_list_delete_all(&cell);
    }
    mem_free(heads);
}

void model_kernel_bodies_clear(persistent_object* model) {
    for (persistent_object* node = word_object(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = word_object(node, MODEL_NODE_NEXT))
        if (kernel_body_release(
                static_cast<std::int32_t>(object_word(node, NODE_KERNEL_BODY_WORD))) != 0)
            object_word_set(node, NODE_KERNEL_BODY_WORD, 0);
    const std::uint32_t links = object_word(model, MODEL_RECORD_ONE_ENDED);
    for (persistent_object* element = links != 0 ? word_object(object_at(links), LIST_HEAD_FIRST)
                                                 : nullptr;
         element != nullptr; element = word_object(element, LIST_ELEMENT_NEXT))
        link_geometry_copies_release(word_object(element, LIST_ELEMENT_PAYLOAD));
}

// ---- Kernel copies kept by link objects ---------------------------------------------------------

class_id link_geometry_entity_class() {
    return objdb_inner::class_ensure(LINK_GEOMETRY_ENTITY_CLASS_NAME, CLASS_NONE,
                                     LINK_GEOMETRY_COPY + 1, LINK_GEOMETRY_NEXT, 1);
}

void link_geometry_copies_release(persistent_object* link) {
    const class_id entity_kind = class_by_name(LINK_GEOMETRY_ENTITY_CLASS_NAME);
    if (entity_kind == CLASS_NONE) return;  // no link has made a copy in this process
    for (persistent_object* record = word_object(link, LINK_GEOMETRY_FIRST); record != nullptr;
         record = word_object(record, LINK_GEOMETRY_NEXT)) {
        if (record->class_id != entity_kind) continue;
        const auto copy = static_cast<std::int32_t>(object_word(record, LINK_GEOMETRY_COPY));
        if (copy == 0) continue;
        kernel_wrapper_086(copy);
        object_word_set(record, LINK_GEOMETRY_COPY, 0);
    }
}

std::int32_t kernel_body_release(std::int32_t tag) {
    if (tag == 0) return 0;
    // The kernel library's own class query answers a status instead of raising, so a tag that
    // names no body needs no error of the kernel put aside.
    std::int32_t kind = 0;
    if (kernel_entity_class(tag, &kind) != 0 || kind != KERNEL_BODY) return 0;
    std::uint32_t entity = 0;
    if (entity_of_kernel_tag(&tag, &entity) != 0) return 0;
    kernel_wrapper_086(tag);
    return 1;
}

// ---- The current object -------------------------------------------------------------------------

void model_current_get(persistent_object* model, persistent_object** out) {
    *out = word_object(model_checked(model), MODEL_RECORD_CURRENT_OBJECT);
}

void model_current_set(persistent_object* model, persistent_object* object) {
    word_object_set(model_checked(model), MODEL_RECORD_CURRENT_OBJECT, object);
}

// The numbered items are chained newest first: the head of the chain is the one made last.
void model_last_object(persistent_object* model, persistent_object** out) {
    *out = word_object(model_checked(model), MODEL_RECORD_NUMBERED);
}

void model_current_number(persistent_object* model, std::int32_t* out) {
    persistent_object* current = nullptr;
    model_current_get(model, &current);
    *out = current != nullptr ? object_get_link13(current) : 0;
}

void model_current_select(persistent_object* model, std::int32_t number) {
    persistent_object* found = nullptr;
    model_find_numbered_item(number, &found);
    model_current_set(model, found);
}

// Text entities: a named entity of a container whose text lives in a buffer object of its own.
// The buffer is a root of its own (it owns itself, as the facet blocks' vertex stores do), so a
// save writes it as a section of its own rather than with the container, and a restore leaves a
// stub for it that the first use of the text reads back from the model's file.
//
// The buffer's characters are kept four to a 32-bit element of an int array (the store's arrays
// are of words), so the text lies contiguous in the array's block; the capacity in characters is
// four times the element count and always a multiple of TEXT_BUFFER_STEP.
#include "app/text_entities.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "access/entity_names.h"
#include "app/app.h"
#include "archive/referenced.h"
#include "archive/restore.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/records.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t CHARS_PER_ELEMENT = 4;

struct TextEntityState {
    bool initialised = false;
    class_id entity_class = CLASS_NONE;      // records of CLASS_TEXT_ENTITY
    class_id buffer_class = CLASS_NONE;      // the buffers
    attr_key buffer_handle = ATTR_KEY_NONE;  // entity: the handle of its buffer
    attr_key characters = ATTR_KEY_NONE;     // buffer: the characters, four to an element
    attr_key text_length = ATTR_KEY_NONE;    // buffer: characters before the zero
    attr_key own_handle = ATTR_KEY_NONE;     // buffer: its own handle
};
constinit TextEntityState text_entities;

persistent_object* entity_object(std::uint32_t entity) {
    persistent_object* object = store_handle_object(entity);
    assert(object != nullptr && "a text entity's tag names its record");
    return object_refresh(object);
}

// The value block of the characters (null while the capacity is 0).
persistent_object* characters_block(const persistent_object* buffer) {
    return object_ref(buffer, attr_key_word(buffer->class_id, text_entities.characters));
}

char* buffer_characters(persistent_object* buffer) {
    persistent_object* block = characters_block(buffer);
    return block == nullptr ? nullptr : reinterpret_cast<char*>(value_block_elements(block));
}

std::int32_t buffer_capacity(const persistent_object* buffer) {
    return attr_array_count(buffer, text_entities.characters) * CHARS_PER_ELEMENT;
}

// A new, empty buffer for the entity.
persistent_object* buffer_create(persistent_object* entity) {
    persistent_object* buffer = object_create(text_entities.buffer_class);
    object_make_root(buffer, nullptr);
    object_owner_set(buffer, buffer);
    const std::uint32_t handle = object_to_handle(buffer);
    attr_int_set(buffer, text_entities.own_handle, static_cast<std::int32_t>(handle));
    attr_int_set(buffer, text_entities.text_length, 0);
    attr_handle_set(entity, text_entities.buffer_handle, handle);
    return buffer;
}

}  // namespace

void text_entity_module_init() {
    TextEntityState& s = text_entities;
    if (s.initialised) return;
    s.entity_class = class_define("text entity", entity_record_class(), 0);
    s.buffer_handle =
        attr_define(s.entity_class, "text buffer", ATTR_HANDLE, ATTR_SCALAR, CLASS_NONE, 0);
    s.buffer_class = class_define("text buffer", CLASS_NONE, 0);
    s.characters =
        attr_define(s.buffer_class, "text characters", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    s.text_length =
        attr_define(s.buffer_class, "text length", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.own_handle =
        attr_define(s.buffer_class, "text own handle", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    entity_kind_register(CLASS_TEXT_ENTITY.value, -1, &s.entity_class, nullptr);
    named_callback_register(TEXT_ENTITY_DELETE_HOOK, text_entity_delete_hook);
    class_bind_named_callback(s.entity_class, CLASS_HOOK_DELETE, TEXT_ENTITY_DELETE_HOOK);
    s.initialised = true;
}

std::uint32_t text_entity_create(std::uint32_t container, const char* name) {
    text_entity_module_init();
    // The caller's name may be a constant: the cut is made on a copy.
    const std::string kept(name, strnlen(name, TEXT_ENTITY_NAME_LIMIT));
    const entity_tag entity =
        entity_create_in_container(container, CLASS_TEXT_ENTITY.value, 0, /*leave_open=*/0);
    std::int32_t created = 0;
    entity_name_set(entity, kept.c_str(), static_cast<std::int32_t>(kept.size()), &created);
    (void)buffer_create(entity_object(entity));
    return entity;
}

std::uint32_t text_entity_buffer_handle(std::uint32_t entity) {
    if (!text_entities.initialised) return 0;
    persistent_object* object = store_handle_object(entity);
    if (object == nullptr || object_is_stub(object) ||
        !class_is_a(object->class_id, text_entities.entity_class))
        return 0;
    return attr_handle_get(object, text_entities.buffer_handle);
}

persistent_object* text_entity_buffer(std::uint32_t entity) {
    const std::uint32_t handle = text_entity_buffer_handle(entity);
    if (handle != 0 && store_handle_is_live(handle) == 0) {
        archive_result_list list = {};
        archive_entity_record(entity, &list);
        const bool failed = list.failed != 0;
        if (failed) {
            char* model = container_name(handle_container(entity));
            (void)archive_hook_call(model, 0, &list);
            mem_free(model);
        }
        archive_result_clear(&list);
        if (failed || store_handle_is_live(handle) == 0)
            report_error_code(__FILE__, __LINE__, TEXT_ENTITY_NOT_RESTORED,
                              "the text of entity %u could not be read back", entity);
    }
    persistent_object* buffer = store_handle_object(handle);
    if (buffer == nullptr)
        report_error_code(__FILE__, __LINE__, TEXT_ENTITY_NOT_RESTORED,
                          "entity %u has no text buffer", entity);
    return buffer;
}

const char* text_entity_text(std::uint32_t entity, std::int32_t* length_out) {
    persistent_object* buffer = text_entity_buffer(entity);
    *length_out = attr_int_get(buffer, text_entities.text_length);
    const char* characters = buffer_characters(buffer);
    return characters != nullptr ? characters : "";
}

std::int32_t text_entity_capacity(std::uint32_t entity) {
    return buffer_capacity(text_entity_buffer(entity));
}

std::int32_t text_entity_append(std::uint32_t entity, const char* text) {
    persistent_object* buffer = text_entity_buffer(entity);
    const std::int32_t length = attr_int_get(buffer, text_entities.text_length);
    const auto added = static_cast<std::int32_t>(std::strlen(text));
    const std::int32_t wanted = length + added;
    object_barrier(buffer);
    if (buffer_capacity(buffer) < wanted + 1) {
        const std::int32_t capacity = (wanted / TEXT_BUFFER_STEP + 1) * TEXT_BUFFER_STEP;
        (void)attr_array_resize(buffer, text_entities.characters, capacity / CHARS_PER_ELEMENT);
    }
    persistent_object* block = characters_block(buffer);
    object_barrier(block);
    char* characters = reinterpret_cast<char*>(value_block_elements(block));
    std::memcpy(characters + length, text, static_cast<std::size_t>(added) + 1);
    attr_int_set(buffer, text_entities.text_length, wanted);
    return wanted;
}

void text_entity_clear(std::uint32_t entity) {
    persistent_object* buffer = text_entity_buffer(entity);
    (void)attr_array_resize(buffer, text_entities.characters, 0);
    attr_int_set(buffer, text_entities.text_length, 0);
}

void text_entity_delete_hook(persistent_object* entity) {
    const std::uint32_t handle = attr_handle_get(entity, text_entities.buffer_handle);
    persistent_object* buffer = handle != 0 ? store_handle_object(handle) : nullptr;
    if (buffer == nullptr) return;
    // A buffer that was never read back is a stub: only it goes.
    if (object_is_root(buffer)) object_root_release(buffer);
    persistent_object* owner = object_owner(buffer);
    object_delete(buffer);
    if (owner != nullptr && owner != buffer && object_is_valid(owner))
        owner_update_after_removal(owner);
}
